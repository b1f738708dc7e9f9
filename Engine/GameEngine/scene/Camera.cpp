#include "scene/Camera.h"

#include <cmath>
#include <limits>

#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "meta/ValueTypes.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SoundReverbDefinition.h"

namespace {

Camera::CameraList gCameraList;

const char* const kModuleFile = "module_camera.prop";

// The keys of the module file, in the order they are written and bound.
namespace Key {
const Symbol kFieldOfView("Field of View");
const Symbol kFieldOfViewScale("Field of View Scale");
const Symbol kAspectRatio("Aspect Ratio");
const Symbol kClipNear("Clip Plane - Near");
const Symbol kClipFar("Clip Plane - Far");
const Symbol kCameraPush("Camera Push");
const Symbol kCullObjects("Cull Objects");
const Symbol kDOFEnabled("Depth Of Field Enabled");
const Symbol kDOFNear("Depth Of Field - Near");
const Symbol kDOFFar("Depth Of Field - Far");
const Symbol kDOFNearRamp("Depth Of Field Fall Off - Near");
const Symbol kDOFFarRamp("Depth Of Field Fall Off - Far");
const Symbol kExcludeFromAutoDirector("Exclude from Auto Director");
const Symbol kFXColorEnabled("FX Color Enabled");
const Symbol kFXColorTint("FX Color Tint");
const Symbol kFXColorOpacity("FX Color Opacity");
const Symbol kFXLevelsEnabled("FX Levels Enabled");
const Symbol kFXLevelsBlack("FX Levels Black Point");
const Symbol kFXLevelsWhite("FX Levels White Point");
const Symbol kFXLevelsIntensity("FX Levels Intensity");
const Symbol kFXLevelsSaturationR("FX Levels Saturation R");
const Symbol kFXLevelsSaturationG("FX Levels Saturation G");
const Symbol kFXLevelsSaturationB("FX Levels Saturation B");
const Symbol kFXLevelsSaturationRGB("FX Levels Saturation RGB");
const Symbol kFXRadialBlurEnabled("FX Radial Blur Enabled");
const Symbol kFXRadialBlurIntensity("FX Radial Blur Intensity");
const Symbol kFXRadialBlurInRadius("FX Radial Blur In Radius");
const Symbol kFXRadialBlurOutRadius("FX Radial Blur Out Radius");
const Symbol kFXRadialBlurTint("FX Radial Blur Tint");
const Symbol kFXRadialBlurTintIntensity("FX Radial Blur Tint Intensity");
const Symbol kFXRadialBlurScale("FX Radial Blur Scale");
const Symbol kFXMotionBlurEnabled("FX Motion Blur Enabled");
const Symbol kFXMotionBlurIntensity("FX Motion Blur Intensity");
const Symbol kFXMotionBlurMovementThresholdEnabled("FX Motion Blur Movement Threshold Enabled");
const Symbol kFXMotionBlurMovementThreshold("FX Motion Blur Movement Threshold");
const Symbol kFXMotionBlurRotationThresholdEnabled("FX Motion Blur Rotation Threshold Enabled");
const Symbol kFXMotionBlurRotationThreshold("FX Motion Blur Rotation Threshold");
const Symbol kFXDelayMotionBlur("FX Delay Motion Blur");
const Symbol kAudioListenerOverride("Audio Listener Override");
const Symbol kAudioPlayerOriginOverride("Audio Player Origin Override");
const Symbol kAudioReverbOverride("Audio Reverb Override");
} // namespace Key

void MakeModuleDefaults(PropertySet& set) {
    const Color red(1.0f, 0.0f, 0.0f, 1.0f);
    set.SetKeyValue(Key::kFieldOfView, 60.0f, true);
    set.SetKeyValue(Key::kFieldOfViewScale, 1.0f, true);
    set.SetKeyValue(Key::kAspectRatio, 0.0f, true);
    set.SetKeyValue(Key::kClipNear, 0.01f, true);
    set.SetKeyValue(Key::kClipFar, 200.0f, true);
    set.SetKeyValue(Key::kCameraPush, false, true);
    set.SetKeyValue(Key::kCullObjects, true, true);
    set.SetKeyValue(Key::kDOFEnabled, false, true);
    set.SetKeyValue(Key::kDOFNear, 2.0f, true);
    set.SetKeyValue(Key::kDOFFar, 4.0f, true);
    set.SetKeyValue(Key::kDOFNearRamp, 1.0f, true);
    set.SetKeyValue(Key::kDOFFarRamp, 4.0f, true);
    set.SetKeyValue(Key::kExcludeFromAutoDirector, false, true);
    set.SetKeyValue(Key::kFXColorEnabled, false, true);
    set.SetKeyValue(Key::kFXColorTint, red, true);
    set.SetKeyValue(Key::kFXColorOpacity, 0.5f, true);
    set.SetKeyValue(Key::kFXLevelsEnabled, false, true);
    set.SetKeyValue(Key::kFXLevelsBlack, 0.0f, true);
    set.SetKeyValue(Key::kFXLevelsWhite, 1.0f, true);
    set.SetKeyValue(Key::kFXLevelsIntensity, 1.0f, true);
    set.SetKeyValue(Key::kFXLevelsSaturationR, 1.0f, true);
    set.SetKeyValue(Key::kFXLevelsSaturationG, 1.0f, true);
    set.SetKeyValue(Key::kFXLevelsSaturationB, 1.0f, true);
    set.SetKeyValue(Key::kFXLevelsSaturationRGB, 1.0f, true);
    set.SetKeyValue(Key::kFXRadialBlurEnabled, false, true);
    set.SetKeyValue(Key::kFXRadialBlurIntensity, 1.0f, true);
    set.SetKeyValue(Key::kFXRadialBlurInRadius, 0.0f, true);
    set.SetKeyValue(Key::kFXRadialBlurOutRadius, 1.0f, true);
    set.SetKeyValue(Key::kFXRadialBlurTint, red, true);
    set.SetKeyValue(Key::kFXRadialBlurTintIntensity, 0.0f, true);
    set.SetKeyValue(Key::kFXRadialBlurScale, 1.0f, true);
    set.SetKeyValue(Key::kFXMotionBlurEnabled, false, true);
    set.SetKeyValue(Key::kFXMotionBlurIntensity, 1.0f, true);
    set.SetKeyValue(Key::kFXMotionBlurMovementThresholdEnabled, true, true);
    set.SetKeyValue(Key::kFXMotionBlurMovementThreshold, 8.0f, true);
    set.SetKeyValue(Key::kFXMotionBlurRotationThresholdEnabled, true, true);
    set.SetKeyValue(Key::kFXMotionBlurRotationThreshold, 12.0f, true);
    set.SetKeyValue(Key::kFXDelayMotionBlur, false, true);
    set.SetKeyValue(Key::kAudioListenerOverride, String(), true);
    set.SetKeyValue(Key::kAudioPlayerOriginOverride, String(), true);
    set.SetKeyValue(Key::kAudioReverbOverride, Handle<SoundReverbDefinition>(), true);
}

// A value that is not at least 0 (NaN included) becomes 0, one at least upper the upper.
float Clamp(float value, float upper) {
    if (!(value >= 0.0f)) return 0.0f;
    return value >= upper ? upper : value;
}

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

Camera::~Camera() {
    // Only a camera bound by SetAgent registered anything with its agent.
    if (Agent* agent = mBoundAgent.Get()) {
        if (mbPushed) {
            if (agent->mpScene) agent->mpScene->PopCamera(this);
            mbPushed = false;
        }
            if (PropertySet* props = agent->mhAgentProps.GetObject()) props->RemoveAllCallbacks(this);
    }
    gCameraList.Remove(this);
    mhAudioReverbOverride.Clear();
    mpAudioPlayerOriginOverride = nullptr;
    mpAudioListenerOverride = nullptr;
    mpScene = nullptr;
    mpAgent = nullptr;
}

// ---- the module

bool Camera::CreateModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, defaults);
}

