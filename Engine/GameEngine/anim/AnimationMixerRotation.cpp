// Rotations: members of a group are summed with their signs aligned, so that q and -q
// reinforce; Quaternion groups layer by slerp, Transform groups by a normalised lerp, and
// a Transform mixes its translation and its rotation with contributions of their own.
// Additive rotations compose instead of adding.
#include "anim/AnimationMixerRules.h"
#include "anim/AnimationMixerWalk.h"

namespace {

using namespace AnimationMixerWalk;

float Floor(float sum) { return sum <= kFloor ? kFloor : sum; }

// The running sign-aligned sum of a group's rotations.
void AddAligned(Quaternion& sum, const Quaternion& q, float weight) {
    Quaternion t = q * weight;
    if (Dot(t, sum) < 0.0f) t = -t;
    sum = sum + t;
}

struct QuaternionRule : SingleContribution<Quaternion> {
    using Rec = ComputedValue<Quaternion>;
    using Acc = Quaternion;
    static Quaternion AdditiveIdentity() { return Quaternion::Identity; }
    static void AddAdditive(Acc& a, const Rec& m, float R) {
        Quaternion q = m.mAdditiveValue;
        if (R < kCovers) QuaternionSlerpTrig(q, Quaternion::Identity, q, R);
        a = a * q;
    }
    static void CloseGroup(Rec* members, int k, float sum, Rec& group) {
        const float inverse = 1.0f / Floor(sum);
        Quaternion value{0.0f, 0.0f, 0.0f, 0.0f};
        float g = 0.0f;
        for (int i = 0; i < k; ++i) {
            AddAligned(value, members[i].mValue, members[i].mContribution * inverse);
            g = std::max(g, members[i].mContribution);
        }
        group = Rec{value, Quaternion::Identity, g, 1.0f};
    }
    static void Finish(Rec* groups, int n, Rec& out, const Acc& a, float passThrough) {
        const float M = Strongest(groups, n);
        if (n >= 1 && M > 0.0f) {
            const float inverse = 1.0f / Floor(M);
            Quaternion value = groups[n - 1].mValue;
            for (int i = n - 2; i >= 0; --i) value.Slerp(groups[i].mValue, groups[i].mContribution * inverse, value);
            value.Normalize();
            out.mValue = value;
        }
        out.mContribution = M;
        out.mAdditiveValue = a;
        out.mAdditivePassThrough = passThrough;
    }
};

struct TransformRule {
    using Rec = ComputedValue<Transform>;
    struct Sums {
        float translation = 0.0f;
        float rotation = 0.0f;
    };
    using Acc = Transform;
    static void Fresh(Rec& r) { r = Rec{ComputedValueInitial<Transform>::Value(), Transform(), 0.0f, 0.0f, 1.0f}; }
    static bool Kept(const Rec& r) { return r.mTranslationContribution > kKeep || r.mRotationContribution > kKeep; }
    static void AddSum(Sums& s, const Rec& r) {
        s.translation += r.mTranslationContribution;
        s.rotation += r.mRotationContribution;
    }
    static bool Covers(const Rec& group) {
        return group.mTranslationContribution > kCovers && group.mRotationContribution > kCovers;
    }
    static void Empty(Rec& out) {
        out.mTranslationContribution = 0.0f;
        out.mRotationContribution = 0.0f;
    }
    static Transform AdditiveIdentity() { return Transform(); }
    static void AddAdditive(Acc& a, const Rec& m, float R) {
        const Vector3 at = m.mAdditiveValue.mTrans * R;
        // Toward the identity by R, normalised linearly (also at full R).
        const Quaternion& q = m.mAdditiveValue.mRot;
        const float s = q.w >= 0.0f ? 1.0f : -1.0f;
        Quaternion ar{q.x * R, q.y * R, q.z * R, s + (q.w - s) * R};
        ar.Normalize();
        a.mTrans = a.mTrans + QuaternionRotateVector(at, a.mRot);
        a.mRot = a.mRot * ar;
    }
    static void CloseGroup(Rec* members, int k, const Sums& sums, Rec& group) {
        const float inverseT = 1.0f / (sums.translation < kFloor ? kFloor : sums.translation);
        const float inverseR = 1.0f / (sums.rotation < kFloor ? kFloor : sums.rotation);
        Vector3 translation;
        Quaternion rotation{0.0f, 0.0f, 0.0f, 0.0f};
        float gt = 0.0f, gr = 0.0f;
        for (int i = 0; i < k; ++i) {
            const Rec& m = members[i];
            translation = translation + m.mValue.mTrans * (m.mTranslationContribution * inverseT);
            AddAligned(rotation, m.mValue.mRot, m.mRotationContribution * inverseR);
            gt = std::max(gt, m.mTranslationContribution);
            gr = std::max(gr, m.mRotationContribution);
        }
        group = Rec{Transform(rotation, translation), Transform(), gt, gr, 1.0f};
    }
    static void Finish(Rec* groups, int n, Rec& out, const Acc& a, float passThrough) {
        float Mt = 0.0f, Mr = 0.0f;
        for (int i = 0; i < n; ++i) {
            Mt = std::max(Mt, groups[i].mTranslationContribution);
            Mr = std::max(Mr, groups[i].mRotationContribution);
        }
        if (n >= 1) {
            const float inverseT = 1.0f / (Mt < kFloor ? kFloor : Mt);
            const float inverseR = 1.0f / (Mr < kFloor ? kFloor : Mr);
            Transform value = groups[n - 1].mValue;
            if (n == 1) value.mRot.Normalize();
            for (int i = n - 2; i >= 0; --i) {
                const Transform& g = groups[i].mValue;
                const float ft = groups[i].mTranslationContribution * inverseT;
                const float fr = groups[i].mRotationContribution * inverseR;
                value.mTrans = value.mTrans + (g.mTrans - value.mTrans) * ft;
                const float s = Dot(value.mRot, g.mRot) >= 0.0f ? 1.0f : -1.0f;
                const Quaternion from = value.mRot * s;
                value.mRot = from + (g.mRot - from) * fr;
                value.mRot.Normalize();
            }
            out.mValue = value;
        }
        out.mTranslationContribution = Mt;
        out.mRotationContribution = Mr;
        out.mAdditiveValue = a;
        out.mAdditivePassThrough = passThrough;
    }
};

} // namespace

void AnimationMixerRule<Quaternion>::Mix(AnimationMixerBase& mixer, ComputedValue<Quaternion>& out, float scale) {
    AnimationMixerWalk::Mix<QuaternionRule>(mixer, out, scale);
}
void AnimationMixerRule<Transform>::Mix(AnimationMixerBase& mixer, ComputedValue<Transform>& out, float scale) {
    AnimationMixerWalk::Mix<TransformRule>(mixer, out, scale);
}
