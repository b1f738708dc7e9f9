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
//
// Rules whose steps take memory (the vertex-buffer mixers) may also give:
// - Prepare(rec, out) -> bool, run instead of Fresh(rec) before a member is computed;
// - AddAdditive, CloseGroup and Finish answering bool;
// - kCallerOwnsScratch = true: the rule takes scratch blocks that must outlive the mix (a
//   result may keep one), so the mix never sets the scratch mark back; the code that
//   evaluates the mixer saves and restores the mark around it.
// A step that answers false ends the mix at once with Empty(out); the rule reports why.
#include <algorithm>
#include <cstddef>
#include <new>
#include <type_traits>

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

// Records of one mix: the calling thread's scratch stack (given back on exit unless the
// caller owns the mark), or the engine heap when the thread has none or it is full.
template <class Rec> class Scratch {
public:
    explicit Scratch(int count, bool restoreMark = true)
        : mCount(count), mMark(ThreadScratch::GetMark()), mbRestoreMark(restoreMark) {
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
        else if (mbRestoreMark) ThreadScratch::SetMark(mMark);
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
    bool mbRestoreMark;
    bool mHeap = false;
};

// A step that answers nothing cannot fail.
template <class F> bool Succeeded(F&& step) {
    if constexpr (std::is_void_v<std::invoke_result_t<F>>) {
        step();
        return true;
    } else {
        return step();
    }
}

template <class P> bool Prepare(typename P::Rec& m, typename P::Rec& out) {
    if constexpr (requires { P::Prepare(m, out); }) {
        return P::Prepare(m, out);
    } else {
        P::Fresh(m);
        return true;
    }
}

template <class P> constexpr bool CallerOwnsScratch() {
    if constexpr (requires { P::kCallerOwnsScratch; }) return P::kCallerOwnsScratch;
    else return false;
}

template <class P> void Mix(AnimationMixerBase& mixer, typename P::Rec& out, float scale) {
    using Rec = typename P::Rec;
    mixer.SortIfDirty();
    const AnimationMixerValueList& active = mixer.GetActiveValues();
    if (active.IsEmpty()) {
        P::Empty(out);
        return;
    }
    // Scratch runs out only with the heap: nothing can be mixed then.
    constexpr bool restoreMark = !CallerOwnsScratch<P>();
    Scratch<Rec> members(active.GetCount(), restoreMark);
    Scratch<Rec> groups(active.GetCount(), restoreMark);
    if (!members.IsValid() || !groups.IsValid()) {
        P::Empty(out);
        return;
    }
    auto refuse = [&out] { P::Empty(out); };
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
                if (!Succeeded([&] { return P::CloseGroup(members.Data(), k, sums, groups[n++]); })) return refuse();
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
        if (!Prepare<P>(m, out)) return refuse();
        e->mpValue->ComputeValue(&m, c, c->GetEffectiveTime(), &w);
        const bool kept = P::Kept(m);
        if (kept) P::AddSum(sums, m);
        if (additivePhase) {
            Q = std::min(Q, 1.0f + w * (m.mAdditivePassThrough * c->GetAdditiveMix() - 1.0f));
            if (R > kKeep && !Succeeded([&] { return P::AddAdditive(additive, m, R); })) return refuse();
        }
        if (kept) ++k;
        else P::Fresh(m);
    }
    if (!stopped && k >= 1 && !Succeeded([&] { return P::CloseGroup(members.Data(), k, sums, groups[n++]); }))
        return refuse();
    if (!Succeeded([&] { return P::Finish(groups.Data(), n, out, additive, Q * R); })) return refuse();
}

} // namespace AnimationMixerWalk
