#!/usr/bin/env bash
# The Debian package of a build folder, checked as a packager checks it.
# Usage: package_test.sh CHECK SOURCE_DIR BUILD_DIR VERSION CPACK CONFIG
#   Made      makes BUILD_DIR/package-test/tack_VERSION_ARCH.deb with cpack
#             (the other checks read it)
#   Contents  its fields and files: Maintainer, extended description,
#             changelog, machine-readable copyright, compressed manual pages,
#             no .comment section in a program, the same bytes when made again
#   Lintian   lintian -I --pedantic: no tag but those docs/bare-debian.md explains
#   Hardening hardening-check on every program
# A check whose tool is not installed is skipped, with the reason.
set -u
check=$1 source=$2 build=$3 version=$4 cpack=$5 config=$6
folder=$build/package-test
work=$(mktemp -d "${TMPDIR:-/tmp}/tack-package-XXXXXX")
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
skip() {
    echo "skipped: $*"
    exit 77
}
finish() {
    [ "$failures" -eq 0 ] && echo "$check: $*"
    exit $((failures > 0))
}
# Makes the package into a folder with cpack; the build folder's CMake
# manifest of an earlier install is put back, since cpack writes its own there.
makePackage() {
    local into=$1 manifest=$build/install_manifest.txt saved
    rm -rf "$into"
    saved=$(mktemp)
    [ -e "$manifest" ] && cp -p "$manifest" "$saved"
    (cd "$build" && "$cpack" -G DEB -B "$into") >"$into.log" 2>&1
    local status=$?
    if [ -s "$saved" ]; then cp -p "$saved" "$manifest"; else rm -f "$manifest"; fi
    rm -f "$saved"
    if [ "$status" -ne 0 ]; then
        cat "$into.log"
        return 1
    fi
    rm -rf "$into/_CPack_Packages"
}
deb() {
    ls "$folder"/tack_*.deb 2>/dev/null | head -n 1
}

case $check in
Made)
    for tool in dpkg-deb dpkg-shlibdeps; do
        command -v "$tool" >/dev/null || skip "$tool is not installed (package dpkg-dev)"
    done
    makePackage "$folder" || fail "cpack -G DEB"
    [ -n "$(deb)" ] || fail "cpack made no tack_*.deb in $folder"
    finish "$(deb)"
    ;;
