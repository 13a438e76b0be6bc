#include "secret_marks.h"

#include <QMimeData>
#include <QtEndian>

namespace quorvel {
namespace {

QByteArray dword(quint32 value) {
    QByteArray bytes(sizeof value, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

} // namespace

void addSecretMarks(QMimeData& data) {
    // Qt registers a MIME type it has no converter for as a clipboard format
    // of exactly that name. (Qt 6.4 keeps the whole string of the
    // "application/x-qt-windows-mime;value=..." form as the name, so the bare
    // names are used.)
    // Windows' clipboard history and cloud clipboard, and monitors that follow
    // Microsoft's guidance, skip content carrying these.
    data.setData(QStringLiteral("ExcludeClipboardContentFromMonitorProcessing"), dword(1));
    data.setData(QStringLiteral("CanIncludeInClipboardHistory"), dword(0));
    data.setData(QStringLiteral("CanUploadToCloudClipboard"), dword(0));
    // Ditto's and CopyQ's own mark: only its presence counts.
    data.setData(QStringLiteral("Clipboard Viewer Ignore"), dword(0));
}

} // namespace quorvel
