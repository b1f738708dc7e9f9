#pragma once
// What a location tells about one of its resources (GetResourceInfo). A location fills
// the fields it knows and leaves the others as the caller set them.
#include <cstdint>

#include "core/DateTime.h"

struct ResourceLocationInfo {
    uint64_t mSize = 0;          // bytes of the resource
    uint64_t mOffset = 0;        // where its bytes start inside a container file; 0 for a plain file
    uint64_t mPreloadSize = 0;   // bytes to read ahead when preloading (archives); else 0
    DateTime mCreationTime;      // local time of creation (folders only)
    DateTime mModificationTime;  // local time of the last write (folders only)
};
