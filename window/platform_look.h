#pragma once

#include <QFont>

namespace quorvel {

// What differs between desktops in how the window looks: its style, the
// font of every caption and the password's font. One source file a platform.

// Sets the style and the window font for the whole application.
void applyPlatformLook();

// Monospaced, 12 points, so that the widest password still fits and 0/O,
// 1/l/I differ.
QFont passwordFont();

} // namespace quorvel