void Camera::SetupAgent(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!AgentUsesModule(agent, moduleFile) || !agent->mpNode) return;
    auto* camera = static_cast<Camera*>(GetMetaClassDescription<Camera>()->NewObject());
    if (!camera) return;
    camera->SetAgent(agent);
    // The node owns the camera from here; when no entry can be had it is not kept.
    if (!agent->mpNode->AddObjData(camera, Symbol())) GetMetaClassDescription<Camera>()->DeleteObject(camera);
}

void Camera::RegisterModule() {
    SetModuleAttachHook(eAttach_Camera, &Camera::SetupAgent);
    SetModuleDefaultsHook(kModuleFile, &Camera::CreateModuleProperties);
}

PropertySet* Camera::AgentProperties() const {
    Agent* agent = mpAgent.get();
    return agent ? agent->mhAgentProps.GetObject() : nullptr;
}

void Camera::SetAgent(Agent* agent) {
    Detach();
    // Rebinding must not leave callbacks behind (on another agent they would outlive us).
    if (Agent* bound = mBoundAgent.Get())
        if (PropertySet* props = bound->mhAgentProps.GetObject()) props->RemoveAllCallbacks(this);
    mpAgent = agent;
    mBoundAgent = agent;
    mbTransformDirty = mbFrustumDirty = mbViewDirty = mbProjectionDirty = true;
    if (!agent) return;
    if (agent->mpNode) agent->mpNode->AddListener(this);
    mpScene = agent->mpScene;
    if (PropertySet* props = AgentProperties()) {
        auto bind = [&](const Symbol& key, auto member) { props->AddKeyCallback(key, MakeMethodCallback(this, member)); };
        bind(Key::kFieldOfView, &Camera::SetHFOVKey);
        bind(Key::kFieldOfViewScale, &Camera::SetHFOVScaleKey);
        bind(Key::kAspectRatio, &Camera::SetAspectRatioKey);
        bind(Key::kClipNear, &Camera::SetNearClipKey);
        bind(Key::kClipFar, &Camera::SetFarClipKey);
        bind(Key::kCameraPush, &Camera::SetPushedKey);
        bind(Key::kCullObjects, &Camera::SetCullObjectsKey);
        bind(Key::kDOFEnabled, &Camera::SetDOFEnabledKey);
        bind(Key::kDOFNear, &Camera::SetDOFNearKey);
        bind(Key::kDOFFar, &Camera::SetDOFFarKey);
        bind(Key::kDOFNearRamp, &Camera::SetDOFNearRampKey);
        bind(Key::kDOFFarRamp, &Camera::SetDOFFarRampKey);
        bind(Key::kFXColorEnabled, &Camera::SetFXColorEnabledKey);
        bind(Key::kFXColorTint, &Camera::SetFXColorKey);
        bind(Key::kFXColorOpacity, &Camera::SetFXColorOpacityKey);
        bind(Key::kFXLevelsEnabled, &Camera::SetFXLevelsEnabledKey);
        bind(Key::kFXLevelsBlack, &Camera::SetFXLevelsBlackKey);
        bind(Key::kFXLevelsWhite, &Camera::SetFXLevelsWhiteKey);
        bind(Key::kFXLevelsIntensity, &Camera::SetFXLevelsIntensityKey);
        bind(Key::kFXLevelsSaturationR, &Camera::SetFXLevelsSaturationRKey);
        bind(Key::kFXLevelsSaturationG, &Camera::SetFXLevelsSaturationGKey);
        bind(Key::kFXLevelsSaturationB, &Camera::SetFXLevelsSaturationBKey);
        bind(Key::kFXLevelsSaturationRGB, &Camera::SetFXLevelsSaturationRGBKey);
        bind(Key::kFXRadialBlurEnabled, &Camera::SetFXRadialBlurEnabledKey);
        bind(Key::kFXRadialBlurIntensity, &Camera::SetFXRadialBlurIntensityKey);
        bind(Key::kFXRadialBlurInRadius, &Camera::SetFXRadialBlurInnerRadiusKey);
        bind(Key::kFXRadialBlurOutRadius, &Camera::SetFXRadialBlurOuterRadiusKey);
        bind(Key::kFXRadialBlurTint, &Camera::SetFXRadialBlurTintKey);
        bind(Key::kFXRadialBlurTintIntensity, &Camera::SetFXRadialBlurTintIntensityKey);
        bind(Key::kFXRadialBlurScale, &Camera::SetFXRadialBlurScaleKey);
        bind(Key::kFXMotionBlurEnabled, &Camera::SetFXMotionBlurEnabledKey);
        bind(Key::kFXMotionBlurIntensity, &Camera::SetFXMotionBlurIntensityKey);
        bind(Key::kFXMotionBlurMovementThresholdEnabled, &Camera::SetFXMotionBlurMovementThresholdEnabledKey);
        bind(Key::kFXMotionBlurMovementThreshold, &Camera::SetFXMotionBlurMovementThresholdKey);
        bind(Key::kFXMotionBlurRotationThresholdEnabled, &Camera::SetFXMotionBlurRotationThresholdEnabledKey);
        bind(Key::kFXMotionBlurRotationThreshold, &Camera::SetFXMotionBlurRotationThresholdKey);
        bind(Key::kFXDelayMotionBlur, &Camera::SetFXMotionBlurDelayKey);
        bind(Key::kAudioListenerOverride, &Camera::SetAudioListenerOverrideKey);
        bind(Key::kAudioPlayerOriginOverride, &Camera::SetAudioPlayerOriginOverrideKey);
        bind(Key::kAudioReverbOverride, &Camera::SetAudioReverbOverrideKey);
        props->CallAllKeyCallbacksForTarget(this);
    }
    SetActive(mpScene.get(), mbActive);
}

