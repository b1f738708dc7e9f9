// Continuous values: a group's value is the contribution-weighted average of its kept
// members; each higher group pulls the result toward its value by its contribution over
// the strongest group's.
#include "anim/AnimationMixerRules.h"
#include "anim/AnimationMixerWalk.h"

namespace {

using namespace AnimationMixerWalk;

float Floor(float sum) { return sum <= kFloor ? kFloor : sum; }

// The floats of a value, each mixed on its own.
template <class T> struct Floats;
template <> struct Floats<float> {
    static constexpr int kCount = 1;
    static float& At(float& v, int) { return v; }
};
template <> struct Floats<Vector3> {
    static constexpr int kCount = 3;
    static float& At(Vector3& v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }
};
template <> struct Floats<Color> {
    static constexpr int kCount = 4;
    static float& At(Color& v, int i) { return i == 0 ? v.r : i == 1 ? v.g : i == 2 ? v.b : v.a; }
};
template <> struct Floats<Polar> {
    static constexpr int kCount = 3;
    static float& At(Polar& v, int i) { return i == 0 ? v.mR : i == 1 ? v.mTheta : v.mPhi; }
};

// float, Vector3, Color and Polar. Additive parts are summed only where the type has an
// additive sum (float, Vector3); Color and Polar answer their additive identity.
template <class T, bool kAdditive> struct FloatsRule : SingleContribution<T> {
    using Base = SingleContribution<T>;
    using Rec = ComputedValue<T>;
    using Acc = T;
    using F = Floats<T>;
    static T AdditiveIdentity() { return ComputedValueInitial<T>::AdditiveValue(); }
    static void AddAdditive(Acc& a, const Rec& m, float R) {
        if constexpr (kAdditive) {
            T add = m.mAdditiveValue;
            for (int i = 0; i < F::kCount; ++i) F::At(a, i) += F::At(add, i) * R;
        }
    }
    static void CloseGroup(Rec* members, int k, float sum, Rec& group) {
        const float inverse = 1.0f / Floor(sum);
        T value = ComputedValueInitial<T>::Value();
        for (int c = 0; c < F::kCount; ++c) F::At(value, c) = 0.0f;
        float g = 0.0f;
        for (int i = 0; i < k; ++i) {
            const float f = members[i].mContribution * inverse;
            for (int c = 0; c < F::kCount; ++c) F::At(value, c) += f * F::At(members[i].mValue, c);
            g = std::max(g, members[i].mContribution);
        }
        group.mValue = value;
        group.mAdditiveValue = AdditiveIdentity();
        group.mContribution = g;
        group.mAdditivePassThrough = 1.0f;
    }
    static void Finish(Rec* groups, int n, Rec& out, const Acc& a, float passThrough) {
        const float M = Base::Strongest(groups, n);
        if (n >= 1 && M > 0.0f) {
            const float inverse = 1.0f / Floor(M);
            T value = groups[n - 1].mValue;
            for (int i = n - 2; i >= 0; --i) {
                const float t = groups[i].mContribution * inverse;
                for (int c = 0; c < F::kCount; ++c)
                    F::At(value, c) += t * (F::At(groups[i].mValue, c) - F::At(value, c));
            }
            out.mValue = value;
        }
        out.mContribution = M;
        out.mAdditiveValue = a;
        out.mAdditivePassThrough = passThrough;
    }
};

// int: every member's term and every layering step truncated toward zero; no additive sum.
struct IntRule : SingleContribution<int32_t> {
    using Acc = int32_t;
    static int32_t AdditiveIdentity() { return 0; }
    static void AddAdditive(Acc&, const Rec&, float) {}
    static void CloseGroup(Rec* members, int k, float sum, Rec& group) {
        const float inverse = 1.0f / Floor(sum);
        int32_t value = 0;
        float g = 0.0f;
        for (int i = 0; i < k; ++i) {
            value += static_cast<int32_t>(members[i].mContribution * inverse * static_cast<float>(members[i].mValue));
            g = std::max(g, members[i].mContribution);
        }
        group = Rec{value, 0, g, 1.0f};
    }
    static void Finish(Rec* groups, int n, Rec& out, const Acc&, float passThrough) {
        const float M = Strongest(groups, n);
        if (n >= 1 && M > 0.0f) {
            const float inverse = 1.0f / Floor(M);
            int32_t value = groups[n - 1].mValue;
            for (int i = n - 2; i >= 0; --i) {
                const float t = groups[i].mContribution * inverse;
                value += static_cast<int32_t>(static_cast<float>(groups[i].mValue - value) * t);
            }
            out.mValue = value;
        }
        out.mContribution = M;
        out.mAdditiveValue = 0;
        out.mAdditivePassThrough = passThrough;
    }
};

using FloatRule = FloatsRule<float, true>;
using Vector3Rule = FloatsRule<Vector3, true>;
using ColorRule = FloatsRule<Color, false>;
using PolarRule = FloatsRule<Polar, false>;

} // namespace

void AnimationMixerRule<float>::Mix(AnimationMixerBase& mixer, ComputedValue<float>& out, float scale) {
    AnimationMixerWalk::Mix<FloatRule>(mixer, out, scale);
}
void AnimationMixerRule<int32_t>::Mix(AnimationMixerBase& mixer, ComputedValue<int32_t>& out, float scale) {
    AnimationMixerWalk::Mix<IntRule>(mixer, out, scale);
}
void AnimationMixerRule<Vector3>::Mix(AnimationMixerBase& mixer, ComputedValue<Vector3>& out, float scale) {
    AnimationMixerWalk::Mix<Vector3Rule>(mixer, out, scale);
}
void AnimationMixerRule<Color>::Mix(AnimationMixerBase& mixer, ComputedValue<Color>& out, float scale) {
    AnimationMixerWalk::Mix<ColorRule>(mixer, out, scale);
}
void AnimationMixerRule<Polar>::Mix(AnimationMixerBase& mixer, ComputedValue<Polar>& out, float scale) {
    AnimationMixerWalk::Mix<PolarRule>(mixer, out, scale);
}
