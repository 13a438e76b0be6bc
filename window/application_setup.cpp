#include "application_setup.h"

#include "platform_look.h"
#include "quorvel_version.h"

// The icon's images, compiled in: XPM is C source. Read straight from memory,
// they need neither the resource system nor any image-format plugin.
#include "quorvel-16.xpm"
#include "quorvel-32.xpm"

#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace quorvel {

void setUpApplication(QApplication& application) {
    QApplication::setApplicationName(QStringLiteral("Quorvel"));
    QApplication::setApplicationVersion(QStringLiteral(QUORVEL_DISPLAY_VERSION));
    // Ties the window to its desktop entry (the Wayland app id, for one).
    QGuiApplication::setDesktopFileName(QStringLiteral(QUORVEL_APP_ID));
    applyPlatformLook();
    application.setWindowIcon(applicationIcon());
}

QIcon applicationIcon() {
    QIcon icon;
    icon.addPixmap(QPixmap(quorvel_16));
    icon.addPixmap(QPixmap(quorvel_32));
    return icon;
}

void showCentred(QWidget& window) {
    const QRect screen = window.screen()->availableGeometry();
    window.move(screen.center() - QPoint(window.width() / 2, window.height() / 2));
    window.show();
}

} // namespace quorvel
