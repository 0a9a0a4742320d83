#!/usr/bin/env bash
# The contract tests beside a throw-away cluster.
set -euo pipefail
cd "$(dirname "$0")/.."
npx tsc -p tsconfig.json
exec tools/with-postgres.sh npx vitest run "$@"
