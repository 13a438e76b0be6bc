#pragma once

namespace quorvel {

// The process holds fresh passwords in memory: keep them out of core dumps
// and away from debuggers and /proc readers running as the same user. Called
// first thing, before the random source and the window exist.
void hardenProcess();

} // namespace quorvel
