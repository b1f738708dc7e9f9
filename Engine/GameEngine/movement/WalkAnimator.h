#pragma once
// WalkAnimator: the walk, idle, talk and eye controllers of one agent, attached to the
// agent's node under the empty name. WalkAnimator.cpp holds the record, its reflected form
// and its teardown; the behaviour (binding to the agent, the key handlers, the slots, the
// per-frame step) is in WalkAnimatorBehaviour.cpp. Every constructed walk animator is
// appended to the global list of walk animators; destruction unlinks it.
//
// A copy takes the source's agent, controllers (one more reference each), animation slots
// (one more handle reference each, unlocked), walk boxes (one more lock) and values, but
// fresh links and an empty forward-animation callback list: it is in no list, callbacks
// registered on the source stay the source's, and its death releases the controllers
// without killing them.
//
// Description "WalkAnimator", flags 0, members in order mpAgent (never stored),
// mpIdleController, mpFaceIdleController, mpEyeController, mpTalkController,
// mpForwardController (Ptr<PlaybackController>, never stored), mPrevPos, mPrevQuat,
// mIdleScaleRange, mIdleForceStart; operations 54 (preload every animation slot's object
// with the float priority given) and 62 (insert, per slot, the animation's record, else
// the chore's, into the Set<HandleObjectInfo*> given). Main thread only.
#include "anim/AnimOrChore.h"
#include "anim/AnimationValueInterface.h"
#include "anim/ControllerSet.h"
#include "core/CallbackList.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/TRange.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "scene/WalkBoxes.h"

class Agent;
class Animation;
class PropertySet;

class WalkAnimator : public ListNode<WalkAnimator, 0> {
public:
    using List = IntrusiveList<WalkAnimator, 0>;
    static constexpr int kSlotCount = 5;

    WalkAnimator();
    WalkAnimator(const WalkAnimator& other);
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    // Leaves the list; kills and releases the eye, idle, face-idle, forward and talk
    // controllers; removes its key callbacks from the agent's property set; releases the
    // walk boxes' lock and the slots; deletes the forward-animation callbacks.
    ~WalkAnimator();

    // The walk animators in order of construction.
    static List& GetList();

    // The five animation slots in the order idle, face idle, forward, eyes, talking idle.
    const AnimOrChore* GetSlot(int index) const;

    // ---- behaviour (WalkAnimatorBehaviour.cpp)
    // The module's attach step: a walk animator for an agent whose property set is the
    // module file or has it as an ancestor, hung on the root node and bound.
    static void Attach(Agent* agent, const Handle<PropertySet>& moduleFile);
    // Drops the key callbacks of the previous agent, binds agent (null: none) and, for an
    // agent, registers the 22 key handlers, calls each once and takes the node's world
    // position and rotation as the previous ones.
    void SetAgent(Agent* agent);
    // One frame: measures the node's movement and fades and advances the walk cycle.
    void Update();
    // Update on every walk animator, from the oldest (the argument is not used).
    static void UpdateAll(float frameTime);
    // The next update takes the movement since the last one as a jump.
    void SkipNextUpdate() { mbSkipUpdate = true; }
    // The forward animation's own velocity times "Walk Speed Scale"; zero without a
    // "relativeNode" value.
    Vector3 GetForwardAnimVelocity();
    // begin: keeps the forward controller's active state and contribution, then makes it
    // active at full contribution; otherwise restores both. mbSkipUpdate is kept either way.
    void SetForwardSampling(bool begin);

