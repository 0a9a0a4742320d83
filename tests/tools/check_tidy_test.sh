#!/usr/bin/env bash
# tools/check_tidy.sh over a compile database: it fails on a source with a finding and prints the
# finding, passes on clean sources, and fails when there is no database to read.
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

# A build with GCC's precompiled header (as CMake makes it: a header force-included into every
# source, its .gch beside it, and the source that builds it in the database): clang cannot read
# the .gch, so each source is read without it, and the header's own source is not a host source.
build="$scratch/pch"
mkdir -p "$build"
printf '#include <string>\n' >"$build/cmake_pch.hxx"
echo 'not a precompiled header clang can read' >"$build/cmake_pch.hxx.gch"
printf '#include "cmake_pch.hxx"\n' >"$build/cmake_pch.hxx.cxx"
cat >"$build/compile_commands.json" <<JSON
[
{"directory": "$build", "file": "$build/cmake_pch.hxx.cxx",
 "command": "c++ -std=gnu++20 -x c++-header -o $build/cmake_pch.hxx.gch -c $build/cmake_pch.hxx.cxx"},
{"directory": "$build", "file": "$scratch/clean.cpp",
 "command": "c++ -std=gnu++20 -Wall -Winvalid-pch -include $build/cmake_pch.hxx -c $scratch/clean.cpp"}
]
JSON
"$root/tools/check_tidy.sh" "$build" 1 >"$scratch/out" 2>&1 || fail "a source built with a precompiled header was refused: $(cat "$scratch/out")"
grep -qF "clang-tidy: 1 host sources checked, no finding." "$scratch/out" ||
  fail "the precompiled header's own source was checked as a host source: $(cat "$scratch/out")"

if "$root/tools/check_tidy.sh" "$scratch/no-build" >"$scratch/out" 2>&1; then
  fail "a build folder without a compile database passed"
fi
grep -qF "No compile database in $scratch/no-build: configure the host's build first (make host)." "$scratch/out" ||
  fail "no clear message without a compile database: $(cat "$scratch/out")"

finish check_tidy
