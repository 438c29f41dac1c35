#!/bin/sh
# Shows that every property of the fuzz targets can break: runs each target
# with each of its planted faults (TACK_FUZZ_PLANT, see fuzz/fuzz_input.h)
# for at most TACK_PLANT_SECONDS (60) from its seeds, and expects the
# property named below to be reported broken. Exit status: 0 when every
# planted fault was caught by its property; the others are named.
set -u

root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${TACK_PLANT_SECONDS:-60}
status=0
# target, planted fault, the report (an extended regular expression) it must give.
while read -r target fault expected; do
    case $target in '' | '#'*) continue ;; esac
    scratch=$(mktemp -d)
    if TACK_FUZZ_PLANT=$fault TACK_FUZZ_CORPUS=$scratch/corpus \
        timeout --kill-after=10 $((seconds + 60)) "$root/fuzz/run.sh" "$target" "$seconds" \
        -timeout=20 -artifact_prefix="$scratch/" >"$scratch/log" 2>&1; then
        echo "planted $target $fault: NOT CAUGHT in $seconds s"
        status=1
    elif grep -Eq "property broken: .*($expected)" "$scratch/log"; then
        echo "planted $target $fault: caught ($(grep -m1 'property broken' "$scratch/log" | cut -c18-90))"
    else
        echo "planted $target $fault: FAILED otherwise"
        grep -E 'property broken|ERROR|SUMMARY' "$scratch/log" | head -5
        status=1
    fi
    rm -rf "$scratch"
done <<'TABLE'
renderer     wrong-colour           foreground wrong
renderer     lost-cursor-move       cursor wrong
screencodes  wrong-colour           colours [0-9]+ where the rules give
screencodes  key-kept               keys used differ from the rules
keydecoder   wrong-scan-code        keys differ from the table
keydecoder   wait-ignored           bytes left after the wait
keydecoder   split-dependent        keys depend on how the bytes were split
generator    missing-input-ignored  exit code 0 where the names give 2
generator    unfinished-file-left   left a file
generator    short-frame            of the screen file differs from the rules
editor       first-save-differs     the second save differs from the first
editor       mode-lost              changed the file's permissions
export       ansi-title-sequence    the ANSI form holds an escape of another kind
export       utf8-c1-code           the UTF-8 form holds a C1 control
export       utf8-wrong-letter      UTF-8 form: glyph differs
export       html-raw-markup        the web page holds markup from the file
export       utf8-bright-kept       UTF-8 form on the Linux console: colours differ
export       ansi-cursor-kept       saves the cursor and does not restore it
export       sauce-size-off         the SAUCE size is not the ANSI form's
import       long-line              holds more than 255 characters
import       stray-code             a code the writer did not mean
import       kept-differs           viewer pages differ from the kept rows
import       unreported-loss        cells not kept that no loss reports
settingsfile cut-at-blank           data line value differs from the layout rules
textfile     lf-ends-line           line differs from the text rules
textfile     lone-lf-missed         lone LF note differs from the text rules
names        question-mark-optional mask matching differs
names        dot-dot-kept           expanded path holds \. or \.\.
TABLE
exit $status
