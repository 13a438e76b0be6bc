#!/usr/bin/env bash
# Desktop-integration checks, run by ctest: checks.sh CHECK GENERATED_DIR APP_ID
set -euo pipefail

check=$1 generated=$2 app_id=$3
# The version everything is to carry: the changelog's newest ("1.01", or
# "1.02~dev" while it is made), and its numbers (1, 1, 0, 0).
version=$(dpkg-parsechangelog -l "$(dirname "$0")/../../debian/changelog" -S Version)
version=${version%%+*}
numbers=${version%~dev}
numbers="${numbers%%.*}, $((10#${numbers#*.})), 0, 0"

scenario=$check
source "$(dirname "$0")/../support/shell.sh"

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
    # The developer is written as AppStream 1.0 has it; AppStream 0.16
    # (Debian 12) does not know that element yet, says so, and says nothing else.
    if dpkg --compare-versions "$(appstreamcli --version | sed -n 's/^AppStream version: //p')" lt 1.0; then
        messages=$(grep -vE "^I: $app_id:[0-9]+: unknown-tag developer$" <<<"$messages")
    fi
    ! grep -qE '^[EWIP]: ' <<<"$messages" || fail "appstreamcli said: $messages"
    for required in "<id>$app_id</id>" '<summary>' '<description>' \
        "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" '<developer id="' '<content_rating type="oars-1.1"/>' \
        '<screenshot type="default">' "<release version=\"$version\""; do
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
    for expected in " FILEVERSION $numbers" " PRODUCTVERSION $numbers" 'BLOCK "040904B0"' \
        "VALUE \"FileVersion\", \"$version\"" "VALUE \"ProductVersion\", \"$version\"" 'VALUE "Translation", 0x409, 1200' \
        'RT_GROUP_ICON'; do
        grep -qF "$expected" "$work/decompiled.rc" || fail "no '$expected' in the compiled record"
    done
    # Both icon images, 32 and 16 pixels of 16 colours, went in.
    grep -qF '"\040\040\020\000", 1, 4,' "$work/decompiled.rc" || fail "no 32 x 32 16-colour icon"
    grep -qF '"\020\020\020\000", 1, 4,' "$work/decompiled.rc" || fail "no 16 x 16 16-colour icon"
    ;;
*) fail "unknown check" ;;
esac
echo "PASS [$check]"
