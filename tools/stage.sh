#!/usr/bin/env bash
# Runs one stage of a make target and says how long it took: the time on the clock, and the CPU
# time of its processes (which a busy machine changes less). With OSTRABEL_STAGE_TIMES set, the
# line is also added to that file, which `make test` prints again at its end.
#   tools/stage.sh "build host" cmake --build build
set -uo pipefail
name="$1"
shift

# 75 -> "1m 15s"
duration() {
  local seconds="$1"
  if ((seconds >= 60)); then
    printf '%dm %02ds' $((seconds / 60)) $((seconds % 60))
  else
    printf '%ds' "$seconds"
  fi
}

# The CPU seconds of this shell's finished children (user and system), into $cpu: the second line
# of `times`, which must run in this shell itself, not in a subshell.
children_cpu() {
  local report
  report=$(mktemp)
  times >"$report"
  cpu=$(tail -n 1 "$report" | tr -d s |
    awk '{ total = 0; for (i = 1; i <= 2; i++) { split($i, p, "m"); total += p[1] * 60 + p[2] } printf "%d\n", total }')
  rm -f "$report"
}

start=$(date +%s)
"$@"
status=$?
wall=$(($(date +%s) - start))
children_cpu

if ((status == 0)); then
  line=$(printf '%-16s %8s   (CPU %s)' "$name" "$(duration "$wall")" "$(duration "$cpu")")
else
  line=$(printf '%-16s %8s   (CPU %s)   FAILED' "$name" "$(duration "$wall")" "$(duration "$cpu")")
fi
echo "== stage $line"
if [ -n "${OSTRABEL_STAGE_TIMES:-}" ]; then
  mkdir -p "$(dirname "$OSTRABEL_STAGE_TIMES")"
  echo "$line" >>"$OSTRABEL_STAGE_TIMES"
fi
exit "$status"
