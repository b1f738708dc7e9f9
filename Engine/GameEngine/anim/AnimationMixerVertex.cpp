// Vertex-buffer values (positions and normals): a group's buffer is the contribution-
// weighted sum of its kept members' buffers; each higher group pulls the result toward its
// buffer by its contribution over the strongest group's. Member and group buffers live in
// the thread's scratch (K3FastTempAllocator) until the caller restores its mark; only the
// result's value and additive buffers are private heap buffers. A full-weight step
// (above 0.999999) shares a buffer instead of copying it.
#include "anim/AnimationMixerRules.h"
#include "anim/AnimationMixerWalk.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"

namespace {

using namespace AnimationMixerWalk;

constexpr float kFullWeight = 0.999999f;

float Floor(float sum) { return sum <= kFloor ? kFloor : sum; }

template <class T, bool kNormalise> struct VertexRule : SingleContribution<T> {
    using Rec = ComputedValue<T>;
    using Acc = K3VertexSampleDataBasePtr;
    static constexpr bool kCallerOwnsScratch = true;

    // A mix that cannot get a buffer (the scratch is full or locked, or the heap refuses)
    // gives nothing rather than writing through null; the log says so once per kind.
    static bool Refused() {
        static bool sReported = false;
        if (!sReported) {
            sReported = true;
            if (ConsoleBase* console = GetEngineConsole())
                console->WriteMessage(1, "Animation", "vertex animation skipped: no memory for its sample buffers\n");
        }
        return false;
    }

    static void Fresh(Rec& r) {
        r.mValue.mpData = nullptr;
        r.mAdditiveValue.mpData = nullptr;
        r.mContribution = 0.0f;
        r.mAdditivePassThrough = 1.0f;
    }
    // A fresh member whose buffer, from the scratch, has the result's sample count.
    static bool Prepare(Rec& r, Rec& out) {
        Fresh(r);
        K3VertexSampleDataBase* result = K3VertexSampleDataPtr_GetOrCreate(out.mValue.mpData);
        K3VertexSampleDataBase* buffer = K3VertexSampleDataPtr_Create(r.mValue.mpData, K3FastTempAllocator::Get());
        return (result && buffer && buffer->Resize(result->GetNumVerts())) || Refused();
    }
    static Acc AdditiveIdentity() { return nullptr; }
    static bool AddAdditive(Acc& a, const Rec& m, float R) {
        K3VertexSampleDataBase* add = m.mAdditiveValue.mpData.get();
        if (!add) return true;
        if (R > kFullWeight && !a) {
            a = add;
            return true;
        }
        K3VertexSampleDataBase* own = K3VertexSampleDataPtr_MakeUnique(a);
        return (own && own->AddScaled(*add, R, 0)) || Refused();
    }
    static bool CloseGroup(Rec* members, int k, float sum, Rec& group) {
        const float W = Floor(sum);
        K3VertexSampleDataBasePtr layer;
        float g = 0.0f;
        for (int i = 0; i < k; ++i) {
            const float f = members[i].mContribution / W;
            K3VertexSampleDataBase* samples = members[i].mValue.mpData.get();
            if (f > kFullWeight && !layer) {
                layer = samples;
            } else if (samples) {
                K3VertexSampleDataBase* own = K3VertexSampleDataPtr_MakeUniqueTemp(layer);
                if (!own || !own->AddScaled(*samples, f, 0)) return Refused();
            }
            g = std::max(g, members[i].mContribution);
        }
        Fresh(group);
        group.mValue.mpData = layer;
        group.mContribution = g;
        return true;
    }
    static bool Finish(Rec* groups, int n, Rec& out, const Acc& a, float passThrough) {
        const float M = SingleContribution<T>::Strongest(groups, n);
        if (n >= 1 && M > 0.0f) {
            const float inverse = 1.0f / Floor(M);
            K3VertexSampleDataBase* result =
                K3VertexSampleDataPtr_CopySamples(out.mValue.mpData, groups[n - 1].mValue.mpData.get());
            if (!result) return Refused();
            for (int i = n - 2; i >= 0; --i) {
                const K3VertexSampleDataBase* layer = groups[i].mValue.mpData.get();
                if (layer && !result->Lerp(*layer, groups[i].mContribution * inverse, 0)) return Refused();
            }
            if constexpr (kNormalise) result->NormalizeAll();
        }
        out.mContribution = M;
        out.mAdditiveValue.mpData = a;
        out.mAdditivePassThrough = passThrough;
        return true;
    }
};

using PositionRule = VertexRule<K3PositionBufferSample, false>;
using NormalRule = VertexRule<K3NormalBufferSample, true>;

} // namespace

void AnimationMixerRule<K3PositionBufferSample>::Mix(AnimationMixerBase& mixer, ComputedValue<K3PositionBufferSample>& out,
                                                     float scale) {
    AnimationMixerWalk::Mix<PositionRule>(mixer, out, scale);
}

void AnimationMixerRule<K3NormalBufferSample>::Mix(AnimationMixerBase& mixer, ComputedValue<K3NormalBufferSample>& out,
                                                   float scale) {
    AnimationMixerWalk::Mix<NormalRule>(mixer, out, scale);
}
