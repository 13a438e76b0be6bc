#include "process_hardening.h"

#include <sys/prctl.h>
#include <sys/resource.h>

namespace quorvel {

void hardenProcess() {
    // No core file, not even one a crash handler asks for.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Not dumpable: ptrace attach and /proc/PID/mem, environ and the like are
    // refused to other processes of the same user, and /proc/PID belongs to root.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

} // namespace quorvel
