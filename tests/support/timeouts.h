// How long the C++ tests wait for a state: QUORVEL_TIMEOUT_SCALE stretches
// it, as the test presets that run under emulation or the sanitizers set it.
#pragma once

#include <QtGlobal>

namespace quorvel::test {

inline int scaledTimeout(int milliseconds) {
    bool ok = false;
    const double scale = qEnvironmentVariable("QUORVEL_TIMEOUT_SCALE").toDouble(&ok);
    return ok && scale > 1 ? qRound(milliseconds * scale) : milliseconds;
}

} // namespace quorvel::test
