#include "platform_look.h"

#include <QApplication>

namespace quorvel {

void applyPlatformLook() {
    // The native style: themed buttons, boxes and frames. Its metrics are the
    // classic Windows style's (13-pixel check boxes, group-box titles on the
    // frame line), which the window's sizes are made for.
    QApplication::setStyle(QStringLiteral("windowsvista"));
    // The classic dialog face, which every Windows since XP has as the
    // TrueType successor of "MS Sans Serif". Liberation Sans, of the same
    // widths, stands in where it is missing (Wine), rather than whatever
    // the font mapper would choose.
    QFont windowFont;
    windowFont.setFamilies(
        {QStringLiteral("Microsoft Sans Serif"), QStringLiteral("Liberation Sans")});
    windowFont.setPointSize(8);
    windowFont.setStyleHint(QFont::SansSerif);
    QApplication::setFont(windowFont);
}

QFont passwordFont() {
    // Consolas, on every Windows since Vista, marks its zero; DejaVu Sans Mono
    // does too and stands in under Wine. Courier New, last, does not.
    QFont font;
    font.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono"),
                      QStringLiteral("Courier New")});
    font.setPointSize(12);
    font.setWeight(QFont::Normal);
    font.setStyleHint(QFont::Monospace);
    return font;
}

} // namespace quorvel
