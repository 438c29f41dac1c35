#!/usr/bin/env bash
# Installs the Debian packages that building and testing need, when missing.
# Usage: scripts/install-deps.sh [build|test]
set -euo pipefail
what=${1:-test}
packages=(g++ make cmake pkg-config libansilove-dev libpng-dev)
if [ "$what" = test ]; then
    packages+=(googletest libgtest-dev libbenchmark-dev libvterm-dev clang libclang-rt-14-dev
               valgrind procps util-linux mount chromium locales
               openssh-server openssh-client telnet luit)
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
