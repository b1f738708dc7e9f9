#pragma once
// The stencil-mask use of a mesh render object: what it writes ("Render Mask Write") and
// what it tests ("Render Mask Test"). Both are enumerations of flags 0x8008 (members "mVal"
// and "Baseclass_EnumBase"), values None 1, Set 2, Clear 3; a new one is None.
#include <cstdint>

#include "meta/EnumBase.h"

struct EnumRenderMaskWrite : EnumBase {
    enum : int32_t { eRenderMaskWrite_None = 1, eRenderMaskWrite_Set = 2, eRenderMaskWrite_Clear = 3 };

    int32_t mVal = eRenderMaskWrite_None;

    GE_META_CLASS("EnumRenderMaskWrite", 0);
};

struct EnumRenderMaskTest : EnumBase {
    enum : int32_t { eRenderMaskTest_None = 1, eRenderMaskTest_Set = 2, eRenderMaskTest_Clear = 3 };

    int32_t mVal = eRenderMaskTest_None;

    GE_META_CLASS("EnumRenderMaskTest", 0);
};
