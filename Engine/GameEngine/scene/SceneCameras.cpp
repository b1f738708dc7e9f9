// A scene's camera layers, its active camera and the "Active Camera" key.
#include <vector>

extern "C" {
#include <lua.h>
}

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/CameraLayer.h"
#include "scene/Scene.h"
#include "scene/SceneOpening.h"
#include "script/ScriptInterrupt.h"
#include "script/ScriptManager.h"

namespace {

// Calls each named global function that exists with the agent's name (a copy: a callback
// may destroy the agent); stops when a callback destroyed the scene.
void CallCameraChangeCallbacks(Scene* scene, const DCArray<String>& names, String agentName) {
    lua_State* L = ScriptManager::GetState();
    if (!L) return;
    WeakPtr<Scene> alive(scene);
    SceneWalkScope walk;
    const std::vector<String> calls(names.begin(), names.end()); // a callback may change the list
    for (const String& name : calls) {
        if (name.empty()) continue;
        const int top = lua_gettop(L);
        // A raw read: a metamethod on the globals could raise here, outside any protected call.
        lua_pushlstring(L, name.c_str(), name.size());
        lua_rawget(L, LUA_GLOBALSINDEX);
        if (lua_isfunction(L, -1)) {
            lua_pushlstring(L, agentName.c_str(), agentName.size());
            ScriptCallReported(L, 1, 0);
        }
        lua_settop(L, top);
        if (!alive.Get()) return;
    }
}

} // namespace

CameraLayer* Scene::PushCameraLayer(const String& name, int32_t ownerId) {
    auto* layer = new CameraLayer(this, name, ownerId);
    if (layer) mCameraLayers.PushFront(layer);
    return layer;
}

void Scene::RemoveCameraLayer(const String& name, int32_t ownerId) {
    CameraLayer* layer = mCameraLayers.GetHead();
    while (layer && !(layer->mOwnerId == ownerId && layer->mName == name)) layer = CameraLayerList::Next(layer);
    if (!layer) return;
    Camera* top = layer->GetTopCamera();
    const bool heldActive = top && top == GetActiveCamera();
    mCameraLayers.Remove(layer);
    delete layer;
    if (heldActive) SetCameraChanged();
    CameraHostRaiseRenderDelay(1);
}

void Scene::DestroyCameraLayers() {
    while (CameraLayer* layer = mCameraLayers.GetHead()) {
        mCameraLayers.Remove(layer);
        delete layer;
    }
}

Camera* Scene::GetActiveCamera() {
    if (Camera* active = mActiveCamera.Get()) return active;
    for (CameraLayer* layer = mCameraLayers.GetHead(); layer; layer = CameraLayerList::Next(layer)) {
        if (Camera* top = layer->GetTopCamera()) {
            mActiveCamera = top;
            return top;
        }
    }
    return nullptr;
}

void Scene::SetActiveCamera(Camera* camera) { mActiveCamera = camera; }

void Scene::SetCameraChanged() {
    if (Camera* old = GetActiveCamera()) old->SetActive(this, false);
    SetRenderDirty(5);
    mActiveCamera = nullptr;
    Camera* now = GetActiveCamera();
    if (!now) return;
    now->SetActive(this, true);
    if (Agent* agent = now->mpAgent.get()) CallCameraChangeCallbacks(this, mCameraChangeCallbacks, agent->mName);
}

void Scene::PushCamera(Camera* camera) {
    if (CameraLayer* base = GetCameraLayer()) base->PushCamera(camera);
}

void Scene::PopCamera(Camera* camera) {
    if (CameraLayer* base = GetCameraLayer()) base->RemoveCamera(camera);
}

void Scene::SetCamera(Camera* camera) {
    if (CameraLayer* base = GetCameraLayer()) base->SetCamera(camera);
}

void Scene::SetActiveCameraKey(const String& value) {
    String layerPart = value, agentPart = value;
    const size_t colon = value.find(':');
    if (colon != String::npos) {
        layerPart = value.substr(0, colon);
        agentPart = value.substr(colon + 1);
    }
    if (layerPart.empty()) return;
    // Matches are gathered first, by serial: setting a camera runs scripts, which may remove
    // layers (or the scene).
    CameraLayer* base = GetCameraLayer();
    std::vector<uint64_t> matches;
    for (CameraLayer* layer = mCameraLayers.GetHead(); layer; layer = CameraLayerList::Next(layer)) {
        if (layer == base && agentPart.empty()) continue;
        if (layer->mName == layerPart) matches.push_back(layer->GetSerial());
    }
    WeakPtr<Scene> alive(this);
    for (uint64_t serial : matches) {
        if (!alive.Get()) return;
        CameraLayer* layer = mCameraLayers.GetHead();
        while (layer && layer->GetSerial() != serial) layer = CameraLayerList::Next(layer);
        if (layer) layer->SetCameraFromAgent(agentPart);
    }
}

void Scene::AddCameraChangeCallback(const String& functionName) { mCameraChangeCallbacks.PushBack(functionName); }
