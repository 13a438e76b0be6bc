#!/usr/bin/env bash
# Desktop-integration checks, run by ctest: checks.sh CHECK BUILD_DIR GENERATED_DIR APP_ID
set -euo pipefail

check=$1 build=$2 generated=$3 app_id=$4

fail() {
    echo "FAIL [$check]: $*" >&2
    exit 1
}

case "$check" in
desktop_entry)
    entry="$generated/$app_id.desktop"
    messages=$(desktop-file-validate "$entry" 2>&1) || fail "$messages"
    [ -z "$messages" ] || fail "desktop-file-validate said: $messages"
    grep -qx "Icon=$app_id" "$entry" || fail "Icon= is not the application id"
    grep -qx "Exec=quorvel" "$entry" || fail "Exec="
    ;;
metainfo)
    metainfo="$generated/$app_id.metainfo.xml"
    messages=$(appstreamcli validate --no-net --pedantic --no-color "$metainfo" 2>&1) || fail "$messages"
    ! grep -qE '^[EWIP]: ' <<<"$messages" || fail "appstreamcli said: $messages"
    for required in "<id>$app_id</id>" '<summary>' '<description>' \
        "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" '<content_rating type="oars-1.1"/>' \
        '<screenshot type="default">' '<release version="1.00"'; do
        grep -qF "$required" "$metainfo" || fail "no $required"
    done
    ;;
windows_record)
    # Windows is not here: compile the record with mingw's windres to catch a
    # broken one, then read back what it compiled.
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    x86_64-w64-mingw32-windres --preprocessor=cpp -i "$generated/quorvel.rc" -O res -o "$work/quorvel.res" ||
        fail "windres could not compile the record"
    x86_64-w64-mingw32-windres -i "$work/quorvel.res" -O rc -o "$work/decompiled.rc"
    for expected in ' FILEVERSION 1, 0, 0, 0' ' PRODUCTVERSION 1, 0, 0, 0' 'BLOCK "040904B0"' \
        'VALUE "FileVersion", "1.00"' 'VALUE "ProductVersion", "1.00"' 'VALUE "Translation", 0x409, 1200' \
        'RT_GROUP_ICON'; do
        grep -qF "$expected" "$work/decompiled.rc" || fail "no '$expected' in the compiled record"
    done
    # Both icon images, 32 and 16 pixels of 16 colours, went in.
    grep -qF '"\040\040\020\000", 1, 4,' "$work/decompiled.rc" || fail "no 32 x 32 16-colour icon"
    grep -qF '"\020\020\020\000", 1, 4,' "$work/decompiled.rc" || fail "no 16 x 16 16-colour icon"
    ;;
deb_package)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    (cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work" >cpack.log 2>&1) ||
        fail "cpack: $(cat "$work/cpack.log")"
    deb=$(ls "$work"/quorvel_*.deb)
    [ "$(dpkg-deb -f "$deb" Package)" = quorvel ] || fail "Package"
    [ "$(dpkg-deb -f "$deb" Version)" = "1.00" ] || fail "Version"
    [ "$(dpkg-deb -f "$deb" Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture"
    depends=$(dpkg-deb -f "$deb" Depends)
    for library in libqt6widgets6 libqt6gui6 libqt6core6 libsodium23 libc6 fonts-dejavu-core fonts-liberation2; do
        grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
    for path in ./usr/bin/quorvel "./usr/share/applications/$app_id.desktop" \
        "./usr/share/metainfo/$app_id.metainfo.xml" \
        "./usr/share/icons/hicolor/16x16/apps/$app_id.png" \
        "./usr/share/icons/hicolor/32x32/apps/$app_id.png" \
        "./usr/share/icons/hicolor/64x64/apps/$app_id.png" \
        "./usr/share/icons/hicolor/128x128/apps/$app_id.png"; do
        grep -qx -- "$path" <<<"$contents" || fail "the package lacks $path"
    done
    # And nothing of the build or the tests.
    ! grep -qE 'test|bench|icon_tool|x11_window_tool|\.a$|include/' <<<"$contents" || fail "stray files: $contents"
    ;;
*) fail "unknown check" ;;
esac
echo "PASS [$check]"
