#include "process_hardening.h"

namespace quorvel {

void hardenProcess() {
    // Nothing yet: macOS's PT_DENY_ATTACH is still to come.
}

} // namespace quorvel
