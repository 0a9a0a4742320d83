#!/usr/bin/env bash
# Runs clang-tidy (rules in .clang-tidy, every finding an error) over each source of the program in
# a configured build, from the compile database CMake writes there, several files at a time. Prints
# the findings of each file that has any, and fails when one has. The sources of the host tests and
# the benchmarks (their objects under CMakeFiles/host_tests.dir or CMakeFiles/bench_*.dir) are left
# out: they hold no code of the program, were 40% of clang-tidy's time, and still build with every
# compiler warning an error.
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

# Every source of the program the build compiles that exists (a generated one may not be made yet).
mapfile -d '' sources < <(python3 -c '
import json, os, re, shlex, sys
not_program = re.compile(r"(^|/)CMakeFiles/(host_tests|bench_[^/]*)\.dir/")
def object_of(entry):
    words = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    return entry.get("output") or next((b for a, b in zip(words, words[1:]) if a == "-o"), "")
seen = set()
for entry in json.load(open(sys.argv[1])):
    path = os.path.join(entry["directory"], entry["file"])
    if not_program.search(object_of(entry)):
        continue
    if path not in seen and os.path.isfile(path):
        seen.add(path)
        sys.stdout.write(path + "\0")
' "$database")
if ((${#sources[@]} == 0)); then
  echo "The compile database in $build names no source of the program." >&2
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
echo "clang-tidy: no finding in the sources of the program (${#sources[@]} checked)."
