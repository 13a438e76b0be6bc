#!/usr/bin/env bash
# The packages' checks, run by ctest: checks.sh CHECK SOURCE_DIR APP_ID [ARCH]
# With ARCH other than this machine's, those of the .deb cross-built for it.
set -euo pipefail

check=$1 source=$2 app_id=$3 arch=${4:-$(dpkg --print-architecture)}
native=$(dpkg --print-architecture)
out=$source/build/package
name=package.$check
# The Windows downloads are made and checked unless this run leaves Windows out.
package_options=()
[ "${QUORVEL_WINDOWS_PACKAGES:-ON}" = ON ] || package_options=(--deb)
if [ "$arch" != "$native" ]; then
    out+=-$arch
    package_options=(--arch "$arch")
    name=package.$arch.$check
fi

test_name=$name
source "$(dirname "$0")/../support/shell.sh"

# published FILE [README]: the SHA-256 the README's table gives FILE.
published() {
    awk -F' [|] ' -v name="\`$1\`" '$2 == name { gsub(/`| [|]$/, "", $3); print $3 }' "${2:-$source/README.md}"
}
deb() { ls "$out"/quorvel_*_"$arch".deb; }
windows() { ls "$out"/quorvel-*-windows-x64."$1"; }
changelog=$source/debian/changelog
display_version=$(dpkg-parsechangelog -l "$changelog" -S Version)

case "$check" in
build)
    "$source/scripts/package" "${package_options[@]}"
    ;;
