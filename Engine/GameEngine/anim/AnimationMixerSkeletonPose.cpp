// The skeleton-pose mixer: the priority-group walk with a per-bone weight, contribution,
// group sum and pass-through, four bones to a group. See docs/animation-mixers.md.
#include <algorithm>
#include <cmath>

#include "anim/AnimationMixerRules.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/ThreadScratch.h"

namespace {

constexpr float kFloor = 1e-6f;

using PoseBuffer::At;

// Reports once that a mix could not get its buffers; the record stays as it was.
void ReportNoScratch() {
    static bool sReported = false;
    if (sReported) return;
    sReported = true;
    if (ConsoleBase* console = GetEngineConsole())
        console->WriteMessage(1, "Animation", "skeleton pose mix skipped: the thread scratch cannot hold its buffers\n");
}

float* ScratchFloats(uint32_t n) { return static_cast<float*>(ThreadScratch::Alloc(size_t(n) * 4u, 16)); }

// Normalises the rotation of bone b, its squared length floored at 1e-6.
void NormaliseRotation(float* buffer, uint32_t b) {
    float len2 = 0.0f;
    for (uint32_t k = 3; k < 7; ++k) len2 += At(buffer, b, k) * At(buffer, b, k);
    const float inverse = 1.0f / std::sqrt(std::max(len2, kFloor));
    for (uint32_t k = 3; k < 7; ++k) At(buffer, b, k) *= inverse;
}

float RotationDot(const float* a, const float* b, uint32_t bone) {
    float d = 0.0f;
    for (uint32_t k = 3; k < 7; ++k) d += At(a, bone, k) * At(b, bone, k);
    return d;
}

// pass[b] = 1 + (pass[b] x mix - 1) x (entry weights[b] x c).
void PassFactor(float* to, const float* pass, const float* entryWeights, float mix, float c, uint32_t n) {
    for (uint32_t b = 0; b < n; ++b) to[b] = 1.0f + (pass[b] * mix - 1.0f) * (entryWeights[b] * c);
}

// The additive transform of bone b scaled by r: translation x r, rotation nlerped from the
// identity by r (sign-aligned, squared length floored).
Transform ScaledAdditive(const float* additive, uint32_t b, float r) {
    Transform t = PoseBuffer::GetBone(additive, b);
    t.mTrans = t.mTrans * r;
    const float s = t.mRot.w >= 0.0f ? 1.0f : -1.0f;
    Quaternion q{s * t.mRot.x * r, s * t.mRot.y * r, s * t.mRot.z * r, 1.0f + (s * t.mRot.w - 1.0f) * r};
    const float len2 = std::max(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, kFloor);
    t.mRot = q * (1.0f / std::sqrt(len2));
    return t;
}

// Composes member's additive pose into out's: A.t += A.r applied to t; A.r = A.r x r.
void ComposeAdditive(float* out, const float* member, const float* R, bool scale, uint32_t n) {
    for (uint32_t b = 0; b < n; ++b) {
        const Transform m = scale ? ScaledAdditive(member, b, R[b]) : PoseBuffer::GetBone(member, b);
        Transform a = PoseBuffer::GetBone(out, b);
        a.mTrans = a.mTrans + QuaternionRotateVector(m.mTrans, a.mRot);
        a.mRot = a.mRot * m.mRot;
        PoseBuffer::SetBone(out, b, a);
    }
}

// Step 5: the members' weighted average per bone (rotations sign-aligned to the running
// sum), the largest member contribution, state 1 only when every member was full.
void CloseGroup(PoseRecord* members, int k, const float* S, PoseRecord& group, uint32_t n) {
    bool allFull = true;
    for (uint32_t b = 0; b < n; ++b) {
        const float d = 1.0f / std::max(S[b], kFloor);
        float sum[7] = {};
        float contribution = 0.0f;
        for (int m = 0; m < k; ++m) {
            const float* v = members[m].mpValue;
            const float c = members[m].mpContributions[b];
            const float f = c * d;
            float rs = 1.0f;
            if (m > 0) {
                float dot = 0.0f;
                for (uint32_t j = 3; j < 7; ++j) dot += At(v, b, j) * sum[j];
                if (dot < 0.0f) rs = -1.0f;
            }
            for (uint32_t j = 0; j < 3; ++j) sum[j] += At(v, b, j) * f;
            for (uint32_t j = 3; j < 7; ++j) sum[j] += rs * At(v, b, j) * f;
            contribution = std::max(contribution, c);
        }
        for (uint32_t j = 0; j < 7; ++j) At(group.mpValue, b, j) = sum[j];
        group.mpContributions[b] = contribution;
    }
    for (int m = 0; m < k; ++m) allFull = allFull && members[m].mContributionState == 1;
    group.mContributionState = allFull ? 1 : 2;
}

// Step 4.2: folds a closed group's coverage into out's.
void TakeGroupCoverage(PoseRecord& out, const PoseRecord& group, uint32_t n) {
    if (group.mContributionState == 1) {
        out.mContributionState = 1;
        std::copy(group.mpContributions, group.mpContributions + n, out.mpContributions);
        return;
    }
    out.mContributionState = 2;
    for (uint32_t b = 0; b < n; ++b) out.mpContributions[b] = std::max(out.mpContributions[b], group.mpContributions[b]);
}

// Step 7: the lowest group, pulled toward each higher one by its contribution over out's.
void LayerGroups(PoseRecord& out, PoseRecord* groups, int count, uint32_t n) {
    float* v = out.mpValue;
    PoseBuffer::CopyTransforms(v, groups[count - 1].mpValue, n);
    for (int g = count - 2; g >= 0; --g) {
        const float* gv = groups[g].mpValue;
        for (uint32_t b = 0; b < n; ++b) {
            const float f = groups[g].mpContributions[b] / std::max(out.mpContributions[b], kFloor);
            for (uint32_t j = 0; j < 3; ++j) At(v, b, j) += (At(gv, b, j) - At(v, b, j)) * f;
            const float s = RotationDot(v, gv, b) >= 0.0f ? 1.0f : -1.0f;
            for (uint32_t j = 3; j < 7; ++j) {
                const float r = s * At(v, b, j);
                At(v, b, j) = r + (At(gv, b, j) - r) * f;
            }
        }
    }
    for (uint32_t b = 0; b < n; ++b) NormaliseRotation(v, b);
}

// The entry's effective per-bone weights: entry weights x caller weights x c.
void EffectiveWeights(float* E, const float* entryWeights, const float* W, float c, uint32_t n) {
    for (uint32_t b = 0; b < n; ++b) E[b] = entryWeights[b] * W[b] * c;
}

void MixOne(AnimationMixerBase& mixer, AnimationMixerValueInfo* e, PoseRecord& out, const float* W) {
    PlaybackController* c = e->mpController.get();
    if (mixer.HasFlags(AnimationValueInterfaceBase::eMixerSkipPaused) && c->IsPaused()) return;
    const uint32_t n = out.mBoneCount;
    ThreadScratch::ScopedMark mark;
    float* E = ScratchFloats(n);
    if (!E) return ReportNoScratch();
    const float cc = c->GetListenerContribution();
    const float* ew = e->mpContribution ? e->mpContribution : kFullWeights;
    EffectiveWeights(E, ew, W, cc, n);
    out.mpWeights = ew;
    e->mpValue->ComputeValue(&out, c, c->GetEffectiveTime(), E);
    const float mix = c->GetAdditiveMix();
    if (out.mpPassThrough && !(out.mPassThroughState == 1 && mix == 1.0f)) {
        PassFactor(out.mpPassThrough, out.mpPassThrough, ew, mix, cc, n);
        out.mPassThroughState = PoseSummaryState(out.mpPassThrough, n);
    }
}

// Everything a walk of count entries needs, taken before anything is written so that a
// scratch that cannot hold it leaves out unchanged.
struct WalkMemory {
    float* E = nullptr;
    float* S = nullptr;
    float* R = nullptr;
    float* Q = nullptr;
    float* F = nullptr;
    PoseRecord* members = nullptr;
    PoseRecord* groups = nullptr;
    float* memberBlocks = nullptr; // count blocks of a value and an additive buffer
    float* groupBlocks = nullptr;  // count value buffers

