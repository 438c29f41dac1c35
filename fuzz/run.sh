#!/bin/sh
# Runs one fuzz target for a given time:  fuzz/run.sh TARGET SECONDS [EXTRA libFuzzer OPTIONS]
# TARGET names fuzz/TARGET_fuzz.cpp: textfile, settingsfile, screencodes,
# keydecoder, names, renderer, generator, editor, export or import. The targets are
# built with clang in build-fuzz (or $TACK_FUZZ_BUILD) when needed, with
# $TACK_FUZZ_JOBS (2) jobs. Seeds: the hand-made inputs in fuzz/corpus/TARGET
# plus the example files and the test fixtures that suit the target; the
# dictionary: fuzz/dictionaries/ (the files the target's line below names).
# The inputs the run finds worth keeping go to <build>/fuzz-corpus/TARGET
# (kept between runs; $TACK_FUZZ_CORPUS names another directory), a failing
# input to <build>/fuzz-findings/TARGET/.
# Exit status: 0 when no property broke.
set -eu

if [ $# -lt 2 ]; then
    echo "usage: $0 TARGET SECONDS [libFuzzer options...]" >&2
    exit 2
fi
target=$1
seconds=$2
shift 2
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TACK_FUZZ_BUILD:-$root/build-fuzz}
binary=$build/bin/${target}_fuzz

if [ ! -f "$root/fuzz/${target}_fuzz.cpp" ]; then
    echo "$0: no fuzz target named $target" >&2
    exit 2
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DTACK_FUZZ=ON -DTACK_TESTS=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" --target "${target}_fuzz" -j"${TACK_JOBS:-$(nproc)}" >/dev/null

# Fixture files as seeds, with the target's leading control bytes in front:
# the line reader takes one (how the bytes are cut into reads), the screen
# codes two (which keys are typed at pauses and how many), the editor and the
# export one (the batch name, the pages' prompt), the import one (how the
# art is read), the generator two (the names) and then the settings file,
# the separator and its input text.
seeds=$build/fuzz-seeds/$target
corpus=${TACK_FUZZ_CORPUS:-$build/fuzz-corpus/$target}
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus" "$build/fuzz-findings/$target"
dictionaries=$target
case $target in
    textfile) prefix='\005'; pattern='*' ;;
    settingsfile) prefix=''; pattern='*.[dD][aA][tT]' ;;
    editor) prefix='\000'; pattern='*.[dD][aA][tT]'; dictionaries=settingsfile ;;
    generator) prefix='\000\000'; pattern='*.[dD][aA][tT]'; dictionaries='settingsfile generator' ;;
    screencodes) prefix='\000\377'; pattern='*.[sS][cC][rR]' ;;
    export) prefix='\000'; pattern='*.[sS][cC][rR]'; dictionaries='screencodes export' ;;
    import) prefix='\000'; pattern='*.[aA][nN][sS]' ;;
    *) prefix=''; pattern='' ;;
esac
if [ -n "$pattern" ]; then
    number=0
    for file in $(find "$root/examples" "$root/tests/data" "$root/tests/e2e/data" -type f \
                  -name "$pattern" -size -64k 2>/dev/null | sort); do
        number=$((number + 1))
        {
            printf "$prefix"
            cat "$file"
            if [ "$target" = generator ]; then
                # The input text beside the settings file: NEWS.DAT reads NEWS.TXT.
                printf '\032=\032'
                stem=${file%.*}
                cat "$stem.TXT" "$stem.txt" 2>/dev/null || true
            fi
        } >"$seeds/fixture-$number"
    done
fi
dictionary=$seeds.dict
: >"$dictionary"
for name in $dictionaries; do
    cat "$root/fuzz/dictionaries/$name.dict" >>"$dictionary"
done

exec "$binary" -max_total_time="$seconds" -print_final_stats=1 -dict="$dictionary" \
    -artifact_prefix="$build/fuzz-findings/$target/" "$@" \
    "$corpus" "$root/fuzz/corpus/$target" "$seeds"
