#!/usr/bin/env bash
# Formats the C and C++ sources with the project's .clang-format, or, with
# --check, lists the files that differ from it and fails when any does.
# Usage: scripts/format.sh [--check]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format >/dev/null ||
    { echo "format.sh: clang-format is missing (scripts/install-deps.sh test installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files '*.c' '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
    differ=()
    for file in "${files[@]}"; do
        clang-format --dry-run -Werror "$file" >/dev/null 2>&1 || differ+=("$file")
    done
    if [ ${#differ[@]} -gt 0 ]; then
        echo "format.sh: ${#differ[@]} files differ from .clang-format (bash scripts/format.sh mends them):" >&2
        printf '  %s\n' "${differ[@]}" >&2
        exit 1
    fi
    echo "format.sh: all ${#files[@]} sources as .clang-format has them"
else
    clang-format -i "${files[@]}"
fi
