#pragma once
// Camera: the viewpoint object of a camera agent, attached to the agent's node
// (ObjOwner::GetObjData<Camera>). Its settings (field of view, clips, screen effects,
// depth of field, audio overrides) come from the agent's property keys; it caches its
// agent's world transform and the view and projection matrices, each with a stale flag.
//
// Every constructed camera joins the global camera list at its end and leaves it when it
// dies. A copy (the description's CopyConstruct) takes the source's settings but none of
// its registrations: it is in no camera list, listens to no node and has no weak-pointer
// slot of its own yet (docs/scene-data-types.md).
//
// Description "Camera", flags 0, no operations, 24 members (mpAgent, never stored, then
// the settings in the table of docs/scene-data-types.md). Main thread only.
#include <cstdint>

#include "core/Color.h"
#include "core/IntrusiveList.h"
#include "core/Matrix4.h"
#include "core/Ptr.h"
#include "core/Transform.h"
#include "core/WeakPointerID.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "scene/NodeListener.h"

class Agent;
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
    // Leaves the camera list and the node it listens to; releases its members.
    ~Camera() override;

    // Marks the cached agent transform, frustum and view stale; the projection stays.
    void NodeInvalidated() override;

    // out := mpAgent (no count taken); returns out.
    Ptr<Agent>& GetAgent(Ptr<Agent>& out) const;

    // Marks the frustum and projection of every camera stale (the render area changed).
    static void InvalidateAll();
    // Every live camera that construction registered, oldest first.
    static CameraList& GetCameraList();

    Ptr<Agent> mpAgent;
    Ptr<Scene> mpScene;
    bool mbCullObjects = true;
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
    float mFXRadialBlurIntensity = 0.0f;
    Color mFXRadialBlurTint{0.0f, 0.0f, 0.0f, 1.0f};
    float mFXRadialBlurTintIntensity = 0.0f;
    float mFXRadialBlurScale = 1.0f;
    bool mFXMotionBlurActive = false;
    float mFXMotionBlurIntensity = 0.0f;
    bool mFXMotionBlurMovementThresholdActive = false;
    float mFXMotionBlurMovementThreshold = 0.0f;
    bool mFXMotionBlurRotationThresholdActive = false;
    float mFXMotionBlurRotationThreshold = 0.0f;
    bool mFXMotionBlurDelay = false;
    float mDOFNear = 2.0f;
    float mDOFFar = 4.0f;
    float mDOFNearRamp = 1.0f;
    float mDOFFarRamp = 4.0f;
    bool mbDOFEnabled = false;
    Ptr<Agent> mpAudioListenerOverride;
    Ptr<Agent> mpAudioPlayerOriginOverride;
    Handle<SoundReverbDefinition> mhAudioReverbOverride;

    GE_META_CLASS("Camera", 0);
};

// Orders cameras by the distance of their agents from a reference agent, nearest first:
// true when a's agent is strictly nearer than b's. Stale node transforms are brought up to
// date before measuring. A camera without an agent or node counts as farthest; without a
// reference agent (or its node) nothing is nearer.
struct CameraDistanceLess {
    explicit CameraDistanceLess(Agent* reference) : mpReferenceAgent(reference) {}
    bool operator()(Ptr<Camera> a, Ptr<Camera> b) const;

    Agent* mpReferenceAgent;
};
