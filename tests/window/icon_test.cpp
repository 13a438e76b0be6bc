// The icon's images: sizes, the 16-colour palette, transparent corners, and
// that the window and the application show the same picture.
#include "application_setup.h"

#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QTest>

class IconTest : public QObject {
    Q_OBJECT

private slots:
    void image_data();
    void image();
    void applicationIconHoldsBothSizes();
};

void IconTest::image_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("32 x 32") << 32;
    QTest::newRow("16 x 16") << 16;
}

void IconTest::image() {
    QFETCH(int, size);
    const QImage image =
        quorvel::applicationIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(image.size(), QSize(size, size));

    // The standard 16 colours of the Windows palette.
    const QList<QRgb> palette{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                              0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                              0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};
    int opaque = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int alpha = qAlpha(pixel);
            QVERIFY2(alpha == 0 || alpha == 255, "partial transparency");
            if (alpha == 255) {
                ++opaque;
                QVERIFY2(palette.contains(pixel & 0xFFFFFF),
                         qPrintable(QStringLiteral("%1 at %2,%3")
                                        .arg(pixel & 0xFFFFFF, 6, 16, QChar('0'))
                                        .arg(x)
                                        .arg(y)));
            }
        }
    }
    for (const QPoint corner :
         {QPoint(0, 0), QPoint(size - 1, 0), QPoint(0, size - 1), QPoint(size - 1, size - 1)}) {
        QCOMPARE(qAlpha(image.pixel(corner)), 0);
    }
    // A picture, not an empty square: most of it is drawn.
    QVERIFY(opaque > size * size * 3 / 4);
    // A padlock body: yellow stands in the middle of the square.
    QCOMPARE(image.pixel(size / 2 - 4, size * 5 / 8) & 0xFFFFFF, QRgb(0xFFFF00));
}

void IconTest::applicationIconHoldsBothSizes() {
    const QIcon icon = quorvel::applicationIcon();
    QCOMPARE(icon.availableSizes(), (QList<QSize>{QSize(16, 16), QSize(32, 32)}));
    QWidget window;
    QCOMPARE(window.windowIcon().availableSizes(), icon.availableSizes());
    for (const int size : {16, 32}) {
        QCOMPARE(window.windowIcon().pixmap(size).toImage(), icon.pixmap(size).toImage());
    }
}

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    quorvel::setUpApplication(application);
    IconTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "icon_test.moc"