Ptr<Agent>& Camera::GetAgent(Ptr<Agent>& out) const {
    out = mpAgent;
    return out;
}

void Camera::SetActive(Scene* scene, bool active) {
    if (active && scene) {
        scene->SetFXColorEnabled(mFXColorActive);
        scene->SetFXColorOpacity(mFXColorOpacity);
        scene->SetFXColor(mFXColor);
    }
    mbActive = active;
}

void Camera::NodeInvalidated() { mbTransformDirty = mbFrustumDirty = mbViewDirty = true; }

void Camera::InvalidateAll() {
    for (Camera* c = gCameraList.GetHead(); c; c = CameraList::Next(c)) c->mbFrustumDirty = c->mbProjectionDirty = true;
}

Camera::CameraList& Camera::GetCameraList() { return gCameraList; }

// ---- what the scene, the renderer and audio read

void Camera::GetDepthOfField(float& far, float& near, float& farRamp, float& nearRamp) const {
    far = mDOFFar;
    near = mDOFNear;
    farRamp = mDOFFarRamp;
    nearRamp = mDOFNearRamp;
}

Ptr<Agent> Camera::GetAudioListenerOverride() const { return mpAudioListenerOverride.Get(); }

Ptr<Agent> Camera::GetAudioPlayerOriginOverride() const { return mpAudioPlayerOriginOverride.Get(); }

