#include "secret_marks.h"

#include <QMimeData>

namespace quorvel {

void addSecretMarks(QMimeData& data) {
    // X11 and Wayland: each MIME type is a target's name. KDE's Klipper, and
    // CopyQ from version 8, read the first; CopyQ before 8 (Debian 12 ships
    // 6.4) reads only its own, which hides an item from its history.
    data.setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    data.setData(QStringLiteral("application/x-copyq-hidden"), QByteArrayLiteral("1"));
}

} // namespace quorvel