    bool Take(int count, uint32_t n, bool additive) {
        const uint32_t bufferFloats = PoseBuffer::FloatCount(n);
        E = ScratchFloats(n);
        S = ScratchFloats(n);
        if (additive) {
            R = ScratchFloats(n);
            Q = ScratchFloats(n);
            F = ScratchFloats(n);
        }
        members = static_cast<PoseRecord*>(ThreadScratch::Alloc(sizeof(PoseRecord) * size_t(count), 16));
        groups = static_cast<PoseRecord*>(ThreadScratch::Alloc(sizeof(PoseRecord) * size_t(count), 16));
        memberBlocks = ScratchFloats(2u * bufferFloats * uint32_t(count));
        groupBlocks = ScratchFloats(bufferFloats * uint32_t(count));
        return E && S && (!additive || (R && Q && F)) && members && groups && memberBlocks && groupBlocks;
    }
};

// A member record over its preallocated block: value only, or value and additive.
void PrepareMember(PoseRecord& m, float* block, const PoseRecord& out, const float* entryWeights, bool additive) {
    const uint32_t n = out.mBoneCount;
    m.Init(out.mpSkeleton);
    m.mBoneCount = n;
    m.mpJoints = out.mpJoints;
    m.mJointCount = out.mJointCount;
    m.mpWeights = entryWeights;
    m.mpValue = block;
    m.mpContributions = PoseBuffer::PerBone(block, n);
    PoseBuffer::InitValue(block, n);
    if (additive) {
        m.mpAdditive = block + PoseBuffer::FloatCount(n);
        m.mpPassThrough = PoseBuffer::PerBone(m.mpAdditive, n);
        PoseBuffer::InitAdditive(m.mpAdditive, n);
    }
}

void MixMany(AnimationMixerBase& mixer, PoseRecord& out, const float* W) {
    const AnimationMixerValueList& active = mixer.GetActiveValues();
    const uint32_t n = out.mBoneCount;
    const int count = int(active.GetCount());
    AnimationMixerValueInfo* e = active.GetHead();
    // In a room of many agents the entries' controllers and values are cold: asked for
    // together here, they arrive while the first entry computes rather than one by one.
    for (AnimationMixerValueInfo* p = e; p; p = AnimationMixerValueList::Next(p)) {
        p->mpController->PrefetchMixState();
        p->mpValue->PrefetchHead();
    }
    int32_t current = e->mpController->GetPriority();
    const int32_t minAdditive = mixer.GetMinAdditivePriority();
    bool additivePhase = current >= minAdditive;
    const bool hasRQ = additivePhase;

    ThreadScratch::ScopedMark mark;
    WalkMemory mem;
    if (!mem.Take(count, n, hasRQ)) return ReportNoScratch();
    float *S = mem.S, *R = mem.R, *Q = mem.Q;
    std::fill(S, S + n, 0.0f);
    int32_t rState = 1, qState = 1;
    if (hasRQ) {
        std::fill(R, R + n, 1.0f);
        std::fill(Q, Q + n, 1.0f);
    }
    const uint32_t bufferFloats = PoseBuffer::FloatCount(n);
    const bool skipPaused = mixer.HasFlags(AnimationValueInterfaceBase::eMixerSkipPaused);
    bool firstAdditive = true;
    int k = 0, groupCount = 0;
    bool stopped = false;

    auto closeGroup = [&]() -> PoseRecord& {
        PoseRecord& g = mem.groups[groupCount];
        float* block = mem.groupBlocks + size_t(bufferFloats) * size_t(groupCount);
        ++groupCount;
        g = PoseRecord();
        g.mBoneCount = n;
        g.mpSkeleton = out.mpSkeleton;
        g.mpValue = block;
        g.mpContributions = PoseBuffer::PerBone(block, n);
        CloseGroup(mem.members, k, S, g, n);
        TakeGroupCoverage(out, g, n);
        return g;
    };

    for (; e; e = AnimationMixerValueList::Next(e)) {
        PlaybackController* c = e->mpController.get();
        const int32_t p = c->GetPriority();
        if (p != current) {
            if (additivePhase) {
                if (qState == 0) {
                    std::fill(R, R + n, 0.0f);
                    rState = 0;
                } else if (qState == 2) {
                    for (uint32_t b = 0; b < n; ++b) R[b] *= Q[b];
                    rState = PoseSummaryState(R, n);
                }
                std::fill(Q, Q + n, 1.0f);
                qState = 1;
            }
            if (k > 0) {
                const PoseRecord& g = closeGroup();
                if (g.mContributionState == 1 && (!additivePhase || rState == 0)) {
                    stopped = true;
                    break;
                }
            }
            std::fill(S, S + n, 0.0f);
            k = 0;
            current = p;
            if (p < minAdditive) additivePhase = false;
        }
        if (skipPaused && c->IsPaused()) continue;
        const float cc = c->GetListenerContribution();
        const float* ew = e->mpContribution ? e->mpContribution : kFullWeights;
        PoseRecord& m = mem.members[k];
        PrepareMember(m, mem.memberBlocks + size_t(2u * bufferFloats) * size_t(k), out, ew, additivePhase);
        EffectiveWeights(mem.E, ew, W, cc, n);
        e->mpValue->ComputeValue(&m, c, c->GetEffectiveTime(), mem.E);
        const bool counts = m.mContributionState != 0;
        if (counts)
            for (uint32_t b = 0; b < n; ++b) S[b] += m.mpContributions[b];
        const float mix = c->GetAdditiveMix();
        if (additivePhase && (e->mpValue->HasFlags(AnimationValueInterfaceBase::eValueAdditive) || mix != 1.0f)) {
            PassFactor(mem.F, m.mpPassThrough, ew, mix, cc, n);
            if (firstAdditive) {
                firstAdditive = false;
                std::copy(mem.F, mem.F + n, Q);
                if (out.mpAdditive) PoseBuffer::CopyTransforms(out.mpAdditive, m.mpAdditive, n);
            } else {
                for (uint32_t b = 0; b < n; ++b) Q[b] = std::min(Q[b], mem.F[b]);
                if (out.mpAdditive) ComposeAdditive(out.mpAdditive, m.mpAdditive, R, rState != 1, n);
            }
            qState = PoseSummaryState(Q, n);
        }
        if (counts) ++k;
    }
    if (!stopped && k > 0) closeGroup();
    if (groupCount > 0) LayerGroups(out, mem.groups, groupCount, n);
    if (hasRQ && out.mpPassThrough) {
        for (uint32_t b = 0; b < n; ++b) out.mpPassThrough[b] = Q[b] * R[b];
        out.mPassThroughState = PoseSummaryState(out.mpPassThrough, n);
    }
}

} // namespace

