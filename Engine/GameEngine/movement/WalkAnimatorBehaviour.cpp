#include "movement/WalkAnimatorBehaviour.h"

#include <cmath>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixerBase.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "core/ComputedValueDerived.h"
#include "core/SharedRandom.h"
#include "core/WeakPtr.h"
#include "meta/MethodOptimizedImpl.h"
#include "movement/LuaWalkAnimator.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkAnimatorPriorities.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SkeletonInstance.h"
#include "script/ScriptEngineHost.h"

namespace WalkAnimatorKey {
const Symbol kForward("Walk Animation - Forward");
const Symbol kIdleScaleRange("Idle Scale Range");
const Symbol kIdleForceStart("Idle Force Start");
const Symbol kEyeLookAtProperties("Eye Look-At Properties");
const Symbol kShadowProperties("Shadow Properties");
const Symbol kAnimationSet("Walk Animation - Animation Set");
const Symbol kIdle("Walk Animation - Idle");
const Symbol kIdleFace("Walk Animation - Idle Face");
const Symbol kEyes("Walk Animation - Eyes");
const Symbol kTalkingIdle("Talking Idle");
const Symbol kTalking("Talking");
const Symbol kBlendAnimations("Walk Animation - Blend Animations");
const Symbol kFadeInTime("Walk Animation - Fade In Time");
const Symbol kFadeOutTime("Walk Animation - Fade Out Time");
const Symbol kWalkBoxes("Walk Animator - Walk Boxes");
const Symbol kLookAtTargetPosition("Look-at Target Node Position");
const Symbol kTurnDampen("Turn Dampen");
const Symbol kUseForwardScaleMinClamp("Use Forward Scale Min Clamp");
const Symbol kForwardScaleMinClamp("Forward Scale Min Clamp");
const Symbol kWalkSpeedScale("Walk Speed Scale");
const Symbol kEnabled("Walk Animator - Enabled");
const Symbol kMaxWalkSpeed("Walk Animator - Max Walk Speed");
} // namespace WalkAnimatorKey

namespace {

using WalkPC = PlaybackController;

WalkAnimatorChorePlayer gWalkChorePlayer = nullptr;

const Symbol kWalkRelativeNode("relativeNode");
constexpr int32_t kWalkSlotPriority = -1000;
constexpr int32_t kWalkFacePriority = -1001;
constexpr uint32_t kWalkAllTargets = 0xFFFFFFFFu;
constexpr uint32_t kWalkForwardTargets = ~uint32_t(AnimationManager::eTargetMover);

enum class WalkSlot { eIdle, eFace, eEyes, eForward };

// r: a fresh draw of the shared generator over [0, 1].
float WalkRandom() { return float(SharedRandom::Draw()) / 32767.0f; }

// The value at the controller's time with full weights.
Transform WalkEvaluate(AnimationValueInterfaceBase& value, WalkPC& controller) {
    ComputedValue<Transform> r{ComputedValueInitial<Transform>::Value(), Transform(), 0.0f, 0.0f, 1.0f};
    value.ComputeValue(&r, &controller, controller.GetTime(), kFullWeights);
    return r.mValue;
}

} // namespace

void SetWalkAnimatorChorePlayer(WalkAnimatorChorePlayer player) { gWalkChorePlayer = player; }

// ---- the module

