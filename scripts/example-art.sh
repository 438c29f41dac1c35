#!/usr/bin/env bash
# Writes the project's own example ANSI art, examples/TACK.ANS: code page 437
# bytes with cursor moves and colours, as an art editor saves them, and a
# SAUCE record. Run it again after changing it and commit the file it makes.
#
#   scripts/example-art.sh [OUTPUT]     (default: examples/TACK.ANS)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$top/examples/TACK.ANS}

esc=$'\033'
art=""
put() { art+="$*"; }
at() { put "${esc}[$1;$2H"; }        # row, column
colour() { put "${esc}[$1m"; }
# A code page 437 byte by its number.
byte() { printf -v hex '%02x' "$1"; printf -v "$2" "\\x$hex"; }
byte 201 topLeft; byte 187 topRight; byte 200 bottomLeft; byte 188 bottomRight
byte 205 across; byte 186 down; byte 219 block; byte 176 light; byte 177 medium; byte 178 dark
byte 254 square; byte 250 dot
repeat() { local text="" i; for ((i = 0; i < $2; i++)); do text+=$1; done; printf '%s' "$text"; }

# The frame: a double line in light blue on black, rows 1 to 21, columns 2 to 78.
put "${esc}[0m${esc}[2J"
at 1 2; colour "0;1;34"; put "$topLeft$(repeat "$across" 75)$topRight"
for row in $(seq 2 20); do
    at "$row" 2; put "$down"; at "$row" 78; put "$down"
done
at 21 2; put "$bottomLeft$(repeat "$across" 75)$bottomRight"

# The letters T A C K, five rows high and two cells to a dot, each in a
# colour of its own with a shadow one row down and two columns right.
letters=(
    "#####  ###   #### #   #"
    "  #   #   # #     #  # "
    "  #   ##### #     ###  "
    "  #   #   # #     #  # "
    "  #   #   #  #### #   #"
)
colours=("1;33" "1;36" "1;35" "1;32")
starts=(0 6 12 18)
left=17
for pass in shadow letter; do
    for row in 0 1 2 3 4; do
        line=${letters[$row]}
        for letter in 0 1 2 3; do
            for ((i = starts[letter]; i < starts[letter] + 5 && i < ${#line}; i++)); do
                [ "${line:i:1}" = "#" ] || continue
                if [ "$pass" = shadow ]; then
                    at $((row + 4)) $((left + 2 * i + 2)); colour "0;34"; put "$dark$dark"
                else
                    at $((row + 3)) $((left + 2 * i)); colour "0;${colours[$letter]}"; put "$block$block"
                fi
            done
        done
    done
done

# The words, centred between the frame's sides.
centre() {
    local row=$1 text=$2
    at "$row" $(((80 - ${#text}) / 2 + 1)); put "$text"
}
colour "0;1;37"; centre 10 "bulletins for the 80 x 25 text screen"
colour "0;37"; centre 12 "make   edit   generate   view   export   import"
colour "0;36"; centre 14 "art in, screen files out, every loss reported"

# The sixteen colours as a bar of shades, then the eight backgrounds.
at 16 8
for c in 0 1 2 3 4 5 6 7; do colour "0;3$c"; put "$block$block$block$medium"; done
for c in 0 1 2 3 4 5 6 7; do colour "0;1;3$c"; put "$block$block$block$medium"; done
at 17 8
for c in 0 1 2 3 4 5 6 7; do colour "0;30;4$c"; put "  $dot "; done
for c in 0 1 2 3 4 5 6 7; do colour "0;37;4$c"; put " $light$light "; done
# A blinking square at each end of the bar.
colour "0;5;1;31"; at 16 5; put "$square"; at 16 75; put "$square"
colour "0;1;34"; at 19 4; put "$(repeat "$dot" 73)"
put "${esc}[0m"
at 22 1

# The SAUCE record after the end-of-file mark: title, author, group, date,
# the size of the art, ANSi character data 80 columns wide and 22 rows, no
# comments, 8-pixel letters, font IBM VGA.
field() { local text=$1 width=$2; printf '%-*.*s' "$width" "$width" "$text"; }
little() { local value=$1 bytes=$2 i; for ((i = 0; i < bytes; i++)); do
    printf "\\x$(printf '%02x' $(((value >> (8 * i)) & 255)))"; done; }
size=$(printf '%s' "$art" | wc -c)
{
    printf '%s' "$art"
    printf '\x1a'
    printf 'SAUCE00'
    field "tack, the bulletin suite" 35
    field "The tack developers" 20
    field "tack" 20
    printf '20261226'
    little "$size" 4
    printf '\x01\x01'
    little 80 2
    little 22 2
    little 0 4
    printf '\x00\x02'
    printf 'IBM VGA'
    head -c 15 /dev/zero
} >"$out"
echo "wrote $out ($(stat -c %s "$out") bytes)"
