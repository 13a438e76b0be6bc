// The icons the build makes for each platform hold exactly the pixels of the
// XPM images they are made from. The .ico and .icns are read back here by a
// decoder of their own, not by the code that wrote them.
#include <QFile>
#include <QImage>
#include <QTest>
#include <QtEndian>

namespace {

// Both sides of a comparison go through this one format, so that only pixel values and alpha can
// differ, not the way an image is stored.
QImage argb(const QImage& image) {
    return image.convertToFormat(QImage::Format_ARGB32);
}

QImage source(int size) {
    return argb(QImage(QStringLiteral(ICON_SOURCE_DIR "/quorvel-%1.xpm").arg(size)));
}

// A file that cannot be opened gives an empty array, which the callers' first check on size or
// signature then reports.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Does no range check: the caller must know that sizeof(T) bytes follow the position.
template <typename T> T little(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<T>(bytes.constData() + at);
}

// Written as 0xRRGGBB with no alpha. The order counts, since the icon's palette is compared entry
// by entry and its pixels are indices into it.
const QList<QRgb> standardPalette{0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                  0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                  0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

} // namespace

class PlatformIconsTest : public QObject {
    Q_OBJECT

private slots:
    void hicolor_data();
    void hicolor();
    void windowsIcon();
    void macIcon();
};

void PlatformIconsTest::hicolor_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("drawnSize");
    QTest::newRow("16, as drawn") << 16 << 16;
    QTest::newRow("32, as drawn") << 32 << 32;
    QTest::newRow("64, the 32 doubled") << 64 << 32;
    QTest::newRow("128, the 32 fourfold") << 128 << 32;
}

void PlatformIconsTest::hicolor() {
    QFETCH(int, size);
    QFETCH(int, drawnSize);
    const QImage png = argb(
        QImage(QStringLiteral(GENERATED_DIR "/icons/hicolor/%1x%1/apps/" APP_ID ".png").arg(size)));
    QCOMPARE(png.size(), QSize(size, size));
    // Every pixel a copy of one drawn pixel: no smoothing, no new colours.
    const QImage drawn = source(drawnSize);
    // Whole-number division maps each block of pixels to one drawn pixel: at 128 from 32 the scale
    // is 4, so x from 0 to 3 all read drawn column 0.
    const int scale = size / drawnSize;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            QCOMPARE(png.pixel(x, y), drawn.pixel(x / scale, y / scale));
        }
    }
}

void PlatformIconsTest::windowsIcon() {
    const QByteArray ico = readAll(QStringLiteral(GENERATED_DIR "/quorvel.ico"));
    QVERIFY(ico.size() > 6);
    QCOMPARE(little<quint16>(ico, 0), quint16(0));
    QCOMPARE(little<quint16>(ico, 2), quint16(1)); // an icon, not a cursor
    QCOMPARE(little<quint16>(ico, 4), quint16(2));
    const int sizes[] = {32, 16};
    for (int i = 0; i < 2; ++i) {
        // Directory entries of 16 bytes follow the 6-byte header, so they start at 6 and 22, the
        // larger image first.
        const qsizetype entry = 6 + 16 * i;
        const int size = sizes[i];
        QCOMPARE(quint8(ico[entry]), quint8(size));
        QCOMPARE(quint8(ico[entry + 1]), quint8(size));
        QCOMPARE(quint8(ico[entry + 2]), quint8(16));          // colours
        QCOMPARE(little<quint16>(ico, entry + 6), quint16(4)); // bits a pixel
        const auto length = little<quint32>(ico, entry + 8);
        const auto offset = little<quint32>(ico, entry + 12);
        QVERIFY(offset + length <= quint32(ico.size()));

        const QByteArray bitmap = ico.mid(offset, length);
        QCOMPARE(little<quint32>(bitmap, 0), quint32(40));
        QCOMPARE(little<qint32>(bitmap, 4), size);
        QCOMPARE(little<qint32>(bitmap, 8), 2 * size); // colours and mask
        QCOMPARE(little<quint16>(bitmap, 14), quint16(4));
        QList<QRgb> palette;
        for (int c = 0; c < 16; ++c) {
            // A palette entry is stored blue, green, red and a spare byte. Read as a little-endian
            // number it becomes 0xRRGGBB once the mask has dropped the spare byte.
            palette.append(little<quint32>(bitmap, 40 + 4 * c) & 0xFFFFFF);
        }
        QCOMPARE(palette, standardPalette);

        // Bitmap rows are padded to whole 32-bit words. At four bits a pixel, 16 pixels take 8
        // bytes and 32 pixels take 16.
        const int colourRow = ((size * 4 + 31) / 32) * 4;
        // One bit a pixel with the same padding gives 4 bytes a row for both sizes.
        const int maskRow = ((size + 31) / 32) * 4;
        // The pixels follow the 40-byte header and 16 palette entries of 4 bytes.
        const qsizetype colours = 40 + 64;
        const qsizetype mask = colours + qsizetype(colourRow) * size;
        // Nothing may follow the mask: for size 32 that is 104 + 16 * 32 + 4 * 32 = 744 bytes.
        QCOMPARE(qsizetype(length), mask + qsizetype(maskRow) * size);
        const QImage drawn = source(size);
        for (int y = 0; y < size; ++y) {
            const int row = size - 1 - y; // bottom-up
            for (int x = 0; x < size; ++x) {
                const quint8 pair = quint8(bitmap[colours + row * colourRow + x / 2]);
                // Two pixels share a byte, the left one in the high half.
                const int index = x % 2 == 0 ? pair >> 4 : pair & 0x0F;
                // The leftmost pixel is the highest bit, so x = 10 is bit 0x20 of the row's second
                // byte.
                const bool transparent =
                    (quint8(bitmap[mask + row * maskRow + x / 8]) & (0x80 >> (x % 8))) != 0;
                const QRgb expected = drawn.pixel(x, y);
                QCOMPARE(transparent, qAlpha(expected) == 0);
                if (!transparent) {
                    QCOMPARE(palette[index], expected & 0xFFFFFF);
                }
            }
        }
    }
}

void PlatformIconsTest::macIcon() {
    const QByteArray icns = readAll(QStringLiteral(GENERATED_DIR "/quorvel.icns"));
    QVERIFY(icns.startsWith("icns"));
    QCOMPARE(qFromBigEndian<quint32>(icns.constData() + 4), quint32(icns.size()));
    QMap<QByteArray, QImage> entries;
    for (qsizetype at = 8; at + 8 <= icns.size();) {
        const auto length = qFromBigEndian<quint32>(icns.constData() + at + 4);
        // An entry's length counts its own 8-byte header. Anything above 8 leaves some picture
        // data and moves the loop forward, where a length of 0 would repeat it for ever.
        QVERIFY(length > 8 && at + length <= quint32(icns.size()));
        entries.insert(icns.mid(at, 4), QImage::fromData(icns.mid(at + 8, length - 8), "PNG"));
        at += length;
    }
    // QMap keeps its keys sorted, so the order of the entries in the file does not matter.
    QCOMPARE(entries.keys(), (QList<QByteArray>{"icp4", "icp5"}));
    QCOMPARE(argb(entries["icp4"]), source(16));
    QCOMPARE(argb(entries["icp5"]), source(32));
}

QTEST_GUILESS_MAIN(PlatformIconsTest)
#include "platform_icons_test.moc"
