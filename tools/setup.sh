#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build, run and test Ostrabel.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  build-essential cmake pkg-config clang-format clang-tidy
  libwebkit2gtk-4.1-dev libsqlite3-dev nlohmann-json3-dev libsodium-dev
  libcurl4-openssl-dev libbrotli-dev googletest
  xvfb xauth webkit2gtk-driver chromium sqlite3 fonts-dejavu-core
  postgresql-15 postgresql-contrib openssl
  qpdf poppler-utils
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
