#include "anim/WalkAnimator.h"

#include "meta/IntrinsicTypes.h"
#include "meta/PtrBase.h"
#include "meta/ValueTypes.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"

namespace {

int PreloadSlots(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* walker = static_cast<WalkAnimator*>(obj);
    if (!walker) return eMetaOp_Fail;
    const float priority = arg ? *static_cast<const float*>(arg) : 0.0f;
    for (const WalkAnimator::AnimSlot& slot : walker->mSlots) {
        for (const HandleBase* h : {&slot.mhAnimation, &slot.mhChore})
            if (HandleObjectInfo* record = h->GetHandleObjectInfo()) record->Preload(priority);
    }
    return eMetaOp_Succeed;
}

int CollectSlotRecords(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* walker = static_cast<WalkAnimator*>(obj);
    if (!walker || !arg) return eMetaOp_Fail;
    auto* records = static_cast<Set<HandleObjectInfo*>*>(arg);
    for (const WalkAnimator::AnimSlot& slot : walker->mSlots)
        if (HandleObjectInfo* record = slot.GetRecord()) records->insert(record);
    return eMetaOp_Succeed;
}

} // namespace

HandleObjectInfo* WalkAnimator::AnimSlot::GetRecord() const {
    if (HandleObjectInfo* record = mhAnimation.GetHandleObjectInfo()) return record;
    return mhChore.GetHandleObjectInfo();
}

WalkAnimator::WalkAnimator() { GetList().PushBack(this); }

// Fresh links (ListNode's copy) and an empty callback list: see the header.
WalkAnimator::WalkAnimator(const WalkAnimator& o)
    : ListNode(o), mpAgent(o.mpAgent), mpIdleController(o.mpIdleController),
      mpFaceIdleController(o.mpFaceIdleController), mpEyeController(o.mpEyeController),
      mpTalkController(o.mpTalkController), mpForwardController(o.mpForwardController), mbSkipUpdate(o.mbSkipUpdate),
      mPrevPos(o.mPrevPos), mPrevQuat(o.mPrevQuat), mbEnabled(o.mbEnabled), mMaxWalkSpeed(o.mMaxWalkSpeed),
      mbBlendAnimations(o.mbBlendAnimations), mWalkSpeedScale(o.mWalkSpeedScale), mTurnDampen(o.mTurnDampen),
      mIdleScaleRange(o.mIdleScaleRange), mFadeInTime(o.mFadeInTime), mFadeOutTime(o.mFadeOutTime),
      mIdleForceStart(o.mIdleForceStart) {
    for (int i = 0; i < kSlotCount; ++i) mSlots[i] = o.mSlots[i];
}

WalkAnimator::~WalkAnimator() {
    List& list = GetList();
    if (list.IsLinked(this)) list.Remove(this);
}

WalkAnimator::List& WalkAnimator::GetList() {
    static List list;
    return list;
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
