#pragma once
// SkeletonPoseCompoundValue: single-bone Transform values (class 3), each named after its
// bone, gathered into one whole-skeleton value (class 8) that evaluates straight into a
// PoseRecord. It holds homogenous values (eValueHomogenous, 0x200) only and is homogenous
// itself; additive values go to their own list and make the compound additive. Bone
// indices are cached per skeleton and resolved again after every addition.
//
// Built by the pose mixer (a Transform value added to it), by Animation::AddToChore and by
// lip sync; it deletes the values it holds that carry eValueOwnedByMixer. Blocks of the
// pool "SkeletonPoseCompoundValue". Description "SkeletonPoseCompoundValue": the base
// class member only. Not copyable (the values it owns would be deleted twice). Main
// thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "meta/DCArray.h"

class Skeleton;
struct PoseRecord;

class SkeletonPoseCompoundValue final : public AnimationValueInterfaceBase {
public:
    struct Entry {
        AnimationValueInterfaceBase* mpValue = nullptr;
        float mWeight = 0.0f;
        int32_t mBoneIndex = -1; // in the resolved skeleton; -1 when not a bone of it
    };

    SkeletonPoseCompoundValue() = default;
    SkeletonPoseCompoundValue(const SkeletonPoseCompoundValue&) = delete;
    SkeletonPoseCompoundValue& operator=(const SkeletonPoseCompoundValue&) = delete;
    // Releases every value (absolute entries first): owned ones are deleted.
    ~SkeletonPoseCompoundValue() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // Every held value's names, absolute entries first.
    void CollectNames(Set<Symbol>& names) override;
    MetaClassDescription* GetValueType() override;
    // result is a PoseRecord; contribution holds one weight per bone of its skeleton.
    void ComputeValue(void* result, PlaybackController* controller, float time, const float* contribution) override;
    MetaClassDescription* GetMetaClassDescription() override;

    // Adds a single-bone value with a weight on its bone's contribution. False for null
    // and for a value without 0x200 (silently), and, with a console line, when the
    // compound holds values without being homogenous. True without adding for a weight
    // of 1e-5 or less and for a name already held.
    bool AddTransformValue(AnimationValueInterfaceBase* value, float weight);
    // Whether a held value (absolute entries first) has name.
    bool Contains(Symbol name) const;
    // Every entry's bone index in skeleton, when it differs from the resolved one.
    void ResolveBoneIndices(Skeleton* skeleton);

    const DCArray<Entry>& GetAbsoluteEntries() const { return mAbsolute; }
    const DCArray<Entry>& GetAdditiveEntries() const { return mAdditive; }
    Skeleton* GetResolvedSkeleton() const { return mpResolvedSkeleton; }

    GE_META_CLASS("SkeletonPoseCompoundValue", 0);

private:
    float WriteEntries(PoseRecord& pose, const DCArray<Entry>& entries, PlaybackController* controller, float time,
                       const float* contribution, bool additive);

    DCArray<Entry> mAbsolute;
    DCArray<Entry> mAdditive;
    Skeleton* mpResolvedSkeleton = nullptr;
};
