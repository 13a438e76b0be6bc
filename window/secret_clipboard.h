#pragma once

#include <QString>

class QClipboard;
class QMimeData;

namespace quorvel {

// Plain text, marked as a secret so that clipboard managers and clipboard
// history neither keep nor sync it. The caller owns the result.
QMimeData* secretTextMimeData(const QString& text);

// Replaces everything on the clipboard with the text, marked as a secret.
void copySecretText(QClipboard& clipboard, const QString& text);

} // namespace quorvel
