# Throwaway roots for building and testing the Debian package the way
# Debian's build daemons and its CI do: each build or test gets a new root,
# unpacked from a tarball made by mmdebstrap and kept in the cache. Sourced
# after packages.sh and roots.sh; needs root (mmdebstrap, chroot, mounts).
#
# Plain chroots, not sbuild's or autopkgtest's unshare modes: both need user
# namespaces, which the kernel refuses to a process inside a chroot, and the
# suite of another release and the fresh-machine check run in one.

: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
clean_roots=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/clean-roots

# root_tarball KIND RELEASE [SOURCE [ARCH]]: prints the path of the kept
# tarball of a minimal root of the release, made first when missing or stale:
#   build: essential and build-essential (mmdebstrap's buildd variant, as
#          Debian's build daemons use), then what `apt-get build-dep` installs
#          for SOURCE's debian/control, and nothing else; for another ARCH
#          than this machine's, a root for cross-building to it: that
#          architecture added, crossbuild-essential-ARCH, and the
#          Build-Depends of ARCH (through multiarch) and of this machine
#          (those marked :native);
#   suite: the build root for ARCH, and what the test suite needs to build
#          for ARCH and run there under qemu-user (scripts/test-emulated);
#   test:  essential and apt, the bare system that autopkgtest installs into.
# Stale means a day old, or made another way (its Build-Depends included).
# Making one needs the network; using one does not.
root_tarball() {
    local kind=$1 release=$2 source=${3:-} arch=${4:-$(dpkg --print-architecture)}
    local codename main security key name tarball partial variant=minbase options=() hooks=() sources
    codename=$(release_codename "$release")
    main=$(debian_mirror main)
    security=$(debian_mirror security)
    name=$kind-debian-$release
    if [ "$kind" != test ]; then
        variant=buildd
        if [ "$arch" != "$(dpkg --print-architecture)" ]; then
            name+=-$arch
            options=(--architectures="$(dpkg --print-architecture),$arch" --include="crossbuild-essential-$arch")
        fi
        [ "$kind" != suite ] || options+=(--include="$(emulated_suite_packages "$arch" | tr " " ,)")
        # shellcheck disable=SC2016 # expanded by mmdebstrap, in its hooks
        hooks=(--customize-hook='mkdir "$1/tmp/build-depends"'
            --customize-hook="copy-in $source/debian /tmp/build-depends"
            --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q -a '"$arch"' /tmp/build-depends'
            --customize-hook='rm -r "$1/tmp/build-depends"')
    fi
    key=$({
        declare -f root_tarball release_sources
        echo "$kind $arch $codename $main $security ${options[*]}"
        [ -z "$source" ] || grep -v '^#' "$source/debian/control" | sed -n '/^Build-Depends/,/^[^ ]/p'
    } | sha256sum | cut -c1-16)
    tarball=$clean_roots/$name-$key.tar
    mkdir -p "$clean_roots"
    # One maker at a time; whoever waited finds it made.
    local lock
    exec {lock}>"$clean_roots/$name.lock"
    take_lock "$lock" "$clean_roots/$name.lock"
    if [ -f "$tarball" ] && [ -z "$(find "$tarball" -mmin +1440)" ]; then
        echo "$tarball"
        exec {lock}>&-
        return
    fi
    rm -rf "$clean_roots/$name-"????????????????.*
    # mmdebstrap makes a tarball of a name that ends in .tar.
    partial=${tarball%.tar}.partial.tar
    readarray -t sources < <(release_sources "$codename")
    without_inherited_fds mmdebstrap --variant=$variant --mode=root --aptopt='Acquire::Retries "3"' "${options[@]}" "${hooks[@]}" \
        "$codename" "$partial" "${sources[@]}" >"${tarball%.tar}.log" 2>&1 || {
        tail -n 30 "${tarball%.tar}.log" >&2
        rm -f "$partial"
        exec {lock}>&-
        return 1
    }
    mv "$partial" "$tarball"
    exec {lock}>&-
    echo "$tarball"
}

# new_root TARBALL: unpacks the tarball into a new folder beside it and mounts
# what programs expect there; the folder in $root. Undone by drop_root.
new_root() {
    root=$(mktemp -d "$clean_roots/root.XXXXXX") && tar -xf "$1" -C "$root" && mount_root "$root"
}
drop_root() {
    [ -n "$1" ] || return 0
    unmount_root "$1"
    # A mount left there may be the work tree itself, of the same file system.
    if awk -v root="$(realpath -m "$1")/" 'index($2, root) == 1 {found = 1} END {exit !found}' /proc/mounts; then
        echo "left $1 in place: something is still mounted there" >&2
        return 1
    fi
    rm -rf --one-file-system "$1"
}

# clean_build RELEASE SOURCE OUT [ARCH]: builds the binary package of the
# source tree (for ARCH: cross-built, with Debian's cross-building) in a new
# root holding only build-essential and the Build-Depends, as an
# unprivileged user in a folder of a random name, as Debian's build daemons
# do; puts the .deb and the whole log (build.log) into OUT. TZ and LC_ALL
# pass through, and so does the umask.
clean_build() {
    local release=$1 source=$2 out=$3 arch=${4:-$(dpkg --print-architecture)} tarball build status=0
    tarball=$(root_tarball build "$release" "$source" "$arch") || return 1
    new_root "$tarball" || status=$?
    # The buildd variant has no useradd (passwd is not essential).
    [ "$status" -ne 0 ] || {
        mkdir -p "$root/build" && build=$(mktemp -d "$root/build/quorvel-XXXXXX") &&
            "$source/scripts/copy-sources" "$build" &&
            echo 'builder:x:999:999::/nonexistent:/usr/sbin/nologin' >>"$root/etc/passwd" &&
            echo 'builder:x:999:' >>"$root/etc/group"
    } || status=$?
    [ "$status" -ne 0 ] || in_root "$root" "chown -R builder: /build && cd ${build#"$root"} &&
        setpriv --reuid=999 --regid=999 --clear-groups env HOME=/nonexistent ${TZ:+TZ=$TZ} ${LC_ALL:+LC_ALL=$LC_ALL} \
        DEB_BUILD_OPTIONS='parallel=$(nproc) ${DEB_BUILD_OPTIONS:-}' dpkg-buildpackage --build=binary --host-arch=$arch --no-sign" \
        >"$out/build.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || cp "$root/build/"*.deb "$out/"
    drop_root "$root"
    return "$status"
}
