#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/install-deps.sh [build|test]
# Needs root (or sudo) only when something is missing.
set -euo pipefail
what=${1:-test}
packages=(g++ make cmake pkg-config libpng-dev dpkg-dev file)
if [ "$what" = test ]; then
    packages+=(googletest libgtest-dev libbenchmark-dev libvterm-dev libansilove-dev clang libclang-rt-14-dev clang-format
               lintian devscripts
               valgrind procps util-linux mount bsdutils chromium locales
               openssh-server openssh-client telnet)
fi
# The callers' tests read code page 437 through luit 2, whose Debian package
# cannot be installed beside chromium (it replaces x11-utils' older luit,
# which knows no code page 437): its program is unpacked on its own instead.
luit=/usr/local/libexec/tack/luit
needLuit() { [ "$what" = test ] && [ ! -x "$luit" ]; }
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
{ [ ${#missing[@]} -eq 0 ] && ! needLuit; } && exit 0

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1; then
    sudo=(sudo)
else
    if [ ${#missing[@]} -eq 0 ]; then
        # Only the decoder of one test is missing: that test skips and says so.
        echo "install-deps.sh: note: luit 2 is not unpacked as $luit (run this as root for it)" >&2
        exit 0
    fi
    echo "install-deps.sh: packages missing; run this as root, or have root run: apt-get install ${missing[*]}" >&2
    exit 1
fi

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
"${sudo[@]}" apt-get update -q >>"$log" 2>&1
status=$?
if [ "$status" -eq 0 ] && [ ${#missing[@]} -gt 0 ]; then
    echo "== installing ${#missing[@]} packages: ${missing[*]}"
    "${sudo[@]}" apt-get install -y -q --no-install-recommends -o APT::Status-Fd=1 \
        "${missing[@]}" 2>>"$log" | progress
    status=$((${PIPESTATUS[0]}))
fi
set -e
if [ "$status" -ne 0 ]; then
    cat "$log" >&2
    echo "install-deps.sh: apt-get failed ($status); its output is above." >&2
    rm -f "$log"
    exit "$status"
fi
rm -f "$log"
if needLuit; then
    echo "== installing luit 2 as $luit"
    unpack=$(mktemp -d)
    chmod 755 "$unpack"
    (cd "$unpack" && apt-get download -qq luit >/dev/null 2>&1 && dpkg-deb -x luit_*.deb root)
    "${sudo[@]}" install -D -m 755 "$unpack/root/usr/bin/luit" "$luit"
    rm -rf "$unpack"
fi
