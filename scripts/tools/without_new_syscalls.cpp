// without_new_syscalls COMMAND [ARG...]: runs COMMAND where the system calls
// statx, faccessat2, openat2 and fchmodat2 fail with ENOSYS, as on a kernel
// older than them. Debian's proot does not translate their paths, so a program of
// another architecture that proot runs through qemu-user would look them up
// in this machine's tree instead of the guest's: `test -x` in a maintainer
// script answers for the wrong file. Refused, they make qemu-user and glibc
// fall back to the calls that proot translates.
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef __NR_fchmodat2 // Linux 6.6; Debian 12's headers predate it
#define __NR_fchmodat2 452
#endif

namespace {

constexpr sock_filter refuse(unsigned number) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, number, 0, 1);
}
constexpr sock_filter enosys = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOSYS);

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: without_new_syscalls COMMAND [ARG...]\n", stderr);
        return 2;
    }
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        refuse(__NR_statx),
        enosys,
        refuse(__NR_faccessat2),
        enosys,
        refuse(__NR_openat2),
        enosys,
        refuse(__NR_fchmodat2),
        enosys,
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{sizeof filter / sizeof *filter, filter};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 ||
        prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0) {
        std::perror("seccomp");
        return 125;
    }
    execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    return 127;
}
