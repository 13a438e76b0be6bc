#include "process_hardening.h"

namespace quorvel {

void hardenProcess() {
    // Nothing yet: macOS's PT_DENY_ATTACH and a restrictive process DACL on
    // Windows are still to come.
}

} // namespace quorvel
