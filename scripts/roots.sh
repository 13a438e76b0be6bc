# Minimal Debian roots for running this project on a release (the machine's
# own or another), made with mmdebstrap and entered the way a machine's / is,
# so that the namespaces Debian's own tools make nest inside them. Nothing
# here needs the machine's root: it all runs as root of a user namespace of
# the project's own (in_userns). Sourced by the other scripts after
# packages.sh.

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

# Debian's /etc/profile gives an ordinary user's login shell no /usr/sbin,
# where pivot_root (enter_root) is.
case ":$PATH:" in
*:/usr/sbin:*) ;;
*) PATH=$PATH:/usr/sbin:/sbin ;;
esac

: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
# Everything the test command keeps: roots, tarballs, toolchains, systems.
quorvel_cache=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel

# The user namespace: its root is the user who starts the run, and the ids
# 1 to 65535 in it are the user's first 65535 subordinate ids, as
# autopkgtest-virt-unshare maps them (unshare --map-auto). The machine's
# root has no subordinate ids and needs none: it lends itself its own ids 1
# to 65535, in a mount namespace where /etc/subuid and /etc/subgid say so.
userns_ids=65536
# subordinate_ids FILE: how many ids FILE gives this user in its first block.
subordinate_ids() {
    local user
    user=$(id -un)
    awk -F: -v user="$user" -v uid="$(id -u)" '($1 == user || $1 == uid) && !found {print $3; found = 1}' "$1" 2>/dev/null
}
# in_userns COMMAND...: runs the command, in place of the caller, as root of
# a user namespace of its own, with mount and PID namespaces of its own (and a /proc that shows
# them): when it ends, or is stopped, everything it started ends with it,
# and its mounts are gone.
in_userns() {
    # shellcheck disable=SC2016 # expanded by that shell
    local namespaces=(unshare --map-root-user --map-auto --mount --propagation private --pid --fork --kill-child
        bash -c 'mount -t proc proc /proc && exec "$@"' bash)
    if [ "$(id -u)" -eq 0 ]; then
        # shellcheck disable=SC2016 # expanded by that shell
        exec unshare --mount --propagation private bash -c 'ids=$(mktemp) && echo "root:1:$1" >"$ids" &&
            mount --bind "$ids" /etc/subuid && mount --bind "$ids" /etc/subgid && rm "$ids" && shift && exec "$@"' \
            bash "$userns_ids" "${namespaces[@]}" "$@"
    fi
    local file count
    for file in /etc/subuid /etc/subgid; do
        count=$(subordinate_ids "$file")
        [ "${count:-0}" -ge "$userns_ids" ] || {
            echo "$(id -un) has ${count:-no} subordinate ids in $file; the test command needs $userns_ids. This adds them:" >&2
            echo "  sudo usermod --add-subuids 100000-165535 --add-subgids 100000-165535 $(id -un)" >&2
            return 1
        }
    done
    command -v newuidmap >/dev/null || {
        echo "no newuidmap: ./scripts/test installs uidmap" >&2
        return 1
    }
    exec "${namespaces[@]}" "$@"
}
# own_namespace SCRIPT ARG...: unless this already runs in the project's
# user namespace, runs the script again there, in place of the caller.
# unshare ignores INT and TERM while it waits for the namespace's first
# process; a KILL ends it, and with it everything in the namespace.
own_namespace() {
    [ -n "${QUORVEL_NAMESPACE:-}" ] && return 0
    (in_userns env QUORVEL_NAMESPACE=1 "$@") &
    local run=$! status=0
    trap 'kill -KILL "$run" 2>/dev/null; wait "$run" || true; echo "stopped: everything it started has ended" >&2; exit 130' INT TERM HUP
    wait "$run" || status=$?
    exit "$status"
}

