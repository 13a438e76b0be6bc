#pragma once

#include <string>

namespace quorvel {

// Where the Wayland compositor offers security contexts
// (wp_security_context_v1), a socket of its own for the sandboxed window, at
// `path`: the compositor tells clients that connect through it apart, and
// withholds its privileged protocols from them (sway: the virtual keyboard
// and pointer, reading the clipboard, capturing the screen). It accepts
// connections there until `closeFd`, which the caller keeps open for as long
// as the window runs, is closed.
//
// Returns false, with nothing made, where there is no such compositor.
bool makeSecurityContextSocket(const std::string& path, int& closeFd);

} // namespace quorvel
