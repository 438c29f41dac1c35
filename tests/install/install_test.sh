#!/usr/bin/env bash
# Installs a build as a user does, under /usr/local of a scratch root
# (DESTDIR), checks what landed there and that the installed programs run.
# Then makes the same folder's Debian package, unpacks it into that root
# under /usr as installing it would, and runs the uninstall target: the
# /usr/local copy is gone, and every file of the package is still there.
# Usage: install_test.sh SOURCE_DIR BUILD_DIR VERSION CMAKE CPACK
# The build folder's lists of an earlier install (install_list.txt, and
# CMake's install_manifest.txt) are put back as they were.
set -u
source=$1 build=$2 version=$3 cmake=$4 cpack=$5
programs=(tackmake tackedit tackgen tackvue tackexport tackimport)
for tool in dpkg-deb dpkg-shlibdeps md5sum; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed (package dpkg-dev; scripts/install-deps.sh build installs it)"
        exit 77
    fi
done
work=$(mktemp -d "${TMPDIR:-/tmp}/tack-install-XXXXXX")
lists=(install_list.txt install_manifest.txt)
for list in "${lists[@]}"; do
    [ -e "$build/$list" ] && cp -p "$build/$list" "$work/saved-$list"
done
putBack() {
    for list in "${lists[@]}"; do
        if [ -e "$work/saved-$list" ]; then
            cp -p "$work/saved-$list" "$build/$list"
        else
            rm -f "$build/$list"
        fi
    done
    rm -rf "$work"
}
trap putBack EXIT
root=$work/root
prefix=$root/usr/local
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# Runs a command with its output in a log, shown when it fails.
logged() {
    local name=$1
    shift
    if ! "$@" >"$work/$name.log" 2>&1; then
        cat "$work/$name.log"
        fail "$name: $*"
        return 1
    fi
}

unset DESTDIR
rm -f "$build/install_list.txt"
if ! DESTDIR=$root logged install "$cmake" --install "$build" --prefix /usr/local; then
    exit 1
fi

# What must be there: the programs, their manual pages, the README, the
# licence, the copyright file, the changelog, the notes and the example batches.
expected=()
for program in "${programs[@]}"; do
    expected+=("bin/$program" "share/man/man1/$program.1.gz")
done
expected+=(share/doc/tack/README.md share/doc/tack/LICENSE share/doc/tack/copyright
           share/doc/tack/changelog.gz)
for note in "$source"/docs/*.md; do expected+=("share/doc/tack/docs/${note##*/}"); done
for example in "$source"/examples/*; do expected+=("share/doc/tack/examples/${example##*/}"); done
for path in "${expected[@]}"; do
    [ -f "$prefix/$path" ] || fail "not installed: $path"
done
for program in "${programs[@]}"; do
    [ -x "$prefix/bin/$program" ] || fail "not executable: bin/$program"
done
# The uninstall target's list names every file installed, where it went.
(cd "$root" && find . ! -type d | sed "s|^\.|$root|" | sort) >"$work/found"
sort "$build/install_list.txt" >"$work/listed" 2>/dev/null
diff "$work/found" "$work/listed" >"$work/list.diff" ||
    fail "install_list.txt differs from what was installed (< found, > listed): $(cat "$work/list.diff")"

# The manual pages: one date and the project version in every title line,
# and each page's SEE ALSO names the four other programs.
for program in "${programs[@]}"; do
    page=$prefix/share/man/man1/$program.1.gz
    [ -f "$page" ] && gzip -dc "$page" >"$work/$program.1"
done
dates=$(sed -n 's/^\.TH [A-Z]* 1 "\([^"]*\)".*/\1/p' "$work"/*.1 | sort -u)
[ "$(printf '%s\n' "$dates" | wc -l)" -eq 1 ] || fail "manual pages with different dates: $dates"
for program in "${programs[@]}"; do
    page=$work/$program.1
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

# The package of the same folder, installed beside it: making it leaves the
# install's list as it was.
cp "$build/install_list.txt" "$work/list-before-package"
(cd "$build" && logged cpack "$cpack" -G DEB -B "$work/package") || exit 1
cmp -s "$build/install_list.txt" "$work/list-before-package" || fail "cpack changed install_list.txt"
deb=$(ls "$work"/package/tack_*.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || { fail "cpack made no tack_*.deb"; exit 1; }
logged unpack dpkg-deb -x "$deb" "$root" || exit 1
logged control dpkg-deb -e "$deb" "$work/control" || exit 1
packaged=$(wc -l <"$work/control/md5sums")

# Uninstalling removes the /usr/local copy, and with it the folders of its
# documents, and leaves the package whole.
logged uninstall "$cmake" --build "$build" --target uninstall
left=$(find "$prefix" ! -type d)
[ -z "$left" ] || fail "left after uninstalling: $left"
[ ! -e "$prefix/share/doc/tack" ] || fail "left after uninstalling: usr/local/share/doc/tack/"
[ ! -e "$build/install_list.txt" ] || fail "install_list.txt still there after uninstalling"
(cd "$root" && md5sum --quiet -c "$work/control/md5sums") >"$work/package.check" 2>&1 ||
    fail "the package's files after uninstalling: $(cat "$work/package.check")"

# With nothing recorded, the uninstall target refuses and removes nothing.
if "$cmake" --build "$build" --target uninstall >"$work/again.log" 2>&1; then
    fail "a second uninstall succeeded: $(cat "$work/again.log")"
fi
grep -q "Nothing to remove: no cmake --install of this build folder is recorded" "$work/again.log" ||
    fail "a second uninstall says: $(cat "$work/again.log")"
(cd "$root" && md5sum --quiet -c "$work/control/md5sums") >"$work/package.check" 2>&1 ||
    fail "the package's files after a second uninstall: $(cat "$work/package.check")"

[ "$failures" -eq 0 ] &&
    echo "installed, checked and removed again: ${#expected[@]} files; the package's $packaged files intact"
exit $((failures > 0))
