#!/usr/bin/env bash
# tools/check_tidy.sh over a compile database: it fails on a source with a finding and prints the
# finding, passes on clean sources, leaves out the sources of the host tests and the benchmarks, and
# fails when there is no database to read.
set -euo pipefail
source "$(dirname "$0")/harness.sh"

# A build folder whose compile database names the given sources, compiled as the host's are.
make_build() {
  local build="$scratch/$1" source first=1
  shift
  mkdir -p "$build"
  {
    echo '['
    for source in "$@"; do
      ((first)) || echo ','
      first=0
      printf '{"directory": "%s", "file": "%s", "command": "c++ -std=gnu++20 -Wall -Wextra -Werror -c %s"}\n' \
        "$build" "$source" "$source"
    done
    echo ']'
  } >"$build/compile_commands.json"
  echo "$build"
}

cat >"$scratch/clean.cpp" <<'CPP'
#include <string>
#include <utility>

std::string moved_once(std::string text) {
  std::string kept = std::move(text);
  return kept;
}
CPP

build=$(make_build clean "$scratch/clean.cpp")
"$root/tools/check_tidy.sh" "$build" 1 >"$scratch/out" 2>&1 || fail "a clean source was refused: $(cat "$scratch/out")"

build=$(make_build finding "$scratch/clean.cpp" "$root/tests/fixtures/gates/use_after_move.cc")
if "$root/tools/check_tidy.sh" "$build" 2 >"$scratch/out" 2>&1; then
  fail "a source with a finding passed"
fi
grep -q "use_after_move.cc:7:.*error: 'text' used after it was moved \[bugprone-use-after-move" "$scratch/out" ||
  fail "the finding is not printed: $(cat "$scratch/out")"

# The same finding in a source of the host tests or of a benchmark is not the program's: passed over,
# whether the database gives the command as one text or as a list of words.
build="$scratch/tests-and-benchmarks"
mkdir -p "$build"
fixture="$root/tests/fixtures/gates/use_after_move.cc"
cat >"$build/compile_commands.json" <<JSON
[
{"directory": "$build", "file": "$scratch/clean.cpp",
 "command": "c++ -std=gnu++20 -o CMakeFiles/ostrabel_core.dir/clean.cpp.o -c $scratch/clean.cpp"},
{"directory": "$build", "file": "$fixture",
 "command": "c++ -std=gnu++20 -o CMakeFiles/host_tests.dir/tests/use_after_move.cc.o -c $fixture"},
{"directory": "$build", "file": "$fixture",
 "arguments": ["c++", "-std=gnu++20", "-o", "CMakeFiles/bench_backup.dir/use_after_move.cc.o", "-c", "$fixture"]}
]
JSON
"$root/tools/check_tidy.sh" "$build" 2 >"$scratch/out" 2>&1 ||
  fail "a finding in a test or benchmark source failed the check: $(cat "$scratch/out")"
grep -qF "clang-tidy: no finding in the sources of the program (1 checked)." "$scratch/out" ||
  fail "the sources checked are not the program's alone: $(cat "$scratch/out")"

# The same source as an object of the program is checked.
sed -i 's|CMakeFiles/bench_backup.dir|CMakeFiles/ostrabel_commands.dir|' "$build/compile_commands.json"
if "$root/tools/check_tidy.sh" "$build" 2 >"$scratch/out" 2>&1; then
  fail "a source of the program with a finding passed beside a test's"
fi
grep -q "use_after_move.cc:7:.*error: 'text' used after it was moved" "$scratch/out" ||
  fail "the program's finding is not printed: $(cat "$scratch/out")"

if "$root/tools/check_tidy.sh" "$scratch/no-build" >"$scratch/out" 2>&1; then
  fail "a build folder without a compile database passed"
fi
grep -qF "No compile database in $scratch/no-build: configure the host's build first (make host)." "$scratch/out" ||
  fail "no clear message without a compile database: $(cat "$scratch/out")"

finish check_tidy
