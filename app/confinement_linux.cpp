#include "confinement.h"
#include "display_port.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/sched.h>
#include <linux/seccomp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quorvel {
namespace {

// Landlock's ABI, stable in the kernel. Declared here, as Debian 12's headers
// stop at its second version.
constexpr unsigned createRulesetVersion = 1U << 0;
constexpr int ruleNetPort = 2;

// The file-system rights each version adds: all but reading a file and
// listing a folder. Later versions' rights stay unasked until they are known
// here: version 9's, connecting to a Unix socket by its path, would cut the
// window off from D-Bus and Wayland.
constexpr std::uint64_t fsExecute = 1ULL << 0;
constexpr std::uint64_t fsWriteFile = 1ULL << 1;
constexpr std::uint64_t fsChanges = fsExecute | fsWriteFile | // bits 4 to 12: removing and making
                                    0x1ff0ULL;                // folders, files, sockets, links…
constexpr std::uint64_t fsRefer = 1ULL << 13;    // version 2: renaming and linking across folders
constexpr std::uint64_t fsTruncate = 1ULL << 14; // version 3
constexpr std::uint64_t fsIoctlDev = 1ULL << 15; // version 5
constexpr std::uint64_t netBindTcp = 1ULL << 0;  // version 4
constexpr std::uint64_t netConnectTcp = 1ULL << 1;
// Version 6: signals only to processes of the same domain. Its other
// scope, abstract Unix sockets, stays off: libxcb does not fall back to
// the display's socket file when its abstract socket is refused.
constexpr std::uint64_t scopeSignal = 1ULL << 1;

struct RulesetAttr {
    std::uint64_t handledAccessFs;
    std::uint64_t handledAccessNet; // version 4 on
    std::uint64_t scoped;           // version 6 on
};

struct NetPortAttr {
    std::uint64_t allowedAccess;
    std::uint64_t port;
};

std::uint64_t fsRights(long abi) {
    std::uint64_t rights = fsChanges;
    if (abi >= 2) {
        rights |= fsRefer;
    }
    if (abi >= 3) {
        rights |= fsTruncate;
    }
    if (abi >= 5) {
        rights |= fsIoctlDev;
    }
    return rights;
}

std::string withReason(const char* what) {
    return std::string(what) + " (" + std::strerror(errno) + ")";
}

// No file written, created, removed or run anywhere, and on kernels whose
// Landlock knows TCP, no TCP bind or connect but to the X display's port.
// Nothing is granted back: reading is not among the handled rights.
void confineFileSystem(std::optional<int> displayPort, std::vector<std::string>& gaps) {
    const long abi = syscall(SYS_landlock_create_ruleset, nullptr, 0, createRulesetVersion);
    if (abi < 0) {
        gaps.push_back(
            errno == EOPNOTSUPP
                ? "Landlock is turned off in this kernel: files could be written and "
                  "programs run"
                : "this kernel has no Landlock: files could be written and programs run");
        return;
    }
    RulesetAttr attr{fsRights(abi), abi >= 4 ? netBindTcp | netConnectTcp : 0,
                     abi >= 6 ? scopeSignal : 0};
    const std::size_t size = abi >= 6   ? sizeof attr
                             : abi >= 4 ? offsetof(RulesetAttr, scoped)
                                        : sizeof attr.handledAccessFs;
    const long ruleset = syscall(SYS_landlock_create_ruleset, &attr, size, 0U);
    if (ruleset < 0) {
        gaps.push_back(withReason("the kernel refused a Landlock ruleset"));
        return;
    }
    const int fd = static_cast<int>(ruleset);
    bool ruled = true;
    if (displayPort && abi >= 4) {
        NetPortAttr display{netConnectTcp, static_cast<std::uint64_t>(*displayPort)};
        ruled = syscall(SYS_landlock_add_rule, fd, ruleNetPort, &display, 0U) == 0;
    }
    if (!ruled || syscall(SYS_landlock_restrict_self, fd, 0U) != 0) {
        gaps.push_back(withReason("the kernel refused to confine files and programs"));
    }
    close(fd);
}

// The filter must know the processor's own system-call ABI.
#if defined(__x86_64__)
#define QUORVEL_AUDIT_ARCH AUDIT_ARCH_X86_64
#elif defined(__aarch64__)
#define QUORVEL_AUDIT_ARCH AUDIT_ARCH_AARCH64
#endif

// The low 32 bits of a system call's argument, where the int arguments are.
constexpr std::uint32_t argument(int index) {
    return static_cast<std::uint32_t>(offsetof(seccomp_data, args) +
                                      8 * static_cast<unsigned>(index) +
                                      (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4));
}

constexpr sock_filter load(std::uint32_t offset) {
    return BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offset);
}
constexpr sock_filter jumpIfEqual(std::uint32_t value, std::uint8_t ifEqual,
                                  std::uint8_t otherwise) {
    return BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, value, ifEqual, otherwise);
}
constexpr sock_filter answer(std::uint32_t action) {
    return BPF_STMT(BPF_RET | BPF_K, action);
}
constexpr std::uint32_t refuse(int error) {
    return SECCOMP_RET_ERRNO | static_cast<std::uint32_t>(error);
}