void MakeWalkAnimatorModuleDefaults(PropertySet& set) {
    using namespace WalkAnimatorKey;
    set.SetKeyValue(kForward, AnimOrChore(), true);
    set.SetKeyValue(kIdleScaleRange, TRange<float>(0.9f, 1.1f), true);
    set.SetKeyValue(kIdleForceStart, -1.0f, true);
    set.SetKeyValue(kEyeLookAtProperties, Handle<PropertySet>(), true);
    set.SetKeyValue(kShadowProperties, Handle<PropertySet>(), true);
    set.SetKeyValue(kAnimationSet, Set<String>(), true);
    set.SetKeyValue(kIdle, AnimOrChore(), true);
    set.SetKeyValue(kIdleFace, AnimOrChore(), true);
    set.SetKeyValue(kEyes, AnimOrChore(), true);
    set.SetKeyValue(kTalkingIdle, AnimOrChore(), true);
    set.SetKeyValue(kTalking, false, true);
    set.SetKeyValue(kBlendAnimations, true, true);
    set.SetKeyValue(kFadeInTime, 0.25f, true);
    set.SetKeyValue(kFadeOutTime, 0.25f, true);
    set.SetKeyValue(kWalkBoxes, Handle<WalkBoxes>(), true);
    set.SetKeyValue(kLookAtTargetPosition, Vector3(0.0f, 0.0f, 0.0f), true);
    set.SetKeyValue(kTurnDampen, 12.5f, true);
    set.SetKeyValue(kUseForwardScaleMinClamp, false, true);
    set.SetKeyValue(kForwardScaleMinClamp, 0.5f, true);
    set.SetKeyValue(kWalkSpeedScale, 1.0f, true);
    set.SetKeyValue(kEnabled, true, true);
    set.SetKeyValue(kMaxWalkSpeed, 1000000.0f, true);
}

bool WriteWalkAnimatorModuleDefaults(const Ptr<ResourceConcreteLocation>& location) {
    PropertySet defaults;
    MakeWalkAnimatorModuleDefaults(defaults);
    return MergeDefaultsIntoPropertyResource(location, kWalkAnimatorModuleFile, defaults);
}

namespace {
void WalkTellHidden(Agent* agent, bool hidden) {
    Node* node = agent ? agent->mpNode : nullptr;
    if (WalkAnimator* walker = node ? node->GetObjData<WalkAnimator>(Symbol(), false) : nullptr)
        walker->SetHidden(hidden);
}
} // namespace

void RegisterWalkAnimatorModule() {
    SetModuleAttachHook(eAttach_WalkAnimator, &WalkAnimator::Attach);
    AgentHooks hooks = GetAgentHooks();
    hooks.walkAnimatorSetHidden = &WalkTellHidden;
    SetAgentHooks(&hooks);
    SetModuleDefaultsHook(kWalkAnimatorModuleFile, &WriteWalkAnimatorModuleDefaults);
}

// ---- binding

void WalkAnimator::Attach(Agent* agent, const Handle<PropertySet>& moduleFile) {
    if (!agent || !agent->mpNode || !AgentUsesModule(agent, moduleFile)) return;
    MetaClassDescription* desc = GetMetaClassDescription<WalkAnimator>();
    auto* walker = static_cast<WalkAnimator*>(desc->NewObject());
    if (!walker) return;
    if (!agent->mpNode->AddObjData(walker, Symbol())) {
        desc->DeleteObject(walker);
        return;
    }
    walker->SetAgent(agent);
}

