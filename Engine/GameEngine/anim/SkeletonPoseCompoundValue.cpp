#include "anim/SkeletonPoseCompoundValue.h"

#include "anim/AnimationMixerBase.h"
#include "anim/SkeletonPose.h"
#include "core/BlockPool.h"
#include "core/ComputedValueDerived.h"
#include "core/EngineConsole.h"
#include "scene/Skeleton.h"

namespace {

constexpr float kSmallest = 1e-5f;

BlockPool& CompoundPool() {
    static BlockPool sPool(false, "SkeletonPoseCompoundValue", sizeof(SkeletonPoseCompoundValue), 64, 64, -2);
    return sPool;
}

void* NewCompound() { return new SkeletonPoseCompoundValue(); }
void DeleteCompound(void* obj) { delete static_cast<SkeletonPoseCompoundValue*>(obj); }

} // namespace

void* SkeletonPoseCompoundValue::operator new(size_t) noexcept {
    return CompoundPool().Alloc(0, "SkeletonPoseCompoundValue");
}

void SkeletonPoseCompoundValue::operator delete(void* block) noexcept { CompoundPool().Free(block); }

SkeletonPoseCompoundValue::~SkeletonPoseCompoundValue() {
    for (Entry& e : mAbsolute) ReleaseOwnedValue(e.mpValue);
    for (Entry& e : mAdditive) ReleaseOwnedValue(e.mpValue);
}

void SkeletonPoseCompoundValue::BuildMetaClass(MetaClassDescription& d) {
    // Pool blocks, not the engine heap.
    d.mLifecycle.mpNew = &NewCompound;
    d.mLifecycle.mpDelete = &DeleteCompound;
    GE_META_BASE(d, SkeletonPoseCompoundValue, AnimationValueInterfaceBase);
}

MetaClassDescription* SkeletonPoseCompoundValue::GetValueType() { return ::GetMetaClassDescription<SkeletonPose>(); }

MetaClassDescription* SkeletonPoseCompoundValue::GetMetaClassDescription() {
    return ::GetMetaClassDescription<SkeletonPoseCompoundValue>();
}

void SkeletonPoseCompoundValue::CollectNames(Set<Symbol>& names) {
    for (Entry& e : mAbsolute)
        if (e.mpValue) e.mpValue->CollectNames(names);
    for (Entry& e : mAdditive)
        if (e.mpValue) e.mpValue->CollectNames(names);
}

bool SkeletonPoseCompoundValue::Contains(Symbol name) const {
    for (const Entry& e : mAbsolute)
        if (e.mpValue && e.mpValue->mName == name) return true;
    for (const Entry& e : mAdditive)
        if (e.mpValue && e.mpValue->mName == name) return true;
    return false;
}

bool SkeletonPoseCompoundValue::AddTransformValue(AnimationValueInterfaceBase* value, float weight) {
    if (!value || !value->HasFlags(eValueHomogenous)) return false;
    if (mAbsolute.IsEmpty() && mAdditive.IsEmpty()) {
        SetFlags(eValueHomogenous);
    } else if (!HasFlags(eValueHomogenous)) {
        ConsolePrintf("Animation %s: Attempt to mix homogenous and non homogenous data in skeleton for bone %s\n", "",
                      value->mName.CRCAsCString());
        return false;
    }
    if (weight <= kSmallest || Contains(value->mName)) return true;
    if (value->HasFlags(eValueListDirty)) AnimationMixer_SortValuesIfNonNull(value);
    const bool additive = value->HasFlags(eValueAdditive);
    DCArray<Entry>& list = additive ? mAdditive : mAbsolute;
    if (!list.PushBack(Entry{value, weight, -1})) return false;
    if (additive) SetFlags(eValueAdditive);
    mpResolvedSkeleton = nullptr;
    return true;
}

void SkeletonPoseCompoundValue::ResolveBoneIndices(Skeleton* skeleton) {
    if (skeleton == mpResolvedSkeleton) return;
    for (DCArray<Entry>* list : {&mAbsolute, &mAdditive})
        for (Entry& e : *list) e.mBoneIndex = skeleton && e.mpValue ? skeleton->FindEntryIndex(e.mpValue->mName) : -1;
    mpResolvedSkeleton = skeleton;
}

float SkeletonPoseCompoundValue::WriteEntries(PoseRecord& pose, const DCArray<Entry>& entries,
                                              PlaybackController* controller, float time, const float* contribution,
                                              bool additive) {
    float sum = 0.0f;
    for (const Entry& e : entries) {
        // Indices past the record (a refused skeleton) write nothing.
        if (e.mBoneIndex < 0 || uint32_t(e.mBoneIndex) >= pose.mBoneCount || !e.mpValue) continue;
        const uint32_t bone = uint32_t(e.mBoneIndex);
        const float c = contribution[bone];
        if (c <= kSmallest) continue;
        ComputedValue<Transform> r;
        r.mValue = ComputedValueInitial<Transform>::Value();
        r.mAdditiveValue = ComputedValueInitial<Transform>::AdditiveValue();
        const float weight = e.mWeight * c;
        e.mpValue->ComputeValue(&r, controller, time, &weight);
        const float w = r.mRotationContribution > r.mTranslationContribution ? r.mRotationContribution
                                                                              : r.mTranslationContribution;
        PoseWriteAbsolute(pose, bone, r.mValue, w);
        if (additive && pose.mpAdditive) pose.SetAdditiveBoneTransform(bone, r.mAdditiveValue);
        sum += w;
    }
    return sum;
}

void SkeletonPoseCompoundValue::ComputeValue(void* result, PlaybackController* controller, float time,
                                             const float* contribution) {
    if (!result) return;
    auto& pose = *static_cast<PoseRecord*>(result);
    if (!pose.mpValue) return;
    if (!contribution) contribution = kFullWeights;
    ResolveBoneIndices(pose.mpSkeleton);
    float sum = WriteEntries(pose, mAbsolute, controller, time, contribution, false);
    sum += WriteEntries(pose, mAdditive, controller, time, contribution, true);
    PoseSetCoverage(pose, sum);
}
