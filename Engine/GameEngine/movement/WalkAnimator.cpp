#include "movement/WalkAnimator.h"

#include "anim/PlaybackController.h"
#include "meta/IntrinsicTypes.h"
#include "meta/PtrBase.h"
#include "meta/ValueTypes.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"

namespace {

int PreloadSlots(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* walker = static_cast<WalkAnimator*>(obj);
    if (!walker) return eMetaOp_Fail;
    const float priority = arg ? *static_cast<const float*>(arg) : 0.0f;
    for (int i = 0; i < WalkAnimator::kSlotCount; ++i) walker->GetSlot(i)->Preload(priority);
    return eMetaOp_Succeed;
}

int CollectSlotRecords(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* walker = static_cast<WalkAnimator*>(obj);
    if (!walker || !arg) return eMetaOp_Fail;
    auto* records = static_cast<Set<HandleObjectInfo*>*>(arg);
    for (int i = 0; i < WalkAnimator::kSlotCount; ++i) {
        const AnimOrChore& slot = *walker->GetSlot(i);
        HandleObjectInfo* record = slot.mhAnim.GetHandleObjectInfo();
        if (!record) record = slot.mhChore.GetHandleObjectInfo();
        if (record) records->insert(record);
    }
    return eMetaOp_Succeed;
}

void KillController(Ptr<PlaybackController>& controller) {
    if (controller) controller->Kill();
    controller = nullptr;
}

} // namespace

WalkAnimator::WalkAnimator() { GetList().PushBack(this); }

// Fresh links (ListNode's copy) and an empty callback list: see the header.
WalkAnimator::WalkAnimator(const WalkAnimator& o)
    : ListNode(o), mpAgent(o.mpAgent), mpIdleController(o.mpIdleController),
      mpFaceIdleController(o.mpFaceIdleController), mpEyeController(o.mpEyeController),
      mpTalkController(o.mpTalkController), mIdleAnim(o.mIdleAnim), mIdleFaceAnim(o.mIdleFaceAnim),
      mForwardAnim(o.mForwardAnim), mEyesAnim(o.mEyesAnim), mTalkingIdleAnim(o.mTalkingIdleAnim),
      mpForwardAnimation(o.mpForwardAnimation), mpForwardController(o.mpForwardController),
      mpRelativeNodeValue(o.mpRelativeNodeValue), mhWalkBoxes(o.mhWalkBoxes), mbSkipUpdate(o.mbSkipUpdate),
      mPrevPos(o.mPrevPos), mPrevQuat(o.mPrevQuat), mbEnabled(o.mbEnabled), mMaxWalkSpeed(o.mMaxWalkSpeed),
      mbBlendAnimations(o.mbBlendAnimations), mbSavedForwardActive(o.mbSavedForwardActive),
      mSavedForwardContribution(o.mSavedForwardContribution), mbUseForwardScaleMinClamp(o.mbUseForwardScaleMinClamp),
      mForwardScaleMinClamp(o.mForwardScaleMinClamp), mWalkSpeedScale(o.mWalkSpeedScale),
      mTurnDampen(o.mTurnDampen), mIdleScaleRange(o.mIdleScaleRange), mFadeInTime(o.mFadeInTime),
      mFadeOutTime(o.mFadeOutTime), mIdleForceStart(o.mIdleForceStart), mbCopy(true) {
    if (HandleObjectInfo* record = mhWalkBoxes.GetHandleObjectInfo()) record->ModifyLockCount(1);
}

WalkAnimator::~WalkAnimator() {
    List& list = GetList();
    if (list.IsLinked(this)) list.Remove(this);
    // A copy shares the source's controllers: only the source's death ends them.
    if (!mbCopy) {
        KillController(mpEyeController);
        KillController(mpIdleController);
        KillController(mpFaceIdleController);
        KillController(mpForwardController);
        KillController(mpTalkController);
    }
    if (Agent* agent = mpAgent.get())
        if (PropertySet* props = agent->mhAgentProps.GetObject()) props->RemoveAllCallbacks(this);
    mpAgent = nullptr;
    if (HandleObjectInfo* record = mhWalkBoxes.GetHandleObjectInfo()) record->ModifyLockCount(-1);
    mhWalkBoxes.Clear();
    mpRelativeNodeValue = nullptr;
    mpForwardAnimation = nullptr;
    mForwardAnimCallbacks.DeleteAll();
}

WalkAnimator::List& WalkAnimator::GetList() {
    static List list;
    return list;
}

const AnimOrChore* WalkAnimator::GetSlot(int index) const {
    switch (index) {
    case 0: return &mIdleAnim;
    case 1: return &mIdleFaceAnim;
    case 2: return &mForwardAnim;
    case 3: return &mEyesAnim;
    case 4: return &mTalkingIdleAnim;
    default: return nullptr;
    }
}

void WalkAnimator::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, WalkAnimator, mpAgent, Ptr<PtrBase>, 0);
    GE_META_MEMBER(d, WalkAnimator, mpIdleController, 0);
    GE_META_MEMBER(d, WalkAnimator, mpFaceIdleController, 0);
    GE_META_MEMBER(d, WalkAnimator, mpEyeController, 0);
    GE_META_MEMBER(d, WalkAnimator, mpTalkController, 0);
    GE_META_MEMBER(d, WalkAnimator, mpForwardController, 0);
    GE_META_MEMBER(d, WalkAnimator, mPrevPos, 0);
    GE_META_MEMBER(d, WalkAnimator, mPrevQuat, 0);
    GE_META_MEMBER(d, WalkAnimator, mIdleScaleRange, 0);
    GE_META_MEMBER(d, WalkAnimator, mIdleForceStart, 0);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &PreloadSlots);
    d.InstallOperation(MetaOperation_CollectHandleObjectInfos, &CollectSlotRecords);
}
