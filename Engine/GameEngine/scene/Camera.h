#pragma once
// Camera: the viewpoint module of a camera agent, attached to the agent's root node under
// the empty name (ObjOwner::GetObjData<Camera>). An agent whose property chain holds
// "module_camera.prop" gets one at set-up; its settings (field of view, clips, screen
// effects, depth of field, audio overrides) follow the agent's keys through one key
// callback each. Cameras made without an agent (render passes) keep their own values.
//
// The camera caches its world transform, view and projection matrices and frustum planes,
// each behind a stale flag (CameraProjection.cpp); screen and world conversions are in
// CameraScreen.cpp. Conventions: a camera looks along its local +z with +y up (local +x
// is its left); view space looks down -z; clip depth runs 0 (near) to 1 (far); matrices
// take row vectors, translation in the last row.
//
// Every constructed camera joins the global camera list at its end and leaves it when it
// dies. A copy (the description's CopyConstruct) takes the source's settings but none of
// its registrations: it is in no camera list, listens to no node, has no key callbacks and
// no weak-pointer slot of its own yet (docs/scene-data-types.md).
//
// Description "Camera", flags 0, no operations, 24 members (mpAgent, never stored, then
// the settings in the table of docs/scene-data-types.md). Main thread only.
#include <cstdint>

#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/IntrusiveList.h"
#include "core/Matrix4.h"
#include "core/ObjectId.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Transform.h"
#include "core/WeakPointerID.h"
#include "core/WeakPtr.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "scene/NodeListener.h"

class Agent;
class PropertySet;
class ResourceConcreteLocation;
class Scene;
class SoundReverbDefinition;

class Camera : public WeakPointerID, public NodeListener, public ListNode<Camera, 0> {
public:
    using CameraList = IntrusiveList<Camera, 0>;

    // The values of docs/scene-data-types.md; appended to the camera list.
    Camera();
    // Settings of other, registrations of none (see above).
    Camera(const Camera& other);
    Camera& operator=(const Camera&) = delete;
    // A pushed camera leaves its scene's base layer; the key callbacks it registered go;
    // then it leaves the camera list and its node; weak references read null.
    ~Camera() override;

    // ---- the module

    // Writes the 41 keys with their defaults into "module_camera.prop" of location (made
    // when missing; an existing file gains what it lacks). False when it cannot be written.
    static bool CreateModuleProperties(const Ptr<ResourceConcreteLocation>& location);
    // Module attach: an agent whose chain holds moduleFile gets a new camera bound to it,
    // attached to its root node under the empty name.
    static void SetupAgent(Agent* agent, const Handle<PropertySet>& moduleFile);
    // Fills the camera's attach slot and defaults writer (AgentModules.h).
    static void RegisterModule();

    // Binds to agent (null: to none, keeping the scene): listens to its node, takes its
    // scene, registers one callback per key (all but "Exclude from Auto Director") and
    // applies the current values; every stale flag is raised.
    void SetAgent(Agent* agent);
    // out := mpAgent (no count taken); returns out.
    Ptr<Agent>& GetAgent(Ptr<Agent>& out) const;
    // Records activation; becoming active first hands the scene the colour-tint switch,
    // opacity and tint, in that order.
    void SetActive(Scene* scene, bool active);

    // Marks the cached agent transform, frustum and view stale; the projection stays.
    void NodeInvalidated() override;
    // Marks the frustum and projection of every camera stale (the render area changed).
    static void InvalidateAll();
    // Nothing to release at engine shutdown.
    static void Shutdown() {}
    // Every live camera that construction registered, oldest first.
    static CameraList& GetCameraList();

    // ---- what the scene, the renderer and audio read

