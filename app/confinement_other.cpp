#include "confinement.h"

namespace quorvel {

// Systems the program has no confinement for yet (macOS), and the build
// that the confinement's tests compare the confined program with.
std::vector<std::string> confineProcess() {
    return {"this build confines nothing: files could be written, programs run and sockets made"};
}

} // namespace quorvel
