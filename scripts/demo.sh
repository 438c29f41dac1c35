#!/usr/bin/env bash
# Builds the programs, makes the example bulletin and shows it.
# TACK_JOBS: parallel jobs (default: every core).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/steps.sh"
jobs=${TACK_JOBS:-$(nproc)}

bash "$top/scripts/install-deps.sh" build
step "configuring build-release (Release)"
quietly cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF
step "building build-release with $jobs jobs"
build_with_progress "$top/build-release" "$jobs"

demo="$top/build-release/demo"
rm -rf "$demo" && mkdir -p "$demo" && cp "$top"/examples/* "$demo"/
cd "$demo"
step "making the example bulletin in $demo: tackgen NEWS.BAT"
PATH="$top/build-release/bin:$PATH" tackgen NEWS.BAT
step "showing it: tackvue NEWS.SCR (a key at each PAUSE, Ctrl+C to leave)"
exec "$top/build-release/bin/tackvue" NEWS.SCR
