#include "anim/NavCam.h"

#include "anim/AgentMovers.h"
#include "anim/AnimationManager.h"
#include "anim/NavCamServices.h"
#include "anim/PlaybackController.h"
#include "core/BlockPool.h"
#include "core/Geometry.h"
#include "meta/MethodOptimizedImpl.h"
#include "meta/PtrBase.h"
#include "resource/PropertyResourceFile.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"

namespace NavCamKey {
const Symbol kMode("NavCam - Mode");
const Symbol kHomePosition("NavCam - Home Position");
const Symbol kTriggerHorizontal("NavCam - Trigger Horizontal Percentage");
const Symbol kTriggerVertical("NavCam - Trigger Vertical Percentage");
const Symbol kTargetAgent("NavCam - Target Agent");
const Symbol kTargetAgentNode("NavCam - Target Agent Node");
const Symbol kTargetOffset("NavCam - Target Offset");
const Symbol kOrbitOffset("NavCam - Orbit Offset");
const Symbol kOrbitMin("NavCam - Orbit Min");
const Symbol kOrbitMax("NavCam - Orbit Max");
const Symbol kAnimation("NavCam - Animation");
const Symbol kAnimationTime("NavCam - Animation Time");
const Symbol kAnimationMinTime("NavCam - Animation Min Time");
const Symbol kAnimationMaxTime("NavCam - Animation Max Time");
const Symbol kDampen("NavCam - Dampen");
const Symbol kLocked("NavCam - Locked");
const Symbol kInterestingAgents("NavCam - Interesting Agents");
const Symbol kResetOnActivate("NavCam - Reset on Activate");
const Symbol kOrbitRelative("NavCam - Orbit Relative");
const Symbol kConversationReference("NavCam - Dynamic Conversation Reference Agent");
const Symbol kConversationDistance("NavCam - Dynamic Conversation Distance");
const Symbol kAlwaysActive("NavCam - Always Active");
} // namespace NavCamKey

namespace {

const char* const kModuleFile = "module_nav_cam.prop";
constexpr uint32_t kTransformValueClass = 4;
constexpr uint32_t kFOVValueClass = 5;

NavCam::List gNavCams;

void* NewNavCam() { return new NavCam(); }
void DeleteNavCam(void* obj) { delete static_cast<NavCam*>(obj); }
void ConstructNavCam(void* place) {
    if (place) ::new (place) NavCam();
}
void CopyNavCam(void* place, const void* src) {
    if (place && src) ::new (place) NavCam(*static_cast<const NavCam*>(src));
}
void DestroyNavCam(void* obj) {
    if (obj) static_cast<NavCam*>(obj)->~NavCam();
}

} // namespace

// ---- life

NavCam::NavCam() {
    MakeOwnValues(Transform(), 0.0f, 0.0f);
    gNavCams.PushBack(this);
}

NavCam::NavCam(const NavCam& o)
    : Animation(), ObjOwner(), ListNode<NavCam, 0>(o), mpAgent(o.mpAgent), mMode(o.mMode), mHomePos(o.mHomePos),
      mbTargetResolved(o.mbTargetResolved), mTargetAgentName(o.mTargetAgentName), mTargetNodeName(o.mTargetNodeName),
      mpTarget(o.mpTarget), mTargetOffset(o.mTargetOffset), mpCamera(o.mpCamera),
      mInterestingAgents(o.mInterestingAgents), mbAlwaysActive(o.mbAlwaysActive),
      mbResetOnActivate(o.mbResetOnActivate), mbResetPending(o.mbResetPending), mbMoving(o.mbMoving),
      mhNavCamAnim(o.mhNavCamAnim), mAnimationTime(o.mAnimationTime), mAnimationMinTime(o.mAnimationMinTime),
      mAnimationMaxTime(o.mAnimationMaxTime), mHorizontalTriggerPercentage(o.mHorizontalTriggerPercentage),
      mVerticalTriggerPercentage(o.mVerticalTriggerPercentage), mDampenValue(o.mDampenValue), mbLocked(o.mbLocked),
      mMinMoveAmount(o.mMinMoveAmount), mMinRotateAmount(o.mMinRotateAmount), mOrbitPos(o.mOrbitPos),
      mOrbitMax(o.mOrbitMax), mOrbitMin(o.mOrbitMin), mbOrbitRelative(o.mbOrbitRelative),
      mDynamicConversationReferenceAgent(o.mDynamicConversationReferenceAgent),
      mDynamicConversationDistance(o.mDynamicConversationDistance), mOrbitFlags(o.mOrbitFlags),
      mPendingOrbitPos(o.mPendingOrbitPos) {
    // Taking over the source's value list would let this copy's death free values the
    // source keeps using: the copy makes its own two from the source's contents.
    mName = o.mName;
    mLength = o.mLength;
    MakeOwnValues(o.mpTransformValue ? o.mpTransformValue->mValue : Transform(),
                  o.mpFOVValue ? o.mpFOVValue->mValue : 0.0f, o.mpFOVValue ? o.mpFOVValue->mContribution : 0.0f);
}

