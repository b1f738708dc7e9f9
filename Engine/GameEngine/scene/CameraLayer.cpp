#include "scene/CameraLayer.h"

#include "core/BlockPool.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"

void* CameraLayer::operator new(size_t size) noexcept { return BlockPool::AllocSized(size, "CameraLayer"); }

void CameraLayer::operator delete(void* block, size_t size) noexcept { BlockPool::FreeSized(block, size); }

Camera* CameraLayer::GetTopCamera() {
    while (!mCameras.empty()) {
        if (Camera* camera = mCameras.front().Get()) return camera;
        mCameras.pop_front();
    }
    return nullptr;
}

void CameraLayer::PushCamera(Camera* camera) {
    if (!camera || GetTopCamera() == camera) return;
    mCameras.push_front(WeakPtr<Camera>(camera));
    if (mpScene) mpScene->SetCameraChanged();
}

void CameraLayer::RemoveCamera(Camera* camera) {
    if (!camera) return;
    for (auto it = mCameras.begin(); it != mCameras.end(); ++it) {
        if (it->Get() != camera) continue;
        const bool wasActive = mpScene && mpScene->GetActiveCamera() == camera;
        mCameras.erase(it);
        if (wasActive) mpScene->SetCameraChanged();
        return;
    }
}

void CameraLayer::RemoveCameraAll(Camera* camera) {
    for (auto it = mCameras.begin(); it != mCameras.end();) it = it->Get() == camera ? mCameras.erase(it) : ++it;
    if (mpScene) mpScene->SetCameraChanged();
}

void CameraLayer::SetCamera(Camera* camera) {
    if (mCameras.size() == 1 && mCameras.front().Get() == camera && camera) return;
    mCameras.clear();
    if (camera) PushCamera(camera);
    else if (mpScene) mpScene->SetCameraChanged();
}

void CameraLayer::SetCameraFromAgent(const String& agentName) {
    Scene::AgentInfo* info = mpScene ? mpScene->FindAgentEntry(Symbol(agentName)) : nullptr;
    if (!info) {
        SetCamera(nullptr);
        return;
    }
    Agent* agent = info->mpAgent.get();
    if (!agent) return;
    SetCamera(agent->mpNode ? agent->mpNode->GetObjData<Camera>(Symbol(), false) : nullptr);
}