void WalkAnimator::SetAgent(Agent* agent) {
    if (Agent* old = mpAgent.get())
        if (PropertySet* props = old->mhAgentProps.GetObject()) props->RemoveAllCallbacks(this);
    mpAgent = agent;
    if (!agent) return;
    if (PropertySet* props = agent->mhAgentProps.GetObject()) {
        using namespace WalkAnimatorKey;
        auto bind = [&](const Symbol& key, auto member) { props->AddKeyCallback(key, MakeMethodCallback(this, member)); };
        bind(kForward, &WalkAnimator::SetForwardAnimation);
        bind(kIdleScaleRange, &WalkAnimator::SetIdleScaleRange);
        bind(kIdleForceStart, &WalkAnimator::SetIdleForceStart);
        bind(kEyeLookAtProperties, &WalkAnimator::SetEyeLookAtProperties);
        bind(kShadowProperties, &WalkAnimator::SetShadowProperties);
        bind(kAnimationSet, &WalkAnimator::SetAnimationSet);
        bind(kIdle, &WalkAnimator::SetIdleAnimation);
        bind(kIdleFace, &WalkAnimator::SetIdleFaceAnimation);
        bind(kEyes, &WalkAnimator::SetEyesAnimation);
        bind(kTalkingIdle, &WalkAnimator::SetTalkingIdleAnimation);
        bind(kTalking, &WalkAnimator::SetTalking);
        bind(kBlendAnimations, &WalkAnimator::SetBlendAnimations);
        bind(kFadeInTime, &WalkAnimator::SetFadeInTime);
        bind(kFadeOutTime, &WalkAnimator::SetFadeOutTime);
        bind(kWalkBoxes, &WalkAnimator::SetWalkBoxes);
        bind(kLookAtTargetPosition, &WalkAnimator::SetLookAtTargetPosition);
        bind(kTurnDampen, &WalkAnimator::SetTurnDampen);
        bind(kUseForwardScaleMinClamp, &WalkAnimator::SetUseForwardScaleMinClamp);
        bind(kForwardScaleMinClamp, &WalkAnimator::SetForwardScaleMinClamp);
        bind(kWalkSpeedScale, &WalkAnimator::SetWalkSpeedScale);
        bind(kEnabled, &WalkAnimator::SetEnabled);
        bind(kMaxWalkSpeed, &WalkAnimator::SetMaxWalkSpeed);
        props->CallAllKeyCallbacksForTarget(this);
    }
    if (Node* node = agent->mpNode) {
        const Transform& world = node->GetWorldTransform();
        mPrevPos = world.mTrans;
        mPrevQuat = world.mRot;
    }
}

// ---- the slots

namespace {

struct WalkSlotPlan {
    int32_t controllerPriority;
    int32_t chorePriority;
    uint32_t targets;
};

WalkSlotPlan WalkPlanOf(WalkSlot slot) {
    const uint32_t flags = WalkAnimatorPriorities::GetOptionFlags();
    switch (slot) {
    case WalkSlot::eIdle: return {kWalkSlotPriority, kWalkSlotPriority, kWalkAllTargets};
    case WalkSlot::eFace:
        return {kWalkFacePriority, (flags & 1u) ? kWalkFacePriority : kWalkSlotPriority, kWalkAllTargets};
    case WalkSlot::eEyes:
        return {(flags & 2u) ? WalkAnimatorPriorities::GetEyesPriority() : kWalkSlotPriority,
                WalkAnimatorPriorities::GetEyesPriority(), kWalkAllTargets};
    case WalkSlot::eForward:
        break;
    }
    const int32_t forward = WalkAnimatorPriorities::GetForwardPriority();
    return {forward, forward, kWalkForwardTargets};
}

// Assigns one animation slot (idle, face idle, eyes or forward).
struct WalkSlotAssign {
    WalkAnimator& w;
    WalkSlot kind;
    AnimOrChore& slot;
    Ptr<PlaybackController>& controller;

    void CallForward(Animation* animation) {
        if (kind == WalkSlot::eForward)
            w.mForwardAnimCallbacks.CallAll(animation, GetMetaClassDescription<Animation>());
    }

