#!/usr/bin/env bash
# What the PE file says of itself: a Windows GUI program (no console window),
# no link time (a build's bytes depend on its sources alone),
# ASLR with high entropy and DEP, no section both writable and executable,
# and nothing imported but Windows' own DLLs: no Qt, MinGW or libsodium DLL
# has to travel with it.
# Usage: pe_header.sh QUORVEL_EXE
set -euo pipefail
exe=$1

scenario=pe_header
source "$(dirname "$0")/../support/shell.sh"

headers=$(TZ=UTC x86_64-w64-mingw32-objdump -p "$exe")
grep -qE '^Subsystem[[:space:]]+00000002[[:space:]]+\(Windows GUI\)' <<<"$headers" ||
    fail "not a Windows GUI program: $(grep '^Subsystem' <<<"$headers")"
grep -qE '^Time/Date[[:space:]]+Thu Jan  1 00:00:00 1970$' <<<"$headers" ||
    fail "a time stamp: $(grep '^Time/Date' <<<"$headers")"
for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
    grep -qE "^[[:space:]]+$flag\$" <<<"$headers" || fail "DllCharacteristics without $flag"
done
# Relocations are what ASLR moves the image with.
grep -qE '^Entry 5 [0-9a-f]+ [0-9a-f]*[1-9a-f][0-9a-f]* Base Relocation Directory' <<<"$headers" ||
    fail "no base relocations"

sections=$(x86_64-w64-mingw32-objdump -h "$exe")
writable_code=$(awk '/^ *[0-9]+ / {name = $2; getline; if ($0 ~ /CODE/ && $0 !~ /READONLY/) print name}' <<<"$sections")
[ -z "$writable_code" ] || fail "writable and executable: $writable_code"

# Windows' own DLLs, as Qt's Windows platform and the C runtime use them.
system_dlls='^(advapi32|api-ms-win-[a-z0-9-]+|authz|bcrypt|comdlg32|crypt32|d3d11|d3d12|d3d9|dwmapi|dwrite|dxgi|gdi32|imm32|kernel32|mpr|msvcrt|netapi32|ntdll|ole32|oleaut32|setupapi|shcore|shell32|shlwapi|user32|userenv|uxtheme|version|winmm|ws2_32|wtsapi32)\.dll$'
imports=$(sed -n 's/^[[:space:]]*DLL Name: //p' <<<"$headers" | tr 'A-Z' 'a-z' | sort -u)
[ -n "$imports" ] || fail "no import table read"
foreign=$(grep -vE "$system_dlls" <<<"$imports" || true)
[ -z "$foreign" ] || fail "imports DLLs that are not Windows' own: $foreign"
echo "imports: $(tr '\n' ' ' <<<"$imports")"
echo "PASS [pe_header]"
