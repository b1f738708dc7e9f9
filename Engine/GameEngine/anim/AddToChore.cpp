#include "anim/AddToChore.h"

#include "anim/PlaybackController.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "meta/MetaOperation.h"

namespace {
constexpr uint32_t kBoneClass = 3;
constexpr uint32_t kClass4 = 4;
constexpr uint32_t kPoseClass = 8;
} // namespace

AddToChoreGatherer::AddToChoreGatherer(AddToChoreContext& context, HandleObjectInfo* handle)
    : mContext(context), mpController(context.mpController) {
    if (mpController && handle) mpController->AddHandleLock(handle);
}

AddToChoreGatherer::~AddToChoreGatherer() { delete mpCompound; }

void AddToChoreGatherer::Add(AnimationValueInterfaceBase* value) {
    if (!value) return;
    if (mpController && mpController->HasFlags(PlaybackController::eNoPose) && value->IsConstantValue()) return;
    const uint32_t kind = value->GetFlagsHighByte();
    if ((mContext.mResourceFlags & AddToChoreContext::eResourceNoClass4) && kind == kClass4) return;
    if (kind != kBoneClass || value->GetMixer()) {
        if (mContext.mpAgentInst) mContext.mpAgentInst->AddValue(mContext, value);
        return;
    }
    if (!mpCompound) {
        mpCompound = new SkeletonPoseCompoundValue();
        if (!mpCompound) return;
        mpCompound->mName = Symbol("SkeletonPose");
        mpCompound->SetFlagsHighByte(kPoseClass);
        mpCompound->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer);
    }
    // A value the compound refuses (not homogenous) is dropped.
    mpCompound->AddTransformValue(value, 1.0f);
}

int AddToChoreGatherer::Finish() {
    if (mpCompound && mContext.mpAgentInst) {
        mContext.mpAgentInst->AddValue(mContext, mpCompound);
        mpCompound = nullptr;
    }
    mpController = nullptr;
    return eMetaOp_Succeed;
}
