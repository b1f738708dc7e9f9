#pragma once
// The alignments of a text object: horizontal "None" 0, "Left Justified" 1, "Centered" 2,
// "Right Justified" 3; vertical "None" 0, "Top" 1, "Middle" 2, "Bottom" 3. Enumeration
// wrappers (flags 0x8008, "mVal" then "Baseclass_EnumBase").
//
// TextAlignmentType: both groups as the text object's flag bits ("None" 0, "Left
// Justified" 1, "Centered" 2, "Right Justified" 4, "Top" 8, "Middle" 16, "Bottom" 32) in
// "mAlignmentType". Operations 4 and 34 answer 1 and do nothing; FromString takes only an
// exactly equal name and keeps the value otherwise, answering 1 either way.
#include <cstdint>

#include "meta/EnumBase.h"

struct EnumHTextAlignmentType : EnumBase {
    enum : int32_t { eNone = 0, eLeftJustified = 1, eCentered = 2, eRightJustified = 3 };

    int32_t mVal = 0;

    GE_META_CLASS("EnumHTextAlignmentType", 0);
};

struct EnumVTextAlignmentType : EnumBase {
    enum : int32_t { eNone = 0, eTop = 1, eMiddle = 2, eBottom = 3 };

    int32_t mVal = 0;

    GE_META_CLASS("EnumVTextAlignmentType", 0);
};

struct TextAlignmentType {
    enum : int32_t { eNone = 0, eLeftJustified = 1, eCentered = 2, eRightJustified = 4, eTop = 8, eMiddle = 16,
                     eBottom = 32 };

    int32_t mAlignmentType = 0;

    GE_META_CLASS("TextAlignmentType", 0);
};