    void GetDepthOfField(float& far, float& near, float& farRamp, float& nearRamp) const;
    float GetFXRadialBlurInnerRadius() const { return mFXRadialBlurInnerRadius; }
    float GetFXRadialBlurOuterRadius() const { return mFXRadialBlurOuterRadius; }
    float GetFXRadialBlurIntensity() const { return mFXRadialBlurIntensity; }
    Color GetFXRadialBlurTint() const { return mFXRadialBlurTint; }
    float GetFXRadialBlurTintIntensity() const { return mFXRadialBlurTintIntensity; }
    float GetFXRadialBlurScale() const { return mFXRadialBlurScale; }
    bool IsFXMotionBlurEnabled() const { return mFXMotionBlurActive; }
    float GetFXMotionBlurIntensity() const { return mFXMotionBlurIntensity; }
    bool IsFXMotionBlurMovementThresholdEnabled() const { return mFXMotionBlurMovementThresholdActive; }
    float GetFXMotionBlurMovementThreshold() const { return mFXMotionBlurMovementThreshold; }
    bool IsFXMotionBlurRotationThresholdEnabled() const { return mFXMotionBlurRotationThresholdActive; }
    float GetFXMotionBlurRotationThreshold() const { return mFXMotionBlurRotationThreshold; }
    Handle<SoundReverbDefinition> GetReverbOverride() const { return mhAudioReverbOverride; }
    // The override agents, null once their agent died.
    Ptr<Agent> GetAudioListenerOverride() const;
    Ptr<Agent> GetAudioPlayerOriginOverride() const;
    bool IsFXMotionBlurDelayed() const { return mFXMotionBlurDelay; }
    // While "FX Delay Motion Blur" is set, writes false to the agent's key (made when
    // missing), whose handler clears it: motion blur is held back for one frame.
    void ConsumeMotionBlurDelay();

    // ---- key handlers (one per key of "module_camera.prop")

    // The horizontal fields of view a camera takes, in degrees: from 0.1 up to (not with) 180.
    static constexpr float kMinFieldOfView = 0.1f;
    static constexpr float kMaxFieldOfView = 180.0f;
    static bool IsFieldOfView(double degrees);
    void SetHFOVKey(float value);
    void SetHFOVScaleKey(float value);
    void SetAspectRatioKey(float value);
    void SetNearClipKey(float value);
    void SetFarClipKey(float value);
    void SetPushedKey(bool value);
    void SetCullObjectsKey(const bool& value);
    void SetDOFEnabledKey(bool value);
    void SetDOFNearKey(float value);
    void SetDOFFarKey(float value);
    void SetDOFNearRampKey(float value);
    void SetDOFFarRampKey(float value);
    void SetFXColorEnabledKey(bool value);
    void SetFXColorKey(Color& value);
    void SetFXColorOpacityKey(float value);
    void SetFXLevelsEnabledKey(bool value);
    void SetFXLevelsBlackKey(float value);
    void SetFXLevelsWhiteKey(float value);
    void SetFXLevelsIntensityKey(float value);
    void SetFXLevelsSaturationRKey(float value);
    void SetFXLevelsSaturationGKey(float value);
    void SetFXLevelsSaturationBKey(float value);
    void SetFXLevelsSaturationRGBKey(float value);
    void SetFXRadialBlurEnabledKey(bool value);
    void SetFXRadialBlurIntensityKey(float value);
    void SetFXRadialBlurInnerRadiusKey(float value);
    void SetFXRadialBlurOuterRadiusKey(float value);
    void SetFXRadialBlurTintKey(Color& value);
    void SetFXRadialBlurTintIntensityKey(float value);
    void SetFXRadialBlurScaleKey(float value);
    void SetFXMotionBlurEnabledKey(bool value);
    void SetFXMotionBlurIntensityKey(float value);
    void SetFXMotionBlurMovementThresholdEnabledKey(bool value);
    void SetFXMotionBlurMovementThresholdKey(float value);
    void SetFXMotionBlurRotationThresholdEnabledKey(bool value);
    void SetFXMotionBlurRotationThresholdKey(float value);
    void SetFXMotionBlurDelayKey(bool value);
    void SetAudioListenerOverrideKey(const String& agentName);
    void SetAudioPlayerOriginOverrideKey(const String& agentName);
    void SetAudioReverbOverrideKey(const Handle<SoundReverbDefinition>& reverb);

    // ---- projection, view and frustum (CameraProjection.cpp)

