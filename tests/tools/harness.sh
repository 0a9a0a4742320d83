# Sourced by the tool tests here: the tree's root, a scratch folder removed on exit, and a tally
# of failed cases that `finish` reports and turns into the exit status.
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The last line of a test: the summary when every case passed, and the exit status.
finish() {
  ((failures == 0)) && echo "$1: every case passed"
  exit $((failures > 0))
}
