#pragma once
// A render texture: a named scene drawn through the camera of a named agent into a render
// target of the temporary pool, which a mesh then uses as its texture. It keeps its own
// render-instance lists and joins the scene's list of render textures when the mesh first
// prepares it; the frame driver collects the scene's instances into it, and the scene's
// reset of its render lists gives the target back (one target per frame).
//
// Scene and camera are found once and kept as weak pointers: a name change, or the death of
// what they point to, makes the next Prepare look them up again. Main thread only.
#include <cstdint>

#include "core/Color.h"
#include "core/Symbol.h"
#include "core/WeakPtr.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderInstanceLists.h"
#include "scene/SceneRenderSeam.h"

class Camera;
class Scene;

class RenderTexture final : public RenderToTexture {
public:
    // The pass flags of its collection: lists 3 and 4.
    static constexpr uint32_t kPassFlags = 0x18;
    static constexpr int32_t kMinSize = 16;
    static constexpr int32_t kMaxSize = 2048;

    RenderTexture() = default;
    // Leaves its scene and gives its target back.
    ~RenderTexture() override;

    // A different name leaves the scene found (and its camera) for the next Prepare.
    void SetSceneName(Symbol name);
    // A different name forgets the camera found.
    void SetCameraName(Symbol name);
    void SetSize(int32_t size) { mSize = size; }
    void SetClearColor(const Color& color) { mClearColor = color; }

    // The owner's drawing: finds scene (the named one, else owner's scene) and camera when
    // not known yet, joins the scene's list, and takes this frame's target. Without scene or
    // camera no target is taken.
    void Prepare(Scene* ownerScene);
    // Collects scene's shown objects into its lists through its camera (pass flags 0x18, as
    // rendering into a texture) and sorts them; nothing without scene, camera or target.
    void CollectInstances(Scene* scene) override;
    // Empties its lists and gives the target back to the pool.
    void ReleaseTarget();
    void ResetRenderState() override { ReleaseTarget(); }

    // The target's size for a size and a camera aspect: width size within 16..2048, height
    // width / aspect truncated, within 16..2048 (16 for a ratio that gives no number).
    static void GetTargetSize(int32_t size, float aspect, int32_t& width, int32_t& height);

    Scene* GetScene() const;
    Camera* GetCamera() const;
    K3RenderTarget* GetTarget() const { return mTarget.Get(); }
    RenderInstanceLists& GetLists() { return mLists; }
    Symbol GetSceneName() const { return mSceneName; }
    Symbol GetCameraName() const { return mCameraName; }
    const Color& GetClearColor() const { return mClearColor; }
    int32_t GetSize() const { return mSize; }

private:
    RenderInstanceLists mLists;
    // Weak: the pool deletes its targets on a device reset.
    WeakPtr<K3RenderTarget> mTarget;
    WeakPtr<Scene> mScene;
    WeakPtr<Camera> mCamera;
    Symbol mSceneName;
    Symbol mCameraName;
    Color mClearColor{0.0f, 0.0f, 0.0f, 1.0f};
    int32_t mSize = 512;
};
