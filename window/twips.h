#pragma once

#include <QRect>

namespace quorvel {

// Places and sizes are given in twips: 1/1440 inch, 15 to a pixel at 96 dpi.
// Qt's logical pixels are 96 dpi pixels, so high-DPI scaling keeps them right.
inline constexpr int twipsPerPixel = 15;

// Rounded to the nearest pixel, the one rounding rule for every place and size.
constexpr int twipsToPixels(int twips) {
    return (twips + twipsPerPixel / 2) / twipsPerPixel;
}

constexpr QRect twipsRect(int left, int top, int width, int height) {
    return {twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height)};
}

} // namespace quorvel