NavCam::~NavCam() {
    mpTarget = nullptr;
    SetAnimation(AnimOrChore());
    SetAgent(nullptr);
    gNavCams.Remove(this);
    mpTransformValue = nullptr;
    mpFOVValue = nullptr;
}

namespace {

// A new value of V named name with class number classNumber, listed in animation; null
// when it cannot be made or listed.
template <class V> V* ListNewValue(Animation& animation, const char* name, uint32_t classNumber) {
    MetaClassDescription* desc = ::GetMetaClassDescription<V>();
    auto* value = static_cast<V*>(desc->NewObject());
    if (!value) return nullptr;
    value->SetName(Symbol(name));
    value->SetFlagsHighByte(classNumber);
    if (animation.AddValue(value)) return value;
    desc->DeleteObject(value);
    return nullptr;
}

} // namespace

void NavCam::MakeOwnValues(const Transform& transform, float fov, float contribution) {
    mpTransformValue = ListNewValue<SingleValue<Transform>>(*this, "absoluteNode", kTransformValueClass);
    if (mpTransformValue) mpTransformValue->SetValue(transform);
    mpFOVValue = ListNewValue<SingleContributionValue<float>>(*this, "Field of View", kFOVValueClass);
    if (mpFOVValue) {
        mpFOVValue->SetFlags(AnimationValueInterfaceBase::eValueTransientProperty);
        mpFOVValue->mValue = fov;
        mpFOVValue->mContribution = contribution;
    }
}

BlockPool& NavCam::GetPool() {
    static BlockPool pool(false, "NavCam", sizeof(NavCam), 64, 32, -2);
    return pool;
}

void* NavCam::operator new(size_t size) noexcept { return GetPool().Alloc(size, "NavCam"); }

void NavCam::operator delete(void* block) noexcept { GetPool().Free(block); }

NavCam::List& NavCam::GetList() { return gNavCams; }

// ---- the module

void NavCam::MakeModuleDefaults(PropertySet& set) {
    using namespace NavCamKey;
    set.SetKeyValue(kMode, EnumMode(eLookAt), true);
    set.SetKeyValue(kHomePosition, Vector3(0, 0, 0), true);
    set.SetKeyValue(kTriggerHorizontal, 0.4f, true);
    set.SetKeyValue(kTriggerVertical, 0.4f, true);
    set.SetKeyValue(kTargetAgent, String(), true);
    set.SetKeyValue(kTargetAgentNode, String("LookHere"), true);
    set.SetKeyValue(kTargetOffset, Vector3(0, 0, 0.5f), true);
    set.SetKeyValue(kOrbitOffset, Polar(1, 0, 0), true);
    set.SetKeyValue(kOrbitMin, Polar(0.0001f, -99999.0f, -99999.0f), true);
    set.SetKeyValue(kOrbitMax, Polar(9999.0f, 99999.0f, 99999.0f), true);
    set.SetKeyValue(kAnimation, AnimOrChore(), true);
    set.SetKeyValue(kAnimationTime, 0.0f, true);
    set.SetKeyValue(kAnimationMinTime, 0.0f, true);
    set.SetKeyValue(kAnimationMaxTime, 1000.0f, true);
    set.SetKeyValue(kDampen, 5.0f, true);
    set.SetKeyValue(kLocked, false, true);
    set.SetKeyValue(kInterestingAgents, DCArray<String>(), true);
    set.SetKeyValue(kResetOnActivate, true, true);
    set.SetKeyValue(kOrbitRelative, false, true);
    set.SetKeyValue(kConversationReference, String("cam_nav"), true);
    set.SetKeyValue(kConversationDistance, 2.0f, true);
    set.SetKeyValue(kAlwaysActive, false, true);
}

