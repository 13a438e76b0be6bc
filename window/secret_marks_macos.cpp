#include "secret_marks.h"

namespace quorvel {

void addSecretMarks(QMimeData&) {
    // Qt 6.4 offers no public way to name a raw pasteboard type: an arbitrary
    // MIME type becomes "com.trolltech.anymime.<type>", which no clipboard
    // manager recognises. The concealed type needs a QUtiMimeConverter (6.5+).
}

} // namespace quorvel
