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

# The compile database clang-tidy reads: the build's, less its precompiled headers. GCC's build
# them (CMake's cmake_pch.hxx, force-included into every source), and clang cannot read GCC's;
# without them each source is read with the includes it names itself. Also the list of sources:
# every one the build compiles that exists (a generated one may not be made yet), less the
# sources CMake generates to build the precompiled headers.
tidy_database=$(mktemp -d)
trap 'rm -rf "$tidy_database"' EXIT
mapfile -d '' sources < <(python3 -c '
import json, os, re, shlex, sys
pch = re.compile(r"(^|/)cmake_pch\.h(xx)?(\.cxx|\.c)?$")
seen, kept = set(), []
for entry in json.load(open(sys.argv[1])):
    path = os.path.join(entry["directory"], entry["file"])
    if pch.search(path):
        continue
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    plain = []
    for arg in args:
        if plain and plain[-1] == "-include" and pch.search(arg):
            plain.pop()
        elif arg != "-Winvalid-pch":
            plain.append(arg)
    entry.pop("command", None)
    entry["arguments"] = plain
    kept.append(entry)
    if path not in seen and os.path.isfile(path):
        seen.add(path)
        sys.stdout.write(path + "\0")
json.dump(kept, open(os.path.join(sys.argv[2], "compile_commands.json"), "w"))
' "$database" "$tidy_database")
if ((${#sources[@]} == 0)); then
  echo "The compile database in $build names no source." >&2
  exit 1
fi

# One clang-tidy per source; a file's findings are printed together, once it is done.
printf '%s\0' "${sources[@]}" | xargs -0 -n 1 -P "$jobs" sh -c '
  if ! findings=$("$0" --quiet -p "$1" "$2" 2>&1); then
    printf "%s\n" "$findings"
    exit 1
  fi' "$tidy" "$tidy_database" || {
  echo "clang-tidy found the faults above in the host sources." >&2
  exit 1
}
echo "clang-tidy: ${#sources[@]} host sources checked, no finding."
