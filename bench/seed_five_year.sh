#!/usr/bin/env bash
# Writes a business with five years of history (web/bench/five_year_business.ts: 10,000
# contacts, 20,000 invoices with their lines and payments, 50,000 stock movements, 20,000
# appointments, 5,000 work orders, 10,000 tasks and the smaller modules of such a business) into
# a database file of the desktop program, its tables first when the file has none. The
# benchmarks that measure a five-year business seed it with this script. SCALE (above 0, at most
# 1; default 1) writes a smaller business of the same five years, every count times the scale
# (0.1: one tenth), under ids of its own, so that it can sit beside the full one in the same file.
#   bench/seed_five_year.sh DATABASE [BUSINESS_ID [SCALE]]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 3 ]; then
  echo "usage: $0 DATABASE [BUSINESS_ID [SCALE]]" >&2
  exit 2
fi
database="$(realpath -m -- "$1")"
business="${2:-ws_00000000-0000-4000-8000-000000050000}"
scale="${3:-1}"
cd "$(dirname "$0")/../web"
# Vite's module runner loads the TypeScript module (and the schema text it imports) as the page's
# build would.
exec node --input-type=module -e "
  import { runnerImport } from 'vite';
  const [database, business, scale_text] = process.argv.slice(1);
  const scale = /^[0-9]*\\.?[0-9]+$/.test(scale_text) ? Number(scale_text) : NaN;
  const { module } = await runnerImport('./bench/five_year_business.ts', { configFile: false, logLevel: 'silent' });
  let seeded;
  try {
    seeded = module.seed_five_year_file(database, business, Date.now(), scale);
  } catch (error) {
    if (error.message !== module.SCALE_REFUSED) throw error;
    console.error(error.message);
    process.exit(2);
  }
  const count = (n) => n.toLocaleString('en-US');
  const size = scale === 1 ? '' : ' at ' + scale_text + ' of its size';
  console.log('Wrote a business of five years' + size + ' (' + count(seeded.records) + ' records, ' + count(seeded.payments) + ' payments) to ' + database);
" "$database" "$business" "$scale"