    void Run(const AnimOrChore& value) {
        if (controller && value.GetAddress() == slot.GetAddress()) return;
        if (controller) controller->Kill();
        controller = nullptr;
        slot.Clear();
        if (kind == WalkSlot::eForward) {
            w.mpForwardAnimation = nullptr;
            w.mpRelativeNodeValue = nullptr;
        }
        Agent* agent = w.mpAgent.get();
        if (!agent || agent->mbHidden || !agent->mpNode) return CallForward(nullptr);
        // A chore plays only through the chore layer; without it the value counts as empty.
        Animation* animation = nullptr;
        Chore* chore = nullptr;
        if (value.HasObject()) {
            if (value.GetHeldType() == GetMetaClassDescription<Animation>())
                animation = value.mhAnim.GetObject();
            else if (gWalkChorePlayer)
                chore = value.mhChore.GetObject();
        }
        if (!animation && !chore) return CallForward(nullptr);

        slot = value;
        slot.Lock();
        Ptr<PlaybackController> made(new PlaybackController());
        if (!made) return CallForward(nullptr);
        controller = made;
        const WalkSlotPlan plan = WalkPlanOf(kind);
        controller->SetPriority(plan.controllerPriority);
        controller->SetFlags(PlaybackController::eLooping);
        const float length = slot.GetLength();
        controller->SetLength(length);
        if (kind == WalkSlot::eIdle) {
            if (w.mIdleForceStart < 0.0f && w.mIdleScaleRange.min != w.mIdleScaleRange.max) {
                const float r = WalkRandom();
                controller->SetTimeScale(w.mIdleScaleRange.min + (w.mIdleScaleRange.max - w.mIdleScaleRange.min) * r);
                controller->SetTime(WalkRandom() * length);
            } else {
                controller->SetTimeScale(1.0f);
                controller->SetTime(w.mIdleForceStart < 0.0f ? 0.0f : w.mIdleForceStart);
            }
        } else if (kind != WalkSlot::eForward) {
            controller->SetTimeScale(0.85f + 0.3f * WalkRandom());
            controller->SetTime(WalkRandom() * length);
        }

        Animation* forward = nullptr;
        if (animation) {
            AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
            if (manager) {
                manager->mpAgent = agent;
                manager->ApplyAnimation(controller.get(), animation, plan.targets);
            }
            forward = animation;
        } else {
            forward = gWalkChorePlayer(chore, controller.get(), plan.chorePriority, agent);
        }
        if (kind != WalkSlot::eForward) {
            controller->SetName(value.GetName());
            controller->Play();
            return;
        }
        w.mpForwardAnimation = forward;
        if (forward) {
            w.mpRelativeNodeValue = forward->FindValue(kWalkRelativeNode, GetMetaClassDescription<Transform>());
            controller->SetContribution(0.0f);
            controller->SetName(value.GetName());
        }
        CallForward(forward);
    }
};

} // namespace

void WalkAnimator::SetForwardAnimation(const AnimOrChore& value) {
    WalkSlotAssign{*this, WalkSlot::eForward, mForwardAnim, mpForwardController}.Run(value);
}
void WalkAnimator::SetIdleAnimation(const AnimOrChore& value) {
    WalkSlotAssign{*this, WalkSlot::eIdle, mIdleAnim, mpIdleController}.Run(value);
}
void WalkAnimator::SetIdleFaceAnimation(const AnimOrChore& value) {
    WalkSlotAssign{*this, WalkSlot::eFace, mIdleFaceAnim, mpFaceIdleController}.Run(value);
}
void WalkAnimator::SetEyesAnimation(const AnimOrChore& value) {
    WalkSlotAssign{*this, WalkSlot::eEyes, mEyesAnim, mpEyeController}.Run(value);
}

// ---- talking

namespace {

const Symbol kWalkTalkTransitionKey("Talking Idle Transition Time");
const Symbol kWalkEyeLookAtPositionKey("Eye Look-At Position");
const Symbol kWalkShadowOffsetKey("Shadow Offset");
const Symbol kWalkRuntimeVisibleKey("Runtime: Visible");
constexpr int32_t kWalkTalkPriority = 10000;

// The fade time of the talking idle: the preference, 0.1 s without one.
float WalkTalkTransitionTime() {
    float time = 0.1f;
    if (PropertySet* prefs = GetScriptEngineHost().GetPreferences())
        prefs->GetKeyValue(kWalkTalkTransitionKey, time, true);
    return time;
}

// The value of key in agent's property set (parents included), else fallback.
template <class T> T WalkAgentKey(Agent* agent, const Symbol& key, T fallback) {
    if (PropertySet* props = agent ? agent->mhAgentProps.GetObject() : nullptr) props->GetKeyValue(key, fallback, true);
    return fallback;
}

// A helper agent of the agent's scene under the agent's node, placed relative to it; null
// when the scene refuses it. A set-up pass it starts may end agent (and its walk animator).
Agent* WalkMakeAttachedAgent(Agent* agent, const String& name, const Handle<PropertySet>& props,
                             const Vector3& position) {
    Scene* scene = agent->mpScene;
    if (!scene) return nullptr;
    WeakPtr<Agent> owner(agent);
    Agent* made = scene->CreateAgent(name, props, position, Quaternion(), true);
    Agent* still = owner.Get();
    if (made && made->mpNode && still && still->mpNode) made->mpNode->AttachToParent(*still->mpNode, false);
    return made;
}

} // namespace

