#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Ostrabel.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang-format clang-tidy
  libwebkit2gtk-4.1-dev libsqlite3-dev nlohmann-json3-dev libsodium-dev
  libcurl4-openssl-dev libssl-dev libbrotli-dev googletest
  xvfb xauth webkit2gtk-driver chromium sqlite3 fonts-dejavu-core
  postgresql-15 postgresql-contrib openssl
  qpdf poppler-utils minisign
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing Debian packages: ${missing[*]}"
  SUDO=""; [ "$(id -u)" = 0 ] || SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The page's tools need Node 20.19 or later (22.13 or later on 22); Debian 12's own Node is 18.
node_help="Install Node 20.19 or later (for example Node 22 LTS from nodejs.org or NodeSource), put it first on PATH, and run make again."
if ! command -v node >/dev/null 2>&1; then
  echo "Node is missing: the page is built and tested with Node. $node_help" >&2
  exit 1
fi
node_version=$(node --version)
IFS=. read -r node_major node_minor _ <<<"${node_version#v}"
if ! { { [ "$node_major" -eq 20 ] && [ "$node_minor" -ge 19 ]; } ||
  { [ "$node_major" -eq 22 ] && [ "$node_minor" -ge 13 ]; } || [ "$node_major" -ge 24 ]; }; then
  echo "Node $node_version is too old or unsupported for the page (it needs ^20.19, ^22.13 or 24 and later, as web/package.json says). $node_help" >&2
  exit 1
fi

# Page dependencies, from the lock file; skipped when nothing changed since the last install.
stamp=web/node_modules/.ostrabel-lock
if [ ! -f "$stamp" ] || ! cmp -s web/package-lock.json "$stamp"; then
  (cd web && npm ci --no-audit --no-fund)
  cp web/package-lock.json "$stamp"
fi

# The hosted backend's gateway (hosted/), from its own lock file.
stamp=hosted/node_modules/.ostrabel-lock
if [ ! -f "$stamp" ] || ! cmp -s hosted/package-lock.json "$stamp"; then
  (cd hosted && npm ci --no-audit --no-fund)
  cp hosted/package-lock.json "$stamp"
fi
