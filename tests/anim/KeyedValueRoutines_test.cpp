// The per-type routines of keyed values, one table per family.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/KeyedValueRoutines.h"
#include "anim/ResourceStandIns.h"
#include "resource/HandleObjectInfo.h"

namespace {

using Chore = ResourceStandIn::Chore;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

template <class T> using K = KeyedValueTraits<T>;

void ExpectNear(const Quaternion& a, const Quaternion& b) {
    EXPECT_NEAR(a.x, b.x, 1e-5f);
    EXPECT_NEAR(a.y, b.y, 1e-5f);
    EXPECT_NEAR(a.z, b.z, 1e-5f);
    EXPECT_NEAR(a.w, b.w, 1e-5f);
}

} // namespace

TEST(KeyedRoutines, FloatsBlendByCatmullRomWithUClamped) {
    struct Row {
        float p0, p1, p2, p3, u, want;
    } const rows[] = {
        {0, 0, 1, 1, 0.5f, 0.5f},
        {0, 0, 1, 1, 1.5f, 1.0f},       // u above 1 gives p2
        {0, 0, 1, 1, -0.0f, 0.0f},      // -0 gives p1
        {0, 0, 1, 1, kNaN, 1.0f},       // NaN counts as 1
        {30, 10, 30, 10, 0.5f, 20.0f},  // flat keys: the symmetric ease
        {0, 2, 4, 6, 0.25f, 2.5f},      // points on a line stay on it
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.u);
        EXPECT_FLOAT_EQ(K<float>::Cubic(r.p0, r.p1, r.p2, r.p3, r.u), r.want);
    }
    EXPECT_FLOAT_EQ(K<float>::Linear(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_FLOAT_EQ(K<float>::Linear(2.0f, 6.0f, 1.5f), 8.0f) << "the straight blend is not clamped";
    EXPECT_FLOAT_EQ(K<float>::Reflect(2.0f, 6.0f), -2.0f);
    // The composite types apply the same rules field by field.
    const Vector3 v = K<Vector3>::Linear({0, 0, 0}, {2, 4, 6}, 0.5f);
    EXPECT_EQ(v, Vector3(1, 2, 3));
    const Color c = K<Color>::Reflect({1, 1, 1, 1}, {0, 2, 0, 1});
    EXPECT_EQ(c, Color(2, 0, 2, 1));
    const Polar p = K<Polar>::Cubic({0, 0, 0}, {0, 0, 0}, {1, 8, 0}, {1, 8, 0}, 0.5f);
    EXPECT_FLOAT_EQ(p.mR, 0.5f);
    EXPECT_FLOAT_EQ(p.mTheta, 4.0f) << "angles are not wrapped";
}

TEST(KeyedRoutines, IntegersTruncateTowardZero) {
    struct Row {
        const char* what;
        int32_t got, want;
    } const rows[] = {
        {"linear up", K<int32_t>::Linear(10, 13, 0.5f), 11},
        {"linear down", K<int32_t>::Linear(10, 7, 0.5f), 9},
        {"linear NaN", K<int32_t>::Linear(10, 13, kNaN), 10},
        {"linear wraps", K<int32_t>::Linear(INT32_MIN, INT32_MAX, 0.0f), INT32_MIN},
        {"reflect", K<int32_t>::Reflect(10, 7), 13},
        // Coefficients -1, 1.5 -> 1, 0.5 -> 0, 0: a float cubic would reach 1 at u = 1.
        {"cubic truncates its coefficients", K<int32_t>::Cubic(0, 0, 1, 1, 1.0f), 0},
        {"cubic of larger steps", K<int32_t>::Cubic(0, 0, 10, 10, 0.5f), 5},
        {"cubic clamps u", K<int32_t>::Cubic(0, 0, 10, 10, 7.0f), 10},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST(KeyedRoutines, BooleansStepOrTurnOnAnyNonZeroCoefficient) {
    struct Row {
        const char* what;
        bool got, want;
    } const rows[] = {
        {"linear below half", K<bool>::Linear(false, true, 0.49f), false},
        {"linear at half", K<bool>::Linear(false, true, 0.5f), true},
        {"reflect keeps a", K<bool>::Reflect(true, false), true},
        {"cubic at 0 is p1", K<bool>::Cubic(false, false, true, true, 0.0f), false},
        {"cubic just after 0", K<bool>::Cubic(false, false, true, false, 0.01f), true},
        {"cubic rising", K<bool>::Cubic(false, false, true, true, 0.5f), true},
        {"cubic all false", K<bool>::Cubic(false, false, false, false, 0.7f), false},
        {"cubic p1 true at 0", K<bool>::Cubic(false, true, false, false, 0.0f), true},
    };
    for (const Row& r : rows) EXPECT_EQ(r.got, r.want) << r.what;
}

TEST(KeyedRoutines, RotationsBlendSphericallyAndTheCubicIsNormalised) {
    Quaternion turn;
    turn.SetAxisAngle({0, 0, 1}, 1.0f);
    Quaternion half;
    half.SetAxisAngle({0, 0, 1}, 0.5f);
    Quaternion twice;
    twice.SetAxisAngle({0, 0, 1}, 2.0f);
    ExpectNear(K<Quaternion>::Linear(Quaternion::Identity, turn, 0.5f), half);
    ExpectNear(K<Quaternion>::Reflect(turn, Quaternion::Identity), twice); // the phantom lies beyond a
    ExpectNear(K<Quaternion>::Cubic(turn, turn, turn, turn, 0.3f), turn);
    const Quaternion zero{0, 0, 0, 0};
    EXPECT_EQ(K<Quaternion>::Cubic(zero, zero, zero, zero, 0.3f), Quaternion::Identity);
    const Quaternion mid = K<Quaternion>::Cubic(Quaternion::Identity, Quaternion::Identity, turn, turn, 0.5f);
    EXPECT_NEAR(mid.LengthSquared(), 1.0f, 1e-6f);
    ExpectNear(mid, half);
    // A transform takes the rotation rules for its rotation and the float rules for the rest.
    const Transform t = K<Transform>::Reflect({turn, {1, 1, 1}}, {Quaternion::Identity, {0, 2, 4}});
    ExpectNear(t.mRot, twice);
    EXPECT_EQ(t.mTrans, Vector3(2, 0, -2));
}

TEST(KeyedRoutines, ValuesWithoutArithmeticFollowFixedRules) {
    HandleObjectInfo* ra = HandleObjectInfo::Create(ResourceAddress("a.chore"), GetMetaClassDescription<Chore>(), nullptr);
    HandleObjectInfo* rb = HandleObjectInfo::Create(ResourceAddress("b.chore"), GetMetaClassDescription<Chore>(), nullptr);
    {
        const Handle<Chore> a(ra), b(rb), c;
        EXPECT_EQ(K<Handle<Chore>>::Linear(a, b, 0.0f).GetHandleObjectInfo(), rb) << "the later key whatever u";
        EXPECT_EQ(K<Handle<Chore>>::Reflect(a, b).GetHandleObjectInfo(), ra);
        EXPECT_EQ(K<Handle<Chore>>::Cubic(c, c, a, b, 0.1f).GetHandleObjectInfo(), rb) << "the cubic gives p3";

        const String sa("a"), sb("b");
        EXPECT_EQ(K<String>::Linear(sa, sb, 0.49f), "a");
        EXPECT_EQ(K<String>::Linear(sa, sb, 0.5f), "b");
        EXPECT_EQ(K<String>::Cubic(sb, sa, sb, sa, 0.49f), "a");
        EXPECT_EQ(K<String>::Cubic(sb, sa, sb, sa, 0.5f), "b");

        AnimOrChore x, y;
        x.SetChore(ra);
        y.SetChore(rb);
        EXPECT_EQ(K<AnimOrChore>::Linear(x, y, 0.6f).mhChore.GetHandleObjectInfo(), rb);
        EXPECT_EQ(K<AnimOrChore>::Cubic(y, x, y, x, 0.2f).mhChore.GetHandleObjectInfo(), ra);

        PhonemeKey pa, pb;
        pa.mPhoneme = Symbol("AA");
        pb.mPhoneme = Symbol("EE");
        EXPECT_EQ(K<PhonemeKey>::Linear(pa, pb, 0.9f), pa);
        EXPECT_EQ(K<PhonemeKey>::Reflect(pa, pb), pb);
        EXPECT_EQ(K<PhonemeKey>::Cubic(pa, pa, pb, pb, 0.5f), PhonemeKey()) << "the default key";
        EXPECT_EQ(PhonemeKey().mPhoneme, Symbol("Neutral"));
        EXPECT_EQ(PhonemeKey().mTargetContribution, 1.0f);
    }
    EXPECT_EQ(ra->GetHandleCount(), 0) << "the routines leave no reference behind";
    EXPECT_EQ(rb->GetHandleCount(), 0);
    HandleObjectInfo::DestroyUnreferenced();
}

TEST(KeyedRoutines, EmptyValuesAndAdditiveScaling) {
    EXPECT_EQ(K<Quaternion>::Empty(), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(K<Quaternion>::AdditiveEmpty(), Quaternion::Identity);
    EXPECT_EQ(K<Color>::Empty(), Color(0, 0, 0, 0));
    EXPECT_EQ(K<Color>::SampleDefault(), Color(0, 0, 0, 1));
    EXPECT_EQ(K<Polar>::SampleDefault().mR, 1.0f);
    EXPECT_EQ(K<Polar>::Empty().mR, 0.0f);
    EXPECT_FLOAT_EQ(K<float>::Scale(4.0f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(K<float>::Scale(4.0f, 1.0f), 4.0f) << "1.0 is not below 0.99999";
    EXPECT_EQ(K<Vector3>::Scale({2, 4, 6}, 0.5f), Vector3(1, 2, 3));
    EXPECT_EQ(K<Color>::Scale({1, 1, 1, 1}, 0.5f), Color(1, 1, 1, 1)) << "colours are not scaled";
    EXPECT_EQ(K<int32_t>::Scale(8, 0.5f), 8);
    Quaternion turn, half;
    turn.SetAxisAngle({1, 0, 0}, 1.0f);
    half.SetAxisAngle({1, 0, 0}, 0.5f);
    ExpectNear(K<Quaternion>::Scale(turn, 0.5f), half);
    const Transform t = K<Transform>::Scale({turn, {2, 2, 2}}, 0.5f);
    ExpectNear(t.mRot, half);
    EXPECT_EQ(t.mTrans, Vector3(1, 1, 1));
}
