# Helpers of demo.sh and test.sh (sourced): each stage says what it does, and
# the chatter of a tool stays in a log that is shown only when the tool fails.

# Prints a stage's heading.
step() {
    echo "== $*"
}

# Runs a command with its output in a log; on failure shows the log and ends
# the script with the command's status.
quietly() {
    local log status
    log=$(mktemp)
    if "$@" >"$log" 2>&1; then
        rm -f "$log"
        return 0
    else
        status=$?
    fi
    cat "$log" >&2
    rm -f "$log"
    echo "failed ($status): $*" >&2
    exit "$status"
}

# Builds a configured build folder with -j JOBS, showing one line a compiled
# file ("[12/35] src/view/viewer.cpp", N counting every file of the folder, so
# a build that redoes only some ends early); warnings and errors are shown whole.
build_with_progress() {
    local build=$1 jobs=$2 log status line total done=0
    total=$(find "$build" -name build.make -exec grep -h 'Building CXX object' {} + | wc -l)
    log=$(mktemp)
    set +e
    cmake --build "$build" -j"$jobs" 2>&1 | tee "$log" | while IFS= read -r line; do
        case $line in
            "["*"%] Building CXX object "*)
                done=$((done + 1))
                line=${line#*Building CXX object }
                line=${line/CMakeFiles\/*.dir\//}
                echo "   [$done/$total] ${line%.o}"
                ;;
            *warning:* | *error:*) echo "$line" ;;
        esac
    done
    status=${PIPESTATUS[0]}
    set -e
    if [ "$status" -ne 0 ]; then
        cat "$log" >&2
        rm -f "$log"
        echo "failed ($status): cmake --build $build" >&2
        exit "$status"
    fi
    rm -f "$log"
}

# Runs ctest in a build folder, its output also kept in BUILD/ctest.log for
# skipped_tests.
run_tests() {
    local build=$1
    shift
    ctest --test-dir "$build" "$@" 2>&1 | tee "$build/ctest.log"
}

# Names the tests that the last run_tests in a build folder skipped, each
# with its reason: a GoogleTest case's skip message, or the last line a
# test script wrote.
skipped_tests() {
    local build=$1 names
    names=$(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$build/ctest.log" 2>/dev/null)
    if [ -z "$names" ]; then
        step "no test skipped in ${build##*/}"
        return 0
    fi
    step "skipped in ${build##*/}: $(wc -l <<<"$names") tests"
    awk -v names="$names" '
        BEGIN { count = split(names, list, "\n"); for (i = 1; i <= count; i++) wanted[list[i]] = 1 }
        /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); next }
        /^Output:$/ { getline; inside = 1; reason = ""; last = ""; capturing = 0; done = 0; next }
        inside && /^<end of output>$/ {
            inside = 0
            if (name in wanted) printf "   %s: %s\n", name, reason != "" ? reason : last
            next
        }
        inside {
            if (capturing && (/^\[  SKIPPED \]/ || /^Google Test trace:/)) { capturing = 0; done = 1 }
            else if (capturing) reason = reason (reason == "" ? "" : " ") $0
            else if (!done && /: Skipped$/) capturing = 1
            if ($0 != "") last = $0
        }
    ' "$build/Testing/Temporary/LastTest.log"
}
