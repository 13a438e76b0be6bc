#pragma once

class QMimeData;

namespace quorvel {

// Adds the marks by which this desktop's clipboard managers and clipboard
// history know a secret, so that they neither keep nor sync it. One source
// file a platform.
void addSecretMarks(QMimeData& data);

} // namespace quorvel
