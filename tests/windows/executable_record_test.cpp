// What Windows itself reads from quorvel.exe: the version record, as
// Explorer's Details tab shows it, the icon, as Explorer and the taskbar
// load it, set against the XPM images the window shows, and the application
// manifest, as the loader reads it before the program's code runs.
#include "application_setup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QTest>
#include <QXmlStreamReader>
#include <algorithm>
#include <string>
#include <windows.h>

namespace {

// The version record's string of that name, in US English, Unicode.
QString versionString(const QByteArray& record, const wchar_t* name) {
    // The key names the language and the code page in hex: 0409, then 04B0, which is 1200, the
    // same pair versionRecord() reads from the Translation value.
    const std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + name;
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(record.constData(), path.c_str(), &value, &length) || length == 0) {
        return QStringLiteral("<none>");
    }
    // The length counts characters with the closing null: "quorvel.exe" comes back as 12, and 11
    // are kept.
    return QString::fromWCharArray(static_cast<const wchar_t*>(value), int(length) - 1);
}

#pragma pack(push, 2)
// Laid over the resource's bytes, so size and order must match them exactly. The fields take 14
// bytes; default packing would round that up to 16 for the DWORD, and the second entry would be
// read two bytes too late.
struct IconDirectoryEntry { // GRPICONDIRENTRY
    BYTE width;
    BYTE height;
    BYTE colourCount;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytesInResource;
    WORD id;
};
#pragma pack(pop)

} // namespace

// Qt Test runs initTestCase() before the other slots and cleanupTestCase() after them. The icon
// and manifest tests read through the one module handle; versionRecord() goes by the path instead.
class ExecutableRecordTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void versionRecord();
    void iconImages();
    void iconPixels_data();
    void iconPixels();
    void manifest_data();
    void manifest();

private:
    QString executable_;
    // Stays null if initTestCase() stops before the load, which is why cleanupTestCase() checks
    // it.
    HMODULE module_ = nullptr;
};

