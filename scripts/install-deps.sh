#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/install-deps.sh [build|test]
set -euo pipefail
what=${1:-test}
packages=(g++ make cmake pkg-config libansilove-dev libpng-dev)
if [ "$what" = test ]; then
    packages+=(googletest libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev
               valgrind procps util-linux mount chromium locales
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
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if needLuit; then
    echo "Installing: luit 2 as $luit"
    unpack=$(mktemp -d)
    chmod 755 "$unpack"
    (cd "$unpack" && apt-get download -qq luit 2>/dev/null && dpkg-deb -x luit_*.deb root)
    $sudo install -D -m 755 "$unpack/root/usr/bin/luit" "$luit"
    rm -rf "$unpack"
fi
