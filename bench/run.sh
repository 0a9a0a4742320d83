#!/usr/bin/env bash
# Runs every benchmark and prints its figures. Nothing here asserts a speed.
set -euo pipefail
build="$1"
cd "$(dirname "$0")/.."
for exe in "$build"/bench_*; do
  [ -x "$exe" ] || continue
  echo "== $(basename "$exe")"
  "$exe"
done
echo "== hosted backend"
hosted/tools/with-postgres.sh node hosted/dist/bench.js
cd web
OSTRABEL_EXE="$build/ostrabel" npx vitest bench --run -c vitest.bench.config.ts --passWithNoTests
