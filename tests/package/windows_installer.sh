#!/usr/bin/env bash
# The MSI under Wine, on a Windows of its own (a new Wine prefix), as a user
# of the previous release meets it: the previous release's MSI installed
# silently, then this one over it, which must leave one Quorvel in
# Installed apps, at the new version, with the new files; the program
# started from its Start-menu shortcut and closed; the previous MSI then
# refused, as a downgrade; and the program removed, after which nothing of
# it may be left: no file or folder, and no registry key or value naming it
# or any of either version's Windows Installer codes.
# Usage: windows_installer.sh PREVIOUS_MSI MSI ZIP   (inside an X server: see checks.sh)
set -euo pipefail
previous_msi=$(realpath "$1") msi=$(realpath "$2") zip=$(realpath "$3")

scenario=package.windows_installer
source "$(dirname "$0")/../support/x11_driving.sh"

work=$(mktemp -d /tmp/quorvel-msi.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko prompts, and no Linux menu entry made from the shortcut.
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
drive=$WINEPREFIX/drive_c

timeout 300 wineboot --init >/dev/null 2>&1 || fail "wineboot"
wineserver -w

# The codes a package registers itself under, as written and as Windows
# Installer packs them into registry key names.
property() { msiinfo export "$1" Property | tr -d '\r' | awk -F'\t' -v name="$2" '$1 == name { print $2 }'; }
pack() { # {01234567-89AB-CDEF-0123-456789ABCDEF} -> 76543210BA98FEDC1032547698BADCFE
    local hex=${1//[\{\}-]/}
    printf '%s%s%s%s\n' "$(rev <<<"${hex:0:8}")" "$(rev <<<"${hex:8:4}")" "$(rev <<<"${hex:12:4}")" \
        "$(sed -E 's/(.)(.)/\2\1/g' <<<"${hex:16}")"
}
names=(Quorvel)
for package in "$previous_msi" "$msi"; do
    mapfile -t codes < <(property "$package" ProductCode && property "$package" UpgradeCode &&
        msiinfo export "$package" Component | tr -d '\r' | awk -F'\t' 'NR > 3 { print $2 }')
    for code in "${codes[@]}"; do
        [[ "$code" =~ ^\{[0-9A-F-]{36}\}$ ]] || fail "a code of $(basename "$package"): '$code'"
        names+=("${code//[\{\}]/}" "$(pack "$code")")
    done
done
product_code=$(property "$msi" ProductCode) version=$(property "$msi" ProductVersion)
previous_code=$(property "$previous_msi" ProductCode) previous_version=$(property "$previous_msi" ProductVersion)
[ "$product_code" != "$previous_code" ] || fail "both versions have the product code $product_code"
[ "$(property "$msi" UpgradeCode)" = "$(property "$previous_msi" UpgradeCode)" ] ||
    fail "the versions' upgrade codes differ, so neither replaces the other"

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

# "Installed apps": the product's entry, as DISPLAY_VERSION.
entry() { # PRODUCT_CODE DISPLAY_VERSION
    local uninstall
    uninstall=$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" 2>/dev/null | tr -d '\r')
    value() { awk -v name="$1" '$1 == name { sub(/^ *[^ ]+ +REG_[A-Z_]+ */, ""); print }' <<<"$uninstall"; }
    [ "$(value DisplayName)" = Quorvel ] || fail "DisplayName of $1: $uninstall"
    [ "$(value DisplayVersion)" = "$2" ] || fail "DisplayVersion of $1: $uninstall"
    [ "$(value Publisher)" = "The Quorvel developers" ] || fail "Publisher of $1: $uninstall"
    [[ "$(value Comments)" == *LICENSE.txt* ]] || fail "Comments of $1: $uninstall"
    echo "Installed apps: $(value DisplayName) $(value DisplayVersion), $(value Publisher)"
}
no_entry() { # PRODUCT_CODE
    ! wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$1" >/dev/null 2>&1 ||
        fail "$1 is still in Installed apps"
}
# one_entry: Installed apps lists one Quorvel, whichever key it is under.
one_entry() {
    local count
    count=$(wine reg query "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s 2>/dev/null | tr -d '\r' |
        grep -cE '^ +DisplayName +REG_SZ +Quorvel$' || true)
    [ "$count" -eq 1 ] || fail "Installed apps lists Quorvel $count times"
}

echo "install $(basename "$previous_msi")"
timeout 300 wine msiexec /i "$previous_msi" /qn || fail "msiexec /i of the previous release: exit code $?"
entry "$previous_code" "$previous_version"
one_entry
echo "install $(basename "$msi") over it"
timeout 300 wine msiexec /i "$msi" /qn || fail "msiexec /i: exit code $?"
wineserver -w
entry "$product_code" "$version"
no_entry "$previous_code"
one_entry
installed=$drive/Program\ Files/Quorvel
unzip -q "$zip" -d "$work/zip"
for file in quorvel.exe LICENSE.txt THIRD-PARTY-NOTICES.txt; do
    cmp -s "$installed/$file" "$work/zip/$file" || fail "Program Files\\Quorvel\\$file is not the zip's"
done
[ "$(ls "$installed" | wc -l)" -eq 3 ] || fail "Program Files\\Quorvel holds: $(ls "$installed")"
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
window=$(wait_for_window Quorvel)
pgrep -f 'Program Files.Quorvel.quorvel.exe' >/dev/null || fail "the window is not the installed program's"
xdotool windowfocus --sync "$window" key alt+F4
installed_ended() { ! pgrep -f 'Program Files.Quorvel.quorvel.exe' >/dev/null; }
wait_until 10 installed_ended || fail "Alt+F4 did not end the program"

echo "the previous release does not replace it"
status=0
timeout 300 wine msiexec /i "$previous_msi" /qn /l*v "$(winepath -w "$work/downgrade.log")" || status=$?
# ERROR_INSTALL_FAILURE, 1603, of which a Unix exit status keeps the low byte.
[ "$status" -eq $((1603 % 256)) ] || fail "msiexec /i of the previous release: exit code $status, not 1603's"
# Refused because its MajorUpgrade found this version installed: its launch
# condition fails, with the message Windows shows (Wine logs the property,
# not the message).
tr -d '\0\r' <"$work/downgrade.log" | grep -qxF "Property(S): WIX_DOWNGRADE_DETECTED = $product_code" ||
    fail "the log does not say the newer version was found: $(tr -d '\0\r' <"$work/downgrade.log" | grep WIX_ || true)"
msiinfo export "$previous_msi" LaunchCondition | tr -d '\r' |
    grep -qxF "NOT WIX_DOWNGRADE_DETECTED"$'\t'"A newer version of Quorvel is already installed." ||
    fail "the previous MSI has no downgrade message: $(msiinfo export "$previous_msi" LaunchCondition)"
entry "$product_code" "$version"
no_entry "$previous_code"
one_entry

[ -n "$(traces)" ] || fail "the install left no trace in the registry to look for"
echo "remove it"
timeout 300 wine msiexec /x "$msi" /qn || fail "msiexec /x: exit code $?"
wineserver -w
left=$(diff <(echo "$files_before") <(files) | grep '^>' || true)
[ -z "$left" ] || fail "files or folders left: $left"
[ -z "$(traces)" ] || fail "registry entries left: $(traces)"
echo "removed: no file, folder, key or value left"
