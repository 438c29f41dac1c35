#!/usr/bin/env bash
# Tries the README's commands on a freshly made minimal Debian 12, as root
# and as an ordinary user (newcomer), and reports what each did and how long
# it took: the figures of docs/bare-debian.md.
# Usage (as root): scripts/bare-debian.sh DIR [STAGE...]
#   DIR is made with debootstrap --variant=minbase (it must not exist yet,
#   unless only later stages are asked for). STAGEs, in this order by default:
#   system demo subset install package test test-newcomer nopty
# TACK_JOBS: parallel jobs for the builds and tests (default 4).
# Each command runs in a mount namespace of its own (nothing stays mounted)
# with /proc, a fresh /dev and a devpts instance of its own.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "bare-debian.sh: run this as root" >&2; exit 1; }
[ $# -ge 1 ] || { sed -n '2,12s/^# \{0,1\}//p' "$0" >&2; exit 2; }
bare=$(realpath -m "$1")
shift
stages=("$@")
[ ${#stages[@]} -gt 0 ] || stages=(system demo subset install package test test-newcomer nopty)
jobs=${TACK_JOBS:-4}
report=$bare.report
logs=$bare.logs
mkdir -p "$logs"

# Runs a command line in the bare system as root or newcomer, in /root/tack
# or /home/newcomer/tack, with a pseudo-terminal device unless NOPTY=1; its
# output goes to the log NAME. Sets status and seconds.
inside() {
    local user=$1 name=$2 command=$3 home
    [ "$user" = root ] && home=/root || home=/home/$user
    local devices='
        mount -t proc proc "$bare/proc"
        mount -t tmpfs -o mode=755 dev "$bare/dev"
        mknod -m 666 "$bare/dev/null" c 1 3
        mknod -m 666 "$bare/dev/zero" c 1 5
        mknod -m 666 "$bare/dev/full" c 1 7
        mknod -m 666 "$bare/dev/random" c 1 8
        mknod -m 666 "$bare/dev/urandom" c 1 9
        mknod -m 666 "$bare/dev/tty" c 5 0
        mkdir "$bare/dev/pts" "$bare/dev/shm"
        if [ "${NOPTY:-0}" != 1 ]; then
            mount -t devpts -o newinstance,ptmxmode=0666,mode=620,gid=5 devpts "$bare/dev/pts"
            ln -s pts/ptmx "$bare/dev/ptmx"
        fi
        ln -s /proc/self/fd "$bare/dev/fd"
        ln -s fd/0 "$bare/dev/stdin"; ln -s fd/1 "$bare/dev/stdout"; ln -s fd/2 "$bare/dev/stderr"
        mount -t tmpfs -o mode=1777 shm "$bare/dev/shm"'
    local who=()
    [ "$user" = root ] || who=(--userspec="$user:$user")
    local start end
    start=$(date +%s.%N)
    set +e
    bare=$bare NOPTY=${NOPTY:-0} unshare -m --propagation private bash -c "$devices"'
        exec chroot "$@"' chroot "${who[@]}" "$bare" /usr/bin/env -i HOME="$home" USER="$user" \
        LOGNAME="$user" TERM=xterm LANG=C.UTF-8 TACK_JOBS="$jobs" \
        PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        bash -c "cd ~/tack && $command" >"$logs/$name.log" 2>&1 </dev/null
    status=$?
    set -e
    end=$(date +%s.%N)
    seconds=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f", e - s }')
}

# A line of the report: command, user, exit status, time, and what it said.
note() {
    local command=$1 user=$2 said=$3
    printf '| `%s` | %s | exit %s; %s | %s s |\n' "$command" "$user" "$status" "$said" "$seconds" |
        tee -a "$report"
}

# The demo with its keys from a pipe: Enter at each pause until the
# bulletin ends (its screen goes to the log, as to an 80 x 25 terminal).
demoCommand='printf "\r%.0s" $(seq 100) | bash scripts/demo.sh'
testCommand="TACK_WERROR=ON bash scripts/test.sh"
summary() {  # what a test.sh log counts: packages installed, tests, skips, fuzz targets
    local log=$logs/$1.log
    {
        grep -E "^== installing [0-9]+ packages" "$log" | sed 's/: .*//; s/^== //'
        grep -E "tests passed, [0-9]+ tests failed" "$log"
        grep -E "^== (skipped in|no test skipped)" "$log" | sed 's/^== //'
        echo "$(grep -c "no finding" "$log") fuzz targets without a finding"
    } | paste -sd ';' | sed 's/;/; /g'
}

for stage in "${stages[@]}"; do
    case $stage in
    system)
        [ ! -e "$bare" ] || { echo "bare-debian.sh: $bare exists already" >&2; exit 1; }
        : >"$report"
        start=$(date +%s.%N)
        status=0
        debootstrap --variant=minbase bookworm "$bare" http://deb.debian.org/debian \
            >"$logs/debootstrap.log" 2>&1 || status=$?
        seconds=$(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }')
        # As a Debian installation has them: the security and update suites.
        cat >"$bare/etc/apt/sources.list" <<'EOF'
deb http://deb.debian.org/debian bookworm main
deb http://deb.debian.org/debian bookworm-updates main
deb http://deb.debian.org/debian-security bookworm-security main
EOF
        cp /etc/resolv.conf "$bare/etc/resolv.conf"
        chroot "$bare" useradd -m -s /bin/bash newcomer
        # The checkout as committed, once for root and once for newcomer.
        mkdir -p "$bare/root/tack" "$bare/home/newcomer/tack"
        git -C "$top" archive HEAD | tar -x -C "$bare/root/tack"
        git -C "$top" archive HEAD | tar -x -C "$bare/home/newcomer/tack"
        chroot "$bare" chown -R newcomer:newcomer /home/newcomer/tack
        note "debootstrap --variant=minbase bookworm" root \
            "$(du -sh "$bare" | cut -f1), $(chroot "$bare" dpkg-query -W | wc -l) packages"
        ;;
    demo)
        inside newcomer demo-refused "$demoCommand"
        note "bash scripts/demo.sh" newcomer "$(grep -m1 install-deps "$logs/demo-refused.log")"
        inside root demo-root "$demoCommand"
        note "bash scripts/demo.sh" root "$(grep -m1 '== installing' "$logs/demo-root.log"); $(grep -c '^   \[' "$logs/demo-root.log") files built; $(grep -c 'PAUSE' "$logs/demo-root.log") pauses shown"
        inside newcomer demo-newcomer "$demoCommand"
        note "bash scripts/demo.sh" newcomer "$(grep -c '== installing' "$logs/demo-newcomer.log") installs; $(grep -c '^   \[' "$logs/demo-newcomer.log") files built"
        ;;
    subset)
        # GoogleTest without libvterm and libansilove: the build line as the README gives it.
        inside root gtest-only "apt-get install -y -q --no-install-recommends googletest libgtest-dev"
        note "apt-get install googletest libgtest-dev" root "$(grep -m1 'newly installed' "$logs/gtest-only.log")"
        inside root subset "cmake -S . -B build && cmake --build build -j$jobs && ctest --test-dir build -j$jobs"
        note "cmake -S . -B build && cmake --build build -j$jobs && ctest --test-dir build" root \
            "$(grep -m1 'Tests left out' "$logs/subset.log"); $(grep -cE 'warning|error:' "$logs/subset.log") warnings or errors; $(grep -m1 'tests passed' "$logs/subset.log")"
        inside root subset-on "cmake -S . -B build-on -DTACK_TESTS=ON"
        note "cmake -S . -B build-on -DTACK_TESTS=ON" root "$(grep -A1 -m1 'CMake Error' "$logs/subset-on.log" | tail -n 1 | sed 's/^ *//')"
        ;;
    install)
        inside root install "cmake --install build --prefix /usr/local"
        note "cmake --install build --prefix /usr/local" root "$(grep -c 'Installing:' "$logs/install.log") files installed"
        inside newcomer installed "cd /tmp && rm -rf news && mkdir news && cd news && cp /usr/local/share/doc/tack/examples/* . && tackgen NEWS.BAT && tackvue --version | head -n 1 && ls -l NEWS.SCR"
        note "tackgen NEWS.BAT; tackvue --version" newcomer "$(grep -m1 tackvue "$logs/installed.log")"
        inside root package "cmake -S . -B build-deb -DCMAKE_BUILD_TYPE=Release && cmake --build build-deb -j$jobs && (cd build-deb && cpack -G DEB) && dpkg-deb -I build-deb/tack_*.deb | grep -E 'Depends|size' && ls -l build-deb/*.deb"
        note "cmake ... -B build-deb && (cd build-deb && cpack -G DEB)" root "$(grep -E 'Depends' "$logs/package.log" | sed 's/^ *//'); $(du -k "$bare"/root/tack/build-deb/tack_*.deb | cut -f1) kB"
        inside root apt-deb "apt-get install -y -q ./build-deb/tack_*.deb"
        note "apt-get install ./build-deb/tack_*.deb" root "$(grep -m1 'newly installed' "$logs/apt-deb.log")"
        inside root uninstall "cmake --build build --target uninstall && find /usr/local -type f | wc -l && dpkg --verify tack && echo package intact"
        note "cmake --build build --target uninstall" root "$(tail -n 2 "$logs/uninstall.log" | head -n 1) files left in /usr/local; $(tail -n 1 "$logs/uninstall.log")"
        inside root uninstall-again "cmake --build build --target uninstall"
        note "cmake --build build --target uninstall, again" root "$(grep -m1 -o 'Nothing to remove[^(]*' "$logs/uninstall-again.log")"
        ;;
    package)
        inside root lintian "apt-get install -y -q --no-install-recommends lintian devscripts >/dev/null && lintian -I --pedantic build-deb/tack_*.deb; hardening-check --nocfprotection /usr/bin/tack*"
        note "lintian -I --pedantic; hardening-check" root "$(grep -c '^[EWIP]: ' "$logs/lintian.log") tags: $(grep '^[EWIP]: ' "$logs/lintian.log" | cut -d' ' -f3 | sort -u | tr '\n' ' ')"
        inside root remove 'dpkg -L tack >/tmp/files && apt-get remove -y -q tack &&
            apt-get autoremove -y -q >/tmp/autoremove.log; echo "$(grep -c "^Removing" /tmp/autoremove.log) packages autoremoved";
            left=0; while read -r f; do [ -f "$f" ] && left=$((left + 1)); done </tmp/files;
            echo "$left files of the package left"'
        note "apt-get remove tack && apt-get autoremove" root "$(tail -n 2 "$logs/remove.log" | tr '\n' ' ')"
        ;;
    test)
        inside root test "$testCommand"
        note "$testCommand" root "$(summary test)"
        ;;
    test-newcomer)
        inside newcomer test-newcomer "$testCommand"
        note "$testCommand" newcomer "$(summary test-newcomer)"
        ;;
    nopty)
        NOPTY=1 inside root nopty "$testCommand"
        note "$testCommand, no devpts" root "$(grep -m1 'no pseudo-terminal' "$logs/nopty.log")"
        ;;
    *)
        echo "bare-debian.sh: no stage $stage" >&2
        exit 2
        ;;
    esac
done
echo "report: $report; logs: $logs/"
