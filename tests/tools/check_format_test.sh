#!/usr/bin/env bash
# tools/check_format.sh in a tree without git (a source archive): it finds the host sources
# itself, fails on one that is not formatted, passes when all are, and fails when it finds none
# rather than passing having checked nothing.
set -euo pipefail
source "$(dirname "$0")/harness.sh"

# A tree with the checker, the format rules and the given sources (path=text pairs).
make_tree() {
  local tree="$scratch/$1" entry
  shift
  mkdir -p "$tree/tools"
  cp "$root/tools/check_format.sh" "$tree/tools/"
  cp "$root/.clang-format" "$tree/"
  for entry in "$@"; do
    mkdir -p "$(dirname "$tree/${entry%%=*}")"
    printf '%s' "${entry#*=}" >"$tree/${entry%%=*}"
  done
  echo "$tree"
}

formatted=$'int answer() { return 42; }\n'
unformatted=$'int  answer( ){return 42;}\n'

tree=$(make_tree formatted "src/core/answer.cpp=$formatted" "tests/answer_test.cpp=$formatted")
"$tree/tools/check_format.sh" >"$scratch/out" 2>&1 || fail "formatted sources were refused: $(cat "$scratch/out")"

tree=$(make_tree nested "src/core/answer.cpp=$formatted" "src/inventory/deep/stock.h=$unformatted")
if "$tree/tools/check_format.sh" >"$scratch/out" 2>&1; then
  fail "an unformatted header in a nested folder passed"
fi
grep -q 'src/inventory/deep/stock.h' "$scratch/out" || fail "the unformatted file is not named: $(cat "$scratch/out")"

tree=$(make_tree fixtures "src/core/answer.cpp=$formatted" "tests/fixtures/sample/shape.cpp=$unformatted")
"$tree/tools/check_format.sh" >"$scratch/out" 2>&1 || fail "a fixture was checked: $(cat "$scratch/out")"

tree=$(make_tree empty "web/src/main.ts=export {};")
if "$tree/tools/check_format.sh" >"$scratch/out" 2>&1; then
  fail "a tree without host sources passed"
fi
grep -qF "No host sources (C++ under src/, config/, tests/, bench/ or tools/) found in $tree: nothing was checked." \
  "$scratch/out" || fail "no clear message for a tree without host sources: $(cat "$scratch/out")"

finish check_format
