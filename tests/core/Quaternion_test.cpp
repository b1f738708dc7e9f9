#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "core/Matrix4.h"
#include "core/Quaternion.h"
#include "core/QuaternionSpline.h"
#include "core/Transform.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const Quaternion& got, const Quaternion& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
    EXPECT_NEAR(got.w, want.w, tol);
}

void ExpectNear(const Vector3& got, const Vector3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

// Same rotation: q and -q both count.
void ExpectSameRotation(const Quaternion& a, const Quaternion& b, float tol) {
    EXPECT_NEAR(std::fabs(Dot(a, b)), 1.0f, tol) << a.x << "," << a.y << "," << a.z << "," << a.w;
}

Quaternion AxisAngle(Vector3 axis, float angle) {
    Quaternion q;
    q.SetAxisAngle(axis, angle);
    return q;
}

Quaternion RandomRotation(std::mt19937& rng) {
    std::normal_distribution<float> n(0.0f, 1.0f);
    Quaternion q{n(rng), n(rng), n(rng), n(rng)};
    q.Normalize();
    return q;
}

}  // namespace

TEST(Quaternion, DefaultsToIdentity) {
    EXPECT_EQ(Quaternion(), Quaternion(0, 0, 0, 1));
}

TEST(Quaternion, SetEulerMatchesHalfAngleFormula) {
    // Values from the half-angle formula evaluated in double precision.
    Quaternion q;
    q.SetEuler(0.3f, -0.7f, 1.1f);
    ExpectNear(q, {0.29689154f, -0.21567241f, 0.52916981f, 0.76506218f}, 2e-6f);
    // With z = 0 it is the turn about +Y applied after the turn about +X.
    q.SetEuler(0.4f, 0.9f, 0.0f);
    ExpectNear(q, AxisAngle(Vector3::Up, 0.9f) * AxisAngle(Vector3::Right, 0.4f), 1e-6f);
}

TEST(Quaternion, GetEulerInvertsSetEuler) {
    const float cases[][3] = {
        {0.0f, 0.0f, 0.0f},   {0.3f, -0.7f, 1.1f},   {-2.5f, 1.2f, 3.0f},
        {1.0f, -1.5f, -0.4f}, {3.1f, 0.01f, -3.1f},  {-0.2f, 1.5707f, 0.0f},
    };
    for (const auto& c : cases) {
        Quaternion q;
        q.SetEuler(c[0], c[1], c[2]);
        float ex, ey, ez;
        q.GetEuler(ex, ey, ez);
        EXPECT_NEAR(ex, c[0], 2e-3f) << c[0] << " " << c[1] << " " << c[2];
        EXPECT_NEAR(ey, c[1], 2e-3f);
        EXPECT_NEAR(ez, c[2], 2e-3f);
    }
}

TEST(Quaternion, GetEulerAtThePoleKeepsTheRotation) {
    // At ey = +-pi/2 only ex - ez (or ex + ez) is defined: all of it goes into ex.
    for (float ey : {kPi / 2, -kPi / 2}) {
        Quaternion q;
        q.SetEuler(0.7f, ey, 0.3f);
        float ex, gy, ez;
        q.GetEuler(ex, gy, ez);
        EXPECT_NEAR(gy, ey, 1e-3f);
        EXPECT_EQ(ez, 0.0f);
        Quaternion back;
        back.SetEuler(ex, gy, ez);
        ExpectSameRotation(back, q, 1e-5f);
    }
}

TEST(Quaternion, SetDirectionTurnsForwardOntoTheDirection) {
    const Vector3 dirs[] = {{1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, -1}, Vector3{1, 2, -3}.Normalized()};
    for (const Vector3& d : dirs) {
        Quaternion q;
        q.SetDirection(d);
        ExpectNear(QuaternionRotateVector(Vector3::Forward, q), d, 1e-5f);
    }
    // Only unit directions act.
    Quaternion q{0.1f, 0.2f, 0.3f, 0.9f};
    const Quaternion before = q;
    q.SetDirection({0, 0, 2});
    q.SetDirection({0, 0, 0});
    EXPECT_EQ(q, before);
}

TEST(Quaternion, RotateVectorAndMatrixRotationAgree) {
    // A quarter turn about +Y takes +Z to +X.
    ExpectNear(QuaternionRotateVector(Vector3::Forward, AxisAngle(Vector3::Up, kPi / 2)), {1, 0, 0}, 1e-6f);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-5.0f, 5.0f);
    for (int i = 0; i < 200; ++i) {
        const Quaternion q = RandomRotation(rng);
        const Vector3 v{u(rng), u(rng), u(rng)};
        Matrix4 m;
        MatrixRotation(m, q);
        ExpectNear(TransformPoint(m, v), QuaternionRotateVector(v, q), 1e-5f);
        // The conjugate takes it back.
        ExpectNear(QuaternionRotateVector(QuaternionRotateVector(v, q), q.Conjugate()), v, 1e-5f);
    }
}

