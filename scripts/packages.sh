# Debian packages the project needs, by purpose. Sourced by the other scripts.
# The names hold on every supported release (Debian 12 and 13); a name that
# differs between them would be chosen here, from debian_release.

# The releases the project supports, oldest first.
supported_releases=(12 13)
# The architectures the .deb is cross-built for, beside this machine's own.
cross_architectures=(arm64)
# This machine's Debian release ("12", "13"; empty on testing and unstable).
debian_release=$(. /etc/os-release && echo "${VERSION_ID:-}")
# The release whose Qt and MinGW-w64 build the Windows program, and whose
# Wine tests it: Debian 13's Qt 6.8 is an LTS that Debian still patches.
# Every machine builds it in that release, in a kept root when it runs
# another one (scripts/in-release).
windows_release=13

# The newest release before the version in debian/changelog, and the commit
# its published files were built from (tagged v1.01): the upgrade tests
# install it first (scripts/in-release copies its sources into the roots).
previous_release=1.01
previous_release_commit=6c5a98a91185640cdd60ff32b0949956b6a9f207

# bubblewrap and xdg-dbus-proxy make the sandbox the program starts in;
# Wayland's protocols give it a security context of the compositor's.
build_packages=(cmake ninja-build g++ pkg-config qt6-base-dev libsodium-dev libdbus-1-dev libwayland-dev
    wayland-protocols fonts-dejavu-core fonts-liberation2 bubblewrap xdg-dbus-proxy)
# What the full run (./scripts/test) installs on this machine: what
# schedules it and makes the kept roots; everything else is in those.
# uidmap's newuidmap maps the user's subordinate ids into the run's user
# namespace; python3 reads the stages' results (scripts/stage-results).
host_packages=(cmake ninja-build mmdebstrap uidmap python3)
# What the quick loop (./scripts/test quick) installs on this machine.
quick_packages=("${build_packages[@]}" libgtest-dev)
# What builds the .deb in a clean root (scripts/clean-roots.sh) and tests it
# there, with sbuild's and autopkgtest's unshare backends (passwd's useradd
# makes autopkgtest's test user).
package_packages=(mmdebstrap dpkg-dev sbuild autopkgtest uidmap passwd)
# What the suite built for another architecture ARCH needs beside its
# Build-Depends (scripts/test-emulated): ARCH's test libraries, the fonts
# the window is measured with, this machine's X server and tools, and
# qemu-user to run ARCH's programs.
emulated_suite_packages() {
    echo qemu-user iproute2 "libgtest-dev:$1" "libx11-dev:$1" "qt6-gtk-platformtheme:$1" \
        fonts-dejavu-core fonts-liberation2 xvfb xauth xdotool xclip x11-xserver-utils dbus socat
}
# What makes and boots whole emulated systems of another architecture, to
# test the package in (scripts/emulated-systems.sh); Debian 13's minimal root
# lacks the tools that make their disks and initrds.
emulation_packages=(qemu-system-arm qemu-user qemu-utils ipxe-qemu proot debootstrap e2fsprogs cpio xz-utils binutils)
# What such a system holds beside the tests' own Depends: autopkgtest, and
# dpkg-dev, which it needs to test a source tree; the package's Depends
# (Debian 13 renamed Qt's core library in its 64-bit time_t transition); and
# Qt's platform plugins, which apt brings as a recommendation of Qt's GUI
# library. The system has no network: what apt would fetch is there already.
qt_core_library=libqt6core6
[ "$debian_release" = 12 ] || qt_core_library=libqt6core6t64
emulated_system_packages=(autopkgtest dpkg-dev qt6-qpa-plugins fonts-dejavu-core fonts-liberation2
    libc6 libgcc-s1 "$qt_core_library" libqt6gui6 libqt6widgets6 libsodium23 libstdc++6 libdbus-1-3 libwayland-client0
    bubblewrap xdg-dbus-proxy)
# The clipboard managers the suite runs beside the program: CopyQ, GPaste,
# KDE's Klipper (a program of its own in Plasma 5, the panel's applet in
# Plasma 6), Xfce's clipman, Diodon, ClipIt, qlipper, wmcliphist and, on
# Wayland, clipman on every release; on Debian 12 also Parcellite (gone
# from 13); from Debian 13 on cliphist, on Wayland.
clipboard_manager_packages=(copyq gpaste-2 plasma-workspace xfce4-clipman diodon clipit qlipper wmcliphist clipman)
if [ "$debian_release" = 12 ]; then
    clipboard_manager_packages+=(parcellite)
