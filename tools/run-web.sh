#!/usr/bin/env bash
# Web mode on this machine, for a person to try: a throw-away PostgreSQL cluster, the hosted
# backend's gateway on https://localhost:$OSTRABEL_WEB_PORT (default 8443) serving both the API
# and the page's web build, and seeded owner, member and viewer accounts. Ctrl+C stops it all.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${OSTRABEL_WEB_PORT:-8443}"
origin="https://localhost:${port}"
key="ostrabel_test_publishable_0123456789abcdefghi"

echo "Building the page for ${origin}…"
(cd web && VITE_HOSTED_BACKEND_URL="$origin" VITE_HOSTED_BACKEND_PUBLISHABLE_KEY="$key" VITE_PUBLIC_SITE_ORIGIN="$origin" \
  VITE_HOSTED_WEB_BUILD=true VITE_PAYMENT_PROVIDER_HOSTS=localhost npx vite build --logLevel warn --outDir dist-web-local --emptyOutDir)

exec hosted/tools/with-postgres.sh node hosted/dist/cli.js serve --demo --payments-standin --port "$port" --api-key "$key" \
  --public-url "$origin" --site "${origin}/" --static "$(pwd)/web/dist-web-local"
