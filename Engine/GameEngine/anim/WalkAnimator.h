#pragma once
// WalkAnimator: the walk, idle, talk and eye controllers of one agent, attached to the
// agent's node under the empty name. This is the record and its reflected form; walking
// itself (reading the module's keys, fading the walk cycle, the per-frame step) comes
// with movement, which may move the record to its folder. Every constructed walk animator
// is appended to the global list of walk animators; destruction unlinks it.
//
// A copy takes the source's agent, controllers (one more reference each, the old ones
// released), animation slots (one more handle reference each) and values, but fresh links
// and an empty forward-animation callback list: it is in no list, and callbacks registered
// on the source stay the source's.
//
// Description "WalkAnimator", flags 0, members in order mpAgent (never stored),
// mpIdleController, mpFaceIdleController, mpEyeController, mpTalkController,
// mpForwardController (Ptr<PlaybackController>, never stored), mPrevPos, mPrevQuat,
// mIdleScaleRange, mIdleForceStart; operations 54 (preload the record of every handle of
// the five animation slots with the float priority given) and 62 (insert, per slot, the
// animation's record, else the chore's, into the Set<HandleObjectInfo*> given).
// Main thread only.
#include "anim/ControllerSet.h"
#include "core/CallbackList.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/Quaternion.h"
#include "core/TRange.h"
#include "core/Vector.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"

class Agent;

class WalkAnimator : public ListNode<WalkAnimator, 0> {
public:
    using List = IntrusiveList<WalkAnimator, 0>;

    // An animation slot: the animation or the chore it plays. Until the animation and
    // chore types exist their records are held untyped.
    struct AnimSlot {
        HandleBase mhAnimation;
        HandleBase mhChore;
        // The record that stands for the slot: the animation's, else the chore's.
        HandleObjectInfo* GetRecord() const;
    };
    static constexpr int kSlotCount = 5;

    WalkAnimator();
    WalkAnimator(const WalkAnimator& other);
    WalkAnimator& operator=(const WalkAnimator&) = delete;
    ~WalkAnimator();

    // The walk animators in order of construction.
    static List& GetList();

    // Called with the new forward animation each time it is assigned.
    CallbackList mForwardAnimCallbacks;
    Ptr<Agent> mpAgent; // not counted
    Ptr<PlaybackController> mpIdleController;
    Ptr<PlaybackController> mpFaceIdleController;
    Ptr<PlaybackController> mpEyeController;
    Ptr<PlaybackController> mpTalkController;
    // Idle, face idle, forward, eyes, talking idle.
    AnimSlot mSlots[kSlotCount];
    Ptr<PlaybackController> mpForwardController;
    bool mbSkipUpdate = false;
    Vector3 mPrevPos;
    Quaternion mPrevQuat;
    bool mbEnabled = true;
    float mMaxWalkSpeed = 1000000.0f;
    bool mbBlendAnimations = true;
    float mWalkSpeedScale = 1.0f;
    float mTurnDampen = 0.0f;
    TRange<float> mIdleScaleRange;
    float mFadeInTime = 0.0f;
    float mFadeOutTime = 0.0f;
    float mIdleForceStart = 0.0f;

    GE_META_CLASS("WalkAnimator", 0);
};
