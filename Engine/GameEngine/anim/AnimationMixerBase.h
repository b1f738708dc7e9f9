#pragma once
// AnimationMixerBase: the animated value that blends every contribution to one target.
// A contribution (AnimationMixerValueInfo) pairs a PlaybackController with the value it
// plays and a caller-owned weight; it sits in exactly one of the mixer's two lists and in
// its controller's listener list, and holds one count of the controller.
//
// mActiveValues is ordered by controller priority, highest first, ties in the order the
// sort met them; mInactiveValues holds the rest (just added, disabled, or a controller
// below 1e-5), newest at the head. The lists are sorted lazily: anything that could change
// them sets eValueListDirty on the mixer and every mixer above it (mpParentMixer), and the
// first reader sorts. Typed mixers (AnimationMixer<T>) supply the blend. Mixers come from
// the pool "AnimationMixerBase", records from "AnimationMixerValueInfo". Not copyable.
// Main thread only.
#include <cstdint>

#include "anim/AnimationValueInterface.h"
#include "anim/PlaybackController.h"
#include "anim/PlaybackValueListener.h"
#include "core/IntrusiveList.h"
#include "core/Ptr.h"

class AnimationMixerBase;

// Weights of callers without their own: 512 times 1.0 once AnimationMixerInitFullWeights
// has run (the lifecycle's InitFullWeights step).
extern float kFullWeights[512];
void AnimationMixerInitFullWeights();

class AnimationMixerValueInfo final : public PlaybackValueListener, public ListNode<AnimationMixerValueInfo, 1> {
public:
    AnimationMixerValueInfo() = default;
    AnimationMixerValueInfo(const AnimationMixerValueInfo&) = delete;
    AnimationMixerValueInfo& operator=(const AnimationMixerValueInfo&) = delete;

    // Blocks of the pool "AnimationMixerValueInfo"; null when it cannot grow.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;

    // A crossing of 1e-5 re-sorts the mixer; the value itself is read at every mix.
    void OnContributionChanged(float oldValue, float newValue) override;
    void OnPriorityChanged(int32_t oldValue, int32_t newValue) override;
    // A crossing of 1.0 (additive or not) re-sorts the mixer.
    void OnAdditiveMixChanged(float oldValue, float newValue) override;

    AnimationMixerBase* mpMixer = nullptr;
    Ptr<PlaybackController> mpController;
    AnimationValueInterfaceBase* mpValue = nullptr;
    const float* mpContribution = nullptr;
};

using AnimationMixerValueList = IntrusiveList<AnimationMixerValueInfo, 1>;

// The release rule of a held value: a mixer loses its parent link; a value with
// eValueOwnedByMixer is deleted and the pointer cleared.
void ReleaseOwnedValue(AnimationValueInterfaceBase*& value);

class AnimationMixerBase : public AnimationValueInterfaceBase {
public:
    static constexpr int32_t kNoAdditivePriority = 9999999;
    // Contributions at or below this are nothing.
    static constexpr float kContributionEpsilon = 1e-5f;

    AnimationMixerBase() = default;
    AnimationMixerBase(const AnimationMixerBase&) = delete;
    AnimationMixerBase& operator=(const AnimationMixerBase&) = delete;
    // Releases every record (active list first), so every controller count goes back.
    ~AnimationMixerBase() override;

    // Blocks of the pool "AnimationMixerBase" (label "AnimationMixer"); every typed mixer
    // has the base's size. Null when the pool cannot grow.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    AnimationMixerBase* GetMixer() override { return this; }
    // A new record at the head of the inactive list, the mixer and its ancestors dirty,
    // the record at the tail of the controller's listeners; a mixer value gets this mixer
    // as its parent. Duplicates are not checked. Null controller or value: nothing.
    void AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value, const float* weights,
                  int extra) override;
    // Releases every record of controller; only the loss of an active one dirties the
    // mixer. True when any was removed.
    bool RemoveValues(PlaybackController* controller) override;

    // Rebuilds both lists and sets eValueDisabled, eValueAdditive and mMinAdditivePriority.
    void SortValues();
    void SortIfDirty() {
        if (HasFlags(eValueListDirty)) SortValues();
    }
    // eValueListDirty on this mixer and every mixer above it.
    void MarkDirty();
    // The first record of controller (active list, then inactive) whose value's additive
    // bit equals additive; out-of-date mixer values are sorted before the bit is read.
    AnimationMixerValueInfo* FindValueInfo(PlaybackController* controller, bool additive);

    const AnimationMixerValueList& GetActiveValues() const { return mActiveValues; }
    const AnimationMixerValueList& GetInactiveValues() const { return mInactiveValues; }
    AnimationMixerBase* GetParentMixer() const { return mpParentMixer; }
    int32_t GetMinAdditivePriority() const { return mMinAdditivePriority; }

protected:
    friend void ReleaseOwnedValue(AnimationValueInterfaceBase*& value);
    // Unlinks record from whichever list holds it and releases it.
    void ReleaseRecord(AnimationMixerValueList& list, AnimationMixerValueInfo* record);

    AnimationMixerValueList mInactiveValues;
    AnimationMixerValueList mActiveValues;
    AnimationMixerBase* mpParentMixer = nullptr;
    int32_t mMinAdditivePriority = kNoAdditivePriority;
};

// Sorts value when it is a mixer whose lists are out of date; null is ignored.
void AnimationMixer_SortValuesIfNonNull(AnimationValueInterfaceBase* value);
