#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorvel {

// Starts the program again inside a sandbox that shows it only what the
// window needs: the system's files, read-only; the display; and the session
// and accessibility buses through a filtering proxy. Called first thing in
// main, before any thread exists.
//
// Returns the sandboxed program's exit status once it has ended, for main to
// return. Returns nothing where this process is to run the window itself:
// inside the sandbox, or where no sandbox could be made; then `gaps` has a
// sentence for standard error saying why, and the program runs confined by
// the kernel alone.
std::optional<int> runSandboxed(char* argv[], std::vector<std::string>& gaps);

} // namespace quorvel
