#!/usr/bin/env bash
# How long headless Chromium takes to load and draw tackexport's web page of
# a long bulletin (the example's body 2,000 times: 2,917 pages) against one of
# a single page (the example's first), in interleaved pairs; medians and
# minimums, and the ratio the goal is about (at most 3). Each run is a whole
# headless browser run to its screenshot, start-up included, as a reader
# opening the file would see it.
#
#   bench/export_html_bench.sh [BUILD_DIR [PAIRS [TACKEXPORT]]]
#       (defaults: build-release, built if missing; 5 pairs; TACKEXPORT, if
#       given, is another build's program to measure, such as an older one)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
pairs=${2:-5}
chromium=$(command -v chromium || command -v chromium-browser || true)
[ -n "$chromium" ] || { echo "export_html_bench.sh: chromium is not installed" >&2; exit 1; }
if [ ! -x "$build/bin/tackexport" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackexport >/dev/null
fi
tackexport=${3:-$(cd "$build" && pwd)/bin/tackexport}
work=$(mktemp -d "${TMPDIR:-/tmp}/tackhtmlbench-XXXXXX")
trap 'rm -rf "$work"' EXIT

news=$top/tests/data/export/news.scr
{ head -n 1 "$news"; for _ in $(seq 2000); do sed -n '6,40p' "$news"; done; } > "$work/long.scr"
head -n 24 "$news" > "$work/short.scr"
"$tackexport" "$work/long.scr" "$work/long.html"
"$tackexport" "$work/short.scr" "$work/short.html"
pages=$(grep -o 'id="page-[0-9]*"' "$work/long.html" | wc -l)

# Root gets no sandbox (the browser refuses to start as root with one).
sandbox=()
[ "$(id -u)" -eq 0 ] && sandbox=(--no-sandbox)
load() {
    local start end
    rm -rf "$work/profile"
    start=$(date +%s.%N)
    "$chromium" "${sandbox[@]}" --headless --disable-gpu --no-first-run \
        --disable-background-networking --disable-component-update --disable-sync \
        --user-data-dir="$work/profile" --proxy-server=http://127.0.0.1:9 \
        --window-size=1100,700 --screenshot="$work/shot.png" "file://$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
summary() {
    sort -g | awk '{ value[NR] = $1 } END {
        median = NR % 2 ? value[(NR + 1) / 2] : (value[NR / 2] + value[NR / 2 + 1]) / 2
        printf "%.2f %.2f\n", median, value[1] }'
}
long=() short=()
for _ in $(seq "$pairs"); do
    short+=("$(load "$work/short.html")")
    long+=("$(load "$work/long.html")")
done
read -r shortMedian shortMin < <(printf '%s\n' "${short[@]}" | summary)
read -r longMedian longMin < <(printf '%s\n' "${long[@]}" | summary)
printf 'one page:  %6.2f / %6.2f s (median / minimum), %d bytes\n' "$shortMedian" "$shortMin" \
    "$(stat -c %s "$work/short.html")"
printf '%d pages: %6.2f / %6.2f s, %d bytes; %.1f / %.1f times one page\n' "$pages" "$longMedian" \
    "$longMin" "$(stat -c %s "$work/long.html")" "$(echo "$longMedian / $shortMedian" | bc -l)" \
    "$(echo "$longMin / $shortMin" | bc -l)"
