#include "process_hardening.h"

namespace quorvel {

std::vector<std::string> hardenProcess() {
    // Nothing yet: macOS's PT_DENY_ATTACH is still to come.
    return {};
}

} // namespace quorvel
