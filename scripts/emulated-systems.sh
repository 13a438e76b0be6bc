# Whole Debian systems of another architecture (arm64), booted under
# qemu-system's emulation to test the package in: their own kernel, dpkg and
# X server, nothing of this machine's. Sourced after packages.sh and
# roots.sh; runs as root of the project's user namespace, in a kept root.
#
# A system is made once a week and kept: debootstrap's first stage here (it
# only unpacks), then its second stage and the packages through Debian's
# proot with qemu-user (no binfmt_misc handler: that would be kernel-wide),
# several times faster than in the emulated machine. Debian's proot does not
# translate the paths of statx, faccessat2 and newer calls, so they are
# refused there (scripts/tools/without_new_syscalls.cpp) and the programs
# fall back to calls it does translate. The tests themselves run in the booted system,
# where nothing stands between the programs and the kernel.

: "${HOME:=$(getent passwd "$(id -u)" | cut -d: -f6)}"
emulated_systems=${XDG_CACHE_HOME:-$HOME/.cache}/quorvel/systems

# static_qemu_user ARCH: a statically linked qemu-user for ARCH. proot starts
# one for every program that the system's making runs, thousands of maintainer
# scripts and the programs they call, and a static one starts them sooner (a
# hundred in 5.6 s against 9.4). Debian 13's qemu-user is static; Debian 12's is not, and its
# static one comes in qemu-user-static, whose installation would register
# binfmt_misc handlers for the whole machine: so that package is only
# unpacked, into the cache, not installed.
static_qemu_user() {
    local name version dir
    name=qemu-$(qemu_name "$1") || return 1
    if ! readelf -d "$(command -v "$name")" | grep -q NEEDED; then
        command -v "$name"
        return
    fi
    version=$(dpkg-query -W -f='${Version}' qemu-user)
    dir=$emulated_systems/qemu-user-static-${version//:/_}
    if [ ! -x "$dir/usr/bin/$name-static" ]; then
        rm -rf "$emulated_systems"/qemu-user-static-*
        mkdir -p "$dir.partial"
        # apt's cache files are left alone: the test command may be
        # installing packages meanwhile, and rewriting them under a reader.
        (cd "$dir.partial" && apt-get download -q -o APT::Sandbox::User=root \
            -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= "qemu-user-static=$version" &&
            dpkg-deb -x qemu-user-static_*.deb .) >&2 || return 1
        mv "$dir.partial" "$dir"
    fi
    echo "$dir/usr/bin/$name-static"
}

# qemu_name ARCH: qemu's name for the architecture.
qemu_name() {
    case "$1" in
    arm64) echo aarch64 ;;
    *)
        echo "no emulated system for $1" >&2
        return 1
        ;;
    esac
}

# system_image RELEASE ARCH PACKAGE...: prints the folder of a kept system of
# that release and architecture with the packages installed (its disk image,
# and the kernel and initrd that boot it), made first when missing, a week
# old, or made another way. Making one needs the network; using one does not.
system_image() {
    local release=$1 arch=$2
    shift 2
    local codename main security key name dir lock
    codename=$(release_codename "$release")
    main=$(debian_mirror main)
    security=$(debian_mirror security)
    key=$({
        declare -f system_image make_system system_boot system_init release_sources
        cat "$(dirname "${BASH_SOURCE[0]}")/tools/without_new_syscalls.cpp"
        echo "$arch $codename $main $security $*"
    } | sha256sum | cut -c1-16)
    name=debian-$release-$arch
    dir=$emulated_systems/$name-$key
    mkdir -p "$emulated_systems"
    exec {lock}>"$emulated_systems/$name.lock"
    take_lock "$lock" "$emulated_systems/$name.lock"
    if [ -f "$dir/system.img" ] && [ -z "$(find "$dir/system.img" -mtime +6)" ]; then
        exec {lock}>&-
        echo "$dir"
        return
    fi
    rm -rf --one-file-system "$emulated_systems/$name-"????????????????*
    # The whole output in the log; its steps shown as they come.
    if make_system "$dir.partial" "$codename" "$arch" "$main" "$@" 2>&1 | tee "$dir.log" | making_progress
        [ "${PIPESTATUS[0]}" -ne 0 ]; then
        tail -n 40 "$dir.log" >&2
        rm -rf --one-file-system "$dir.partial"
        exec {lock}>&-
        return 1
    fi
    mv "$dir.partial" "$dir"
    exec {lock}>&-
    echo "$dir"
}

