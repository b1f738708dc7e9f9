#pragma once
// The platform a resource's data was made for, as stored (an enumeration value; textures
// keep one).
#include <cstdint>

#include "meta/EnumBase.h"

enum PlatformType : int32_t {
    ePlatform_None = 0,
    ePlatform_All = 1,
    ePlatform_PC = 2,
    ePlatform_Wii = 3,
    ePlatform_Xbox = 4,
    ePlatform_PS3 = 5,
    ePlatform_Mac = 6,
    ePlatform_iPhone = 7,
    ePlatform_Android = 8,
    ePlatform_Vita = 9,
    ePlatform_Count = 10,
};

struct EnumPlatformType : EnumBase {
    int32_t mVal = ePlatform_None;

    EnumPlatformType() = default;
    EnumPlatformType(int32_t value) : mVal(value) {}
    operator int32_t() const { return mVal; }

    GE_META_CLASS("EnumPlatformType", 0);
};
