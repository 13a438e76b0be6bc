#!/usr/bin/env bash
# The Debian package's checks, run by ctest: checks.sh CHECK SOURCE_DIR APP_ID
set -euo pipefail

check=$1 source=$2 app_id=$3
out=$source/build/package

fail() {
    echo "FAIL [package.$check]: $*" >&2
    exit 1
}

deb() { ls "$out"/quorvel_*_"$(dpkg --print-architecture)".deb; }

case "$check" in
build)
    "$source/scripts/package"
    ;;
contents)
    package=$(deb)
    [ "$(dpkg-deb -f "$package" Package)" = quorvel ] || fail "Package"
    [ "$(dpkg-deb -f "$package" Version)" = "$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)" ] ||
        fail "Version is not the changelog's"
    # Depends worked out from the libraries the program links, plus the faces
    # the window is laid out for; the Wayland platform plugin recommended.
    depends=$(dpkg-deb -f "$package" Depends)
    for library in libqt6widgets6 libqt6gui6 libqt6core6 libsodium23 libc6 fonts-dejavu-core fonts-liberation2; do
        grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    [ "$(dpkg-deb -f "$package" Recommends)" = qt6-wayland ] || fail "Recommends"
    contents=$(dpkg-deb -c "$package" | awk '{print $6}')
    for path in ./usr/bin/quorvel "./usr/share/applications/$app_id.desktop" \
        "./usr/share/metainfo/$app_id.metainfo.xml" ./usr/share/man/man1/quorvel.1.gz \
        ./usr/share/doc/quorvel/copyright ./usr/share/doc/quorvel/changelog.gz \
        "./usr/share/icons/hicolor/16x16/apps/$app_id.png" "./usr/share/icons/hicolor/32x32/apps/$app_id.png" \
        "./usr/share/icons/hicolor/64x64/apps/$app_id.png" "./usr/share/icons/hicolor/128x128/apps/$app_id.png"; do
        grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
    done
    ! grep -qE 'test|bench|icon_tool|window_tool|\.a$|include/' <<<"$contents" || fail "stray files: $contents"
    # The manual page says what the program promises.
    page=$(dpkg-deb --fsys-tarfile "$package" | tar -xOf - ./usr/share/man/man1/quorvel.1.gz | gzip -dc)
    for promise in 'takes no options' 'reads and writes no files' 'x\\-kde\\-passwordManagerHint' \
        'cannot be core\\-dumped' '^\.B 1$'; do
        grep -qE -- "$promise" <<<"$page" || fail "the manual page does not say '$promise'"
    done
    ;;
lintian)
    # Errors and warnings fail; info and pedantic tags are shown.
    status=0
    report=$(lintian --fail-on error,warning --display-info --pedantic --tag-display-limit 0 "$(deb)" 2>&1) ||
        status=$?
    grep -v 'running with root privileges' <<<"$report" || true
    [ "$status" -eq 0 ] || fail "lintian reports errors or warnings"
    ;;
hardening)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    dpkg-deb -x "$(deb)" "$work"
    report=$(hardening-check --verbose "$work/usr/bin/quorvel" || true)
    echo "$report"
    for property in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' \
        'Immediate binding'; do
        grep -qE "^ $property: yes" <<<"$report" || fail "$property"
    done
    # The other three cannot be read off this binary: it has no stack frame
    # big enough to need probes, its only fortifiable call is memcpy inside
    # std::string where no size is known at compile time, and Debian 12's
    # start files (Scrt1.o, crti.o) carry no IBT/SHSTK property, so no
    # program linked here is marked. So every compilation and the link are
    # checked for the flags instead.
    log=$out/build.log
    compiles=$(grep -E '/usr/bin/c\+\+ .* -c .*/(core|window|app)/[a-z_0-9]+\.cpp$' "$log")
    [ -n "$compiles" ] || fail "no compile lines in $log"
    flags=(-fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2 -O2)
    x86=false
    [ "$(dpkg --print-architecture)" = amd64 ] && x86=true && flags+=(-fcf-protection)
    for flag in "${flags[@]}"; do
        ! grep -vqF -- " $flag " <<<"$compiles" || fail "a compilation without $flag"
    done
    link=$(grep -E '/usr/bin/c\+\+ .* -o app/quorvel ' "$log")
    for flag in -pie -Wl,-z,relro -Wl,-z,now; do
        grep -qF -- "$flag" <<<"$link" || fail "the link without $flag"
    done
    # Control-flow protection reached the code: indirect-branch targets begin with ENDBR64.
    ! $x86 || [ "$(objdump -d "$work/usr/bin/quorvel" | grep -c endbr64)" -gt 0 ] || fail "no endbr64 in the program"
    ;;
reproducible)
    # The same sources packaged again in another folder, later, under another
    # umask, time zone and locale, give the same bytes.
    work=$(mktemp -d /tmp/quorvel-again.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    first=$(deb)
    (cd "$source" && git ls-files -z --cached --others --exclude-standard | tar --null -T - -cf -) |
        tar -xf - -C "$work"
    (umask 077 && cd "$work" && TZ=Pacific/Chatham LC_ALL=C.UTF-8 ./scripts/package >/dev/null)
    second=$(ls "$work"/build/package/quorvel_*.deb)
    sha256sum "$first" "$second"
    if ! cmp -s "$first" "$second"; then
        diffoscope --text - "$first" "$second" || true
        fail "two packagings differ"
    fi
    ;;
*) fail "unknown check" ;;
esac
echo "PASS [package.$check]"