else
    clipboard_manager_packages+=(cliphist)
fi
# What the suite's tests need beside the build packages, in every stage that
# configures them all (dev, asan, and package, whose build is of the same
# tree): their tools, the clipboard managers, Orca.
suite_packages=("${clipboard_manager_packages[@]}" libgtest-dev libbenchmark-dev libfontconfig-dev libxdamage-dev libxtst-dev
    xvfb xauth xdotool xclip x11-xserver-utils dbus socat ibus qt6-gtk-platformtheme
    qt6-wayland sway wtype wl-clipboard grim jq passwd orca matchbox-window-manager python3 desktop-file-utils appstream binutils-mingw-w64-x86-64 clang-format
    lintian devscripts diffoscope-minimal)
# The rules' fuzz targets build alone, with clang.
fuzz_packages=(clang libclang-rt-dev)
# The Windows program: Debian's MinGW-w64 (POSIX threads, as Qt needs) and
# what fetches and builds Qt's and libsodium's source packages (the
# toolchain's), then GoogleTest's sources for its tests, Wine in Xvfb to run
# it, and what makes and reads its zip and MSI (faketime holds wixl's clock).
windows_toolchain_packages=(g++-mingw-w64-x86-64-posix mingw-w64-tools dpkg-dev autoconf automake libtool)
windows_packages=("${windows_toolchain_packages[@]}" libgtest-dev
    wine64 wine xvfb xauth xdotool xclip x11-apps netpbm zip unzip wixl msitools faketime)

# base_packages [STAGE...]: what the long builds and the clean roots need
# first (scripts/in-release prepare --base), with Qt for Windows' toolchain
# when the stages hold windows; one package a line.
base_packages() {
    printf '%s\n' "${build_packages[@]}" "${package_packages[@]}"
    case " $* " in
    *" windows "*) printf '%s\n' "${windows_toolchain_packages[@]}" ;;
    esac
}

# stage_packages STAGE...: what the test command's stages (dev, asan, fuzz,
# package, autopkgtest, windows, and an architecture of cross_architectures
# for its emulated stages) need beside the base, one package a line.
stage_packages() {
    local stage
    printf '%s\n' "${build_packages[@]}"
    for stage in "$@"; do
        case "$stage" in
        dev | asan | package) printf '%s\n' "${suite_packages[@]}" ;;
        fuzz) printf '%s\n' "${fuzz_packages[@]}" ;;
        windows) printf '%s\n' "${windows_packages[@]}" ;;
        autopkgtest) ;;
        *)
            [[ " ${cross_architectures[*]} " == *" $stage "* ]] || {
                echo "no such stage: $stage" >&2
                return 1
            }
            printf '%s\n' "${emulation_packages[@]}"
            ;;
        esac
    done
}

# missing_packages PACKAGE...: those not installed, one a line.
missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || echo "$package"
    done
}

# Installs whichever of the given packages are missing; does nothing (and
# needs no network) when all are there.
ensure_packages() {
    local missing
    mapfile -t missing < <(missing_packages "$@")
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing missing Debian packages: ${missing[*]}"
    # sudo resets the environment: the frontend goes on its command line.
    local apt=(env DEBIAN_FRONTEND=noninteractive apt-get)
    [ "$(id -u)" -eq 0 ] || apt=(sudo "${apt[@]}")
    # DPkg::Lock::Timeout waits for dpkg's lock, not for the lists' lock of
    # another apt-get update.
    local try log=build/logs/packages.log
    mkdir -p build/logs
    for try in 1 2 3 4 5 6; do
        "${apt[@]}" update -qq && break
        [ "$try" -lt 6 ] || return 1
        sleep 10
    done
    # dpkg's progress, a few lines a package, goes to the log.
    if ! "${apt[@]}" install -y -qq --no-install-recommends -o DPkg::Lock::Timeout=900 "${missing[@]}" \
        </dev/null >"$log" 2>&1; then
        tail -n 20 "$log" >&2
        echo "the packages could not be installed: the whole output is in $log" >&2
        return 1
    fi
    echo "Installed ${#missing[@]} packages (dpkg's output: $log)"
}

# take_lock FD FILE [--shared]: flock on FD (open on FILE); when another run
# holds it, says so on standard error first, then waits.
take_lock() {
    local mode=()
    [ "${3:-}" != --shared ] || mode=(--shared)
    flock --nonblock "${mode[@]}" "$1" && return
    echo "Waiting for another run that holds $2" >&2
    flock "${mode[@]}" "$1"
}
