#include "sandbox.h"

namespace quorvel {

// Systems the program has no sandbox for (Windows, where the process
// confines itself, and macOS), and the build that the sandbox's tests
// compare the sandboxed program with.
std::optional<int> runSandboxed(char* /*argv*/[], std::vector<std::string>& /*gaps*/) {
    return std::nullopt;
}

} // namespace quorvel
