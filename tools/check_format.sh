#!/usr/bin/env bash
# Fails when a host source file (C++ under src/, config/, tests/, bench/, tools/) differs from
# what clang-format makes of it with the committed .clang-format; prints each difference.
# Fixtures under tests/fixtures/ are sample inputs and keep their own shape.
#   tools/check_format.sh          check the tree
#   tools/check_format.sh --fix    format the tree in place
set -euo pipefail
cd "$(dirname "$0")/.."

clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
  echo "clang-format is not installed: run tools/setup.sh" >&2
  exit 1
fi

# The files to check: git's list in a checkout (tracked and new files, not ignored ones), every
# matching file in a tree without git (a source archive).
patterns=('src/*.cpp' 'src/*.h' 'config/*.cpp' 'config/*.h' 'tests/*.cpp' 'tests/*.h'
  'bench/*.cpp' 'bench/*.h' 'tools/*.cpp' 'tools/*.h')
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" = "$(pwd -P)" ]; then
  mapfile -d '' files < <(git ls-files -z --cached --others --exclude-standard -- "${patterns[@]}" \
    ':(exclude)tests/fixtures/*')
else
  mapfile -d '' files < <(find src config tests bench tools -path tests/fixtures -prune -o -type f \
    \( -name '*.cpp' -o -name '*.h' \) -print0 2>/dev/null || true)
fi
# Files deleted in the working tree but still known to git are left out.
present=()
for f in "${files[@]}"; do [ -f "$f" ] && present+=("$f"); done
if ((${#present[@]} == 0)); then
  echo "No host sources (C++ under src/, config/, tests/, bench/ or tools/) found in $(pwd): nothing was checked." >&2
  exit 1
fi

if [ "${1:-}" = "--fix" ]; then
  printf '%s\0' "${present[@]}" | xargs -0 -P "$(nproc)" -n 16 "$clang_format" -i
else
  printf '%s\0' "${present[@]}" | xargs -0 -P "$(nproc)" -n 16 "$clang_format" --dry-run --Werror || {
    echo "The host sources above are not formatted: run tools/check_format.sh --fix" >&2
    exit 1
  }
fi