void WalkAnimator::StartTalkController(const AnimOrChore& value) {
    mTalkingIdleAnim.Clear();
    Agent* agent = mpAgent.get();
    Animation* animation = nullptr;
    Chore* chore = nullptr;
    if (agent && agent->mpNode && value.HasObject()) {
        if (value.GetHeldType() == GetMetaClassDescription<Animation>())
            animation = value.mhAnim.GetObject();
        else if (gWalkChorePlayer)
            chore = value.mhChore.GetObject();
    }
    if (!animation && !chore) {
        mpTalkController = nullptr;
        return;
    }
    mTalkingIdleAnim = value;
    mTalkingIdleAnim.Lock();
    mpTalkController = new PlaybackController();
    PlaybackController* c = mpTalkController.get();
    if (!c) return;
    c->SetPriority(kWalkTalkPriority);
    c->SetFlags(PlaybackController::eLooping);
    const float length = mTalkingIdleAnim.GetLength();
    c->SetLength(length);
    c->SetContribution(0.0f);
    c->SetTimeScale(0.85f + 0.3f * WalkRandom());
    c->SetTime(WalkRandom() * length);
    if (animation) {
        if (AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true)) {
            manager->mpAgent = agent;
            manager->ApplyAnimation(c, animation, kWalkAllTargets);
        }
    } else {
        gWalkChorePlayer(chore, c, kWalkTalkPriority, agent);
    }
    c->SetName(value.GetName());
    c->Play();
}

void WalkAnimator::SetTalking(bool talking) {
    if (talking) {
        if (mpTalkController) return;
        StartTalkController(WalkAgentKey(mpAgent.get(), WalkAnimatorKey::kTalkingIdle, AnimOrChore()));
        if (PlaybackController* c = mpTalkController.get()) {
            c->SetContribution(1.0f);
            c->FadeIn(WalkTalkTransitionTime(), PlaybackController::eFadeLinear);
        }
        return;
    }
    if (PlaybackController* c = mpTalkController.get()) {
        // The controller system keeps it through the fade and collects it afterwards.
        c->FadeOut(WalkTalkTransitionTime(), PlaybackController::eFadeLinear);
        mpTalkController = nullptr;
    }
}

void WalkAnimator::SetTalkingIdleAnimation(const AnimOrChore& value) {
    // Not talking: the value waits for the next start.
    if (!WalkAgentKey(mpAgent.get(), WalkAnimatorKey::kTalking, false)) return;
    if (mpTalkController && value.GetAddress() == mTalkingIdleAnim.GetAddress()) return;
    Ptr<PlaybackController> previous = mpTalkController;
    StartTalkController(value);
    PlaybackController::CrossFade(previous.get(), mpTalkController.get(), WalkTalkTransitionTime(), 1.0f, 0);
}

// ---- look-at targets and shadow

void WalkAnimator::SetEyeLookAtProperties(const Handle<PropertySet>& value) {
    Agent* agent = mpAgent.get();
    if (!agent || !value.GetObject()) return;
    const String name(String("obj_lookAt") + agent->mName);
    if (Agent::FindByName(Symbol(name))) return;
    const Vector3 position = WalkAgentKey(agent, kWalkEyeLookAtPositionKey, Vector3(0.0f, 0.0f, 0.0f));
    WalkMakeAttachedAgent(agent, name, value, position);
}

