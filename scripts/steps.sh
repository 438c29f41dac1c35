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
