#pragma once
// JSONBuffer: the document a MetaStream_JSON builds or walks, kept as the stream's
// attachment "JSONBuffer". A level is one JSON object or array the stream stands in.
#include <cstdint>
#include <vector>

#include "Platform/Json.h"
#include "meta/MetaClass.h"

struct JSONBuffer {
    struct Level {
        plat::JsonValue* mpNode = nullptr; // null: a level the document lacks (reading)
        uint32_t mUnnamed = 0;                 // next "_n" key of an object level
        uint32_t mNextElement = 0;             // next element of an array level (reading)
    };

    plat::JsonValue mDocument; // the whole document
    std::vector<Level> mLevels;    // innermost last; the first is "data"

    GE_META_CLASS("JSONBuffer", MetaFlag_NotSerialized);
};
