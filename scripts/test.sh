#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (the memcheck
# sessions among its tests), the AddressSanitizer + UndefinedBehaviorSanitizer
# build, then every fuzz target for a short, bounded time.
# TACK_JOBS: parallel jobs (default: every core); TACK_WERROR=ON: warnings
# are errors (as in CI).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
source "$top/scripts/steps.sh"
jobs=${TACK_JOBS:-$(nproc)}
werror=${TACK_WERROR:-OFF}
# The tests make batches with the files they write, and run as root the
# generator refuses a settings file that group or others can write.
umask 022

bash "$top/scripts/install-deps.sh" test

# The terminal and end-to-end tests run the programs on pseudo-terminals.
if ! reason=$(script -qec true /dev/null </dev/null 2>&1); then
    echo "test.sh: no pseudo-terminal can be opened here (${reason:-script failed})." >&2
    echo "The terminal and end-to-end tests need one: mount a devpts file system on" >&2
    echo "/dev/pts, with /dev/ptmx as its ptmx (see the README's notes)." >&2
    exit 1
fi

step "configuring build-test (RelWithDebInfo)"
quietly cmake -S "$top" -B "$top/build-test" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTACK_TESTS=ON \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror"
step "building build-test with $jobs jobs"
build_with_progress "$top/build-test" "$jobs"
step "tests: in-process, end-to-end on pseudo-terminals, memcheck sessions"
run_tests "$top/build-test" --output-on-failure -j"$jobs"

step "configuring build-asan (Debug, AddressSanitizer + UndefinedBehaviorSanitizer)"
quietly cmake -S "$top" -B "$top/build-asan" -DCMAKE_BUILD_TYPE=Debug -DTACK_SANITIZE=ON \
    -DTACK_TESTS=ON -DCMAKE_COMPILE_WARNING_AS_ERROR="$werror"
step "building build-asan with $jobs jobs"
build_with_progress "$top/build-asan" "$jobs"
step "tests under the sanitizers"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    run_tests "$top/build-asan" --output-on-failure -j"$jobs"

step "fuzzing: each target for ${TACK_FUZZ_SECONDS:-30} s, built with clang in build-fuzz first"
bash "$top/fuzz/ci.sh"
step "all tests passed"
skipped_tests "$top/build-test"
skipped_tests "$top/build-asan"