// The system calls by which a process, though it may write no file and
// reach no one by the network, could still act outside itself: push keys
// into the terminal, listen for connections, leave marks on the user's
// files or keys in the kernel that outlive it, signal other processes, make
// namespaces, or undo its hardening.
class Filter {
public:
    explicit Filter(std::vector<sock_filter>& program) : program_(program) {}

    void refuseCall(long call, int error = EPERM) {
        program_.insert(program_.end(), {jumpIfEqual(number(call), 0, 1), answer(refuse(error))});
    }

    // The call is refused when its argument is one of `values`, compared by
    // its low 32 bits, as the kernel compares an ioctl's request.
    void refuseWhen(long call, int index, std::initializer_list<std::uint32_t> values) {
        const auto count = static_cast<std::uint8_t>(values.size());
        program_.insert(program_.end(),
                        {jumpIfEqual(number(call), 0, static_cast<std::uint8_t>(count + 3)),
                         load(argument(index))});
        std::uint8_t left = count;
        for (const std::uint32_t value : values) {
            program_.push_back(jumpIfEqual(value, left--, 0));
        }
        program_.insert(program_.end(), {answer(SECCOMP_RET_ALLOW), answer(refuse(EPERM))});
    }

    void refuseWhenBitsSet(long call, int index, std::uint32_t bits) {
        program_.insert(program_.end(), {jumpIfEqual(number(call), 0, 4), load(argument(index)),
                                         BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, bits, 1, 0),
                                         answer(SECCOMP_RET_ALLOW), answer(refuse(EPERM))});
    }

    void allowOnly(long call, int index, std::uint32_t value) {
        program_.insert(program_.end(), {jumpIfEqual(number(call), 0, 4), load(argument(index)),
                                         jumpIfEqual(value, 0, 1), answer(SECCOMP_RET_ALLOW),
                                         answer(refuse(EPERM))});
    }

private:
    static std::uint32_t number(long call) { return static_cast<std::uint32_t>(call); }

    std::vector<sock_filter>& program_;
};

constexpr std::uint32_t newNamespaces = CLONE_NEWNS | CLONE_NEWCGROUP | CLONE_NEWUTS |
                                        CLONE_NEWIPC | CLONE_NEWUSER | CLONE_NEWPID | CLONE_NEWNET;

void refuseActingOutside(Filter& filter) {
    filter.refuseWhen(__NR_ioctl, 1, {TIOCSTI, TIOCLINUX});
    // Numbers newer than Debian 12's headers are the same on every
    // processor: fchmodat2 452, setxattrat 463, removexattrat 466.
    const std::vector<long> refused = {
#ifdef __NR_chmod // x86-64 only: arm64 has only the *at calls
        __NR_chmod,
        __NR_utime,
        __NR_utimes,
        __NR_futimesat,
#endif
        __NR_listen,
        __NR_accept,
        __NR_accept4,
        __NR_fchmod,
        __NR_fchmodat,
        452,
        __NR_utimensat,
        __NR_setxattr,
        __NR_lsetxattr,
        __NR_fsetxattr,
        463,
        __NR_removexattr,
        __NR_lremovexattr,
        __NR_fremovexattr,
        466,
        __NR_add_key,
        __NR_request_key,
        __NR_keyctl,
        __NR_shmget,
        __NR_msgget,
        __NR_semget,
        __NR_unshare,
        __NR_setns,
        __NR_pidfd_send_signal,
        __NR_tkill};
    for (const long call : refused) {
        filter.refuseCall(call);
    }
    // clone3 passes its flags in memory the filter cannot read: glibc then
    // makes its threads with clone, whose flags it can.
    filter.refuseCall(__NR_clone3, ENOSYS);
    filter.refuseWhenBitsSet(__NR_clone, 0, newNamespaces);
    filter.refuseWhen(__NR_prctl, 0, {PR_SET_DUMPABLE});
    // Signals to its own process alone (a pid the program keeps: it never
    // forks).
    const auto self = static_cast<std::uint32_t>(getpid());
    for (const long call : {__NR_kill, __NR_tgkill, __NR_rt_sigqueueinfo, __NR_rt_tgsigqueueinfo}) {
        filter.allowOnly(call, 0, self);
    }
}