bool NavCam::InitModuleProperties(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kModuleFile, defaults);
}

void NavCam::AttachModule(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode) return;
    const Handle<PropertySet> camera(ResourceAddress("module_camera.prop"));
    if (!AgentUsesModule(agent, moduleFile) || !AgentUsesModule(agent, camera)) return;
    Node* root = agent->mpNode;
    GetAgentMovers().Make(*agent);
    root->GetObjData<AnimationManager>(Symbol(), true);
    auto* navCam = new NavCam();
    if (!navCam) return;
    if (!root->AddObjData(navCam, Symbol())) {
        delete navCam;
        return;
    }
    navCam->SetAgent(agent);
}

void NavCam::RegisterModule() {
    SetModuleAttachHook(eAttach_NavCam, &NavCam::AttachModule);
    SetModuleDefaultsHook(kModuleFile, &NavCam::InitModuleProperties);
}

// ---- binding

PropertySet* NavCam::AgentProperties() const {
    Agent* agent = mpAgent.get();
    return agent ? agent->mhAgentProps.GetObject() : nullptr;
}

void NavCam::SetAgent(Agent* agent) {
    mOrbitFlags = 0;
    if (mpController) {
        mpController->Kill();
        mpController = nullptr;
    }
    if (PropertySet* props = AgentProperties()) props->RemoveAllCallbacks(this);
    mpAgent = agent;
    if (!agent) return;
    Node* root = agent->mpNode;
    mpCamera = root ? root->GetObjData<Camera>(Symbol(), false) : nullptr;

    mpController = new PlaybackController();
    if (mpController) {
        mpController->SetName(Symbol(String(agent->mName + " - Internal NavCam controller")));
        mpController->SetPriority(-1000);
        mpController->SetLength(1.0f);
        mpController->SetFlags(PlaybackController::eLooping);
        mpController->Stop();
    }
    if (root && mpTransformValue) mpTransformValue->SetValue(root->GetWorldTransform());
    if (mpAnimFOVValue && mpCamera && mpFOVValue) mpFOVValue->mValue = CameraFieldOfView(mpCamera);

    if (PropertySet* props = AgentProperties()) {
        using namespace NavCamKey;
        auto bind = [&](const Symbol& key, auto member) { props->AddKeyCallback(key, MakeMethodCallback(this, member)); };
        bind(kMode, &NavCam::SetModeKey);
        bind(kHomePosition, &NavCam::SetHomePositionKey);
        bind(kTriggerHorizontal, &NavCam::SetTriggerHorizontalKey);
        bind(kTriggerVertical, &NavCam::SetTriggerVerticalKey);
        bind(kTargetAgent, &NavCam::SetTargetAgentKey);
        bind(kTargetAgentNode, &NavCam::SetTargetAgentNodeKey);
        bind(kTargetOffset, &NavCam::SetTargetOffsetKey);
        bind(kAnimation, &NavCam::SetAnimationKey);
        bind(kAnimationTime, &NavCam::SetAnimationTimeKey);
        bind(kAnimationMinTime, &NavCam::SetAnimationMinTimeKey);
        bind(kAnimationMaxTime, &NavCam::SetAnimationMaxTimeKey);
        bind(kDampen, &NavCam::SetDampenKey);
        bind(kLocked, &NavCam::SetLockedKey);
        bind(kInterestingAgents, &NavCam::SetInterestingAgentsKey);
        bind(kResetOnActivate, &NavCam::SetResetOnActivateKey);
        bind(kOrbitRelative, &NavCam::SetOrbitRelativeKey);
        bind(kConversationReference, &NavCam::SetConversationReferenceKey);
        bind(kConversationDistance, &NavCam::SetConversationDistanceKey);
        bind(kAlwaysActive, &NavCam::SetAlwaysActiveKey);
        bind(kOrbitOffset, &NavCam::SetOrbitOffsetKey);
        bind(kOrbitMin, &NavCam::SetOrbitMinKey);
        bind(kOrbitMax, &NavCam::SetOrbitMaxKey);
        props->CallAllKeyCallbacksForTarget(this);
    }
    if (root) {
        if (AnimationManager* manager = root->GetObjData<AnimationManager>(Symbol(), true)) {
            manager->mpAgent = agent;
            GetNavCamServices().ApplyAnimation(*manager, mpController.get(), this, -1);
        }
    }
}

