// Yardsticks for start-up: a bare Qt Widgets window of the program's size,
// and (WITH_TEXT) the same window showing one line of text, which is what
// brings in the font stack (fontconfig, FreeType, HarfBuzz) that any window
// with a caption needs.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare"));
    window.setFixedSize(250, 152);
#ifdef WITH_TEXT
    auto* text = new QLabel(QStringLiteral("Password"), &window);
    text->move(8, 8);
#endif
    window.show();
    return QApplication::exec();
}
