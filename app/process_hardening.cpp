#include "process_hardening.h"

#if defined(__linux__)
#include <sys/prctl.h>
#include <sys/resource.h>
#endif

namespace quorvel {

void hardenProcess() {
#if defined(__linux__)
    // No core file, not even one a crash handler asks for.
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    // Not dumpable: ptrace attach and /proc/PID/mem, environ and the like are
    // refused to other processes of the same user, and /proc/PID belongs to root.
    prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
#endif
    // Elsewhere nothing yet: macOS's PT_DENY_ATTACH and a restrictive process
    // DACL on Windows cannot be built or tested on the machines that build this.
}

} // namespace quorvel
