#include "core/UID.h"

namespace UID {

int32_t Generator::GetNextUniqueID(bool advance) {
    // A counter read from a damaged stream may hold anything: never hand out -1 (the
    // invalid id) or another non-positive value.
    if (miNextUniqueID == kUnsetID || miNextUniqueID < 1) miNextUniqueID = 1;
    const int32_t id = miNextUniqueID;
    // Wraps at once: a counter holding the unset marker would be stored as "never set".
    if (advance) miNextUniqueID = id == kUnsetID - 1 ? 1 : id + 1;
    return id;
}

void Generator::KeepAbove(int32_t id) {
    if (id < 1 || id >= kUnsetID) return;
    // An unset or damaged counter would restart at 1, below id.
    if (id >= miNextUniqueID || miNextUniqueID == kUnsetID || miNextUniqueID < 1)
        miNextUniqueID = id == kUnsetID - 1 ? 1 : id + 1;
}

} // namespace UID
