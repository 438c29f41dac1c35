#!/bin/bash
# How a target's coverage grows from its seeds alone:
#   fuzz/growth.sh TARGET SECONDS [libFuzzer options...]
# Runs the target through run.sh with an empty corpus of kept inputs (the
# seeds and the dictionary as always) and prints, for the first 30 seconds
# and for the whole run, the edges covered ("cov"), the features ("ft") and
# the executions per second. Exit status: that of the run.
set -u
if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
corpus=$(mktemp -d)
log=$(mktemp)
trap 'rm -rf "$corpus" "$log"' EXIT
# Each line of the run with the seconds since its start in front.
start=$(date +%s)
TACK_FUZZ_CORPUS=$corpus "$root/fuzz/run.sh" "$target" "$seconds" "$@" 2>&1 |
    while IFS= read -r line; do echo "$(($(date +%s) - start)) $line"; done >"$log"
status=${PIPESTATUS[0]}
# The last report of libFuzzer's at or before a time: "cov: N ft: N ... exec/s: N".
report() {
    awk -v limit="$1" '$1 <= limit && / cov: / {
        for (i = 1; i <= NF; ++i) {
            if ($i == "cov:") cov = $(i + 1)
            if ($i == "ft:") ft = $(i + 1)
        }
        seen = $1
    }
    END { if (cov == "") print "no report"; else printf "cov %s ft %s at %s s\n", cov, ft, seen }' "$log"
}
rate=$(sed -n 's/^[0-9]* stat::number_of_executed_units: *//p' "$log")
echo "$target: $(report 30); $(report $((seconds + 60))); ${rate:-?} executions in $seconds s"
grep -E 'property broken|ERROR|Test unit written' "$log" | head -5
exit "$status"
