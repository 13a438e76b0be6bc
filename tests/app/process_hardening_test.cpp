// The hardening in a child process, with the kernel made to refuse some of
// its calls (a seccomp filter answering EPERM): what it reports, and that a
// refusal leaves the rest done.
#include "process_hardening.h"

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <gtest/gtest.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <ostream>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// The two flags choose which calls the filter refuses. `expected` lists the report lines in the
// order they must come, without newlines; it is empty when nothing is refused.
struct Case {
    const char* name;
    bool refuseCoreLimit;
    bool refuseDumpable;
    std::vector<std::string> expected;
    friend void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }
};

// The kernel takes the errno from the low bits of the filter's return value, so a refused call
// never runs and comes back as -1 with errno EPERM.
constexpr std::uint32_t refused = SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA);

// Refuses setrlimit (glibc calls prlimit64) and prctl(PR_SET_DUMPABLE), as asked.
bool refuseCalls(bool coreLimit, bool dumpable) {
    // Jump offsets count the instructions to skip: a match (0) falls through to its return, a miss
    // (1) steps over it. The prctl block must come last, because it overwrites the loaded call
    // number with the first argument; its miss skips 3 instructions to reach the final allow.
    // Other prctl options, such as PR_GET_DUMPABLE, pass.
    std::vector<sock_filter> program{
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prlimit64, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, coreLimit ? refused : SECCOMP_RET_ALLOW),
#ifdef SYS_setrlimit
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_setrlimit, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, coreLimit ? refused : SECCOMP_RET_ALLOW),
#endif
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_prctl, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, PR_SET_DUMPABLE, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, dumpable ? refused : SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    // An unprivileged process may install a filter only after setting no_new_privs, so the order
    // matters. Neither step can be undone, so this must run in a forked child and not in the test
    // process itself.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) == 0;
}

class Hardening : public testing::TestWithParam<Case> {};

TEST_P(Hardening, ReportsEachRefusedCallAndDoesTheRest) {
    const Case& c = GetParam();
    int output[2];
    ASSERT_EQ(pipe(output), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        close(output[0]);
        if (!refuseCalls(c.refuseCoreLimit, c.refuseDumpable)) {
            _exit(2);
        }
        std::string lines;
        for (const auto& gap : quorvel::hardenProcess()) {
            lines += gap + '\n';
        }
        // What was not refused was done all the same.
        rlimit core{};
        // With prlimit64 refused this read may fail too and leave `core` at zero. That cannot pass
        // for success, since `done` looks at noCore only when the core limit was not refused.
        getrlimit(RLIMIT_CORE, &core);
        const bool noCore = core.rlim_cur == 0 && core.rlim_max == 0;
        const bool undumpable = prctl(PR_GET_DUMPABLE) == 0;
        const bool done = (c.refuseCoreLimit || noCore) && (c.refuseDumpable || undumpable);
        const bool written =
            write(output[1], lines.data(), lines.size()) == static_cast<ssize_t>(lines.size());
        // 0 means all done, 1 a step left undone, 3 a report not fully written. _exit skips the
        // exit handlers and stream buffers inherited from the parent.
        _exit(written ? (done ? 0 : 1) : 3);
    }
    // While the parent holds a write end itself, the read loop would never see end of file.
    close(output[1]);
    std::string lines;
    char buffer[512];
    // Drains the pipe before waitpid, so a child blocked on a full pipe can still finish.
    for (ssize_t n; (n = read(output[0], buffer, sizeof buffer)) > 0;) {
        lines.append(buffer, static_cast<std::size_t>(n));
    }
    close(output[0]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended with signal " << WTERMSIG(status);
    ASSERT_NE(WEXITSTATUS(status), 2) << "the seccomp filter could not be installed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "a call that was not refused was not done";
    std::string expected;
    for (const auto& line : c.expected) {
        expected += line + '\n';
    }
    EXPECT_EQ(lines, expected);
}

const std::string coreLine =
    "a crash may leave a core file: setrlimit(RLIMIT_CORE) failed: Operation not permitted";
const std::string dumpableLine = "the user's other processes may read its memory: "
                                 "prctl(PR_SET_DUMPABLE) failed: Operation not permitted";

INSTANTIATE_TEST_SUITE_P(Linux, Hardening,
                         testing::Values(Case{"nothing_refused", false, false, {}},
                                         Case{"core_limit_refused", true, false, {coreLine}},
                                         Case{"dumpable_refused", false, true, {dumpableLine}},
                                         Case{
                                             "both_refused", true, true, {coreLine, dumpableLine}}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