previous)
    # The previous release's files, which the upgrade tests start from,
    # built from its sources; whether they are still the bytes it published
    # depends on what Debian has changed since, and its Windows program is
    # built with this tree's Qt for Windows (scripts/package), so that is
    # only said.
    "$source/scripts/package" --previous
    previous_release=$(source "$source/scripts/packages.sh" && echo "$previous_release")
    version=$(dpkg-deb -f "$(ls "$source"/build/package-previous/quorvel_*_"$arch".deb)" Version)
    [[ "$version" =~ ^${previous_release//./\\.}(\+deb[0-9]+)?$ ]] || fail "the previous release's .deb is $version"
    for file in "$source"/build/package-previous/quorvel[-_]"$previous_release"[-_+]*; do
        file_name=$(basename "$file")
        found=$(sha256sum "$file" | cut -d' ' -f1)
        if [ "$(published "$file_name" "$source/build/previous-release/README.md")" = "$found" ]; then
            echo "$file_name: $found, as $previous_release published it"
        else
            echo "$file_name: $found, not the bytes $previous_release published (Debian's packages, or Qt for Windows, have changed since)"
        fi
    done
    ;;
contents)
    package=$(deb)
    [ "$(dpkg-deb -f "$package" Package)" = quorvel ] || fail "Package: $(dpkg-deb -f "$package" Package)"
    # The changelog's version; built on a later release than Debian 12, with that release in it.
    version=$display_version
    release=$(. /etc/os-release && echo "${VERSION_ID:-}")
    [ -z "$release" ] || [ "$release" = 12 ] || version+="+deb$release"
    [ "$(dpkg-deb -f "$package" Version)" = "$version" ] || fail "Version: $(dpkg-deb -f "$package" Version)"
    [ "$(basename "$package")" = "quorvel_${version}_$arch.deb" ] || fail "file name: $package"
    [ "$(dpkg-deb -f "$package" Architecture)" = "$arch" ] || fail "Architecture: $(dpkg-deb -f "$package" Architecture), not $arch"
    # Depends worked out from the libraries the program links, plus the faces
    # the window is laid out for and the sandbox's tools; the Wayland platform
    # plugin recommended.
    # Debian 13 renamed Qt Core's package for its 64-bit time_t (…t64).
    depends=$(dpkg-deb -f "$package" Depends)
    for library in libqt6widgets6 libqt6gui6 'libqt6core6(t64)?' libsodium23 libdbus-1-3 libc6 fonts-dejavu-core fonts-liberation2 \
        bubblewrap xdg-dbus-proxy; do
        grep -qE "(^|, )$library( |,|$)" <<<"$depends" || fail "Depends lacks $library: $depends"
    done
    [ "$(dpkg-deb -f "$package" Recommends)" = qt6-wayland ] || fail "Recommends: '$(dpkg-deb -f "$package" Recommends)', not qt6-wayland"
    contents=$(dpkg-deb -c "$package" | awk '{print $6}')
    for path in ./usr/bin/quorvel ./usr/libexec/quorvel/quorvel-window "./usr/share/applications/$app_id.desktop" \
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
    # The .deb, and natively the source package too (as dpkg-source makes
    # it from a copy of the tree): any tag fails, info and pedantic ones
    # included.
    lint=("$(deb)") suppressed=()
    if [ "$arch" = "$native" ]; then
        work=$(mktemp -d)
        trap 'rm -rf "$work"' EXIT
        "$source/scripts/copy-sources" "$work/quorvel"
        (cd "$work" && dpkg-source --build quorvel >/dev/null)
        lint+=("$work"/quorvel_*.dsc)
        # The package follows Debian 13's policy, 4.7.2, which Debian 12's
        # lintian (4.6.2 at most) does not know yet.
        [ "$(. /etc/os-release && echo "${VERSION_ID:-}")" != 12 ] || suppressed=(--suppress-tags newer-standards-version)
    fi
    report=$(lintian --display-info --pedantic --tag-display-limit 0 "${suppressed[@]}" "${lint[@]}" 2>&1 |
        grep -v 'running with root privileges' || true)
    [ -z "$report" ] || fail "lintian: $report"
    echo "lintian: nothing to say of $(basename -a "${lint[@]}" | tr '\n' ' ')"
    ;;
hardening)
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    dpkg-deb -x "$(deb)" "$work"
    # The launcher and the window's program it starts.
    programs=("$work/usr/bin/quorvel" "$work/usr/libexec/quorvel/quorvel-window")
    for program in "${programs[@]}"; do
        report=$(hardening-check --verbose "$program" || true)
        echo "$report"
        for property in 'Position Independent Executable' 'Stack protected' 'Read-only relocations' \
            'Immediate binding'; do
            grep -qE "^ $property: yes" <<<"$report" || fail "$property: ${program#"$work"}"
        done
    done
    # The other three cannot be read off this binary: it has no stack frame
    # big enough to need probes, its only fortifiable call is memcpy inside
    # std::string where no size is known at compile time, and Debian 12's
    # start files (Scrt1.o, crti.o) carry no IBT/SHSTK property, so no
    # program linked here is marked. So every compilation and the link are
    # checked for the flags instead: the common ones, -fcf-protection on
    # amd64 (the build adds it), and -mbranch-protection=standard on arm64
    # where the release's dpkg-buildflags gives it (from Debian 13 on).
    log=$out/build.log
    compiler='/usr/bin/(c\+\+|[a-z0-9_]+-linux-gnu-g\+\+)'
    # The program's own files, not the tests' (tests/core/…), which the build
    # compiles too and which no user runs.
    compiles=$(grep -E "$compiler .* -c .*/(core|window|app)/[a-z_0-9]+\.cpp'?$" "$log" | grep -vF /tests/ || true)
    [ -n "$compiles" ] || fail "no compile lines in $log"
    flags=(-fstack-protector-strong -fstack-clash-protection -D_FORTIFY_SOURCE=2 -O2)
    [ "$arch" != amd64 ] || flags+=(-fcf-protection)
    release_flags=$(DEB_HOST_ARCH=$arch DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get CXXFLAGS)
    [[ " $release_flags " != *" -mbranch-protection=standard "* ]] || flags+=(-mbranch-protection=standard)
    for flag in "${flags[@]}"; do
        ! grep -vqF -- " $flag " <<<"$compiles" || fail "a compilation without $flag"
    done
    for output in app/quorvel libexec/quorvel/quorvel-window; do
        link=$(grep -E "$compiler .* -o $output " "$log" || true)
        [ -n "$link" ] || fail "no link line of $output in $log"
        for flag in -pie -Wl,-z,relro -Wl,-z,now; do
            grep -qF -- "$flag" <<<"$link" || fail "the link of $output without $flag"
        done
    done
    # Control-flow protection reached the code: on amd64 indirect-branch
    # targets begin with ENDBR64; on arm64, with branch protection, the
    # program is marked for BTI and PAC (as every object linked in is), and
    # hardening-check says so.
    if [ "$arch" = amd64 ]; then
        for program in "${programs[@]}"; do
            [ "$(objdump -d "$program" | grep -c endbr64)" -gt 0 ] || fail "no endbr64 in ${program#"$work"}"
        done
    fi
    if [[ " ${flags[*]} " == *" -mbranch-protection=standard "* ]]; then
        for program in "${programs[@]}"; do
            readelf -n "$program" | grep -q 'AArch64 feature: BTI, PAC' || fail "${program#"$work"} not marked for BTI and PAC"
        done
        grep -qE '^ Branch Protection: yes' <<<"$report" || fail "hardening-check: no branch protection"
    fi
    ;;
windows_contents)
    zip=$(windows zip) msi=$(windows msi)
    [ "$(basename "$zip")" = "quorvel-$display_version-windows-x64.zip" ] || fail "zip name: $zip"
    # Members in a fixed order, with fixed modes and the release's time.
    release=$(TZ=UTC date -d "@$(dpkg-parsechangelog -l "$changelog" -S Timestamp)" '+%y-%b-%d %H:%M')
    listing=$(zipinfo "$zip" | sed -n 's/^\(-[-rwx]*\) .* \(defN\|stor\) \(.*\)$/\1 \3/p')
    expected=$(printf '%s\n' "-rwxr-xr-x $release quorvel.exe" "-rw-r--r-- $release LICENSE.txt" \
        "-rw-r--r-- $release THIRD-PARTY-NOTICES.txt")
    [ "$listing" = "$expected" ] || fail "zip members: $listing"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    unzip -q "$zip" -d "$work/zip"
    cmp -s "$work/zip/LICENSE.txt" "$source/LICENSE" || fail "LICENSE.txt is not LICENSE"
    # The installer holds the very same files.
    (cd "$work" && msiextract -C msi "$msi" >/dev/null)
    for file in quorvel.exe LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        found=$(find "$work/msi" -name "$file")
        cmp -s "$found" "$work/zip/$file" || fail "the MSI's $file is not the zip's"
    done
    # What Windows Installer and "Installed apps" read.
    properties=$(msiinfo export "$msi" Property | tr -d '\r')
    upgrade_code=$(sed -nE 's/.*UpgradeCode="([^"]+)".*/{\1}/p' "$source/resources/quorvel.wxs")
    for property in "ProductName Quorvel" "ProductVersion ${display_version%~dev}" "Manufacturer The Quorvel developers" \
        "UpgradeCode $upgrade_code" "ALLUSERS 1" "ARPPRODUCTICON quorvel.ico"; do
        grep -qxF "${property/ /$'\t'}" <<<"$properties" || fail "MSI property $property: $properties"
    done
    msiinfo suminfo "$msi" | grep -qx 'Template: x64;1033' || fail "not an x64 package"
    # The notices name what is linked in, with the licences' texts.
    notices=$work/zip/THIRD-PARTY-NOTICES.txt
    # Versions of what the Windows program carries: the packages of the
    # release that builds it, which on this machine's other releases is a
    # kept root (scripts/package).
    source_version() {
        local query=(dpkg-query -W -f='${source:Version}' "$1")
        (source "$source/scripts/packages.sh"
            if [ -z "${QUORVEL_IN_RELEASE:-}" ] && [ "$debian_release" != "$windows_release" ]; then
                "$source/scripts/in-release" "$windows_release" run "${query[@]}"
            else
                "${query[@]}"
            fi)
    }
    for text in "Qt $(source_version qt6-base-dev | sed 's/+.*//')" \
        "qt6-base $(source_version qt6-base-dev)" "libsodium $(source_version libsodium-dev)" \
        libstdc++ winpthreads 'GNU LESSER GENERAL PUBLIC LICENSE' 'Version 3, 29 June 2007' \
        'GCC RUNTIME LIBRARY EXCEPTION' 'License: ISC' 'Files: mingw-w64-libraries/winpthreads/' \
        'src/3rdparty/harfbuzz-ng/' 'src/3rdparty/freetype/' 'src/3rdparty/pcre2/' 'License: libpng'; do
        grep -qF -- "$text" "$notices" || fail "the notices lack '$text'"
    done
    # No path of the machine that built it.
    paths=$(strings -a "$work/zip/quorvel.exe" | grep -E "$HOME/|/root/|/home/|/tmp/|\.cache/quorvel|$source" || true)
    [ -z "$paths" ] || fail "build paths in quorvel.exe: $paths"
    ;;
