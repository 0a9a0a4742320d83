#!/usr/bin/env bash
# Web mode on this machine, for a person to try: a throw-away PostgreSQL cluster, the hosted
# backend's gateway on https://localhost:$OSTRABEL_WEB_PORT (default 8443) serving both the API
# and the page's web build, seeded owner, member and viewer accounts, and the card payment
# stand-in's test payment pages on https://localhost:$OSTRABEL_PAYMENTS_PORT (default 8444).
# Ctrl+C stops it all.
set -euo pipefail
cd "$(dirname "$0")/.."
port="${OSTRABEL_WEB_PORT:-8443}"
payments_port="${OSTRABEL_PAYMENTS_PORT:-8444}"
origin="https://localhost:${port}"
key="ostrabel_test_publishable_0123456789abcdefghi"

echo "Building the page for ${origin}…"
(cd web && VITE_HOSTED_BACKEND_URL="$origin" VITE_HOSTED_BACKEND_PUBLISHABLE_KEY="$key" VITE_PUBLIC_SITE_ORIGIN="$origin" \
  VITE_PAYMENT_PROVIDER_HOSTS="localhost:${payments_port}" \
  VITE_HOSTED_WEB_BUILD=true npx vite build --logLevel warn --outDir dist-web-local --emptyOutDir)

exec hosted/tools/with-postgres.sh node hosted/dist/cli.js serve --demo --port "$port" --api-key "$key" \
  --payments-standin --payments-port "$payments_port" \
  --public-url "$origin" --site "${origin}/" --static "$(pwd)/web/dist-web-local" --standin-drafter
