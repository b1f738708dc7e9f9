#pragma once
// How a mesh is drawn for debugging: eMeshRender_Solid (1) or eMeshRender_Wirefame (2; the
// name is spelt so in stored and script text). Description flags 0x8008, members "mVal"
// (int, the named values) and "Baseclass_EnumBase"; stored as a block holding the int.
#include <cstdint>

#include "meta/EnumBase.h"

struct EnumMeshDebugRenderType : EnumBase {
    enum : int32_t { eMeshRender_Solid = 1, eMeshRender_Wirefame = 2 };

    int32_t mVal = 0;

    GE_META_CLASS("EnumMeshDebugRenderType", 0);
};