# making_progress: on standard error, a system's making in brief, as its
# output comes: the steps, and every 25th package set up (the making is
# long, and most of it is under emulation).
making_progress() {
    local line packages=0
    while IFS= read -r line; do
        case $line in
        "=== "*) echo "$line" >&2 ;;
        "I: Configuring "* | "Setting up "*) ((++packages % 25)) || echo "    $packages packages set up" >&2 ;;
        esac
    done
}

# step TEXT: a step of a system's making, for making_progress.
step() { printf '=== [%s] %s\n' "$(date +%T)" "$*"; }

# make_system DIR CODENAME ARCH MIRROR PACKAGE... (called
# where errexit does not hold: each step that can fail returns).
make_system() {
    local dir=$1 codename=$2 arch=$3 main=$4
    shift 4
    local root=$dir/root shim=$dir/without_new_syscalls sources qemu
    readarray -t sources < <(release_sources "$codename")
    qemu=$(static_qemu_user "$arch") || return 1
    mkdir -p "$dir" "$emulated_systems/debootstrap-cache"
    echo "$arch" >"$dir/arch"
    g++ -std=c++20 -O2 -o "$shim" "$(dirname "${BASH_SOURCE[0]}")/tools/without_new_syscalls.cpp" ||
        return 1
    step "the kernel and the initrd"
    system_boot "$dir" "$codename" "$arch" "${sources[@]}" || return 1

    step "debootstrap's first stage"
    # No device nodes can be made in a user namespace: told it runs in a
    # container, debootstrap goes on without them.
    container=lxc debootstrap --foreign --arch="$arch" --variant=minbase \
        --cache-dir="$emulated_systems/debootstrap-cache" "$codename" "$root" "$main" || return 1
    printf '%s\n' "${sources[@]}" >"$root/etc/apt/sources.list"
    echo quorvel-test >"$root/etc/hostname"
    printf '127.0.0.1 localhost\n127.0.1.1 quorvel-test\n' >"$root/etc/hosts"
    # No init system runs services here.
    printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
    chmod +x "$root/usr/sbin/policy-rc.d"
    system_init >"$root/sbin/quorvel-init"
    chmod +x "$root/sbin/quorvel-init"
    cp /etc/resolv.conf "$root/etc/resolv.conf"
    # Nothing here outlives a power cut that would matter.
    echo force-unsafe-io >"$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
    # No test reads the other packages' documentation, manuals or
    # translations, a third of the files dpkg would write under emulation.
    # The package under test keeps all of its own.
    printf '%s\n' 'path-exclude=/usr/share/doc/*' 'path-exclude=/usr/share/man/*' 'path-exclude=/usr/share/locale/*' \
        'path-include=/usr/share/doc/quorvel/*' 'path-include=/usr/share/man/man1/quorvel.1.gz' \
        >"$root/etc/dpkg/dpkg.cfg.d/excludes"
    # The second stage, then the release's updates (debootstrap takes only
    # its point release) and the packages, in one run of dpkg. The device
    # nodes are this machine's, bound in: a maintainer script in the user
    # namespace can change none of them.
    step "the second stage, the updates and the packages, under emulation"
    "$shim" proot -q "$qemu" -r "$root" -w / -b /dev \
        /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive container=lxc \
        sh -c '/debootstrap/debootstrap --second-stage && apt-get update -q && apt-get dist-upgrade -y -q &&
            apt-get install -y -q --no-install-recommends "$@" && apt-get clean' sh "$@" || return 1
    rm "$root/etc/resolv.conf" "$root/etc/dpkg/dpkg.cfg.d/unsafe-io"
    # Room for what the tests install and write.
    step "the disk image"
    mke2fs -q -t ext4 -L root -d "$root" "$dir/system.img" 4G || return 1
    rm -rf --one-file-system "$root" "$shim"
}

