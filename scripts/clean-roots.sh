# Throwaway roots for building and testing the Debian package the way
# Debian's build daemons and its CI do: each build or test gets a new root,
# unpacked from a tarball made by mmdebstrap and kept in the cache, by
# sbuild's and autopkgtest's own unshare backends. Sourced after packages.sh
# and roots.sh; runs as root of the project's user namespace, in a kept root.

clean_roots=$quorvel_cache/clean-roots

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
# A tarball is made anew when it was made another way (its Build-Depends
# included) or when the archive has changed since: the Date of each of the
# release's InRelease files (the release, its updates, its security
# archive), which Debian signs anew whenever a package in it changes, or
# at least weekly. It is kept at any age otherwise, as Debian's build
# daemons keep theirs between refreshes. Making or checking one needs the
# network (offline, a kept one serves); with --kept, the kept tarball is
# used as it is, without asking.
root_tarball() {
    local kept=false
    [ "$1" != --kept ] || {
        kept=true
        shift
    }
    local kind=$1 release=$2 source=${3:-} arch=${4:-$(dpkg --print-architecture)}
    local codename main security key name tarball partial variant=minbase options=() build_dep_options=() hooks=() sources
    codename=$(release_codename "$release")
    main=$(debian_mirror main)
    security=$(debian_mirror security)
    name=$kind-debian-$release
    if [ "$kind" != test ]; then
        variant=buildd
        if [ "$arch" != "$(dpkg --print-architecture)" ]; then
            name+=-$arch
            options=(--architectures="$(dpkg --print-architecture),$arch" --include="crossbuild-essential-$arch")
            # As sbuild builds it: the cross and nocheck profiles.
            build_dep_options=(-P cross,nocheck)
        fi
        [ "$kind" != suite ] || options+=(--include="$(emulated_suite_packages "$arch" | tr " " ,)")
        # shellcheck disable=SC2016 # expanded by mmdebstrap, in its hooks
        hooks=(--customize-hook='mkdir "$1/tmp/build-depends"'
            --customize-hook="copy-in $source/debian /tmp/build-depends"
            --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q -a '"$arch ${build_dep_options[*]}"' /tmp/build-depends'
            --customize-hook='rm -r "$1/tmp/build-depends"')
    fi
    key=$({
        declare -f root_tarball release_sources
        echo "$kind $arch $codename $main $security ${options[*]} ${build_dep_options[*]}"
        [ -z "$source" ] || grep -v '^#' "$source/debian/control" | sed -n '/^Build-Depends/,/^[^ ]/p'
    } | sha256sum | cut -c1-16)
    tarball=$clean_roots/$name-$key.tar
    mkdir -p "$clean_roots"
    # One maker at a time; whoever waited finds it made.
    local lock
    exec {lock}>"$clean_roots/$name.lock"
    take_lock "$lock" "$clean_roots/$name.lock"
    if $kept; then
        exec {lock}>&-
        [ -f "$tarball" ] || {
            echo "no clean root $(basename "$tarball"): ./scripts/package --prepare makes it" >&2
            return 1
        }
        echo "$tarball"
        return
    fi
    local state
    state=$(archive_state "$codename") || {
        # Offline, a kept tarball serves as it is.
        exec {lock}>&-
        [ -f "$tarball" ] || return 1
        echo "the archive cannot be read: the clean root $name is used as it was made" >&2
        echo "$tarball"
        return
    }
    if [ -f "$tarball" ] && [ "$(cat "$tarball.archive" 2>/dev/null)" = "$state" ]; then
        echo "$tarball"
        exec {lock}>&-
        return
    fi
    rm -rf "$clean_roots/$name-"????????????????.*
    echo "Making the clean root $name (its log: $(host_path "${tarball%.tar}.log"))" >&2
    # mmdebstrap makes a tarball of a name that ends in .tar.
    partial=${tarball%.tar}.partial.tar
    readarray -t sources < <(release_sources "$codename")
    without_inherited_fds mmdebstrap --variant=$variant --mode=root --skip=chroot/mount/sys --aptopt='Acquire::Retries "3"' "${options[@]}" "${hooks[@]}" \
        "$codename" "$partial" "${sources[@]}" >"${tarball%.tar}.log" 2>&1 || {
        tail -n 30 "${tarball%.tar}.log" >&2
        echo "mmdebstrap could not make the clean root; the whole log is $(host_path "${tarball%.tar}.log")" >&2
        rm -f "$partial"
        exec {lock}>&-
        return 1
    }
    mv "$partial" "$tarball"
    echo "$state" >"$tarball.archive"
    exec {lock}>&-
    echo "$tarball"
}

