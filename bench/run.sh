#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Nothing here asserts a speed. A benchmark that fails
# to run does not stop the others: the run names the failed ones at its end and exits 1.
set -uo pipefail
build="$1"
cd "$(dirname "$0")/.."
failed=()
run() {
  local name="$1"
  shift
  echo "== $name"
  "$@" || failed+=("$name")
}
for exe in "$build"/bench_*; do
  [ -x "$exe" ] || continue
  run "$(basename "$exe")" "$exe"
done
run "hosted backend" hosted/tools/with-postgres.sh node hosted/dist/bench.js
export OSTRABEL_EXE="$build/ostrabel"
# In a PostgreSQL cluster of its own: the cloud synchronisation benchmark drives the hosted gateway.
run "page and desktop window (web/bench)" hosted/tools/with-postgres.sh sh -c 'cd web && npx vitest bench --run -c vitest.bench.config.ts --passWithNoTests'
if ((${#failed[@]})); then
  echo "Benchmarks that failed to run:" >&2
  printf '  %s\n' "${failed[@]}" >&2
  exit 1
fi
echo "Every benchmark ran to its end."
