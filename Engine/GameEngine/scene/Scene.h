#pragma once
// Scene: a set of agents drawn and updated together, loaded from a "scene" resource. So far
// it carries what cameras, agents and scripts use of it: its name and run-time switches,
// its camera layer and active camera, and the record of its own resource (so a scene can
// hand out a handle on itself). Its stored form, agent entries and referenced scenes come
// with the scene resource.
//
// Description "Scene", extension "scene", flags 0; Delete and Destroy through the virtual
// destructor. A copy takes nothing from its source (it is a fresh, empty scene).
#include <cstdint>

#include "core/String.h"
#include "core/WeakPtr.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "scene/CameraLayer.h"

class Camera;
class HandleObjectInfo;

class Scene {
public:
    enum RuntimeFlag : uint8_t {
        eTransient = 0x1, // the scene's agents are not saved
    };

    // mTimeScale 1.0, not active, not hidden, empty name, no cameras, no record.
    Scene() = default;
    Scene(const Scene&) : Scene() {}
    Scene& operator=(const Scene&) { return *this; }
    virtual ~Scene();

    // out := a new handle on the scene's own resource record (one reference taken; empty
    // when the scene has none); returns out.
    Handle<Scene>& GetHandle(Handle<Scene>& out) const;
    // The camera layer cameras register with.
    CameraLayer* GetCameraLayer() { return &mCameraLayer; }
    // The active camera when one is set and alive, else the first camera of the camera
    // layer; null when the scene has none.
    Camera* GetActiveCamera() const;
    void SetActiveCamera(Camera* camera);
    bool IsTransient() const { return (mRuntimeFlags & eTransient) != 0; }

    String mName;
    float mTimeScale = 1.0f;
    bool mbActive = false;
    bool mbHidden = false;
    uint8_t mRuntimeFlags = 0;
    // The record that holds this scene as its object (set when the resource attaches it);
    // not counted: the record outlives the object it holds.
    HandleObjectInfo* mpResourceRecord = nullptr;

    GE_META_CLASS("Scene", 0);
    static constexpr const char* kMetaExtension = "scene";

private:
    CameraLayer mCameraLayer;
    WeakPtr<Camera> mActiveCamera;
};
