#!/usr/bin/env bash
# Many SSH callers at once, each paging through a 400-page bulletin of its own: OpenSSH's
# sshd on 127.0.0.1 with a configuration, port, host key and caller key of its
# own and the bulletin account's block of docs/callers.md, for the user who
# runs this (as root, or as the user sshd then serves). The callers and the
# figures are door_load_bench's.
#
#   bench/ssh_load.sh [BUILD_DIR [CALLERS [PAGES]]]   (default: build-release, 100, 400)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-release}
callers=${2:-100}
pages=${3:-400}
if [ ! -x "$build/bin/door_load_bench" ]; then
    cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTACK_TESTS=OFF -DTACK_BENCH=ON >/dev/null
    cmake --build "$build" -j"$(nproc)" --target tackvue door_load_bench >/dev/null
fi
build=$(cd "$build" && pwd)
for tool in /usr/sbin/sshd /usr/bin/ssh /usr/bin/ssh-keygen; do
    [ -x "$tool" ] || { echo "ssh_load.sh: $tool is missing (apt-get install openssh-server openssh-client)" >&2; exit 1; }
done
work=$(mktemp -d /tmp/tack-ssh-load-XXXXXX)
server=
trap '[ -n "$server" ] && kill "$server" 2>/dev/null; rm -rf "$work"' EXIT
mkdir "$work/bulletin"
[ "$(id -u)" -ne 0 ] || [ -d /run/sshd ] || install -d -m 755 /run/sshd
ssh-keygen -q -t ed25519 -N '' -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -f "$work/caller_key"
cp "$work/caller_key.pub" "$work/authorized_keys"
port=$((20000 + RANDOM % 20000))
user=$(id -un)
cat > "$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1
Port $port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
PidFile none
UsePAM no
StrictModes no
PasswordAuthentication no
KbdInteractiveAuthentication no
PermitRootLogin prohibit-password
MaxStartups $((callers * 2))
Match User $user
    # Each caller names its own bulletin (the benchmark's callers only).
    ForceCommand exec $build/bin/tackvue "\$SSH_ORIGINAL_COMMAND"
    PermitTTY yes
    AllowTcpForwarding no
    X11Forwarding no
    AllowAgentForwarding no
    PermitTunnel no
CONFIG
/usr/sbin/sshd -D -e -f "$work/sshd_config" 2>"$work/sshd.log" &
server=$!
for _ in $(seq 100); do
    (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
    sleep 0.1
done
TACK_LOAD_DIRECTORY=$work/bulletin "$build/bin/door_load_bench" "$callers" "$pages" -- \
    /usr/bin/ssh -tt -F /dev/null -i "$work/caller_key" -p "$port" \
    -o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o BatchMode=yes -o LogLevel=ERROR \
    "$user@127.0.0.1" {}
