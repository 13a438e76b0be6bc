#pragma once

class QApplication;
class QIcon;
class QWidget;

namespace quorvel {

// Name, version, style and icon: shared by the program and its window tests,
// so that the tests see the window exactly as users do.
void setUpApplication(QApplication& application);

// The window's and the application's icon: one picture in 16 and 32 pixels.
QIcon applicationIcon();

void showCentred(QWidget& window);

} // namespace quorvel
