# Minimal Debian roots for running this project on another release than the
# machine's (or on a fresh one), made with debootstrap. Sourced by the other
# scripts after packages.sh; needs root.

release_codename() {
    case "$1" in
    12) echo bookworm ;;
    13) echo trixie ;;
    *)
        echo "unsupported Debian release: $1" >&2
        return 1
        ;;
    esac
}

# The archives this machine's apt already uses: "main" for Debian itself,
# "security" for its security updates.
debian_mirror() {
    local kind=$1 pattern
    case "$kind" in
    main) pattern='/debian/?$' ;;
    security) pattern='/debian-security/?$' ;;
    esac
    {
        cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '/^URIs:/ {print $2}' || true
        cat /etc/apt/sources.list 2>/dev/null | sed -E 's/\[[^]]*\]//' | awk '$1 == "deb" {print $2}' || true
    } | grep -E "$pattern" | head -n 1 || true
}

# release_sources CODENAME: apt's lines for the release, its updates and its
# security archive, one a line.
release_sources() {
    local main security
    main=$(debian_mirror main)
    security=$(debian_mirror security)
    echo "deb $main $1 main"
    echo "deb $main $1-updates main"
    [ -z "$security" ] || echo "deb $security $1-security main"
}

# make_root DIR RELEASE: a minimal root of that release with git and
# ca-certificates, with the release's updates and security archives.
make_root() {
    local root=$1 codename main
    codename=$(release_codename "$2")
    main=$(debian_mirror main)
    [ -n "$main" ] || {
        echo "no Debian archive in apt's sources" >&2
        return 1
    }
    mkdir -p "$(dirname "$root")/debootstrap-cache"
    debootstrap --variant=minbase --include=git,ca-certificates,iproute2 \
        --cache-dir="$(dirname "$root")/debootstrap-cache" "$codename" "$root" "$main" >"$root.debootstrap.log" 2>&1 || {
        tail -n 20 "$root.debootstrap.log" >&2
        return 1
    }
    release_sources "$codename" >"$root/etc/apt/sources.list"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
}

# kept_root RELEASE: where scripts/in-release keeps the root of that release.
kept_root() {
    : "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
    echo "${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/roots/debian-$1"
}

# run_in_kept_root RELEASE STAGE COMMAND...: unless this already runs in a
# kept root (QUORVEL_IN_RELEASE), makes that release's root ready for the
# stage and runs the command there, isolated, in place of the caller.
run_in_kept_root() {
    [ -z "${QUORVEL_IN_RELEASE:-}" ] || return 0
    local release=$1 stage=$2
    shift 2
    ./scripts/in-release "$release" prepare --base "$stage" >&2
    ./scripts/in-release "$release" prepare "$stage" >&2
    exec ./scripts/in-release "$release" run --isolated "$@"
}

# mount_root DIR / unmount_root DIR: what a program in the root expects to
# find (/proc, /sys, /dev, a /tmp of its own).
mount_root() {
    local root=$1
    mountpoint -q "$root/proc" || mount -t proc proc "$root/proc"
    mountpoint -q "$root/sys" || { mount --rbind /sys "$root/sys" && mount --make-rslave "$root/sys"; }
    mountpoint -q "$root/dev" || { mount --rbind /dev "$root/dev" && mount --make-rslave "$root/dev"; }
    mountpoint -q "$root/tmp" || mount -t tmpfs tmpfs "$root/tmp"
}
unmount_root() {
    local root mount
    root=$(realpath -m "$1")
    # Deepest first, the roots that runs inside it made included, the root
    # itself (where it is a mount point of its own) last.
    awk -v root="$root" '$2 == root || index($2, root "/") == 1 {print $2}' /proc/mounts | sort -r | while read -r mount; do
        umount "$mount" 2>/dev/null || umount -l "$mount" 2>/dev/null || true
    done
}

# in_root DIR COMMAND: as root in DIR, with no display, no standard input and
# a clean environment.
root_env=(HOME=/root LANG=C.UTF-8 TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
in_root() {
    chroot "$1" /usr/bin/env -i "${root_env[@]}" ${CI:+CI="$CI"} bash -c "$2" </dev/null
}

# in_isolated_root DIR COMMAND: the same in a network namespace of its own,
# with only a loopback. X servers listen on abstract sockets, which belong to
# the network namespace, not to the file system: without this, a suite in the
# root and one on the machine would both take display :99 and meet there.
in_isolated_root() {
    unshare --net chroot "$1" /usr/bin/env -i "${root_env[@]}" ${CI:+CI="$CI"} \
        bash -c "ip link set lo up && $2" </dev/null
}

# without_inherited_fds COMMAND...: runs it with only standard input, output
# and error open. What a run inherits (CTest's log, the locks) would push
# the descriptors mmdebstrap opens past 9, which its hooks, run by dash,
# cannot name ("Bad fd number").
without_inherited_fds() {
    local fd
    (
        for fd in /proc/"$BASHPID"/fd/*; do
            fd=${fd##*/}
            [ "$fd" -le 2 ] || eval "exec $fd>&-"
        done
        exec "$@"
    )
}