    // Key handlers (each typed by its key's value).
    void SetForwardAnimation(const AnimOrChore& value);
    void SetIdleAnimation(const AnimOrChore& value);
    void SetIdleFaceAnimation(const AnimOrChore& value);
    void SetEyesAnimation(const AnimOrChore& value);
    void SetIdleScaleRange(const TRange<float>& value) { mIdleScaleRange = value; }
    void SetIdleForceStart(float value) { mIdleForceStart = value; }
    void SetBlendAnimations(bool value) { mbBlendAnimations = value; }
    void SetFadeInTime(float value) { mFadeInTime = value; }
    void SetFadeOutTime(float value) { mFadeOutTime = value; }
    void SetTurnDampen(float value) { mTurnDampen = value; }
    void SetUseForwardScaleMinClamp(bool value) { mbUseForwardScaleMinClamp = value; }
    void SetForwardScaleMinClamp(float value) { mForwardScaleMinClamp = value; }
    void SetWalkSpeedScale(float value) { mWalkSpeedScale = value; }
    void SetEnabled(bool value) { mbEnabled = value; }
    void SetMaxWalkSpeed(float value) { mMaxWalkSpeed = value; }
    // Talking: true starts the talking idle ("Talking Idle") with a fade-in, false fades
    // the talk controller out and lets it go. A new talking idle while talking crossfades.
    // Both fades take the preference "Talking Idle Transition Time" (0.1 s without one).
    void SetTalking(bool value);
    void SetTalkingIdleAnimation(const AnimOrChore& value);
    // The first loadable set makes the agent "obj_lookAt" + the agent's name under the
    // agent's node, at "Eye Look-At Position"; later values change nothing.
    void SetEyeLookAtProperties(const Handle<PropertySet>& value);
    // The first loadable set makes the shadow agent under the agent's node (at the set's
    // "Shadow Offset", else (0, 0.001, 0)), as visible as the agent.
    void SetShadowProperties(const Handle<PropertySet>& value);
    // The node AnimationManager's set of names becomes a copy of value.
    void SetAnimationSet(const Set<String>& value);
    // With a skeleton instance: its node named "Look-at Target Node Name" ("LookHere"),
    // made when missing, hangs under the agent's node at value.
    void SetLookAtTargetPosition(const Vector3& value);
    // Moves one lock from the previous walk boxes' record to the new one's.
    void SetWalkBoxes(const Handle<WalkBoxes>& value);
    // A new talk controller (priority 10000, looping, contribution 0, random rate and
    // start) playing value; none for an empty or unplayable value.
    void StartTalkController(const AnimOrChore& value);
    // The agent named the agent's name + "_shadow", made by "Shadow Properties"; null
    // when there is none.
    Ptr<Agent> GetShadowAgent();
    // The agent's hidden state changed: the shadow follows; hiding stops the eye, idle and
    // face-idle controllers, showing calls every key handler again and plays them.
    void SetHidden(bool hidden);

    // Called with the new forward Ptr<Animation>'s object (possibly null) each time the
    // forward animation is assigned.
    CallbackList mForwardAnimCallbacks;
    Ptr<Agent> mpAgent; // not counted
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    AnimOrChore mIdleAnim;
    AnimOrChore mIdleFaceAnim;
    AnimOrChore mForwardAnim;
    AnimOrChore mEyesAnim;
    AnimOrChore mTalkingIdleAnim;
    Ptr<Animation> mpForwardAnimation;
    Ptr<PlaybackController> mpForwardController;
    Ptr<AnimationValueInterfaceBase> mpRelativeNodeValue; // the forward animation's "relativeNode"
    Handle<WalkBoxes> mhWalkBoxes;
    bool mbSkipUpdate = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbEnabled = true;
    float mMaxWalkSpeed = 1000000.0f;
    bool mbBlendAnimations = true;
    // The forward controller's state kept by SetForwardSampling.
    bool mbSavedForwardActive = false;
    float mSavedForwardContribution = 0.0f;
    // Members only a key sets start from the module's own defaults (docs/movement.md).
    bool mbUseForwardScaleMinClamp = false;
    float mForwardScaleMinClamp = 0.0f;
    float mWalkSpeedScale = 1.0f;
    float mTurnDampen = 12.5f;
    TRange<float> mIdleScaleRange;
    float mFadeInTime = 0.25f;
    float mFadeOutTime = 0.25f;
    float mIdleForceStart = -1.0f;

    GE_META_CLASS("WalkAnimator", 0);

private:
    bool mbCopy = false;
};
