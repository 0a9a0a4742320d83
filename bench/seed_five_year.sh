#!/usr/bin/env bash
# Writes a business with five years of history (web/bench/five_year_business.ts: 10,000
# contacts, 20,000 invoices with their lines and payments, 50,000 stock movements, 20,000
# appointments, 5,000 work orders, 10,000 tasks and the smaller modules of such a business) into
# a database file of the desktop program, its tables first when the file has none. The
# benchmarks that measure a five-year business seed it with this script.
#   bench/seed_five_year.sh DATABASE [BUSINESS_ID]
set -euo pipefail
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 DATABASE [BUSINESS_ID]" >&2
  exit 2
fi
database="$(realpath -m -- "$1")"
business="${2:-ws_00000000-0000-4000-8000-000000050000}"
cd "$(dirname "$0")/../web"
# Vite's module runner loads the TypeScript module (and the schema text it imports) as the page's
# build would.
exec node --input-type=module -e "
  import { runnerImport } from 'vite';
  const [database, business] = process.argv.slice(1);
  const { module } = await runnerImport('./bench/five_year_business.ts', { configFile: false, logLevel: 'silent' });
  const { records, payments } = module.seed_five_year_file(database, business, Date.now());
  const count = (n) => n.toLocaleString('en-US');
  console.log('Wrote a business of five years (' + count(records) + ' records, ' + count(payments) + ' payments) to ' + database);
" "$database" "$business"