void AnimationMixerRule<SkeletonPose>::MixRecord(AnimationMixerBase& mixer, void* result, const float* weights) {
    auto& out = *static_cast<PoseRecord*>(result);
    mixer.SortIfDirty();
    const AnimationMixerValueList& active = mixer.GetActiveValues();
    // A record without bones (a refused skeleton) or buffers takes nothing.
    if (active.IsEmpty() || out.mBoneCount == 0 || !out.mpValue || !out.mpContributions) return;
    const float* W = weights ? weights : kFullWeights;
    if (active.GetCount() == 1) MixOne(mixer, active.GetHead(), out, W);
    else MixMany(mixer, out, W);
}

void AnimationMixerRule<SkeletonPose>::AddValue(AnimationMixerBase& mixer, PlaybackController* controller,
                                                AnimationValueInterfaceBase* value, const float* weights, int extra) {
    if (!controller || !value) return;
    if (value->GetValueType() == ::GetMetaClassDescription<Transform>()) {
        if (value->HasFlags(AnimationValueInterfaceBase::eValueListDirty)) AnimationMixer_SortValuesIfNonNull(value);
        const bool additive = value->HasFlags(AnimationValueInterfaceBase::eValueAdditive);
        const float weight = weights ? weights[0] : 1.0f;
        // Only a compound takes single-bone values; another pose value of the controller is
        // passed over.
        for (const AnimationMixerValueList* list : {&mixer.GetActiveValues(), &mixer.GetInactiveValues()})
            for (AnimationMixerValueInfo* r = list->GetHead(); r; r = AnimationMixerValueList::Next(r)) {
                if (r->mpController.get() != controller || !r->mpValue) continue;
                if (r->mpValue->HasFlags(AnimationValueInterfaceBase::eValueAdditive) != additive) continue;
                if (r->mpValue->GetMetaClassDescription() != ::GetMetaClassDescription<SkeletonPoseCompoundValue>())
                    continue;
                static_cast<SkeletonPoseCompoundValue*>(r->mpValue)->AddTransformValue(value, weight);
                return;
            }
        auto* compound = new SkeletonPoseCompoundValue();
        if (!compound) return;
        compound->mName = mixer.mName;
        compound->SetFlagsHighByte(8);
        if (additive) compound->SetFlags(AnimationValueInterfaceBase::eValueAdditive);
        compound->SetFlags(AnimationValueInterfaceBase::eValueOwnedByMixer);
        compound->AddTransformValue(value, weight);
        value = compound;
        weights = kFullWeights;
    }
    mixer.AnimationMixerBase::AddValue(controller, value, weights, extra);
}

void AnimationMixerRule<SkeletonPose>::CollectNames(AnimationMixerBase& mixer, Set<Symbol>& names) {
    for (const AnimationMixerValueList* list : {&mixer.GetActiveValues(), &mixer.GetInactiveValues()})
        for (AnimationMixerValueInfo* r = list->GetHead(); r; r = AnimationMixerValueList::Next(r))
            if (r->mpValue) r->mpValue->CollectNames(names);
}