TEST(Quaternion, SlerpFollowsTheShorterArcAndExtrapolates) {
    const Quaternion id;
    const Quaternion quarterY = AxisAngle(Vector3::Up, kPi / 2);
    Quaternion out;
    QuaternionSlerpTrig(out, id, quarterY, 0.5f);
    ExpectNear(out, AxisAngle(Vector3::Up, kPi / 4), 1e-6f);
    // The same rotation given with the opposite sign: still the short way, w > 0.
    QuaternionSlerpTrig(out, id, -quarterY, 0.5f);
    ExpectNear(out, AxisAngle(Vector3::Up, kPi / 4), 1e-6f);
    // t = 2 goes on past the target.
    id.Slerp(AxisAngle(Vector3::Up, kPi / 6), 2.0f, out);
    ExpectNear(out, AxisAngle(Vector3::Up, kPi / 3), 1e-6f);
    // A quaternion and its negation: the negated one is flipped, nothing moves.
    const Quaternion q = AxisAngle(Vector3{1, 2, 3}.Normalized(), 1.0f);
    QuaternionSlerpTrig(out, q, -q, 0.7f);
    ExpectNear(out, q, 1e-6f);
}

TEST(Quaternion, SlerpOfNearlyParallelRotationsIsLinear) {
    // 1 - cos = 5e-7 is within the linear threshold; the weights are exactly 1 - t, t.
    const Quaternion q0;
    const Quaternion q1{0.0f, std::sqrt(1.0f - 0.9999995f * 0.9999995f), 0.0f, 0.9999995f};
    for (float t : {0.25f, 2.0f}) {
        Quaternion out;
        QuaternionSlerpTrig(out, q0, q1, t);
        EXPECT_EQ(out, q0 * (1.0f - t) + q1 * t) << t;
    }
    // Non-unit input whose dot exceeds 1 takes the same branch instead of acos(>1).
    Quaternion out;
    QuaternionSlerpTrig(out, Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, 2), 0.5f);
    EXPECT_EQ(out, Quaternion(0, 0, 0, 1.5f));
}

TEST(Quaternion, SlerpOutputMayAliasAnInput) {
    Quaternion q;
    const Quaternion target = AxisAngle(Vector3::Up, kPi / 2);
    q.Slerp(target, 0.5f, q);
    ExpectNear(q, AxisAngle(Vector3::Up, kPi / 4), 1e-6f);
    Quaternion r = AxisAngle(Vector3::Up, kPi / 2);
    QuaternionSlerpTrig(r, Quaternion(), r, 0.5f);
    ExpectNear(r, AxisAngle(Vector3::Up, kPi / 4), 1e-6f);
}

TEST(QuaternionSpline, EvaluateMatchesTheBlendConstruction) {
    QuaternionSpline s;
    EXPECT_EQ(s.p0, Quaternion());
    s.p0 = AxisAngle(Vector3::Up, 0.0f);
    s.p1 = AxisAngle(Vector3::Right, 0.4f);
    s.p2 = AxisAngle(Vector3::Forward, 0.9f);
    s.p3 = AxisAngle(Vector3::Up, -1.2f);
    Quaternion out;
    // Fixtures from the blend construction evaluated in double precision.
    s.Evaluate(0.3f, out);
    ExpectNear(out, {0.16575300f, 0.01438635f, 0.12319243f, 0.97833665f}, 2e-6f);
    s.Evaluate(0.75f, out);
    ExpectNear(out, {0.04598777f, 0.03716410f, 0.37476543f, 0.92523231f}, 2e-6f);
    // Ends pass through p1 and p2; u is clamped, NaN counts as 0.
    for (float u : {0.0f, -3.0f, std::nanf("")}) {
        s.Evaluate(u, out);
        ExpectNear(out, s.p1, 1e-6f);
    }
    s.Evaluate(7.0f, out);
    ExpectNear(out, s.p2, 1e-6f);
}

TEST(QuaternionSpline, DegenerateBlendGivesIdentity) {
    QuaternionSpline s;
    s.p0 = s.p1 = s.p2 = s.p3 = Quaternion(0, 0, 0, 0);
    Quaternion out{1, 2, 3, 4};
    s.Evaluate(0.5f, out);
    EXPECT_EQ(out, Quaternion());
}

TEST(TransformCompose, PlacesAPointAsTheTwoTransformsInTurnDo) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int i = 0; i < 50; ++i) {
        const Transform parent{RandomRotation(rng), Vector3{u(rng), u(rng), u(rng)}};
        const Transform local{RandomRotation(rng), Vector3{u(rng), u(rng), u(rng)}};
        const Vector3 p{u(rng), u(rng), u(rng)};
        const Transform both = parent.Compose(local);
        ExpectNear(both.TransformPoint(p), parent.TransformPoint(local.TransformPoint(p)), 1e-4f);
        // Directions too: the rotation is the parent's after the local one.
        const Vector3 turned = QuaternionRotateVector(QuaternionRotateVector(p, local.mRot), parent.mRot);
        ExpectNear(QuaternionRotateVector(p, both.mRot), turned, 1e-4f);
    }
}
