// What the first line of text costs a Qt Widgets program on X11: the steps a
// window that draws no text never takes, timed one by one, each with the
// growth of the peak resident set. One run per process (the costs are paid
// once); bench/startup.sh takes the medians of several. Prints tab-separated
// lines: step, milliseconds, KiB.
#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <cstdio>
#include <fontconfig/fontconfig.h>
#include <fstream>
#include <string>

namespace {

long peakKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QElapsedTimer timer;
    long peak = peakKilobytes();
    const auto step = [&](const char* name, auto&& work) {
        timer.start();
        work();
        const double milliseconds = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        const long now = peakKilobytes();
        std::printf("%s\t%.2f\t%ld\n", name, milliseconds, now - peak);
        peak = now;
    };
    const QFont font(QStringLiteral("Liberation Sans"), 8);
    step("fontconfig configuration", [] { FcInit(); });
    step("Qt font database", [] { QFontDatabase::families(); });
    step("first face, measured",
         [&] { QFontMetrics(font).horizontalAdvance(QStringLiteral("Password")); });
    step("first text drawn", [&] {
        QImage image(100, 20, QImage::Format_RGB32);
        QPainter painter(&image);
        painter.setFont(font);
        painter.drawText(2, 14, QStringLiteral("Password"));
    });
    return 0;
}
