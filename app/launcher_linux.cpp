// /usr/bin/quorvel on Linux: no window and no Qt of its own, so that the
// window's program, started in its sandbox, is the only one to load them.
#include "process_hardening.h"
#include "sandbox.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>

namespace {

// Installed as /usr/bin/quorvel and /usr/libexec/quorvel/quorvel-window, and
// laid out the same in the build tree.
std::string windowProgram() {
    std::array<char, PATH_MAX> self{};
    const ssize_t size = readlink("/proc/self/exe", self.data(), self.size() - 1);
    const std::filesystem::path launcher(
        size > 0 ? std::string(self.data(), static_cast<std::size_t>(size))
                 : std::string("/usr/bin/quorvel"));
    return (launcher.parent_path() / "../libexec/quorvel/quorvel-window").lexically_normal();
}

} // namespace

int main(int /*argc*/, char* argv[]) {
    // The window's program hardens itself and says what failed; this
    // process holds no password.
    quorvel::hardenProcess();
    const std::string window = windowProgram();
    std::vector<std::string> gaps;
    if (const auto status = quorvel::runSandboxed(window, argv, gaps)) {
        return *status;
    }
    for (const auto& gap : gaps) {
        std::fprintf(stderr, "quorvel: %s\n", gap.c_str());
    }
    execv(window.c_str(), argv);
    std::fprintf(stderr, "quorvel: %s cannot be started: %s\n", window.c_str(),
                 std::strerror(errno));
    return 127;
}
