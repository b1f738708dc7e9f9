#pragma once
// CameraLayer: one named entry of a scene's camera-layer stack, a list of cameras whose
// front entry is the layer's top camera. The scene pushes its base layer (its own name,
// owner 0) when it becomes active; chores push layers of their own for the time they run.
// Cameras are held weakly: an entry whose camera died is erased when met. Layers come from
// the smallest size-class pool that holds one (label "CameraLayer"). Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/String.h"
#include "core/WeakPtr.h"
#include "meta/List.h"

class Camera;
class Scene;

class CameraLayer : public ListNode<CameraLayer, 0> {
public:
    CameraLayer(Scene* scene, const String& name, int32_t ownerId)
        : mpScene(scene), mName(name), mOwnerId(ownerId), mSerial(NextSerial()) {}
    CameraLayer(const CameraLayer&) = delete;
    CameraLayer& operator=(const CameraLayer&) = delete;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block, size_t size) noexcept;

    // The first entry whose camera is alive, erasing dead entries on the way; null when
    // the list runs empty.
    Camera* GetTopCamera();
    // Null, or the top camera already, changes nothing; otherwise the camera goes to the
    // front (an older entry of it stays further back) and the scene re-resolves its
    // active camera.
    void PushCamera(Camera* camera);
    // Erases the first entry of camera; re-resolves when it was the scene's active camera.
    void RemoveCamera(Camera* camera);
    // Erases every entry of camera, then re-resolves in every case.
    void RemoveCameraAll(Camera* camera);
    // Exactly one entry of camera already: nothing. Otherwise empties the list, then pushes
    // camera; for null re-resolves.
    void SetCamera(Camera* camera);
    // The camera of the scene's record named agentName: no record sets null; a record
    // without an agent changes nothing; an agent sets its camera (null when it has none).
    void SetCameraFromAgent(const String& agentName);

    Scene* GetScene() const { return mpScene; }
    const String& GetName() const { return mName; }
    int32_t GetOwnerId() const { return mOwnerId; }
    // Unique for the run: a walk that runs scripts finds its layers again by it, since a
    // script may delete a layer (and a new one may take its memory).
    uint64_t GetSerial() const { return mSerial; }

    Scene* mpScene; // the owning scene, which destroys its layers
    String mName;
    int32_t mOwnerId;
    List<WeakPtr<Camera>> mCameras; // front first

private:
    static uint64_t NextSerial() {
        static uint64_t sNext = 0;
        return ++sNext;
    }
    uint64_t mSerial;
};
