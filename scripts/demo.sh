#!/usr/bin/env bash
# Builds the programs, makes the example bulletin and shows it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh" build
cmake -S "$top" -B "$top/build-release" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF >/dev/null
cmake --build "$top/build-release" -j"$(nproc)" >/dev/null
demo="$top/build-release/demo"
rm -rf "$demo" && mkdir -p "$demo" && cp "$top"/examples/* "$demo"/
cd "$demo"
PATH="$top/build-release/bin:$PATH" tackgen NEWS.BAT
exec "$top/build-release/bin/tackvue" NEWS.SCR
