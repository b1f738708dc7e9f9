#pragma once
// How a mesh render object turns toward the camera: one int, 0 after construction.
// Description "CameraFacingTypes", flags 0, member mCameraFacingType (no named values),
// operation 4 installed (answers 1).
#include <cstdint>

#include "meta/MetaClass.h"

struct CameraFacingTypes {
    int32_t mCameraFacingType = 0;

    GE_META_CLASS("CameraFacingTypes", 0);
};
