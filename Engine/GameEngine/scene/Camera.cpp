#include "scene/Camera.h"

#include <cmath>
#include <limits>

#include "meta/PtrBase.h"
#include "meta/ValueTypes.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"

namespace {
Camera::CameraList gCameraList;

// The world position of agent's node, updated first when stale; false without one.
bool AgentPosition(Agent* agent, Vector3& out) {
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node) return false;
    if (!(node->mFlags & Node::eWorldTransformValid)) node->UpdateWorldTransform();
    out = node->mGlobalXform.mTrans;
    return true;
}

float DistanceFrom(const Vector3& from, const Ptr<Camera>& camera) {
    Ptr<Agent> agent;
    Vector3 at;
    if (!camera || !AgentPosition(camera->GetAgent(agent).get(), at)) return std::numeric_limits<float>::infinity();
    const Vector3 d = at - from;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}
} // namespace

Camera::Camera() { gCameraList.PushBack(this); }

// Registrations (weak-pointer slot, node listening, list links) stay with the source: the
// bases' copy constructors start empty.
Camera::Camera(const Camera& o)
    : WeakPointerID(o), NodeListener(o), ListNode<Camera, 0>(o), mpAgent(o.mpAgent), mpScene(o.mpScene),
      mbCullObjects(o.mbCullObjects), mbPushed(o.mbPushed), mbActive(o.mbActive), mTransform(o.mTransform),
      mViewMatrix(o.mViewMatrix), mProjectionMatrix(o.mProjectionMatrix), mbTransformDirty(o.mbTransformDirty),
      mbFrustumDirty(o.mbFrustumDirty), mbViewDirty(o.mbViewDirty), mbProjectionDirty(o.mbProjectionDirty),
      mAspectRatio(o.mAspectRatio), mHFOV(o.mHFOV), mHFOVScale(o.mHFOVScale), mNearClip(o.mNearClip),
      mFarClip(o.mFarClip), mbOrthographic(o.mbOrthographic), mOrthoLeft(o.mOrthoLeft), mOrthoRight(o.mOrthoRight),
      mOrthoBottom(o.mOrthoBottom), mOrthoTop(o.mOrthoTop), mOrthoNear(o.mOrthoNear), mOrthoFar(o.mOrthoFar),
      mFXColorActive(o.mFXColorActive), mFXColor(o.mFXColor), mFXColorOpacity(o.mFXColorOpacity),
      mFXLevelsActive(o.mFXLevelsActive), mFXLevelsBlack(o.mFXLevelsBlack), mFXLevelsWhite(o.mFXLevelsWhite),
      mFXLevelsIntensity(o.mFXLevelsIntensity), mFXLevelsSaturationR(o.mFXLevelsSaturationR),
      mFXLevelsSaturationG(o.mFXLevelsSaturationG), mFXLevelsSaturationB(o.mFXLevelsSaturationB),
      mFXLevelsSaturationRGB(o.mFXLevelsSaturationRGB), mFXRadialBlurActive(o.mFXRadialBlurActive),
      mFXRadialBlurInnerRadius(o.mFXRadialBlurInnerRadius), mFXRadialBlurOuterRadius(o.mFXRadialBlurOuterRadius),
      mFXRadialBlurIntensity(o.mFXRadialBlurIntensity), mFXRadialBlurTint(o.mFXRadialBlurTint),
      mFXRadialBlurTintIntensity(o.mFXRadialBlurTintIntensity), mFXRadialBlurScale(o.mFXRadialBlurScale),
      mFXMotionBlurActive(o.mFXMotionBlurActive), mFXMotionBlurIntensity(o.mFXMotionBlurIntensity),
      mFXMotionBlurMovementThresholdActive(o.mFXMotionBlurMovementThresholdActive),
      mFXMotionBlurMovementThreshold(o.mFXMotionBlurMovementThreshold),
      mFXMotionBlurRotationThresholdActive(o.mFXMotionBlurRotationThresholdActive),
      mFXMotionBlurRotationThreshold(o.mFXMotionBlurRotationThreshold), mFXMotionBlurDelay(o.mFXMotionBlurDelay),
      mDOFNear(o.mDOFNear), mDOFFar(o.mDOFFar), mDOFNearRamp(o.mDOFNearRamp), mDOFFarRamp(o.mDOFFarRamp),
      mbDOFEnabled(o.mbDOFEnabled), mpAudioListenerOverride(o.mpAudioListenerOverride),
      mpAudioPlayerOriginOverride(o.mpAudioPlayerOriginOverride), mhAudioReverbOverride(o.mhAudioReverbOverride) {
    static_assert(sizeof mFrustumPlanes == 24 * sizeof(float));
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) mFrustumPlanes[i][j] = o.mFrustumPlanes[i][j];
}

Camera::~Camera() { gCameraList.Remove(this); }

void Camera::NodeInvalidated() { mbTransformDirty = mbFrustumDirty = mbViewDirty = true; }

Ptr<Agent>& Camera::GetAgent(Ptr<Agent>& out) const {
    out = mpAgent;
    return out;
}

void Camera::InvalidateAll() {
    for (Camera* c = gCameraList.GetHead(); c; c = CameraList::Next(c)) c->mbFrustumDirty = c->mbProjectionDirty = true;
}

Camera::CameraList& Camera::GetCameraList() { return gCameraList; }

bool CameraDistanceLess::operator()(Ptr<Camera> a, Ptr<Camera> b) const {
    Vector3 from;
    if (!AgentPosition(mpReferenceAgent, from)) return false;
    const float da = DistanceFrom(from, a);
    const float db = DistanceFrom(from, b);
    return db > da;
}

void Camera::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, Camera, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, Camera, mHFOV, 0);
    GE_META_MEMBER(d, Camera, mHFOVScale, 0);
    GE_META_MEMBER(d, Camera, mNearClip, 0);
    GE_META_MEMBER(d, Camera, mFarClip, 0);
    GE_META_MEMBER(d, Camera, mDOFNear, 0);
    GE_META_MEMBER(d, Camera, mDOFFar, 0);
    GE_META_MEMBER(d, Camera, mDOFNearRamp, 0);
    GE_META_MEMBER(d, Camera, mDOFFarRamp, 0);
    GE_META_MEMBER(d, Camera, mbDOFEnabled, 0);
    GE_META_MEMBER(d, Camera, mFXColorActive, 0);
    GE_META_MEMBER(d, Camera, mFXColor, 0);
    GE_META_MEMBER(d, Camera, mFXColorOpacity, 0);
    GE_META_MEMBER(d, Camera, mFXLevelsActive, 0);
    GE_META_MEMBER(d, Camera, mFXLevelsBlack, 0);
    GE_META_MEMBER(d, Camera, mFXLevelsWhite, 0);
    GE_META_MEMBER(d, Camera, mFXLevelsIntensity, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurActive, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurInnerRadius, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurOuterRadius, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurIntensity, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurTint, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurTintIntensity, 0);
    GE_META_MEMBER(d, Camera, mFXRadialBlurScale, 0);
}
