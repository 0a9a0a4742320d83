#!/usr/bin/env bash
# The host's layer rule: the core (src/core) has nothing above it. Its files include only other
# core files, the built-in configuration (config/, data only, which includes nothing but itself)
# and no GTK, GLib or WebKit header, so that everything built on it is tested without a display.
# Prints each include that breaks the rule and fails when there is one.
#   tools/check_layers.sh [source root]   (default: the repository)
set -euo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root"

status=0
# check <folder> <allowed quoted-include prefixes as an extended regex> <what the folder is>
check() {
  local folder="$1" allowed="$2" what="$3"
  [ -d "$folder" ] || return 0
  while IFS= read -r hit; do
    echo "$hit: $what may include only $allowed" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$folder" --include='*.h' --include='*.cpp' |
    grep -vE "#[[:space:]]*include[[:space:]]*\"($allowed)" || true)
  while IFS= read -r hit; do
    echo "$hit: $what stays free of GTK, GLib and WebKit" >&2
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(gtk|gdk|glib|gio|webkit2|jsc|libsoup)[^>]*>' \
    "$folder" --include='*.h' --include='*.cpp' || true)
}

check src/core 'core/|config/' 'the core (src/core)'
check config 'config/' 'the built-in configuration (config/)'
exit $status
