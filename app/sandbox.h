#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Starts `program`, the window's, inside a sandbox that shows it only what
// the window needs: the system's files, read-only; the display; and the
// session and accessibility buses through a filtering proxy. Linux only.
//
// Returns the program's exit status once it has ended. Returns nothing where
// no sandbox could be made, with a sentence in `gaps` for standard error
// saying why: then the caller runs the program itself, confined by the
// kernel alone.
std::optional<int> runSandboxed(const std::string& program, char* argv[],
                                std::vector<std::string>& gaps);

} // namespace quorvel
