/*
 * Walks the class table and the flags with one shared index, so each flag selects its own row;
 * when no flag is set the pool is empty.
 */
#include "character_classes.h"

namespace quorvel {

std::string characterPool(const ClassFlags& flags) {
    std::string pool;
    for (std::size_t i = 0; i < characterClasses.size(); ++i) {
        if (flags[i]) {
            pool += characterClasses[i].characters;
        }
    }
    return pool;
}

} // namespace quorvel
