#!/usr/bin/env bash
# tackexport on a large bulletin: wall time (best of three) and peak memory of
# each format for the example bulletin's body repeated to about 440 pages.
#
#   bench/export_bench.sh [BUILD_DIR]     (default: build-release, built if missing)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
if [ ! -x "$build/bin/tackexport" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackexport >/dev/null
fi
tackexport=$(cd "$build" && pwd)/bin/tackexport
work=$(mktemp -d /tmp/tackexportbench-XXXXXX)
trap 'rm -rf "$work"' EXIT

# The clear code, then the news body lines 300 times: 10501 lines.
news=$top/tests/data/export/news.scr
{ head -n 1 "$news"; for _ in $(seq 300); do sed -n '6,40p' "$news"; done; } > "$work/big.scr"
pages=$("$tackexport" --format=utf8 "$work/big.scr" - | wc -l)
echo "screen file: $(wc -l < "$work/big.scr") lines, $((pages / 25)) pages"

for format in ansi utf8 html png; do
    best=
    for _ in 1 2 3; do
        start=$(date +%s.%N)
        "$tackexport" --format="$format" "$work/big.scr" "$work/out.$format"
        end=$(date +%s.%N)
        time=$(echo "$end - $start" | bc)
        if [ -z "$best" ] || [ "$(echo "$time < $best" | bc)" -eq 1 ]; then best=$time; fi
    done
    memory=$(/usr/bin/time -f %M "$tackexport" --format="$format" "$work/big.scr" \
        "$work/out.$format" 2>&1 >/dev/null | tail -n 1)
    size=$(du -cb "$work"/out*."$format" 2>/dev/null | tail -n 1 | cut -f1)
    printf '%-5s %6.2f s  %6d KB peak  %9d bytes written\n' "$format" "$best" "$memory" "$size"
    rm -f "$work"/out*
done
