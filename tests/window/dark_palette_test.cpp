// The window under a desktop's dark colour scheme, in a real X server, read
// back from the screen's pixels: the password, every enabled caption and the
// length field keep a contrast of at least 4.5:1 against what is behind
// them, and the check marks stand out from their boxes.
#include "application_setup.h"
#include "cycling_random_source.h"
#include "form1.h"
#include "timeouts.h"
#include "window_controls.h"

#include <QApplication>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <cmath>
#include <memory>

namespace {

double luminance(QRgb rgb) {
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(qRed(rgb)) + 0.7152 * linear(qGreen(rgb)) + 0.0722 * linear(qBlue(rgb));
}

double contrast(QRgb a, QRgb b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

struct Reading {
    QRgb background;
    QRgb strongest; // the pixel that stands out most from the background
    double ratio;
};

// What is behind is the commonest colour of the area; the text's colour is
// the pixel that differs most from it (a glyph's stem, fully covered).
Reading read(const QImage& image, QRect area) {
    QHash<QRgb, int> counts;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            ++counts[image.pixel(x, y) | 0xff000000];
        }
    }
    QRgb background = 0;
    int most = -1;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        if (it.value() > most) {
            most = it.value();
            background = it.key();
        }
    }
    Reading reading{background, background, 1.0};
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double ratio = contrast(it.key(), background);
        if (ratio > reading.ratio) {
            reading.strongest = it.key();
            reading.ratio = ratio;
        }
    }
    return reading;
}

} // namespace

class DarkPaletteTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void paletteIsTheDesktops();
    void textContrast_data();
    void textContrast();
    void checkMarksStandOut();
    void cleanupTestCase();

private:
    template <typename T = QWidget> T* control(const char* name) const {
        return findControl<T>(*window_, name);
    }
    // The area of a control, in the screen grab's pixels.
    QRect onScreen(QWidget* widget, QRect rect) const {
        const QRect logical(widget->mapTo(window_.get(), rect.topLeft()), rect.size());
        const qreal scale = shot_.devicePixelRatio();
        return {qRound(logical.x() * scale), qRound(logical.y() * scale),
                qRound(logical.width() * scale), qRound(logical.height() * scale)};
    }

    CyclingRandomSource random_;
    std::unique_ptr<quorvel::Form1> window_;
    QImage shot_;
};

void DarkPaletteTest::initTestCase() {
    window_ = std::make_unique<quorvel::Form1>(random_);
    quorvel::showCentred(*window_);
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    // A password, so that Copy is enabled, and the focus off the buttons.
    QTest::mouseClick(control<QPushButton>("Command1"), Qt::LeftButton);
    QVERIFY(control("Command2")->isEnabled());
    control("Check1")->setFocus(Qt::OtherFocusReason);
    // Grabbed once the window has painted that state: the same pixels
    // twice running, with the pending events handled in between.
    QImage previous;
    QVERIFY(QTest::qWaitFor(
        [&] {
            shot_ = window_->screen()->grabWindow(window_->winId()).toImage();
            const bool settled = !shot_.isNull() && shot_ == previous;
            previous = shot_;
            return settled;
        },
        quorvel::test::scaledTimeout(5000)));
    shot_.save(QStringLiteral(ARTIFACTS_DIR "/quorvel-window-%1.png")
                   .arg(qEnvironmentVariable("QUORVEL_SCHEME")));
    QVERIFY(!shot_.isNull());
}

void DarkPaletteTest::paletteIsTheDesktops() {
    // The scheme's dark window colour reached the window and the screen:
    // nothing in the program overrides the desktop's palette.
    const QColor window = window_->palette().color(QPalette::Window);
    QVERIFY2(luminance(window.rgb()) < 0.1, qPrintable(window.name()));
    QCOMPARE(QColor(shot_.pixel(2, 2)), window);
    const QString expected = qEnvironmentVariable("QUORVEL_EXPECTED_WINDOW_COLOUR");
    if (!expected.isEmpty()) {
        QCOMPARE(window, QColor(expected));
    }
}

void DarkPaletteTest::textContrast_data() {
    QTest::addColumn<QString>("name");
    for (const char* name : {"Label1", "Frame1", "Frame2", "Frame3", "Check1", "Check2", "Check3",
                             "Check4", "Text1", "Command1", "Command2"}) {
        QTest::newRow(name) << QString::fromLatin1(name);
    }
}

void DarkPaletteTest::textContrast() {
    QFETCH(QString, name);
    QWidget* widget = control(name.toLatin1().constData());
    QVERIFY(widget->isEnabled());
    // The password label and the field: their contents, inside their frames.
    const bool hasCaption =
        qobject_cast<QAbstractButton*>(widget) || qobject_cast<QGroupBox*>(widget);
    const QRect area =
        hasCaption ? captionArea(widget) : widget->contentsRect().adjusted(2, 2, -2, -2);
    const Reading reading = read(shot_, onScreen(widget, area));
    QVERIFY2(reading.ratio >= 4.5, qPrintable(QStringLiteral("%1: %2 on %3 is %4:1")
                                                  .arg(name, QColor(reading.strongest).name(),
                                                       QColor(reading.background).name())
                                                  .arg(reading.ratio, 0, 'f', 2)));
}

void DarkPaletteTest::checkMarksStandOut() {
    for (const char* name : {"Check1", "Check2", "Check3", "Check4"}) {
        auto* box = control<QCheckBox>(name);
        QVERIFY(box->isChecked());
        // Inside the box's sunken frame: the mark on the box's own colour.
        const Reading reading =
            read(shot_, onScreen(box, indicatorArea(box).adjusted(2, 2, -2, -2)));
        QVERIFY2(reading.ratio >= 4.5,
                 qPrintable(QStringLiteral("%1's mark: %2 on %3 is %4:1")
                                .arg(QString::fromLatin1(name), QColor(reading.strongest).name(),
                                     QColor(reading.background).name())
                                .arg(reading.ratio, 0, 'f', 2)));
    }
}

void DarkPaletteTest::cleanupTestCase() {
    window_.reset();
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quorvel::setUpApplication(application);
    DarkPaletteTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "dark_palette_test.moc"