Contents)
    package=$(deb)
    dpkg-deb -x "$package" "$work/root" && dpkg-deb -e "$package" "$work/control" || exit 1
    field() { dpkg-deb -f "$package" "$1"; }
    # The control fields.
    [ "$(field Package)" = tack ] || fail "Package: $(field Package)"
    [ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
    [[ $(field Maintainer) =~ ^[^\<\>@]+\ \<[^\<\>@\ ]+@[^\<\>@\ ]+\.[a-z]+\>$ ]] ||
        fail "Maintainer is not \"Name <address>\": $(field Maintainer)"
    description=$(field Description)
    summary=${description%%$'\n'*}
    [ "${#summary}" -le 80 ] || fail "the description's summary is longer than 80: $summary"
    [ "$(wc -l <<<"$description")" -ge 3 ] || fail "no extended description: $description"
    [ -n "$(field Depends)" ] || fail "no Depends field"
    # The changelog, in Debian's form, with this version on top.
    doc=$work/root/usr/share/doc/tack
    if gzip -t "$doc/changelog.gz" 2>/dev/null; then
        gzip -dc "$doc/changelog.gz" >"$work/changelog"
        top=$(dpkg-parsechangelog -l "$work/changelog" -S Version 2>&1)
        [ "$top" = "$version" ] || fail "the changelog's latest entry is for $top, not $version (cmake/changelog)"
        dpkg-parsechangelog -l "$work/changelog" -S Date >/dev/null 2>&1 || fail "the changelog's date"
    else
        fail "no gzip changelog: usr/share/doc/tack/changelog.gz"
    fi
    # The copyright file: the machine-readable form, the licence of LICENSE word for word.
    copyright=$doc/copyright
    [ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] ||
        fail "copyright: no Format line of the machine-readable form"
    grep -q "^Files: \*$" "$copyright" || fail "copyright: no Files: * stanza"
    grep -q "^Copyright: [0-9]\{4\} " "$copyright" || fail "copyright: no Copyright field"
    sed -n '/^License: Expat$/,$p' "$copyright" | tail -n +2 | sed 's/^ //; s/^\.$//' >"$work/licence"
    sed '1,/^Copyright (c)/d' "$source/LICENSE" | sed '/./,$!d' >"$work/LICENSE"
    cmp -s "$work/licence" "$work/LICENSE" ||
        fail "copyright: the Expat licence text is not LICENSE's: $(diff "$work/LICENSE" "$work/licence")"
    # Every program with its manual page, compressed with gzip -9n; no page uncompressed.
    for program in "$work"/root/usr/bin/*; do
        name=${program##*/}
        page=$work/root/usr/share/man/man1/$name.1.gz
        if [ -f "$page" ]; then
            # The gzip header: no time stamp (bytes 4-7), the best compression (byte 8 is 2).
            header=$(od -An -tx1 -N9 "$page" | tr -d ' \n')
            [ "${header:8:8}" = 00000000 ] || fail "$name.1.gz carries a time stamp"
            [ "${header:16:2}" = 02 ] || fail "$name.1.gz is not compressed with -9"
        else
            fail "no manual page usr/share/man/man1/$name.1.gz"
        fi
        # No .comment section: the compilers' version notes.
        if readelf -SW "$program" | grep -q ' \.comment '; then fail "$name has a .comment section"; fi
    done
    uncompressed=$(find "$work/root/usr/share/man" -type f ! -name '*.gz')
    [ -z "$uncompressed" ] || fail "uncompressed manual pages: $uncompressed"
    # Made again from the same build, the package is the same, byte for byte.
    makePackage "$work/again" || fail "cpack -G DEB a second time"
    cmp -s "$package" "$work/again/${package##*/}" || fail "a second package of the same build differs"
    finish "fields, changelog, copyright, manual pages, sections and a second package as they should be"
    ;;
Lintian)
    command -v lintian >/dev/null || skip "lintian is not installed (scripts/install-deps.sh test installs it)"
    package=$(deb)
    # The tags docs/bare-debian.md explains; any other fails the check.
    explained=(
        extra-license-file        # LICENSE stays beside the README that refers to it
        spelling-error-in-binary  # tackedit's own message "... File existance and coherance ..."
    )
    lintian -I --pedantic --tag-display-limit 0 "$package" >"$work/lintian" 2>"$work/lintian-errors"
    status=$?
    cat "$work/lintian"
    grep -q '^E: ' "$work/lintian" && fail "lintian reports an error"
    while read -r severity _ tag _; do
        [[ $severity =~ ^[EWIPX]:$ ]] || continue
        printf '%s\n' "${explained[@]}" | grep -qx "$tag" || fail "lintian tag not explained: $tag"
    done <"$work/lintian"
    if [ "$status" -ne 0 ] && [ "$failures" -eq 0 ] && ! grep -q . "$work/lintian"; then
        cat "$work/lintian-errors"
        fail "lintian failed ($status)"
    fi
    finish "only the explained tags"
    ;;
Hardening)
    command -v hardening-check >/dev/null ||
        skip "hardening-check is not installed (package devscripts; scripts/install-deps.sh test installs it)"
    package=$(deb)
    dpkg-deb -x "$package" "$work/root" || exit 1
    # Control flow marks (IBT, SHSTK) need every object of a program to carry
    # them, and Debian 12's C library start files do not: no program there
    # has them. A Debug build is not optimised, so not fortified.
    options=(--nocfprotection)
    [ "$config" = Debug ] && options+=(--nofortify) && echo "a Debug build: fortify not checked"
    hardening-check "${options[@]}" "$work"/root/usr/bin/* || fail "hardening-check"
    finish "every program hardened"
    ;;
*)
    echo "package_test.sh: no check $check" >&2
    exit 2
    ;;
esac
