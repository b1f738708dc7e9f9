#pragma once
// MovieCaptureInfo: the settings of a movie capture, known only through reflection.
// Description "MovieCaptureInfo", flags 0, members mFPS (int) then mCType (the compressor,
// a block holding its int), stored member by member. A new record is (30, Uncompressed).
// Its one operation, 4, answers 1 and changes nothing: no part of the engine asks for it.
//
// MovieCaptureInfo::EnumCompressorType: flags 0x8008, members "mVal" and
// "Baseclass_EnumBase"; values 1 "Uncompressed", 2 "CVID", 3 "IV32", 4 "MSVC", 5 "IV50"
// (0 has no name).
#include <cstdint>

#include "meta/EnumBase.h"

struct MovieCaptureInfo {
    struct EnumCompressorType : EnumBase {
        enum : int32_t { eUncompressed = 1, eCVID = 2, eIV32 = 3, eMSVC = 4, eIV50 = 5 };

        int32_t mVal = eUncompressed;

        GE_META_CLASS("MovieCaptureInfo::EnumCompressorType", 0);
    };

    int32_t mFPS = 30;
    EnumCompressorType mCType;

    GE_META_CLASS("MovieCaptureInfo", 0);
};