void Camera::ConsumeMotionBlurDelay() {
    if (!mFXMotionBlurDelay) return;
    PropertySet* props = AgentProperties();
    if (!props) return;
    // The handler clears the member when the change is delivered (before the next frame).
    props->SetKeyValue(Key::kFXDelayMotionBlur, false, true);
}

// ---- key handlers

void Camera::LensChanged(bool notify) {
    mbFrustumDirty = mbProjectionDirty = true;
    if (notify && mbActive && mpScene) mpScene->SetRenderDirty(1);
}

bool Camera::IsFieldOfView(double degrees) {
    return degrees >= double(kMinFieldOfView) && degrees < double(kMaxFieldOfView);
}

// A field of view or its scale that is no angle (0, below 0, no number, infinite) is
// refused: the camera keeps what it had. So is a field of view the projection cannot take
// (below 0.1 or from 180 degrees on), so that what reads back is what takes effect.
void Camera::SetHFOVKey(float value) {
    if (!IsFieldOfView(value) || value == mHFOV) return;
    mHFOV = value;
    LensChanged(true);
}

void Camera::SetHFOVScaleKey(float value) {
    if (!(value > 0.0f) || !std::isfinite(value) || value == mHFOVScale) return;
    mHFOVScale = value;
    LensChanged(true);
}

void Camera::SetAspectRatioKey(float value) {
    if (value == mAspectRatio) return;
    mAspectRatio = value;
    LensChanged(true);
}

void Camera::SetNearClipKey(float value) {
    if (value == mNearClip) return;
    mNearClip = value;
    LensChanged(false);
}

void Camera::SetFarClipKey(float value) {
    if (value == mFarClip) return;
    mFarClip = value;
    LensChanged(false);
}

void Camera::SetPushedKey(bool value) {
    if (value == mbPushed) return;
    mbPushed = value;
    Scene* scene = mpAgent ? mpAgent->mpScene : nullptr;
    if (!scene) return;
    if (value) scene->PushCamera(this);
    else scene->PopCamera(this);
}

void Camera::SetCullObjectsKey(const bool& value) { mbCullObjects = value; }
void Camera::SetDOFEnabledKey(bool value) { mbDOFEnabled = value; }
void Camera::SetDOFNearKey(float value) { mDOFNear = value; }
void Camera::SetDOFFarKey(float value) { mDOFFar = value; }
void Camera::SetDOFNearRampKey(float value) { mDOFNearRamp = value; }
void Camera::SetDOFFarRampKey(float value) { mDOFFarRamp = value; }

