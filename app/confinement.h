#pragma once

#include <string>
#include <vector>

namespace quorvel {

// Has the kernel hold the program to what it promises: from here on, neither
// this process nor anything it starts may write, create or remove a file,
// start a program or make a socket but a local one. Irreversible. Called
// first thing in main, before any thread exists, as Linux confines only the
// calling thread and those it starts later.
//
// Returns what the system could not confine, a sentence each, for standard
// error: the program runs all the same.
std::vector<std::string> confineProcess();

} // namespace quorvel
