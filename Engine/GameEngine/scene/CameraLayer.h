#pragma once
// CameraLayer: the cameras registered with a scene, first registered first. It holds them
// weakly: a camera that dies leaves an empty entry behind, which lookups skip.
#include "core/WeakPtr.h"
#include "meta/List.h"

class Camera;

class CameraLayer {
public:
    // The first registered camera still alive, or null.
    Camera* GetFirstCamera() const;

    List<WeakPtr<Camera>> mCameras;
};
