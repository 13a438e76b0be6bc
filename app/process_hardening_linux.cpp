#include "process_hardening.h"

#include <cerrno>
#include <cstring>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace quorvel {
namespace {

// Read before anything else can change errno.
std::string failure(const char* consequence, const char* call) {
    const char* reason = std::strerror(errno);
    return std::string(consequence) + ": " + call + " failed: " + reason;
}

} // namespace

std::vector<std::string> hardenProcess() {
    std::vector<std::string> gaps;
    // No core file, not even one a crash handler asks for.
    const rlimit noCore{0, 0};
    if (setrlimit(RLIMIT_CORE, &noCore) != 0) {
        gaps.push_back(failure("a crash may leave a core file", "setrlimit(RLIMIT_CORE)"));
    }
    // Not dumpable: ptrace attach and /proc/PID/mem, environ and the like are
    // refused to other processes of the same user, and /proc/PID belongs to root.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        gaps.push_back(
            failure("the user's other processes may read its memory", "prctl(PR_SET_DUMPABLE)"));
    }
    return gaps;
}

} // namespace quorvel
