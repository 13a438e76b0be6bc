#!/usr/bin/env bash
# The MSI under Wine, on a Windows of its own (a new Wine prefix): installed
# silently, the program started from its Start-menu shortcut and closed, then
# removed, after which nothing of it may be left: no file or folder, and no
# registry key or value naming it or any of its Windows Installer codes.
# Usage: windows_installer.sh MSI ZIP   (inside an X server: see CMakeLists.txt)
set -euo pipefail
msi=$(realpath "$1") zip=$(realpath "$2")

fail() {
    echo "FAIL [package.windows_installer]: $*" >&2
    exit 1
}

work=$(mktemp -d /tmp/quorvel-msi.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko prompts, and no Linux menu entry made from the shortcut.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
drive=$WINEPREFIX/drive_c

timeout 300 wineboot --init >/dev/null 2>&1 || fail "wineboot"
wineserver -w

# The codes the package registers itself under, as written and as Windows
# Installer packs them into registry key names.
property() { msiinfo export "$msi" Property | tr -d '\r' | awk -F'\t' -v name="$1" '$1 == name { print $2 }'; }
pack() { # {01234567-89AB-CDEF-0123-456789ABCDEF} -> 76543210BA98FEDC1032547698BADCFE
    local hex=${1//[\{\}-]/}
    printf '%s%s%s%s\n' "$(rev <<<"${hex:0:8}")" "$(rev <<<"${hex:8:4}")" "$(rev <<<"${hex:12:4}")" \
        "$(sed -E 's/(.)(.)/\2\1/g' <<<"${hex:16}")"
}
product_code=$(property ProductCode)
upgrade_code=$(property UpgradeCode)
[[ "$product_code" =~ ^\{[0-9A-F-]{36}\}$ && "$upgrade_code" =~ ^\{[0-9A-F-]{36}\}$ ]] ||
    fail "codes: '$product_code' '$upgrade_code'"
mapfile -t component_codes < <(msiinfo export "$msi" Component | tr -d '\r' | awk -F'\t' 'NR > 3 { print $2 }')
[ ${#component_codes[@]} -gt 0 ] || fail "no components"
names=(Quorvel)
for code in "$product_code" "$upgrade_code" "${component_codes[@]}"; do
    names+=("${code//[\{\}]/}" "$(pack "$code")")
done

# Registry lines naming the program; Wine writes its registry files out once
# its server has ended.
traces() {
    wineserver -w
    cat "$WINEPREFIX"/*.reg | grep -iF "${names[@]/#/-e}" || true
}
# Windows Installer's own cache folder, there on every Windows, is made by
# the first install here.
files() { (cd "$drive" && find . ! -path ./windows/Installer | LC_ALL=C sort); }

[ -z "$(traces)" ] || fail "a new Windows already names the program: $(traces)"
files_before=$(files)

echo "install $(basename "$msi")"
timeout 300 wine msiexec /i "$msi" /qn || fail "msiexec /i: exit code $?"
wineserver -w
installed=$drive/Program\ Files/Quorvel
unzip -q "$zip" -d "$work/zip"
for file in quorvel.exe LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    cmp -s "$installed/$file" "$work/zip/$file" || fail "Program Files\\Quorvel\\$file is not the zip's"
done
[ "$(ls "$installed" | wc -l)" -eq 3 ] || fail "Program Files\\Quorvel holds: $(ls "$installed")"

uninstall=$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$product_code" | tr -d '\r')
value() { awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ */, ""); print }' <<<"$uninstall"; }
[ "$(value DisplayName)" = Quorvel ] || fail "DisplayName: $uninstall"
[ "$(value DisplayVersion)" = "$(property ProductVersion)" ] || fail "DisplayVersion: $uninstall"
[ "$(value Publisher)" = "The Quorvel developers" ] || fail "Publisher: $uninstall"
echo "Installed apps: $(value DisplayName) $(value DisplayVersion), $(value Publisher)"
# The icon Installed apps shows is kept by Windows Installer itself.
icon=$(wine reg query "HKLM\\Software\\Classes\\Installer\\Products\\$(pack "$product_code")" /v ProductIcon |
    tr -d '\r' | sed -nE 's/^ *ProductIcon +REG_SZ +//p')
msiinfo extract "$msi" Icon.quorvel.ico >"$work/icon.ico"
cmp -s "$(winepath -u "$icon" 2>/dev/null)" "$work/icon.ico" || fail "the product icon '$icon' is not the package's"

# A per-machine install asks for the all-users Start menu; Wine puts it in the
# user's (see the README).
shortcut=$(cd "$drive" && find ProgramData/Microsoft/Windows/Start\ Menu users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu \
    -name Quorvel.lnk 2>/dev/null | head -n 1)
[ -n "$shortcut" ] || fail "no Start-menu shortcut"
echo "shortcut: C:\\${shortcut//\//\\}"

echo "start it from the shortcut"
timeout 60 wine start "C:\\${shortcut//\//\\}" || fail "the shortcut did not start"
window=""
for _ in $(seq 300); do
    window=$(xdotool search --onlyvisible --name '^Quorvel$' 2>/dev/null | head -n 1) && [ -n "$window" ] && break
    sleep 0.1
done
[ -n "$window" ] || fail "no window appeared"
pgrep -f 'Program Files.Quorvel.quorvel.exe' >/dev/null || fail "the window is not the installed program's"
xdotool windowfocus --sync "$window" key alt+F4
for _ in $(seq 100); do
    pgrep -f 'Program Files.Quorvel.quorvel.exe' >/dev/null || break
    sleep 0.1
done
! pgrep -f 'Program Files.Quorvel.quorvel.exe' >/dev/null || fail "Alt+F4 did not end the program"

[ -n "$(traces)" ] || fail "the install left no trace in the registry to look for"
echo "remove it"
timeout 300 wine msiexec /x "$msi" /qn || fail "msiexec /x: exit code $?"
wineserver -w
left=$(diff <(echo "$files_before") <(files) | grep '^>' || true)
[ -z "$left" ] || fail "files or folders left: $left"
[ -z "$(traces)" ] || fail "registry entries left: $(traces)"
echo "removed: no file, folder, key or value left"