Camera* NavCam::GetCamera() const {
    Agent* agent = mpAgent.get();
    if (agent && agent->mpNode)
        if (Camera* own = agent->mpNode->GetObjData<Camera>(Symbol(), false)) return own;
    if (Agent* target = mpTarget.Get()) return target->GetActiveCamera();
    return nullptr;
}

void NavCam::Settle(bool now) {
    mbResetPending = now;
    // Without a camera the step has nothing to measure against: only the mark is kept.
    if (now && GetCamera()) Update();
}

void NavCam::ResetAll() {
    for (NavCam* n = gNavCams.GetHead(); n; n = List::Next(n)) n->mbResetPending = true;
    CameraHostRaiseRenderDelay(1);
}

// ---- key callbacks

void NavCam::SetModeKey(const EnumMode& mode) { mMode = mode.mVal; }
void NavCam::SetHomePositionKey(const Vector3& value) { mHomePos = value; }
void NavCam::SetTriggerHorizontalKey(float value) { mHorizontalTriggerPercentage = value; }
void NavCam::SetTriggerVerticalKey(float value) { mVerticalTriggerPercentage = value; }

void NavCam::SetTargetAgentKey(const String& name) {
    mTargetAgentName = name;
    mbTargetResolved = false;
}

void NavCam::SetTargetAgentNodeKey(const String& name) {
    mTargetNodeName = name;
    mbTargetResolved = false;
}

void NavCam::SetTargetOffsetKey(const Vector3& value) { mTargetOffset = value; }

Polar NavCam::ClampOrbit(const Polar& v) const {
    return Polar(ClampFloat(v.mR, mOrbitMin.mR, mOrbitMax.mR), ClampFloat(v.mTheta, mOrbitMin.mTheta, mOrbitMax.mTheta),
                 ClampFloat(v.mPhi, mOrbitMin.mPhi, mOrbitMax.mPhi));
}

float NavCam::CameraFieldOfView(const Camera* camera) { return camera ? camera->mHFOVScale * camera->mHFOV : 0.0f; }

void NavCam::SetOrbitOffsetKey(const Polar& value) {
    if ((mOrbitFlags & (eOrbitMinReceived | eOrbitMaxReceived)) == (eOrbitMinReceived | eOrbitMaxReceived)) {
        mOrbitPos = ClampOrbit(value);
        mOrbitFlags |= eOrbitPosApplied;
    } else {
        mPendingOrbitPos = value;
    }
}

void NavCam::SetOrbitMinKey(const Polar& value) {
    mOrbitMin = value;
    mOrbitFlags |= eOrbitMinReceived;
}

void NavCam::SetOrbitMaxKey(const Polar& value) {
    mOrbitMax = value;
    mOrbitFlags |= eOrbitMaxReceived;
}

void NavCam::SetAnimationKey(const AnimOrChore& value) { SetAnimation(value); }

