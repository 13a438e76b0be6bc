// Build-time tool: turns the XPM icon images into what each platform wants.
//   icon_tool png IN.xpm OUT.png SCALE      PNG, enlarged SCALE times without smoothing
//   icon_tool ico OUT.ico IN.xpm...         Windows icon, 16 colours (4 bits a pixel)
//   icon_tool icns OUT.icns IN16.xpm IN32.xpm  macOS icon (PNG entries)
#include <QBuffer>
#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QtEndian>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The standard 16-colour palette, in the order of the Windows default palette.
constexpr QRgb standardPalette[16] = {0x000000, 0x800000, 0x008000, 0x808000, 0x000080, 0x800080,
                                      0x008080, 0xC0C0C0, 0x808080, 0xFF0000, 0x00FF00, 0xFFFF00,
                                      0x0000FF, 0xFF00FF, 0x00FFFF, 0xFFFFFF};

// Ends the program when the image cannot be read, so callers need no null check of their own.
QImage load(const char* path) {
    QImage image(QString::fromLocal8Bit(path));
    if (image.isNull()) {
        std::fprintf(stderr, "icon_tool: cannot read %s\n", path);
        std::exit(EXIT_FAILURE);
    }
    // One format with an alpha channel for all later steps: alpha 0 is what marks a transparent
    // pixel in the icon mask.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A short write counts as failure too; main turns false into a failing exit status.
bool save(const QByteArray& bytes, const char* path) {
    QFile file(QString::fromLocal8Bit(path));
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Callers name T explicitly, because its size is the width of the field in the file. The byte
// order is little-endian on any host.
template <typename T> void append(QByteArray& out, T value) {
    char bytes[sizeof(T)];
    qToLittleEndian(value, bytes);
    out.append(bytes, sizeof(T));
}

// Alpha is masked off and only an exact match counts: 0xFFC0C0C0 gives 7. A colour outside the
// palette stops the build instead of being rounded to a near one.
int paletteIndex(QRgb pixel) {
    for (int i = 0; i < 16; ++i) {
        if (standardPalette[i] == (pixel & 0xFFFFFF)) {
            return i;
        }
    }
    std::fprintf(stderr, "icon_tool: colour %06x is not in the 16-colour palette\n",
                 pixel & 0xFFFFFF);
    std::exit(EXIT_FAILURE);
}

// One icon image: a BITMAPINFOHEADER of twice the height, the palette, the
// 4-bit colour rows and the 1-bit transparency mask, both bottom-up and
// padded to 4 bytes a row.
QByteArray iconImage(const QImage& image) {
    // The width also serves as the height below, so the image must be square.
    const int size = image.width();
    // Bits are rounded up to whole 32-bit words. For 16 pixels: colour (64 + 31) / 32 = 2 words, 8
    // bytes; mask (16 + 31) / 32 = 1 word, 4 bytes.
    const int colourRow = ((size * 4 + 31) / 32) * 4;
    const int maskRow = ((size + 31) / 32) * 4;
    QByteArray out;
    append<quint32>(out, 40);
    append<qint32>(out, size);
    append<qint32>(out, size * 2);
    append<quint16>(out, 1);
    append<quint16>(out, 4);
    append<quint32>(out, 0);
    // Both bitmaps without header and palette: (8 + 4) * 16 = 192 bytes for 16 pixels.
    append<quint32>(out, static_cast<quint32>((colourRow + maskRow) * size));
    append<qint32>(out, 0);
    append<qint32>(out, 0);
    append<quint32>(out, 16);
    append<quint32>(out, 0);
    for (const QRgb colour : standardPalette) {
        append<quint32>(out, colour); // blue, green, red, 0 in little-endian order
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(colourRow, '\0');
        for (int x = 0; x < size; ++x) {
            const QRgb pixel = image.pixel(x, y);
            // Transparent pixels skip the palette lookup, whose failure would end the program, and
            // are stored as black; the mask hides them.
            const int index = qAlpha(pixel) == 0 ? 0 : paletteIndex(pixel);
            // Two pixels share a byte, the left one in the high four bits.
            row[x / 2] = static_cast<char>(row[x / 2] | (x % 2 == 0 ? index << 4 : index));
        }
        out.append(row);
    }
    for (int y = size - 1; y >= 0; --y) {
        QByteArray row(maskRow, '\0');
        for (int x = 0; x < size; ++x) {
            if (qAlpha(image.pixel(x, y)) == 0) {
                // The leftmost pixel is the highest bit: x = 10 sets 0x20 in byte 1.
                row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            }
        }
        out.append(row);
    }
    return out;
}

// A 6-byte header, one 16-byte entry per image, then the image bodies in the same order.
QByteArray ico(const QList<QImage>& images) {
    QByteArray out;
    append<quint16>(out, 0);
    append<quint16>(out, 1);
    append<quint16>(out, static_cast<quint16>(images.size()));
    QList<QByteArray> bodies;
    // The first body starts right after the directory: at 6 + 16 * 2 = 38 for two images.
    quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
    for (const QImage& image : images) {
        bodies.append(iconImage(image));
        out.append(static_cast<char>(image.width()));
        out.append(static_cast<char>(image.height()));
        out.append(static_cast<char>(16));
        out.append('\0');
        append<quint16>(out, 1);
        append<quint16>(out, 4);
        append<quint32>(out, static_cast<quint32>(bodies.last().size()));
        append<quint32>(out, offset);
        // A 16-pixel body takes 40 + 64 + 192 = 296 bytes, so after an offset of 38 the next one
        // is 334.
        offset += static_cast<quint32>(bodies.last().size());
    }
    for (const QByteArray& body : bodies) {
        out.append(body);
    }
    return out;
}

QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The icns format stores its lengths big-endian, unlike the ico fields that append writes.
void appendBigEndian(QByteArray& out, quint32 value) {
    char bytes[4];
    qToBigEndian(value, bytes);
    out.append(bytes, 4);
}

// icp4 and icp5 hold 16 and 32 pixel PNG images.
QByteArray icns(const QImage& small, const QImage& large) {
    QByteArray body;
    for (const auto& [type, image] : {std::pair{"icp4", small}, std::pair{"icp5", large}}) {
        const QByteArray data = png(image);
        body.append(type, 4);
        // An entry's length counts its own 8 bytes of type and length as well as the data.
        appendBigEndian(body, static_cast<quint32>(data.size() + 8));
        body.append(data);
    }
    QByteArray out("icns");
    appendBigEndian(out, static_cast<quint32>(body.size() + 8));
    return out + body;
}

} // namespace

// The mode and the argument count must both match; any other call falls through to the usage text
// and status 2. The ico mode needs at least one input image.
int main(int argc, char* argv[]) {
    if (argc == 5 && std::strcmp(argv[1], "png") == 0) {
        const QImage image = load(argv[2]);
        const int scale = std::atoi(argv[4]);
        // Nearest-neighbour: the same pixels, only larger.
        return save(png(image.scaled(image.size() * scale, Qt::IgnoreAspectRatio,
                                     Qt::FastTransformation)),
                    argv[3])
                   ? EXIT_SUCCESS
                   : EXIT_FAILURE;
    }
    if (argc >= 4 && std::strcmp(argv[1], "ico") == 0) {
        QList<QImage> images;
        for (int i = 3; i < argc; ++i) {
            images.append(load(argv[i]));
        }
        return save(ico(images), argv[2]) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    if (argc == 5 && std::strcmp(argv[1], "icns") == 0) {
        return save(icns(load(argv[3]), load(argv[4])), argv[2]) ? EXIT_SUCCESS : EXIT_FAILURE;
    }
    std::fputs("usage: icon_tool png IN.xpm OUT.png SCALE | ico OUT.ico IN.xpm... | icns OUT.icns "
               "IN16.xpm IN32.xpm\n",
               stderr);
    return 2;
}