// socket() and socketpair() of any family but AF_UNIX are refused, as
// Landlock covers neither UDP nor other families. For a display over the
// network, TCP streams stay possible, and Landlock narrows them to its port.
// io_uring could make sockets past the filter, and foreign system-call ABIs
// (i386's, x32's) could reach socketcall(): both are refused.
void confineSystemCalls(bool allowTcp, std::vector<std::string>& gaps) {
#ifndef QUORVEL_AUDIT_ARCH
    (void)allowTcp;
    gaps.push_back("no system-call filter for this processor: sockets of every kind could be "
                   "made, and other processes reached");
#else
    std::vector<sock_filter> program = {
        load(offsetof(seccomp_data, arch)),
        jumpIfEqual(QUORVEL_AUDIT_ARCH, 1, 0),
        answer(refuse(ENOSYS)),
        load(offsetof(seccomp_data, nr)),
#ifdef __x86_64__
        BPF_JUMP(BPF_JMP | BPF_JGE | BPF_K, 0x40000000U, 0, 1), // x32
        answer(refuse(ENOSYS)),
#endif
        jumpIfEqual(__NR_io_uring_setup, 0, 1),
        answer(refuse(ENOSYS)),
    };
    Filter filter(program);
    refuseActingOutside(filter);
    program.insert(program.end(), {
                                      jumpIfEqual(__NR_socket, 2, 0),
                                      jumpIfEqual(__NR_socketpair, 1, 0),
                                      answer(SECCOMP_RET_ALLOW),
                                      load(argument(0)),
                                      jumpIfEqual(AF_UNIX, 0, 1),
                                      answer(SECCOMP_RET_ALLOW),
                                  });
    if (allowTcp) {
        // Plain TCP: a stream of IPv4 or IPv6 with no protocol or TCP's.
        const std::initializer_list<sock_filter> tcp = {
            jumpIfEqual(AF_INET, 1, 0),
            jumpIfEqual(AF_INET6, 0, 7),
            load(argument(1)),
            BPF_STMT(BPF_ALU | BPF_AND | BPF_K, 0xf), // the type, without its flags
            jumpIfEqual(SOCK_STREAM, 0, 4),
            load(argument(2)),
            jumpIfEqual(IPPROTO_TCP, 1, 0),
            jumpIfEqual(0, 0, 1),
            answer(SECCOMP_RET_ALLOW),
        };
        program.insert(program.end(), tcp);
    }
    program.push_back(answer(refuse(EACCES)));
    const sock_fprog filterProgram{static_cast<unsigned short>(program.size()), program.data()};
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &filterProgram) !=
        0) {
        gaps.push_back(withReason("the kernel refused the system-call filter: sockets of every "
                                  "kind could be made, and other processes reached"));
    }
#endif
}

} // namespace

std::vector<std::string> confineProcess() {
    // Started in its sandbox (app/sandbox_linux.cpp), the launcher waits
    // for word on this descriptor that the window's program runs.
    if (const char* started = std::getenv("QUORVEL_SANDBOXED")) {
        const int fd = std::atoi(started);
        if (fd > 2) {
            (void)!write(fd, "1", 1);
        }
        unsetenv("QUORVEL_SANDBOXED");
    }
    std::vector<std::string> gaps;
    // Both need it to be applied without privileges; it also keeps setuid
    // programs from gaining any, were one ever started.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        gaps.push_back(withReason("the kernel refused no_new_privs: nothing is confined"));
        return gaps;
    }
    // Nothing the program was handed stays open but its standard streams.
    syscall(SYS_close_range, 3U, ~0U, 0U);
    const auto displayPort = displayTcpPort(std::getenv("DISPLAY"));
    confineFileSystem(displayPort, gaps);
    confineSystemCalls(displayPort.has_value(), gaps);
    return gaps;
}

} // namespace quorvel
