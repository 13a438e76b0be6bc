#include "secret_clipboard.h"

#include "secret_marks.h"

#include <QClipboard>
#include <QMimeData>

namespace quorvel {

QMimeData* secretTextMimeData(const QString& text) {
    auto* data = new QMimeData;
    data->setText(text);
    addSecretMarks(*data);
    return data;
}

void copySecretText(QClipboard& clipboard, const QString& text) {
    // setMimeData replaces every format the clipboard held.
    clipboard.setMimeData(secretTextMimeData(text), QClipboard::Clipboard);
}

} // namespace quorvel
