#include "secret_clipboard.h"

#include <QClipboard>
#include <QMimeData>
#include <QtEndian>

namespace quorvel {
namespace {

[[maybe_unused]] QByteArray dword(quint32 value) {
    QByteArray bytes(sizeof value, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

QMimeData* secretTextMimeData(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
#if defined(Q_OS_WIN)
    // Qt registers a native clipboard format of exactly the quoted name.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\""
                                 "ExcludeClipboardContentFromMonitorProcessing\""),
                  dword(1));
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanIncludeInClipboardHistory\""),
        dword(0));
    data->setData(
        QStringLiteral("application/x-qt-windows-mime;value=\"CanUploadToCloudClipboard\""),
        dword(0));
    // Ditto's and CopyQ's own mark: only its presence counts.
    data->setData(QStringLiteral("application/x-qt-windows-mime;value=\"Clipboard Viewer Ignore\""),
                  dword(0));
#elif defined(Q_OS_MACOS)
    // Qt 6.4 offers no public way to name a raw pasteboard type: an arbitrary
    // MIME type becomes "com.trolltech.anymime.<type>", which no clipboard
    // manager recognises. The concealed type needs a QUtiMimeConverter (6.5+).
#else
    // X11 and Wayland: the MIME type is the target's name, as KDE's Klipper reads it.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
#endif
    return data;
}

void copySecretText(QClipboard& clipboard, const QString& text) {
    // setMimeData replaces every format the clipboard held.
    clipboard.setMimeData(secretTextMimeData(text), QClipboard::Clipboard);
}

} // namespace quorvel