void Camera::SetFXColorEnabledKey(bool value) {
    if (value == mFXColorActive) return;
    mFXColorActive = value;
    if (mbActive && mpScene) mpScene->SetFXColorEnabled(value);
}

void Camera::SetFXColorKey(Color& value) {
    if (value == mFXColor) return;
    mFXColor = value;
    if (mbActive && mpScene) mpScene->SetFXColor(value);
}

void Camera::SetFXColorOpacityKey(float value) {
    if (value == mFXColorOpacity) return;
    mFXColorOpacity = value;
    if (mbActive && mpScene) mpScene->SetFXColorOpacity(value);
}

void Camera::SetFXLevelsEnabledKey(bool value) { mFXLevelsActive = value; }
void Camera::SetFXLevelsBlackKey(float value) { mFXLevelsBlack = value; }
void Camera::SetFXLevelsWhiteKey(float value) { mFXLevelsWhite = value; }
void Camera::SetFXLevelsIntensityKey(float value) { mFXLevelsIntensity = value; }
void Camera::SetFXLevelsSaturationRKey(float value) { mFXLevelsSaturationR = value; }
void Camera::SetFXLevelsSaturationGKey(float value) { mFXLevelsSaturationG = value; }
void Camera::SetFXLevelsSaturationBKey(float value) { mFXLevelsSaturationB = value; }
void Camera::SetFXLevelsSaturationRGBKey(float value) { mFXLevelsSaturationRGB = value; }
void Camera::SetFXRadialBlurEnabledKey(bool value) { mFXRadialBlurActive = value; }
void Camera::SetFXRadialBlurIntensityKey(float value) { mFXRadialBlurIntensity = Clamp(value, 2.0f); }

// The radii refuse a value that would put the inner one at or above the outer one (the
// key keeps it; the member keeps the old value).
void Camera::SetFXRadialBlurInnerRadiusKey(float value) {
    const float inner = Clamp(value, 1.0f);
    if (inner < mFXRadialBlurOuterRadius) mFXRadialBlurInnerRadius = inner;
}

void Camera::SetFXRadialBlurOuterRadiusKey(float value) {
    const float outer = Clamp(value, 1.0f);
    if (outer > mFXRadialBlurInnerRadius) mFXRadialBlurOuterRadius = outer;
}

void Camera::SetFXRadialBlurTintKey(Color& value) { mFXRadialBlurTint = value; }
void Camera::SetFXRadialBlurTintIntensityKey(float value) { mFXRadialBlurTintIntensity = Clamp(value, 2.0f); }
void Camera::SetFXRadialBlurScaleKey(float value) { mFXRadialBlurScale = value < 0.0f ? 0.0f : value; }
void Camera::SetFXMotionBlurEnabledKey(bool value) { mFXMotionBlurActive = value; }
void Camera::SetFXMotionBlurIntensityKey(float value) { mFXMotionBlurIntensity = value; }
void Camera::SetFXMotionBlurMovementThresholdEnabledKey(bool value) { mFXMotionBlurMovementThresholdActive = value; }
void Camera::SetFXMotionBlurMovementThresholdKey(float value) { mFXMotionBlurMovementThreshold = value; }
void Camera::SetFXMotionBlurRotationThresholdEnabledKey(bool value) { mFXMotionBlurRotationThresholdActive = value; }
void Camera::SetFXMotionBlurRotationThresholdKey(float value) { mFXMotionBlurRotationThreshold = value; }

void Camera::SetFXMotionBlurDelayKey(bool value) {
    if (value != mFXMotionBlurDelay) mFXMotionBlurDelay = value;
}

// Resolved once, when the key changes: an agent made later under that name is not picked
// up until the key is set again.
void Camera::SetAgentOverride(WeakPtr<Agent>& slot, const String& agentName) {
    slot = nullptr;
    Scene* scene = mpAgent ? mpAgent->mpScene : nullptr;
    if (!scene) return;
    if (Scene::AgentInfo* info = scene->FindAgentEntry(Symbol(agentName))) slot = info->mpAgent.get();
}

void Camera::SetAudioListenerOverrideKey(const String& agentName) { SetAgentOverride(mpAudioListenerOverride, agentName); }

void Camera::SetAudioPlayerOriginOverrideKey(const String& agentName) {
    SetAgentOverride(mpAudioPlayerOriginOverride, agentName);
}

void Camera::SetAudioReverbOverrideKey(const Handle<SoundReverbDefinition>& reverb) { mhAudioReverbOverride = reverb; }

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
