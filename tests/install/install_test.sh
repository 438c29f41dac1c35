#!/usr/bin/env bash
# Installs a build into a fresh prefix, checks what landed there and that the
# installed programs run, then removes it all again with the uninstall script.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR VERSION CMAKE
# The component install keeps its own manifest, so the build folder's
# install_manifest.txt of a real install stays as it was.
set -u
source=$1 build=$2 version=$3 cmake=$4
programs=(tackmake tackedit tackgen tackvue tackexport tackimport)
work=$(mktemp -d "${TMPDIR:-/tmp}/tack-install-XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
manifest=$build/install_manifest_Unspecified.txt
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

unset DESTDIR
if ! "$cmake" --install "$build" --prefix "$prefix" --component Unspecified >"$work/install.log" 2>&1; then
    cat "$work/install.log"
    echo "FAIL: cmake --install"
    exit 1
fi

# What must be there: the programs, their manual pages, the README, the
# licence, the notes and the example batches.
expected=()
for program in "${programs[@]}"; do
    expected+=("bin/$program" "share/man/man1/$program.1")
done
expected+=(share/doc/tack/README.md share/doc/tack/LICENSE)
for note in "$source"/docs/*.md; do expected+=("share/doc/tack/docs/${note##*/}"); done
for example in "$source"/examples/*; do expected+=("share/doc/tack/examples/${example##*/}"); done
for path in "${expected[@]}"; do
    [ -f "$prefix/$path" ] || fail "not installed: $path"
done
for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "not executable: bin/$program"
done

# The manual pages: one date and the project version in every title line,
# and each page's SEE ALSO names the four other programs.
dates=$(sed -n 's/^\.TH [A-Z]* 1 "\([^"]*\)".*/\1/p' "$prefix"/share/man/man1/*.1 | sort -u)
[ "$(printf '%s\n' "$dates" | wc -l)" -eq 1 ] || fail "manual pages with different dates: $dates"
for program in "${programs[@]}"; do
    page=$prefix/share/man/man1/$program.1
    [ -f "$page" ] || continue
    grep -q "^\.TH .* \"tack $version\"" "$page" || fail "$program.1: title line without tack $version"
    seeAlso=$(sed -n '/^\.SH SEE ALSO/,/^\.SH/p' "$page")
    for other in "${programs[@]}"; do
        [ "$other" = "$program" ] && continue
        grep -q "^\.BR $other (1)" <<<"$seeAlso" || fail "$program.1: SEE ALSO lacks $other(1)"
    done
done

# The installed programs run: --version in the GNU form, and tackgen makes
# the screen file of the installed example batch.
for program in "${programs[@]}"; do
    first=$("$prefix/bin/$program" --version </dev/null 2>&1 | head -n 1)
    [ "$first" = "$program (tack) $version" ] || fail "$program --version says: $first"
done
mkdir "$work/news"
cp "$prefix"/share/doc/tack/examples/* "$work/news/"
if (cd "$work/news" && "$prefix/bin/tackgen" NEWS.BAT </dev/null >"$work/gen.log" 2>&1); then
    [ -s "$work/news/NEWS.SCR" ] || fail "tackgen on the installed example wrote no NEWS.SCR"
else
    fail "tackgen on the installed example: $(cat "$work/gen.log")"
fi

# Uninstalling leaves no file and no folder of the documents.
if ! "$cmake" -DMANIFEST="$manifest" -DDOC_DIR=share/doc/tack -P "$source/cmake/uninstall.cmake" \
    >"$work/uninstall.log" 2>&1; then
    cat "$work/uninstall.log"
    fail "the uninstall script"
fi
rm -f "$manifest"
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ ! -e "$prefix/share/doc/tack" ] || fail "left after uninstalling: share/doc/tack/"

[ "$failures" -eq 0 ] && echo "installed, checked and removed again: ${#expected[@]} files"
exit $((failures > 0))
