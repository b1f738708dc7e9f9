#include "scene/Scene.h"

#include "scene/Camera.h"

Scene::~Scene() = default;

Handle<Scene>& Scene::GetHandle(Handle<Scene>& out) const {
    out.SetObjectInfo(mpResourceRecord);
    return out;
}

Camera* Scene::GetActiveCamera() const {
    if (Camera* active = mActiveCamera.Get()) return active;
    return mCameraLayer.GetFirstCamera();
}

void Scene::SetActiveCamera(Camera* camera) { mActiveCamera = camera; }

void Scene::BuildMetaClass(MetaClassDescription&) {}
