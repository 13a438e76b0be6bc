#pragma once

#include <string>
#include <vector>

namespace quorvel {

// The process holds fresh passwords in memory: keep them out of core dumps
// and away from debuggers and /proc readers running as the same user. Called
// first thing, before the random source and the window exist. Returns what
// could not be done, a line each; the program runs on without it.
std::vector<std::string> hardenProcess();

} // namespace quorvel
