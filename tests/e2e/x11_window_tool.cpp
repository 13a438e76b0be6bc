// What the end-to-end tests and the start-up benchmark need of the X server
// beyond xdotool: closing a window the way a window manager does, and a
// picture of a window.
//   x11_window_tool close WINDOW_ID     sends WM_DELETE_WINDOW
//   x11_window_tool grab WINDOW_ID FILE saves the window's pixels as PNG
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>

// Xlib's macros (Bool, Status, None) must follow Qt's headers.
// clang-format off
#include "wm_delete_window.h"
// clang-format on

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int closeWindow(Window window) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fputs("cannot open the display\n", stderr);
        return EXIT_FAILURE;
    }
    const bool sent = sendDeleteWindow(display, window);
    XCloseDisplay(display);
    return sent ? EXIT_SUCCESS : EXIT_FAILURE;
}

int grabWindow(int argc, char* argv[], WId window, const char* file) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication application(argc, argv);
    const QPixmap picture = QGuiApplication::primaryScreen()->grabWindow(window);
    return !picture.isNull() && picture.save(QString::fromLocal8Bit(file), "PNG") ? EXIT_SUCCESS
                                                                                  : EXIT_FAILURE;
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc == 3 && std::strcmp(argv[1], "close") == 0) {
        return closeWindow(std::strtoul(argv[2], nullptr, 0));
    }
    if (argc == 4 && std::strcmp(argv[1], "grab") == 0) {
        return grabWindow(argc, argv, std::strtoul(argv[2], nullptr, 0), argv[3]);
    }
    std::fputs("usage: x11_window_tool close WINDOW | grab WINDOW FILE.png\n", stderr);
    return 2;
}
