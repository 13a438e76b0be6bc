#include "secret_marks.h"

#include <QMimeData>

namespace quorvel {

void addSecretMarks(QMimeData& data) {
    // X11 and Wayland: the MIME type is the target's name, as KDE's Klipper reads it.
    data.setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
}

} // namespace quorvel
