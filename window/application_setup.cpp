#include "application_setup.h"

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
    // The built-in Windows style draws 13-pixel check boxes and keeps group-box
    // titles on the frame line, which is what the window's sizes are made for;
    // Fusion's larger indicators and titles would be clipped.
    QApplication::setStyle(QStringLiteral("Windows"));
    // The window's font: a sans-serif 8-point face, the size the 13-pixel
    // check boxes are made for. Set for the whole application so that no
    // other face is loaded at start-up.
    QFont windowFont(QStringLiteral("Liberation Sans"), 8);
    windowFont.setStyleHint(QFont::SansSerif);
    QApplication::setFont(windowFont);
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
