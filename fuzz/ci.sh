#!/bin/sh
# Builds every fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a short, bounded time (TACK_FUZZ_SECONDS, 30 by default),
# then shows with fuzz/plants.sh that each target's properties catch the
# faults planted for them. Exit status: 0 when every target ran its time
# without a broken property, a sanitizer report, a crash or an input that
# took over 20 seconds, and every planted fault was caught; the failing
# inputs are named in the output. A target still running a minute after its
# time is stopped and counts as failed.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${TACK_FUZZ_SECONDS:-30}
status=0
for source in "$root"/fuzz/*_fuzz.cpp; do
    target=$(basename "$source" _fuzz.cpp)
    log=$(mktemp)
    echo "fuzz $target: building and running for ${seconds} s"
    if timeout --kill-after=10 $((seconds + 60)) "$root/fuzz/run.sh" "$target" "$seconds" \
        -timeout=20 >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        coverage=$(grep -o ' cov: [0-9]*' "$log" | tail -1 | cut -c7-)
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, ${coverage:-?} edges, no finding"
    else
        echo "fuzz $target: FAILED"
        grep -E 'property broken|ERROR|SUMMARY|Test unit written| in .*/(src|fuzz)/' "$log" | head -20
        status=1
    fi
    rm -f "$log"
done
"$root/fuzz/plants.sh" || status=1
exit $status
