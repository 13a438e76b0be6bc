#include "platform_look.h"

#include <QApplication>

namespace quorvel {

void applyPlatformLook() {
    // The built-in Windows style draws 13-pixel check boxes and keeps group-box
    // titles on the frame line, which is what the window's sizes are made for;
    // Fusion's larger indicators and titles would be clipped.
    QApplication::setStyle(QStringLiteral("Windows"));
    // A sans-serif 8-point face, the size the 13-pixel check boxes are made
    // for; the package depends on it. Set for the whole application so that
    // no other face is loaded at start-up.
    QFont windowFont(QStringLiteral("Liberation Sans"), 8);
    windowFont.setStyleHint(QFont::SansSerif);
    QApplication::setFont(windowFont);
}

QFont passwordFont() {
    QFont font(QStringLiteral("DejaVu Sans Mono"), 12, QFont::Normal);
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace quorvel