    // mAspectRatio when above 0, else the render area's width / height.
    float GetAspectRatio() const;
    // vertical = mHFOV x mHFOVScale x 3/4 degrees in radians; horizontal = vertical x aspect.
    void GetFieldOfView(float& horizontal, float& vertical) const;
    // The orthographic (override on) or perspective projection for near and far; equal
    // near and far use the clip planes.
    Matrix4& BuildProjectionMatrix(Matrix4& out, float near, float far) const;
    const Matrix4& GetProjectionMatrix();
    const Matrix4& GetViewMatrix();
    // A camera for a screen-space pass: identity placement and view, this projection,
    // nothing stale; the frustum planes keep what they held.
    void SetFixedProjection(const Matrix4& projection);
    // Turns the orthographic override on (there is no way back).
    void SetOrthographic(float left, float right, float top, float bottom, float near, float far);
    // The world placement, refreshed from the agent when stale.
    const Transform& GetTransform();
    // The six world planes near, left, right, top, bottom, far; a point is inside when
    // n . p + d >= 0.
    const float (&GetFrustumPlanes())[6][4];
    // False when some plane has every corner of the placed box outside (on it counts as
    // outside); true when culling is off.
    bool IsBoxVisible(const BoundingBox& box, const Quaternion& rotation, const Vector3& translation,
                      const Vector3& scale);
    // Every corner inside every plane; culling is not consulted.
    bool IsBoxInsideFrustum(const BoundingBox& box, const Quaternion& rotation, const Vector3& translation,
                            const Vector3& scale);
    // The perspective section's corners in view space (near then far: (-,-), (-,+), (+,+), (+,-)).
    void GetViewFrustumCorners(Vector3 out[8], float near, float far) const;
    // The corners of clip space through the inverse of view x projection(near, far).
    void GetWorldFrustumCorners(Vector3 out[8], float near, float far);
    // Clip depth z/w of the point at distance straight ahead.
    float GetProjectedDepth(float distance);
    // A tenth of the visible width at point's depth (signed: negative behind the camera).
    float GetViewScaleAt(const Vector3& point);
    // The same with the depth's magnitude limited to maximum, then raised to minimum (0:
    // no limit; the minimum wins when it exceeds the maximum). This is the screen scale the
    // toon outline fade reads.
    float GetViewScaleAtClamped(const Vector3& point, float maximum, float minimum);
    // Places the camera at position facing target: through its agent's node, or without
    // an agent through the cached transform.
    void LookAt(const Vector3& position, const Vector3& target);

    // ---- screen and world conversions (CameraScreen.cpp)
    //
    // Normalised screen positions run 0..1 left to right and top to bottom over the render
    // area; depth is the distance along the view axis. Pixels are square: the vertical
    // field of view and the render height give the focal length.

    // The frame the normalised conversions measure in: the agent node's current world
    // placement, or the cached transform for a camera without one.
    Transform GetScreenFrame();
    // (x, y, depth) of a world point, through GetScreenFrame. An empty render area gives
    // (0, 0, 0).
    Vector3 WorldPosToScreenPos(const Vector3& world);
    // The same, or (0, 0, 0) while no game window exists.
    Vector3 WorldPosToScreenPosIfWindow(const Vector3& world);
    // The world point at a normalised position and depth (inverse of the above).
    Vector3 ScreenPosToWorldPos(float x, float y, float depth);
    // The world point at a render pixel and depth: (0, 0, 0) without a window, (0, 0, 1)
    // for an empty render area.
    Vector3 ScreenPixelToWorldPos(int32_t px, int32_t py, float depth);
    // The unit world direction through a render pixel (clamped to the area); (0, 0, 1)
    // without a window or for an empty area.
    Vector3 ScreenPosToWorldDir(int32_t px, int32_t py);
    // The same for a pixel of the window's client area.
    Vector3 WindowPixelToWorldDir(int32_t x, int32_t y);

