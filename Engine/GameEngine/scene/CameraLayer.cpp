#include "scene/CameraLayer.h"

#include "scene/Camera.h"

Camera* CameraLayer::GetFirstCamera() const {
    for (const WeakPtr<Camera>& c : mCameras)
        if (Camera* camera = c.Get()) return camera;
    return nullptr;
}
