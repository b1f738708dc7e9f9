#include "anim/AnimationMixerBase.h"

#include "core/BlockPool.h"

float kFullWeights[512];

void AnimationMixerInitFullWeights() {
    for (float& w : kFullWeights) w = 1.0f;
}

namespace {

BlockPool& RecordPool() {
    static BlockPool sPool(false, "AnimationMixerValueInfo", sizeof(AnimationMixerValueInfo), 3072, 1024, -2);
    return sPool;
}

BlockPool& MixerPool() {
    static BlockPool sPool(false, "AnimationMixerBase", sizeof(AnimationMixerBase), 4096, 1024, -2);
    return sPool;
}

bool IsBelowThreshold(float contribution) { return contribution < AnimationMixerBase::kContributionEpsilon; }

} // namespace

void* AnimationMixerValueInfo::operator new(size_t) noexcept {
    return RecordPool().Alloc(0, "AnimationMixerValueInfo");
}

void AnimationMixerValueInfo::operator delete(void* block) noexcept { RecordPool().Free(block); }

void AnimationMixerValueInfo::OnContributionChanged(float oldValue, float newValue) {
    if (IsBelowThreshold(oldValue) != IsBelowThreshold(newValue)) mpMixer->MarkDirty();
}

void AnimationMixerValueInfo::OnPriorityChanged(int32_t, int32_t) { mpMixer->MarkDirty(); }

void AnimationMixerValueInfo::OnAdditiveMixChanged(float oldValue, float newValue) {
    if ((oldValue < 1.0f) != (newValue < 1.0f)) mpMixer->MarkDirty();
}

void ReleaseOwnedValue(AnimationValueInterfaceBase*& value) {
    if (!value) return;
    if (AnimationMixerBase* mixer = value->GetMixer()) mixer->mpParentMixer = nullptr;
    if (value->HasFlags(AnimationValueInterfaceBase::eValueOwnedByMixer)) {
        delete value;
        value = nullptr;
    }
}

void* AnimationMixerBase::operator new(size_t) noexcept { return MixerPool().Alloc(0, "AnimationMixer"); }

void AnimationMixerBase::operator delete(void* block) noexcept { MixerPool().Free(block); }

AnimationMixerBase::~AnimationMixerBase() {
    while (AnimationMixerValueInfo* r = mActiveValues.GetHead()) ReleaseRecord(mActiveValues, r);
    while (AnimationMixerValueInfo* r = mInactiveValues.GetHead()) ReleaseRecord(mInactiveValues, r);
    mpParentMixer = nullptr;
}

void AnimationMixerBase::AddValue(PlaybackController* controller, AnimationValueInterfaceBase* value,
                                  const float* weights, int) {
    if (!controller || !value) return;
    auto* record = new AnimationMixerValueInfo;
    if (!record) return;
    record->mpMixer = this;
    record->mpController = Ptr<PlaybackController>(controller);
    record->mpValue = value;
    record->mpContribution = weights ? weights : kFullWeights;
    mInactiveValues.PushFront(record);
    MarkDirty();
    controller->AddValueListener(record);
    if (AnimationMixerBase* child = value->GetMixer()) child->mpParentMixer = this;
}

void AnimationMixerBase::ReleaseRecord(AnimationMixerValueList& list, AnimationMixerValueInfo* record) {
    list.Remove(record);
    if (PlaybackController* c = record->mpController.get()) c->RemoveValueListener(record);
    ReleaseOwnedValue(record->mpValue);
    record->mpValue = nullptr;
    record->mpController = Ptr<PlaybackController>();
    delete record;
}

bool AnimationMixerBase::RemoveValues(PlaybackController* controller) {
    bool removedActive = false, removedInactive = false;
    for (AnimationMixerValueInfo* r = mActiveValues.GetHead(); r;) {
        AnimationMixerValueInfo* next = AnimationMixerValueList::Next(r);
        if (r->mpController.get() == controller) {
            ReleaseRecord(mActiveValues, r);
            removedActive = true;
        }
        r = next;
    }
    for (AnimationMixerValueInfo* r = mInactiveValues.GetHead(); r;) {
        AnimationMixerValueInfo* next = AnimationMixerValueList::Next(r);
        if (r->mpController.get() == controller) {
            ReleaseRecord(mInactiveValues, r);
            removedInactive = true;
        }
        r = next;
    }
    if (removedActive) MarkDirty();
    return removedActive || removedInactive;
}

void AnimationMixerBase::MarkDirty() {
    for (AnimationMixerBase* m = this; m; m = m->mpParentMixer) m->SetFlags(eValueListDirty);
}

void AnimationMixerBase::SortValues() {
    ClearFlags(eValueListDirty);
    // One sequence: the former active records in order, then the inactive ones from the head.
    AnimationMixerValueInfo* sequence[2] = {mActiveValues.GetHead(), mInactiveValues.GetHead()};
    AnimationMixerValueList* sources[2] = {&mActiveValues, &mInactiveValues};
    AnimationMixerValueList pending;
    for (int i = 0; i < 2; ++i) {
        for (AnimationMixerValueInfo* r = sequence[i]; r;) {
            AnimationMixerValueInfo* next = AnimationMixerValueList::Next(r);
            sources[i]->Remove(r);
            pending.PushBack(r);
            r = next;
        }
    }
    int32_t minAdditive = kNoAdditivePriority;
    bool anyAdditive = false;
    while (AnimationMixerValueInfo* r = pending.GetHead()) {
        pending.Remove(r);
        AnimationMixer_SortValuesIfNonNull(r->mpValue);
        PlaybackController* c = r->mpController.get();
        if (r->mpValue->HasFlags(eValueDisabled) || IsBelowThreshold(c->GetListenerContribution())) {
            mInactiveValues.PushFront(r);
            continue;
        }
        const int32_t priority = c->GetPriority();
        AnimationMixerValueInfo* before = mActiveValues.GetHead();
        while (before && before->mpController->GetPriority() >= priority) before = AnimationMixerValueList::Next(before);
        mActiveValues.InsertBefore(before, r);
        if (r->mpValue->HasFlags(eValueAdditive) || c->GetAdditiveMix() < 1.0f) {
            anyAdditive = true;
            if (priority < minAdditive) minAdditive = priority;
        }
    }
    mMinAdditivePriority = minAdditive;
    if (anyAdditive) SetFlags(eValueAdditive);
    else ClearFlags(eValueAdditive);
    if (mActiveValues.IsEmpty()) SetFlags(eValueDisabled);
    else ClearFlags(eValueDisabled);
}

AnimationMixerValueInfo* AnimationMixerBase::FindValueInfo(PlaybackController* controller, bool additive) {
    for (AnimationMixerValueList* list : {&mActiveValues, &mInactiveValues}) {
        for (AnimationMixerValueInfo* r = list->GetHead(); r; r = AnimationMixerValueList::Next(r)) {
            if (r->mpController.get() != controller) continue;
            AnimationMixer_SortValuesIfNonNull(r->mpValue);
            if (r->mpValue->HasFlags(eValueAdditive) == additive) return r;
        }
    }
    return nullptr;
}

void AnimationMixer_SortValuesIfNonNull(AnimationValueInterfaceBase* value) {
    if (!value) return;
    if (AnimationMixerBase* mixer = value->GetMixer()) mixer->SortIfDirty();
}