# system_boot DIR CODENAME ARCH SOURCE...: DIR/vmlinuz, the release's kernel
# for ARCH, and DIR/initrd.img, made of its modules and busybox: it loads what
# finds the disk (virtio), its file system, the entropy source and what
# autopkgtest reaches the system by (the virtio console, 9p), mounts the disk
# as the root and hands over to /sbin/quorvel-init.
system_boot() {
    local dir=$1 codename=$2 arch=$3
    shift 3
    local extracted=$dir/kernel initrd=$dir/initrd module modules=()
    without_inherited_fds mmdebstrap --mode=root --variant=extract --architectures="$arch" --include="linux-image-$arch,busybox-static" \
        "$codename" "$extracted" "$@" || return 1
    # Debian 13's packages install into /usr alone.
    local usr=$extracted
    [ -e "$usr/lib/modules" ] || usr=$extracted/usr
    cp "$extracted"/boot/vmlinuz-* "$dir/vmlinuz" || return 1
    mkdir -p "$initrd"/{bin,dev,proc,sys,root,modules}
    cp "$usr/bin/busybox" "$initrd/bin/busybox" || return 1
    # Each module after the ones it needs; those built in are not found.
    add_module() {
        local file depend
        file=$(find "$usr/lib/modules" \( -name "$1.ko" -o -name "$1.ko.xz" \) | head -n 1)
        [ -n "$file" ] && [[ " ${modules[*]} " != *" $1 "* ]] || return 0
        for depend in $(xz -dcf "$file" | strings | sed -n 's/^depends=//p' | tr , ' '); do
            add_module "$depend" || return 1
        done
        modules+=("$1")
        xz -dcf "$file" >"$initrd/modules/$1.ko"
    }
    for module in crc32c_generic ext4 virtio_mmio virtio_pci virtio_blk virtio-rng virtio_console 9pnet_virtio 9p; do
        add_module "$module" || return 1
    done
    {
        echo '#!/bin/busybox sh'
        echo '/bin/busybox --install -s /bin'
        echo 'mount -t devtmpfs dev /dev && mount -t proc proc /proc && mount -t sysfs sys /sys'
        for module in "${modules[@]}"; do echo "insmod /modules/$module.ko"; done
        echo 'for _ in $(seq 100); do [ -b /dev/vda ] && break; sleep 0.1; done'
        echo 'mount -t ext4 /dev/vda /root'
        echo 'mount --move /dev /root/dev && umount /proc /sys'
        echo 'exec switch_root /root /sbin/quorvel-init'
    } >"$initrd/init"
    chmod +x "$initrd/init"
    (cd "$initrd" && find . | cpio -o -H newc --quiet | gzip -1) >"$dir/initrd.img" || return 1
    rm -rf --one-file-system "$extracted" "$initrd"
}

# system_init: the system's first process. autopkgtest-virt-qemu drives
# the system through a root shell on the virtio console hvc1 (it copies
# files through 9p, which it mounts itself); it waits for a login prompt on
# the serial console first. No init system, no services: only the mounts
# and links an init would make.
system_init() {
    cat <<'EOF'
#!/bin/sh
mount -t proc proc /proc
mount -t sysfs sys /sys
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
mount -t tmpfs tmpfs /tmp
# What an init system links in /dev (bash's process substitution uses /dev/fd).
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
hostname quorvel-test
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8
echo "quorvel-test login: "
while true; do
    setsid /bin/sh </dev/hvc1 >/dev/hvc1 2>&1
done
EOF
}

# system_testbed DIR: autopkgtest's arguments for a qemu testbed of the kept
# system in DIR, one a line: booted with its own kernel and initrd (the
# image has no boot loader), its disk left as it was (autopkgtest boots an
# overlay), on the emulator's newest processor, so that pointer
# authentication and BTI are enforced for a program built to use them.
# (autopkgtest splits --qemu-options at spaces.)
system_testbed() {
    local dir=$1 cpus
    # The virt machine's interrupt controller (GICv2) takes 8 processors at most.
    cpus=$(nproc)
    [ "$cpus" -le 8 ] || cpus=8
    printf '%s\n' qemu --qemu-architecture="$(qemu_name "$(cat "$dir/arch")")" --boot=none --cpus="$cpus" \
        --ram-size=2048 --timeout-reboot=1800 \
        --qemu-options="-cpu max,pauth-impdef=on -kernel $dir/vmlinuz -initrd $dir/initrd.img -append console=ttyAMA0" \
        "$dir/system.img"
}