void NavCam::SetAnimationTimeKey(float value) {
    float t = value > 0.0f ? value : 0.0f; // NaN fails the test too
    if (mpController && t >= mpController->GetLength()) t = mpController->GetLength();
    mAnimationTime = t;
    if (mpController) mpController->SetTime(t);
}

void NavCam::SetAnimationMinTimeKey(float value) { mAnimationMinTime = value; }
void NavCam::SetAnimationMaxTimeKey(float value) { mAnimationMaxTime = value; }
void NavCam::SetDampenKey(float value) { mDampenValue = value; }
void NavCam::SetLockedKey(bool value) { mbLocked = value; }
void NavCam::SetInterestingAgentsKey(const DCArray<String>& value) { mInterestingAgents = value; }

void NavCam::SetResetOnActivateKey(bool value) {
    mbResetOnActivate = value;
    mbResetPending = value;
}

void NavCam::SetOrbitRelativeKey(bool value) { mbOrbitRelative = value; }
void NavCam::SetConversationReferenceKey(const String& name) { mDynamicConversationReferenceAgent = name; }
void NavCam::SetConversationDistanceKey(float value) { mDynamicConversationDistance = value; }
void NavCam::SetAlwaysActiveKey(bool value) { mbAlwaysActive = value; }

void SetNavCamModeKey(PropertySet& set, Symbol key, const NavCam::EnumMode* value, bool createIfAbsent) {
    if (!createIfAbsent && !set.HasKey(key, true)) return;
    set.SetKeyValue(key, value, ::GetMetaClassDescription<NavCam::EnumMode>(), true);
}

// ---- reflection

void NavCam::EnumMode::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumMode>(d)
        .AddEnum("eNone", eNone)
        .AddEnum("eLookAt", eLookAt)
        .AddEnum("eOrbit", eOrbit)
        .AddEnum("eAnimation_Track", eAnimation_Track)
        .AddEnum("eAnimation_Time", eAnimation_Time)
        .AddEnum("eAnimation_Pos_ProceduralLookAt", eAnimation_Pos_ProceduralLookAt)
        .AddEnum("eScenePosition", eScenePosition)
        .AddEnum("eDynamicConversationCamera", eDynamicConversationCamera);
}

void NavCam::BuildMetaClass(MetaClassDescription& d) {
    d.mLifecycle.mpNew = &NewNavCam;
    d.mLifecycle.mpDelete = &DeleteNavCam;
    d.mLifecycle.mpConstruct = &ConstructNavCam;
    d.mLifecycle.mpCopyConstruct = &CopyNavCam;
    d.mLifecycle.mpDestroy = &DestroyNavCam;
    GE_META_MEMBER_AS(d, NavCam, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER_AS(d, NavCam, mMode, EnumMode, 0);
    GE_META_MEMBER(d, NavCam, mHomePos, 0);
    // A weak reference has no stored form: described as a pointer, never stored.
    GE_META_MEMBER_AS(d, NavCam, mpTarget, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, NavCam, mTargetOffset, 0);
    GE_META_MEMBER(d, NavCam, mbMoving, 0);
    GE_META_MEMBER(d, NavCam, mhNavCamAnim, 0);
    GE_META_MEMBER(d, NavCam, mAnimationTime, 0);
    GE_META_MEMBER(d, NavCam, mHorizontalTriggerPercentage, 0);
    GE_META_MEMBER(d, NavCam, mVerticalTriggerPercentage, 0);
    GE_META_MEMBER(d, NavCam, mDampenValue, 0);
    GE_META_MEMBER(d, NavCam, mOrbitPos, 0);
    GE_META_MEMBER(d, NavCam, mOrbitMax, 0);
    GE_META_MEMBER(d, NavCam, mOrbitMin, 0);
    GE_META_MEMBER(d, NavCam, mMinMoveAmount, 0);
    GE_META_MEMBER(d, NavCam, mMinRotateAmount, 0);
    GE_META_MEMBER(d, NavCam, mbOrbitRelative, 0);
}
