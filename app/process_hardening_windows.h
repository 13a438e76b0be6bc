#pragma once

#include <string>
#include <vector>
#include <windows.h>

namespace quorvel {

// The process DACL set through the given handle of this process
// (hardenProcess passes GetCurrentProcess()), so that a test can pass one
// that may not change it. Returns what failed, as hardenProcess does.
std::vector<std::string> protectProcessObject(HANDLE process);

} // namespace quorvel