# archive_state CODENAME: the Date of the release's InRelease files, one a
# line, as the archive now signs them.
archive_state() {
    local suite url file
    file=$(mktemp)
    while read -r _ url suite _; do
        /usr/lib/apt/apt-helper -o Acquire::Retries=3 download-file "$url/dists/$suite/InRelease" "$file" >/dev/null 2>&1 || {
            echo "could not read $url/dists/$suite/InRelease" >&2
            rm -f "$file"
            return 1
        }
        echo "$suite $(sed -n 's/^Date: //p' "$file" | head -n 1)"
    done < <(release_sources "$1")
    rm -f "$file"
}

# clean_build RELEASE SOURCE OUT [ARCH]: builds the binary package of the
# source tree (for ARCH: cross-built, with Debian's cross-building) with
# sbuild's unshare backend in a new root holding only build-essential and
# the Build-Depends of this tree (a previous release's are fewer), as
# Debian's build daemons do; the root has them already, so sbuild installs
# nothing (dpkg-buildpackage still checks them), and the build needs no
# network. It puts the .deb and the whole log (build.log) into OUT.
# The package built on Debian 12, the oldest release supported, serves
# every supported release. One built on a later release links that
# release's libraries, so it carries the release in its version, as
# Debian's own per-release builds do (1.01+deb13): it never passes for the
# Debian 12 one, and it sorts above it, so it replaces it on an upgraded
# machine. Its changelog entry is dated a second after the source's, so
# that the bytes are the same each time.
clean_build() {
    local release=$1 source=$2 out=$3 arch=${4:-$(dpkg --print-architecture)} tarball build version options=() status=0
    tarball=$(root_tarball --kept build "$release" . "$arch") || return 1
    version=$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)
    # 1.00's debian/rules added the +deb13 itself.
    if [ "$release" != 12 ] && ! grep -qF -- '-v$(DEB_VERSION)+deb' "$source/debian/rules"; then
        options+=(--append-to-version="+deb$release"
            --maintainer="$(dpkg-parsechangelog -l "$source/debian/changelog" -S Maintainer)"
            --binNMU-timestamp="$(($(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp) + 1))")
    fi
    # The sources staged in a folder of a random name, every file dated at the
    # changelog's entry: dh clamps the packaged files' times down to it, but a
    # file older than it would keep the time its checkout gave it.
    build=$(mktemp -d /tmp/quorvel-XXXXXX)
    "$source/scripts/copy-sources" "$build/quorvel-$version"
    find "$build/quorvel-$version" -exec touch --no-dereference \
        --date="@$(dpkg-parsechangelog -l "$source/debian/changelog" -S Timestamp)" {} +
    (cd "$build" && sbuild --chroot-mode=unshare --chroot="$tarball" --dist="$(release_codename "$release")" \
        --host="$arch" --no-arch-all --no-source --no-clean-source --nolog \
        --no-apt-update --no-apt-upgrade --no-apt-distupgrade --build-dep-resolver=null \
        --no-run-lintian --no-run-piuparts --no-run-autopkgtest "${options[@]}" \
        --debbuildopts=--no-sign --jobs="$(nproc)" "quorvel-$version") >"$out/build.log" 2>&1 || status=$?
    [ "$status" -ne 0 ] || cp "$build"/*.deb "$out/"
    rm -rf "$build"
    return "$status"
}

# unpacked_root TARBALL: unpacks the tarball into a new folder beside it;
# prints the folder.
unpacked_root() {
    local root
    root=$(mktemp -d "$clean_roots/root.XXXXXX") && tar -xf "$1" -C "$root" --exclude=./dev && echo "$root"
}
