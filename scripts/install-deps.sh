#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/install-deps.sh [build|test]
# Needs root (or sudo) only when something is missing.
set -euo pipefail
what=${1:-test}
packages=(g++ make cmake pkg-config libansilove-dev libpng-dev dpkg-dev file)
if [ "$what" = test ]; then
    packages+=(googletest libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev
               valgrind procps util-linux mount bsdutils chromium locales)
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    echo "install-deps.sh: packages missing; run this as root, or have root run: apt-get install ${missing[*]}" >&2
    exit 1
fi

echo "== installing ${#missing[@]} packages: ${missing[*]}"
log=$(mktemp)
export DEBIAN_FRONTEND=noninteractive
# apt's status lines (APT::Status-Fd) give the progress; everything else goes to the log.
progress() {
    local kind percent text shown=-10 line
    while IFS= read -r line; do
        case $line in
            dlstatus:* | pmstatus:*)
                IFS=: read -r kind _ percent text <<<"$line"
                percent=${percent%%.*}
                if [ "$percent" -ge $((shown + 10)) ] || [ "$kind" != "${last:-}" ]; then
                    shown=$percent
                    last=$kind
                    [ "$kind" = dlstatus ] && echo "   downloading ${percent}%" ||
                        echo "   unpacking and setting up ${percent}% (${text})"
                fi
                ;;
            *) echo "$line" >>"$log" ;;
        esac
    done
}
set +e
"${sudo[@]}" apt-get update -q >>"$log" 2>&1 &&
    "${sudo[@]}" apt-get install -y -q --no-install-recommends -o APT::Status-Fd=1 \
        "${missing[@]}" 2>>"$log" | progress
status=$((${PIPESTATUS[0]}))
set -e
if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "install-deps.sh: apt-get failed ($status); its output is above." >&2
    rm -f "$log"
    exit "$status"
fi
rm -f "$log"
