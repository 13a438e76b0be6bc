#include "display_port.h"

#include <charconv>
#include <string_view>

namespace quorvel {

// As libxcb reads DISPLAY: [protocol/][host]:number[.screen], where an empty
// host, "unix", the "unix" protocol or a path (launchd's) mean a local socket.
std::optional<int> displayTcpPort(const char* display) {
    if (display == nullptr || display[0] == '/') {
        return std::nullopt;
    }
    std::string_view text(display);
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    if (const auto slash = host.find('/'); slash != std::string_view::npos) {
        if (host.substr(0, slash) == "unix") {
            return std::nullopt;
        }
        host.remove_prefix(slash + 1);
    }
    if (host.empty() || host == "unix") {
        return std::nullopt;
    }
    const std::string_view rest = text.substr(colon + 1);
    int number = 0;
    const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), number);
    if (error != std::errc() || end == rest.data() ||
        (end != rest.data() + rest.size() && *end != '.') || number < 0 || number > 65535 - 6000) {
        return std::nullopt;
    }
    return 6000 + number;
}

} // namespace quorvel