void WalkAnimator::SetLookAtTargetPosition(const Vector3& value) {
    Agent* agent = mpAgent.get();
    Node* root = agent ? agent->mpNode : nullptr;
    SkeletonInstance* skeleton = root ? root->GetObjData<SkeletonInstance>(Symbol(), false) : nullptr;
    if (!skeleton) return;
    const String name = WalkAgentKey(agent, Symbol(kLookAtTargetNodeNameKey), String(kDefaultLookAtNodeName));
    ExtraNodeData* data = SkeletonInstanceAnim::FindOrCreateNode(*skeleton, Symbol(name.c_str()), true);
    if (!data) return;
    Node& node = data->mNode;
    node.mLocalXform.mTrans = value;
    node.InvalidateWorldTransform();
    if (node.GetParent() != root) node.AttachToParent(*root, false);
}

Ptr<Agent> WalkAnimator::GetShadowAgent() {
    Agent* agent = mpAgent.get();
    return Ptr<Agent>(agent ? Agent::FindByName(Symbol(String(agent->mName + "_shadow"))) : nullptr);
}

void WalkAnimator::SetShadowProperties(const Handle<PropertySet>& value) {
    Agent* agent = mpAgent.get();
    PropertySet* shadowSet = agent ? value.GetObject() : nullptr;
    if (!shadowSet || GetShadowAgent()) return;
    const String agentName = agent->mName;
    const String name(agentName + "_shadow");
    Scene* scene = agent->mpScene;
    Vector3 position(0.0f, 0.001f, 0.0f);
    if (shadowSet->HasKey(kWalkShadowOffsetKey, true)) shadowSet->GetKeyValue(kWalkShadowOffsetKey, position, true);
    if (!WalkMakeAttachedAgent(agent, name, value, position) || !scene) return;
    // The shadow starts as visible as its agent.
    Handle<PropertySet> own = scene->GetAgentRuntimeProps(agentName);
    Handle<PropertySet> shadows = scene->GetAgentRuntimeProps(name);
    PropertySet* ownSet = own.GetObject();
    PropertySet* shadowRuntime = shadows.GetObject();
    if (!ownSet || !shadowRuntime) return;
    bool visible = false;
    ownSet->GetKeyValue(kWalkRuntimeVisibleKey, visible, true);
    shadowRuntime->SetKeyValue(kWalkRuntimeVisibleKey, visible, true);
}

// ---- hiding, animation set and walk boxes

void WalkAnimator::SetHidden(bool hidden) {
    if (Ptr<Agent> shadow = GetShadowAgent()) shadow->SetHidden(hidden);
    if (hidden) {
        for (PlaybackController* c : {mpEyeController.get(), mpIdleController.get(), mpFaceIdleController.get()})
            if (c) c->Stop();
        return;
    }
    // Slots skipped while hidden are built now.
    if (Agent* agent = mpAgent.get())
        if (PropertySet* props = agent->mhAgentProps.GetObject()) props->CallAllKeyCallbacksForTarget(this);
    for (PlaybackController* c : {mpEyeController.get(), mpIdleController.get(), mpFaceIdleController.get()})
        if (c) c->Play();
}

void WalkAnimator::SetAnimationSet(const Set<String>& value) {
    Agent* agent = mpAgent.get();
    if (!agent || !agent->mpNode) return;
    AnimationManager* manager = agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
    if (!manager) return;
    manager->mpAgent = agent;
    manager->mNames = value;
}

void WalkAnimator::SetWalkBoxes(const Handle<WalkBoxes>& value) {
    // The new lock first: the same record must not drop to no lock on the way.
    if (HandleObjectInfo* record = value.GetHandleObjectInfo()) record->ModifyLockCount(1);
    if (HandleObjectInfo* record = mhWalkBoxes.GetHandleObjectInfo()) record->ModifyLockCount(-1);
    mhWalkBoxes = value;
}

