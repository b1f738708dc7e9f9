#pragma once
// The priority-group walk every typed mixer shares. Active entries are walked highest
// priority first; entries of one priority form a group whose kept members (contribution
// above 1e-5) are combined by the rule; groups are then layered from the lowest reached
// up. The walk stops after a group that covers fully (above 0.99999) unless additive
// parts below it can still show (R at least 1e-5). While the priority is at least the
// mixer's mMinAdditivePriority the walk is additive: every member lowers the group's
// pass-through Q and, while R (the pass-through of the groups above) exceeds 1e-5, adds
// its additive part scaled by R.
//
// A rule P gives: Rec (the record type), Acc (the additive accumulator), Sums (the
// running group sums), Fresh(rec), Kept(rec), AddSum(sums, rec), AdditiveIdentity(),
// AddAdditive(acc, rec, R), CloseGroup(members, k, sums, group), Covers(group),
// Finish(groups, n, out, acc, passThrough) and Empty(out).
#include <algorithm>
#include <cstddef>
#include <new>

#include "anim/AnimationMixerBase.h"
#include "core/ComputedValueDerived.h"
#include "core/EngineHeap.h"
#include "core/ThreadScratch.h"

namespace AnimationMixerWalk {

constexpr float kKeep = 1e-5f;
constexpr float kCovers = 0.99999f;
constexpr float kFloor = 1e-6f;

// The steps every rule with one contribution per record shares: a fresh record, the
// thresholds, the group sums and the strongest group.
template <class T> struct SingleContribution {
    using Rec = ComputedValue<T>;
    using Sums = float;
    static void Fresh(Rec& r) {
        r.mValue = ComputedValueInitial<T>::Value();
        r.mAdditiveValue = ComputedValueInitial<T>::AdditiveValue();
        r.mContribution = 0.0f;
        r.mAdditivePassThrough = 1.0f;
    }
    static bool Kept(const Rec& r) { return r.mContribution > kKeep; }
    static void AddSum(Sums& s, const Rec& r) { s += r.mContribution; }
    static bool Covers(const Rec& group) { return group.mContribution > kCovers; }
    static void Empty(Rec& out) { out.mContribution = 0.0f; }
    static float Strongest(const Rec* groups, int n) {
        float m = 0.0f;
        for (int i = 0; i < n; ++i) m = std::max(m, groups[i].mContribution);
        return m;
    }
};

// Records of one mix: the calling thread's scratch stack (given back on exit), or the
// engine heap when the thread has none or it is full.
template <class Rec> class Scratch {
public:
    explicit Scratch(int count) : mCount(count), mMark(ThreadScratch::GetMark()) {
        const size_t bytes = sizeof(Rec) * static_cast<size_t>(count > 0 ? count : 1);
        void* block = ThreadScratch::Alloc(bytes, 16);
        if (!block) {
            block = EngineHeap::Alloc(bytes, 16);
            mHeap = block != nullptr;
        }
        mpRecords = static_cast<Rec*>(block);
        if (!mpRecords) mCount = 0;
        for (int i = 0; i < mCount; ++i) new (&mpRecords[i]) Rec();
    }
    ~Scratch() {
        for (int i = 0; i < mCount; ++i) mpRecords[i].~Rec();
        if (mHeap) EngineHeap::Free(mpRecords);
        else ThreadScratch::SetMark(mMark);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    bool IsValid() const { return mpRecords != nullptr; }
    Rec& operator[](int i) { return mpRecords[i]; }
    Rec* Data() { return mpRecords; }

private:
    Rec* mpRecords = nullptr;
    int mCount;
    size_t mMark;
    bool mHeap = false;
};

template <class P> void Mix(AnimationMixerBase& mixer, typename P::Rec& out, float scale) {
    using Rec = typename P::Rec;
    mixer.SortIfDirty();
    const AnimationMixerValueList& active = mixer.GetActiveValues();
    if (active.IsEmpty()) {
        P::Empty(out);
        return;
    }
    // Scratch runs out only with the heap: nothing can be mixed then.
    Scratch<Rec> members(active.GetCount());
    Scratch<Rec> groups(active.GetCount());
    if (!members.IsValid() || !groups.IsValid()) {
        P::Empty(out);
        return;
    }
    int k = 0, n = 0;
    typename P::Sums sums{};
    typename P::Acc additive = P::AdditiveIdentity();
    float R = 1.0f, Q = 1.0f;
    AnimationMixerValueInfo* e = active.GetHead();
    int32_t current = e->mpController->GetPriority();
    const int32_t minAdditive = mixer.GetMinAdditivePriority();
    bool additivePhase = current >= minAdditive;
    const bool skipPaused = mixer.HasFlags(AnimationValueInterfaceBase::eMixerSkipPaused);
    bool stopped = false;
    for (; e; e = AnimationMixerValueList::Next(e)) {
        PlaybackController* c = e->mpController.get();
        const int32_t p = c->GetPriority();
        if (p != current) {
            if (additivePhase) {
                R *= Q;
                Q = 1.0f;
            }
            if (k >= 1) {
                P::CloseGroup(members.Data(), k, sums, groups[n++]);
                if (P::Covers(groups[n - 1]) && (!additivePhase || R < kKeep)) {
                    stopped = true;
                    break;
                }
            }
            for (int i = 0; i < k; ++i) P::Fresh(members[i]);
            k = 0;
            sums = {};
            current = p;
            if (p < minAdditive) additivePhase = false;
        }
        float w = *e->mpContribution * c->GetListenerContribution() * scale;
        if (skipPaused && c->IsPaused()) continue;
        Rec& m = members[k];
        P::Fresh(m);
        e->mpValue->ComputeValue(&m, c, c->GetEffectiveTime(), &w);
        const bool kept = P::Kept(m);
        if (kept) P::AddSum(sums, m);
        if (additivePhase) {
            Q = std::min(Q, 1.0f + w * (m.mAdditivePassThrough * c->GetAdditiveMix() - 1.0f));
            if (R > kKeep) P::AddAdditive(additive, m, R);
        }
        if (kept) ++k;
        else P::Fresh(m);
    }
    if (!stopped && k >= 1) P::CloseGroup(members.Data(), k, sums, groups[n++]);
    P::Finish(groups.Data(), n, out, additive, Q * R);
}

} // namespace AnimationMixerWalk
