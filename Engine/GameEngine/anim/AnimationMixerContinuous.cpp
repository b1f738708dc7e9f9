// Continuous values: a group's value is the contribution-weighted average of its kept
// members; each higher group pulls the result toward its value by its contribution over
// the strongest group's.
#include "anim/AnimationMixerRules.h"
#include "anim/AnimationMixerWalk.h"

namespace {

using namespace AnimationMixerWalk;

float Floor(float sum) { return sum <= kFloor ? kFloor : sum; }

// Shared by every continuous rule: one contribution, its sum and its maximum.
template <class T> struct ContinuousBase {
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

// float, Vector3, Color and Polar: each float member on its own. Additive parts are
// summed only where the type has an additive sum (float, Vector3).
template <class T, bool kAdditive, auto... Members> struct FloatsRule : ContinuousBase<T> {
    using Base = ContinuousBase<T>;
    using Rec = ComputedValue<T>;
    using Acc = T;
    static T AdditiveIdentity() { return ComputedValueInitial<T>::AdditiveValue(); }
    static void AddAdditive(Acc& a, const Rec& m, float R) {
        if constexpr (kAdditive) ((a.*Members += m.mAdditiveValue.*Members * R), ...);
    }
    static void CloseGroup(Rec* members, int k, float sum, Rec& group) {
        const float inverse = 1.0f / Floor(sum);
        T value{};
        ((value.*Members = 0.0f), ...);
        float g = 0.0f;
        for (int i = 0; i < k; ++i) {
            const float f = members[i].mContribution * inverse;
            ((value.*Members += f * members[i].mValue.*Members), ...);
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
                ((value.*Members += t * (groups[i].mValue.*Members - value.*Members)), ...);
            }
            out.mValue = value;
        }
        out.mContribution = M;
        out.mAdditiveValue = a;
        out.mAdditivePassThrough = passThrough;
    }
};

// int: every member's term and every layering step truncated toward zero; no additive sum.
struct IntRule : ContinuousBase<int32_t> {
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

using Vector3Rule = FloatsRule<Vector3, true, &Vector3::x, &Vector3::y, &Vector3::z>;
using ColorRule = FloatsRule<Color, false, &Color::r, &Color::g, &Color::b, &Color::a>;
using PolarRule = FloatsRule<Polar, false, &Polar::mR, &Polar::mTheta, &Polar::mPhi>;

// float has no members to walk: it is its own single component.
struct FloatRule : ContinuousBase<float> {
    using Acc = float;
    static float AdditiveIdentity() { return 0.0f; }
    static void AddAdditive(Acc& a, const Rec& m, float R) { a += m.mAdditiveValue * R; }
    static void CloseGroup(Rec* members, int k, float sum, Rec& group) {
        const float inverse = 1.0f / Floor(sum);
        float value = 0.0f, g = 0.0f;
        for (int i = 0; i < k; ++i) {
            value += members[i].mContribution * inverse * members[i].mValue;
            g = std::max(g, members[i].mContribution);
        }
        group = Rec{value, 0.0f, g, 1.0f};
    }
    static void Finish(Rec* groups, int n, Rec& out, const Acc& a, float passThrough) {
        const float M = Strongest(groups, n);
        if (n >= 1 && M > 0.0f) {
            const float inverse = 1.0f / Floor(M);
            float value = groups[n - 1].mValue;
            for (int i = n - 2; i >= 0; --i) value += groups[i].mContribution * inverse * (groups[i].mValue - value);
            out.mValue = value;
        }
        out.mContribution = M;
        out.mAdditiveValue = a;
        out.mAdditivePassThrough = passThrough;
    }
};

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
