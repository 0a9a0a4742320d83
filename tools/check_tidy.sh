#!/usr/bin/env bash
# Runs clang-tidy (rules in .clang-tidy, every finding an error) over each host source of a
# configured build, from the compile database CMake writes there, several files at a time. Prints
# the findings of each file that has any, and fails when one has.
#   tools/check_tidy.sh [build folder] [jobs]      (default: build, every core)
set -euo pipefail
cd "$(dirname "$0")/.."
build="${1:-build}"
jobs="${2:-$(nproc)}"

tidy=$(command -v clang-tidy-14 || command -v clang-tidy || true)
if [ -z "$tidy" ]; then
  echo "clang-tidy is not installed: run tools/setup.sh" >&2
  exit 1
fi
database="$build/compile_commands.json"
if [ ! -f "$database" ]; then
  echo "No compile database in $build: configure the host's build first (make host)." >&2
  exit 1
fi

# Every source the build compiles that exists (a generated one may not be made yet).
mapfile -d '' sources < <(python3 -c '
import json, os, sys
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.join(entry["directory"], entry["file"])
    if path not in seen and os.path.isfile(path):
        seen.add(path)
        sys.stdout.write(path + "\0")
' "$database")
if ((${#sources[@]} == 0)); then
  echo "The compile database in $build names no source." >&2
  exit 1
fi

# One clang-tidy per source; a file's findings are printed together, once it is done.
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" sh -c '
  if ! findings=$("$0" --quiet -p "$1" "$2" 2>&1); then
    printf "%s\n" "$findings"
    exit 1
  fi' "$tidy" "$build" || {
  echo "clang-tidy found the faults above in the host sources." >&2
  exit 1
}
echo "clang-tidy: ${#sources[@]} host sources checked, no finding."
