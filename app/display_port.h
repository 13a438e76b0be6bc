#pragma once

#include <optional>

namespace quorvel {

// The TCP port of an X display reached over the network (DISPLAY=host:N, as
// ssh -X sets it: port 6000 + N), which the confinement must leave open for
// the window to appear; nothing for a local display or none.
std::optional<int> displayTcpPort(const char* display);

} // namespace quorvel