windows_installer)
    # On a Windows of its own, in an X server of its own.
    xvfb-run --auto-servernum --server-args='-screen 0 1024x768x24 -dpi 96 -nolisten tcp' \
        bash "$source/tests/package/windows_installer.sh" "$source"/build/package-previous/quorvel-*-windows-x64.msi \
        "$(windows msi)" "$(windows zip)"
    ;;
reproducible)
    # The same sources packaged again in another folder, later, under another
    # umask, time zone and locale, from files checked out long before the
    # changelog's date, give the same bytes: the .deb, and the Windows zip
    # and MSI (the Windows program in both). The second build runs no tests
    # (Debian's nocheck), which must not change what is packaged either.
    work=$(mktemp -d /tmp/quorvel-again.XXXXXX)
    trap 'rm -rf "$work"' EXIT
    "$source/scripts/copy-sources" "$work"
    find "$work" -exec touch --no-dereference --date=2000-01-01T00:00:00Z {} +
    (umask 077 && cd "$work" && TZ=Pacific/Chatham LC_ALL=C.UTF-8 DEB_BUILD_OPTIONS=nocheck DEB_BUILD_PROFILES=nocheck \
        ./scripts/package "${package_options[@]}" >/dev/null)
    packages=("$(deb)")
    if [ ${#package_options[@]} -eq 0 ]; then
        packages+=("$(windows zip)" "$(windows msi)")
        unzip -p "$(windows zip)" quorvel.exe | sha256sum | sed 's/-$/quorvel.exe (in the zip)/'
    fi
    differ=()
    for first in "${packages[@]}"; do
        second=$work/${out#"$source"/}/$(basename "$first")
        sha256sum "$first" "$second"
        if ! cmp -s "$first" "$second"; then
            diffoscope --text - "$first" "$second" | head -n 200 || true
            differ+=("$(basename "$first")")
        fi
    done
    [ ${#differ[@]} -eq 0 ] || fail "two packagings differ: ${differ[*]}"
    ;;
published)
    # The release rule (docs/releasing.md): a released version's files are
    # the bytes the README publishes, so a program changed without a new
    # version fails here; a version being made is X.YY~dev, UNRELEASED,
    # while the README still publishes the last release.
    readme=$source/README.md
    files=("$(deb)")
    [ ${#package_options[@]} -gt 0 ] || files+=("$(windows msi)" "$(windows zip)")
    distribution=$(dpkg-parsechangelog -l "$changelog" -S Distribution)
    if [ "$distribution" = UNRELEASED ]; then
        [[ "$display_version" == *~dev ]] || fail "an UNRELEASED version is X.YY~dev, not $display_version"
        released=$(dpkg-parsechangelog -l "$changelog" --offset 1 --count 1 -S Version)
        [ -n "$released" ] || fail "no released entry below $display_version in debian/changelog"
        names=$(sed -nE 's/^\|[^|]*\| `(quorvel[^`]*)` \|.*/\1/p' "$readme")
        stale=$(grep -vE "^quorvel(_${released//./\\.}(\+deb[0-9]+)?_[a-z0-9]+\.deb|-${released//./\\.}-windows-x64\.(msi|zip))$" <<<"$names" || true)
        [ -n "$names" ] && [ -z "$stale" ] || fail "the README's table is to name $released's files; it names: $names"
        echo "$display_version is being made; the README publishes $released"
    else
        [[ "$display_version" != *~* ]] || fail "a released version has no ~: $display_version ($distribution)"
        for file in "${files[@]}"; do
            file_name=$(basename "$file")
            expected=$(published "$file_name") found=$(sha256sum "$file" | cut -d' ' -f1)
            [ -n "$expected" ] || fail "the README publishes no sum of $file_name, which is $found"
            [ "$found" = "$expected" ] ||
                fail "$file_name is $found, the README publishes $expected: a changed program is a new version (docs/releasing.md)"
            echo "$file_name: $found, as published"
        done
        if [ ${#files[@]} -gt 1 ]; then
            expected=$(sed -nE 's/^`([0-9a-f]{64})`\.$/\1/p' "$readme") found=$(unzip -p "$(windows zip)" quorvel.exe | sha256sum | cut -d' ' -f1)
            [ "$found" = "$expected" ] || fail "quorvel.exe is $found, the README publishes ${expected:-no sum}"
            echo "quorvel.exe: $found, as published"
        fi
    fi
    ;;
*) fail "unknown check" ;;
esac
echo "PASS [$name]"