    Ptr<Agent> mpAgent;
    Ptr<Scene> mpScene;
    bool mbCullObjects = false; // agent cameras take the key's value at once
    bool mbPushed = false;
    bool mbActive = false;
    float mFrustumPlanes[6][4] = {};
    Transform mTransform;
    Matrix4 mViewMatrix;
    Matrix4 mProjectionMatrix;
    bool mbTransformDirty = false;
    bool mbFrustumDirty = true;
    bool mbViewDirty = true;
    bool mbProjectionDirty = true;
    float mAspectRatio = 0.0f; // 0 or less: the render area's ratio
    float mHFOV = -1.0f;
    float mHFOVScale = 1.0f;
    float mNearClip = -1.0f;
    float mFarClip = -1.0f;
    bool mbOrthographic = false; // the box below replaces the perspective
    float mOrthoLeft = 0.0f, mOrthoRight = 1.0f;
    float mOrthoBottom = 0.0f, mOrthoTop = 1.0f;
    float mOrthoNear = 0.0f, mOrthoFar = 1.0f;
    bool mFXColorActive = false;
    Color mFXColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mFXColorOpacity = 0.0f;
    bool mFXLevelsActive = false;
    float mFXLevelsBlack = 0.0f;
    float mFXLevelsWhite = 1.0f;
    float mFXLevelsIntensity = 1.0f;
    float mFXLevelsSaturationR = 1.0f;
    float mFXLevelsSaturationG = 1.0f;
    float mFXLevelsSaturationB = 1.0f;
    float mFXLevelsSaturationRGB = 1.0f;
    bool mFXRadialBlurActive = false;
    float mFXRadialBlurInnerRadius = 0.0f;
    float mFXRadialBlurOuterRadius = 1.0f;
    float mFXRadialBlurIntensity = 1.0f;
    Color mFXRadialBlurTint{0.0f, 0.0f, 0.0f, 1.0f};
    float mFXRadialBlurTintIntensity = 0.0f;
    float mFXRadialBlurScale = 1.0f;
    bool mFXMotionBlurActive = false;
    float mFXMotionBlurIntensity = 1.0f;
    bool mFXMotionBlurMovementThresholdActive = true;
    float mFXMotionBlurMovementThreshold = 8.0f;
    bool mFXMotionBlurRotationThresholdActive = true;
    float mFXMotionBlurRotationThreshold = 12.0f;
    bool mFXMotionBlurDelay = false;
    float mDOFNear = 2.0f;
    float mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f;
    float mDOFFarRamp = 4.0f;
    bool mbDOFEnabled = false;
    // Weak: audio reads them every frame, and an agent may die while a camera names it.
    WeakPtr<Agent> mpAudioListenerOverride;
    WeakPtr<Agent> mpAudioPlayerOriginOverride;
    Handle<SoundReverbDefinition> mhAudioReverbOverride;
    // What sort keys and parameter hashes take for this camera (never its address).
    ObjectId mObjectId;

    GE_META_CLASS("Camera", 0);

private:
    // The agent SetAgent bound (key callbacks, node); null for cameras never bound and for
    // copies.
    WeakPtr<Agent> mBoundAgent;
    // The agent's property set (loaded on access), or null.
    PropertySet* AgentProperties() const;
    // A lens key changed: frustum and projection are stale; when notify and active, the
    // scene's render objects get bit 1.
    void LensChanged(bool notify);
    void SetAgentOverride(WeakPtr<Agent>& slot, const String& agentName);
    void RefreshTransform();
};

// The window-client position minus the render area's offset.
Vector2 WindowPosToRenderPos(const Vector2& windowPos);
// Each component clamped to 0..1 (NaN to 0), then times the render width or height.
Vector2 NormalisedToRenderPixels(const Vector2& normalised);

// Orders cameras by the distance of their agents from a reference agent, nearest first:
// true when a's agent is strictly nearer than b's. Stale node transforms are brought up to
// date before measuring. A camera without an agent or node counts as farthest; without a
// reference agent (or its node) nothing is nearer.
struct CameraDistanceLess {
    explicit CameraDistanceLess(Agent* reference) : mpReferenceAgent(reference) {}
    bool operator()(Ptr<Camera> a, Ptr<Camera> b) const;

    Agent* mpReferenceAgent;
};