# make_root DIR RELEASE [PACKAGE...]: a minimal root of that release with
# git, ca-certificates, iproute2 and the packages, with the release's
# updates and security archives.
make_root() {
    local root=$1 codename sources include
    codename=$(release_codename "$2")
    include=$(IFS=, && echo "git,ca-certificates,iproute2${3:+,${*:3}}")
    [ -n "$(debian_mirror main)" ] || {
        echo "no Debian archive in apt's sources" >&2
        return 1
    }
    readarray -t sources < <(release_sources "$codename")
    # Root of this namespace, mmdebstrap's root mode: it finds it cannot
    # make device nodes, and binds the machine's. The machine's /sys is not
    # this namespace's to mount.
    without_inherited_fds mmdebstrap --mode=root --variant=minbase --skip=chroot/mount/sys \
        --aptopt='Acquire::Retries "3"' --include="$include" \
        --customize-hook='cp /etc/resolv.conf "$1/etc/resolv.conf"' \
        "$codename" "$root" "${sources[@]}" >"$root.mmdebstrap.log" 2>&1 || {
        tail -n 20 "$root.mmdebstrap.log" >&2
        return 1
    }
}

# host_path PATH: where a path of a kept root's cache or tree is on the
# machine, for messages that the user is to follow (scripts/in-release says
# where both are); outside a kept root, the path itself.
host_path() {
    local path
    path=$(realpath -m "$1")
    if [ -n "${QUORVEL_HOST_CACHE:-}" ] && [[ "$path" == "$quorvel_cache"/* ]]; then
        path=$QUORVEL_HOST_CACHE/${path#"$quorvel_cache"/}
    elif [ -n "${QUORVEL_HOST_TREE:-}" ] && [[ "$path" == "$PWD"/* ]]; then
        path=$QUORVEL_HOST_TREE/${path#"$PWD"/}
    fi
    echo "$path"
}

# kept_root RELEASE: where scripts/in-release keeps the root of that release.
kept_root() { echo "$quorvel_cache/roots/debian-$1"; }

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

# enter_root DIR [--isolated] [--bind FROM TO]... [--chdir PATH] -- COMMAND
# [ARG...]: runs COMMAND (a program, not a shell's text) as root (of this
# user namespace) in DIR, in PATH there (by default /), with no display, no standard input and a
# clean environment: in mount and PID namespaces of its own (what it leaves
# running ends with it), with /proc, /dev, /sys and a /tmp of its own, and
# DIR made the root with pivot_root, so that user namespaces can be made in
# it (the kernel refuses them in a chroot).
# --isolated: in a network namespace of its own, with only a loopback. X
# servers listen on abstract sockets, which belong to the network namespace,
# not to the file system: without this, two suites would both take display
# :99 and meet there.
root_env=(HOME=/root LANG=C.UTF-8 TERM=dumb PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin)
enter_root() {
    local root=$1 net=() binds=() chdir=/
    shift
    while [ "$1" != -- ]; do
        case "$1" in
        --isolated) net=(--net) ;;
        --bind)
            binds+=("$2" "$3")
            shift 2
            ;;
        --chdir)
            chdir=$2
            shift
            ;;
        esac
        shift
    done
    shift
    # shellcheck disable=SC2016 # expanded by that shell
    unshare --mount --propagation private --pid --fork --kill-child "${net[@]}" bash -c '
        set -e
        root=$1 binds=$2 isolated=$3 chdir=$4
        shift 4
        mkdir -p "$root/proc" "$root/dev" "$root/sys" "$root/tmp"
        mount --rbind "$root" "$root"
        mount -t proc proc "$root/proc"
        mount --rbind /dev "$root/dev"
        mount --rbind /sys "$root/sys"
        mount -t tmpfs tmpfs "$root/tmp"
        for ((; binds > 0; binds--)); do
            mkdir -p "$root/$2"
            mount --bind "$1" "$root/$2"
            shift 2
        done
        # The old / goes, detached, from under the root.
        cd "$root"
        pivot_root . .
        umount -l .
        [ "$isolated" = no ] || ip link set lo up
        cd "$chdir"
        exec /usr/bin/env -i '"${root_env[*]}"' ${CI:+CI="$CI"} "$@"
    ' bash "$root" "$((${#binds[@]} / 2))" "$([ ${#net[@]} -eq 0 ] && echo no || echo yes)" "$chdir" \
        "${binds[@]}" "$@" </dev/null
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
