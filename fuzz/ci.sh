#!/bin/sh
# Builds every fuzz target under AddressSanitizer and UndefinedBehaviorSanitizer
# and runs each for a short, bounded time (TACK_FUZZ_SECONDS, 30 by default).
# Exit status: 0 when every target ran its time without a broken property, a
# sanitizer report, a crash or an input that took over 20 seconds; the failing
# inputs are named in the output. A target still running a minute after its
# time is stopped and counts as failed.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${TACK_FUZZ_SECONDS:-30}
status=0
for source in "$root"/fuzz/*_fuzz.cpp; do
    target=$(basename "$source" _fuzz.cpp)
    log=$(mktemp)
    if timeout --kill-after=10 $((seconds + 60)) "$root/fuzz/run.sh" "$target" "$seconds" \
        -timeout=20 >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz $target: ${runs:-?} executions in ${seconds} s, no finding"
    else
        echo "fuzz $target: FAILED"
        grep -E 'property broken|ERROR|SUMMARY|Test unit written| in .*/(src|fuzz)/' "$log" | head -20
        status=1
    fi
    rm -f "$log"
done
exit $status