// ---- per frame

void WalkAnimator::Update() {
    Agent* agent = mpAgent.get();
    Node* node = agent ? agent->mpNode : nullptr;
    if (!node) return;
    const float ts = agent->mpScene ? agent->mpScene->mTimeScale : 1.0f;
    if (ts == 0.0f) return;
    ScriptEngineHost& host = GetScriptEngineHost();
    const float dt = host.GetTimeScale() * host.GetFrameTime() * ts;
    // No game time passed: nothing to measure.
    if (!(dt > 0.0f) || !std::isfinite(dt)) return;

    const Transform& world = node->GetWorldTransform();
    const Vector3 v = QuaternionRotateVector(world.mTrans - mPrevPos, world.mRot.Conjugate()) * (1.0f / dt);
    const float speed = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    const bool walking = !mbSkipUpdate && mbEnabled && speed <= mMaxWalkSpeed && speed > 0.0001f;

    if (PlaybackController* c = mpForwardController.get()) {
        if (walking) {
            c->Pause();
            float contribution = c->GetEffectiveContribution();
            if (contribution < 1.0f) {
                contribution = mbBlendAnimations ? std::min(contribution + dt / mFadeInTime, 1.0f) : 1.0f;
            }
            float time = c->GetTime() + dt;
            if (AnimationValueInterfaceBase* relative = mpRelativeNodeValue.get()) {
                c->SetContribution(1.0f);
                const Transform t = WalkEvaluate(*relative, *c);
                float rate = v.z / t.mTrans.z;
                if (mbUseForwardScaleMinClamp && rate < mForwardScaleMinClamp) rate = mForwardScaleMinClamp;
                if (std::isfinite(rate) && std::fabs(rate) < 1e30f && std::fabs(rate) > 0.001f)
                    time = c->GetTime() + rate * dt;
            }
            c->SetTime(time);
            c->SetContribution(contribution);
        } else {
            const float contribution = c->GetEffectiveContribution();
            if (contribution > 0.0f && !mbSkipUpdate) {
                const float next = mbBlendAnimations ? contribution - std::min(dt / mFadeOutTime, 1.0f) : 0.0f;
                c->SetContribution(next > 0.0f ? next : 0.0f);
            } else {
                c->SetTime(0.0f);
                c->Stop();
            }
        }
    }
    mbSkipUpdate = false;
    mPrevPos = node->GetWorldTransform().mTrans;
}

void WalkAnimator::UpdateAll(float) {
    List& list = GetList();
    for (WalkAnimator* w = list.GetHead(); w;) {
        WalkAnimator* next = List::Next(w);
        w->Update();
        w = next;
    }
}

Vector3 WalkAnimator::GetForwardAnimVelocity() {
    AnimationValueInterfaceBase* relative = mpRelativeNodeValue.get();
    PlaybackController* c = mpForwardController.get();
    if (!relative || !c) return Vector3();
    const float contribution = c->GetContribution();
    c->SetContribution(1.0f);
    const bool activated = !c->HasFlags(PlaybackController::eActive);
    if (activated) c->SetActive(true);
    const Vector3 velocity = WalkEvaluate(*relative, *c).mTrans * mWalkSpeedScale;
    if (activated) c->SetActive(false);
    c->SetContribution(contribution);
    return velocity;
}

void WalkAnimator::SetForwardSampling(bool begin) {
    const bool skip = mbSkipUpdate;
    if (PlaybackController* c = mpForwardController.get()) {
        if (begin) {
            mbSavedForwardActive = c->HasFlags(PlaybackController::eActive);
            mSavedForwardContribution = c->GetEffectiveContribution();
            c->SetActive(true);
            c->SetContribution(1.0f);
        } else {
            c->SetActive(mbSavedForwardActive);
            c->SetContribution(mSavedForwardContribution);
        }
    }
    mbSkipUpdate = skip;
}