void ExecutableRecordTest::initTestCase() {
    executable_ = QDir::toNativeSeparators(QCoreApplication::applicationDirPath() +
                                           QStringLiteral("/" QUORVEL_EXE_FROM_TEST));
    QVERIFY2(QFile::exists(executable_), qPrintable(executable_));
    // Mapped as data, so the program's resources can be read without running its code. The cast
    // holds because wchar_t is 16 bits wide on Windows.
    module_ = LoadLibraryExW(reinterpret_cast<const wchar_t*>(executable_.utf16()), nullptr,
                             LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    QVERIFY(module_);
}

void ExecutableRecordTest::cleanupTestCase() {
    if (module_) {
        FreeLibrary(module_);
    }
}

void ExecutableRecordTest::versionRecord() {
    const auto* path = reinterpret_cast<const wchar_t*>(executable_.utf16());
    // Zero means there is no version record or it could not be read; otherwise it is the buffer
    // size the next call needs.
    const DWORD size = GetFileVersionInfoSizeW(path, nullptr);
    QVERIFY(size > 0);
    QByteArray record(int(size), '\0');
    QVERIFY(GetFileVersionInfoW(path, 0, size, record.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    // The root block is the fixed, binary part of the record. The pointer leads into the buffer
    // above, which has to outlive it.
    QVERIFY(VerQueryValueW(record.constData(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    QCOMPARE(fixed->dwSignature, DWORD(0xFEEF04BD));
    // 1.01 is 1.1.0.0
    constexpr DWORD majorMinor = (EXPECTED_MAJOR << 16) | EXPECTED_MINOR;
    // Major sits in the high word and minor in the low one, so 1.1 is 0x00010001. The LS halves
    // hold the last two numbers, both zero.
    QCOMPARE(fixed->dwFileVersionMS, majorMinor);
    QCOMPARE(fixed->dwFileVersionLS, DWORD(0));
    QCOMPARE(fixed->dwProductVersionMS, majorMinor);
    QCOMPARE(fixed->dwProductVersionLS, DWORD(0));
    QCOMPARE(fixed->dwFileType, DWORD(VFT_APP));

    WORD* translation = nullptr;
    QVERIFY(VerQueryValueW(record.constData(), L"\\VarFileInfo\\Translation",
                           reinterpret_cast<void**>(&translation), &length));
    // In bytes: one pair of WORDs, so the record declares exactly one translation.
    QCOMPARE(length, UINT(4));
    QCOMPARE(translation[0], WORD(0x0409)); // US English
    QCOMPARE(translation[1], WORD(1200));   // Unicode

    QCOMPARE(versionString(record, L"FileVersion"), QStringLiteral(EXPECTED_VERSION));
    QCOMPARE(versionString(record, L"ProductVersion"), QStringLiteral(EXPECTED_VERSION));
    QCOMPARE(versionString(record, L"ProductName"), QStringLiteral("Quorvel"));
    QCOMPARE(versionString(record, L"OriginalFilename"), QStringLiteral("quorvel.exe"));
}

void ExecutableRecordTest::iconImages() {
    // The first icon group is the one Explorer shows: two images, 32 and 16
    // pixels of 16 colours.
    HRSRC group = FindResourceW(module_, L"IDI_ICON1", MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    QVERIFY(group);
    // The memory belongs to the loaded module and is not freed. It starts with three WORDs: a
    // reserved one, the type and the number of images.
    const auto* directory = static_cast<const WORD*>(LockResource(LoadResource(module_, group)));
    QVERIFY(directory);
    QCOMPARE(directory[1], WORD(1)); // an icon, not a cursor
    QCOMPARE(directory[2], WORD(2));
    // The entries follow the three header WORDs directly. The count checked above keeps the loop
    // within them, since a failed QCOMPARE leaves the function.
    const auto* entries = reinterpret_cast<const IconDirectoryEntry*>(directory + 3);
    QList<int> sizes;
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(entries[i].width, entries[i].height);
        QCOMPARE(entries[i].colourCount, BYTE(16));
        QCOMPARE(entries[i].bitCount, WORD(4));
        sizes << entries[i].width;
    }
    // Sorted so that the order of the images in the group does not matter.
    std::sort(sizes.begin(), sizes.end());
    QCOMPARE(sizes, (QList<int>{16, 32}));
}

void ExecutableRecordTest::iconPixels_data() {
    QTest::addColumn<int>("size");
    QTest::newRow("32 x 32") << 32;
    QTest::newRow("16 x 16") << 16;
}

void ExecutableRecordTest::iconPixels() {
    QFETCH(int, size);
    // LoadImageW picks the closest image in the group and scales it if need be, so a right size
    // here does not prove that such an image exists; iconImages() checks that. Loaded without
    // LR_SHARED, the icon is ours to destroy.
    auto* icon = static_cast<HICON>(LoadImageW(module_, L"IDI_ICON1", IMAGE_ICON, size, size, 0));
    QVERIFY(icon);
    const QImage loaded = QImage::fromHICON(icon).convertToFormat(QImage::Format_ARGB32);
    DestroyIcon(icon);
    const QImage drawn =
        quorvel::applicationIcon().pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32);
    // Both sizes are settled first, because the loops below read the two images at the same
    // coordinates.
    QCOMPARE(loaded.size(), QSize(size, size));
    QCOMPARE(drawn.size(), QSize(size, size));
    int transparent = 0;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const QRgb a = loaded.pixel(x, y);
            const QRgb b = drawn.pixel(x, y);
            QCOMPARE(qAlpha(a), qAlpha(b));
            // Colour is compared only where something is drawn; what lies under a fully
            // transparent pixel is never seen, and the two sources may differ there.
            if (qAlpha(a) == 0) {
                ++transparent;
            } else {
                QVERIFY2(qRgb(qRed(a), qGreen(a), qBlue(a)) == qRgb(qRed(b), qGreen(b), qBlue(b)),
                         qPrintable(QStringLiteral("pixel %1,%2").arg(x).arg(y)));
            }
        }
    }
    // Two images that had both lost their transparency would match pixel for pixel and pass the
    // loops.
    QVERIFY(transparent >= 4); // at least the corners
}

void ExecutableRecordTest::manifest_data() {
    // Where Windows looks for each setting: an element in its namespace (a
    // setting in the wrong one is silently ignored), and an attribute of it or,
    // with none named, its text.
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("expected");
    const char* asmV1 = "urn:schemas-microsoft-com:asm.v1";
    const char* asmV3 = "urn:schemas-microsoft-com:asm.v3";
    const struct {
        const char* row;
        const char* ns;
        const char* element;
        const char* attribute;
        const char* expected;
    } settings[] = {
        {"identity: name", asmV1, "assemblyIdentity", "name", "org.example.quorvel"},
        {"identity: the version record's version", asmV1, "assemblyIdentity", "version",
         EXPECTED_NUMBERS},
        {"identity: x64", asmV1, "assemblyIdentity", "processorArchitecture", "amd64"},
        {"runs as the user who started it", asmV3, "requestedExecutionLevel", "level", "asInvoker"},
        {"no UI access", asmV3, "requestedExecutionLevel", "uiAccess", "false"},
        {"made for Windows 10 and 11", "urn:schemas-microsoft-com:compatibility.v1", "supportedOS",
         "Id", "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"},
        {"per-monitor v2 DPI awareness", "http://schemas.microsoft.com/SMI/2016/WindowsSettings",
         "dpiAwareness", "", "PerMonitorV2, PerMonitor"},
        {"per-monitor DPI awareness before Windows 10 1607",
         "http://schemas.microsoft.com/SMI/2005/WindowsSettings", "dpiAware", "", "true/pm"},
    };
    // The C strings arrive as QString, the type the columns were declared with.
    for (const auto& setting : settings) {
        QTest::newRow(setting.row)
            << setting.ns << setting.element << setting.attribute << setting.expected;
    }
}

void ExecutableRecordTest::manifest() {
    QFETCH(QString, ns);
    QFETCH(QString, element);
    QFETCH(QString, attribute);
    QFETCH(QString, expected);
    // The one the loader applies to a process: CREATEPROCESS_MANIFEST_RESOURCE_ID.
    HRSRC resource =
        FindResourceW(module_, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    QVERIFY(resource);
    // The length comes from the resource itself, as its text need not end in a null.
    const QByteArray xml(static_cast<const char*>(LockResource(LoadResource(module_, resource))),
                         int(SizeofResource(module_, resource)));

    QXmlStreamReader reader(xml);
    // Every match is collected, not just the first: a missing setting leaves the list empty and a
    // repeated one gives two entries, and either fails the comparison with the single expected
    // value.
    QStringList found;
    while (reader.readNext() != QXmlStreamReader::EndDocument && !reader.hasError()) {
        if (reader.isStartElement() && reader.namespaceUri() == ns && reader.name() == element) {
            // readElementText() moves the reader on to the element's end tag, and the loop
            // continues from there.
            found << (attribute.isEmpty() ? reader.readElementText()
                                          : reader.attributes().value(attribute).toString());
        }
    }
    // Checked before the values, so that malformed XML is reported as a parse error and not as a
    // missing setting.
    QVERIFY2(!reader.hasError(), qPrintable(reader.errorString()));
    QCOMPARE(found, QStringList{expected});
}

int main(int argc, char* argv[]) {
    // iconPixels() makes pixmaps, which need a GUI application object to exist first.
    QApplication application(argc, argv);
    ExecutableRecordTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "executable_record_test.moc"
