#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Polar.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

void ExpectNear(const Vector3& got, const Vector3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

}  // namespace

TEST(Polar, FromVector3) {
    struct Case {
        Vector3 v;
        float r, theta, phi;
    };
    const Case cases[] = {
        {{0, 0, 1}, 1, 0, 0},
        {{3, 0, 0}, 3, kPi / 2, 0},
        {{0, 2, 0}, 2, 0, -kPi / 2},
        {{0, 0, -1}, 1, kPi, 0},
        {{1, 1, 0}, std::sqrt(2.0f), kPi / 2, -kPi / 4},
        // Below the safe length the distance reads as 1 and both angles as 0.
        {{0, 0, 0}, 1, 0, 0},
    };
    for (const Case& c : cases) {
        Polar p;
        p.FromVector3(c.v);
        EXPECT_NEAR(p.mR, c.r, 1e-6f) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(p.mTheta, c.theta, 1e-6f);
        EXPECT_NEAR(p.mPhi, c.phi, 1e-6f);
    }
}

TEST(Polar, ToVector3AndTheSignOfPhi) {
    ExpectNear(Polar(2, kPi / 2, 0).ToVector3(), {2, 0, 0}, 1e-6f);
    ExpectNear(Polar(2, 0, kPi / 6).ToVector3(), {0, 1, std::sqrt(3.0f)}, 1e-6f);
    ExpectNear(Polar(1, kPi / 4, kPi / 4).ToVector3(), {0.5f, std::sqrt(0.5f), 0.5f}, 1e-6f);
    // The two conversions disagree on the sign of mPhi: a round trip negates it.
    Polar back;
    back.FromVector3(Polar(3, 0.8f, 0.3f).ToVector3());
    EXPECT_NEAR(back.mR, 3, 1e-5f);
    EXPECT_NEAR(back.mTheta, 0.8f, 1e-5f);
    EXPECT_NEAR(back.mPhi, -0.3f, 1e-5f);
}

TEST(Polar, AzimuthInclinationPairs) {
    ExpectNear(PolarToVector3(0, 0), {0, 0, 1}, 1e-7f);
    ExpectNear(PolarToVector3(kPi / 2, kPi / 2), {0, 1, 0}, 1e-7f);
    ExpectNear(PolarToVector3(kPi, kPi / 2), {-1, 0, 0}, 1e-7f);
    struct Case {
        Vector3 v;
        float azimuth, inclination;
    };
    const Case cases[] = {
        {{0, 0, 1}, 0, 0},
        {{0, 0, -1}, 0, kPi},
        {{0, 0, 1.5f}, 0, 0},     // beyond the pole: clamped, not NaN
        {{0, 0, -2.0f}, 0, kPi},
        {{0, 1, 0}, kPi / 2, kPi / 2},
        {{-0.6f, 0, 0.8f}, kPi, std::acos(0.8f)},
    };
    for (const Case& c : cases) {
        float a = -1, i = -1;
        Vector3ToPolar(c.v, a, i);
        EXPECT_NEAR(a, c.azimuth, 1e-6f) << c.v.x << "," << c.v.y << "," << c.v.z;
        EXPECT_NEAR(i, c.inclination, 1e-6f);
        ExpectNear(PolarToVector3(a, i), c.v.Normalized(), 1e-6f);
    }
}

TEST(Polar, NaNVectorGivesZeroAndIsReportedAtMost50TimesOnTheConsole) {
    ASSERT_TRUE(CreateEngineConsole(false));
    testing::internal::CaptureStderr();
    for (int n = 0; n < 60; ++n) {
        float a = -1, i = -1;
        Vector3ToPolar({0, NAN, 1}, a, i);
        ASSERT_EQ(a, 0.0f);
        ASSERT_EQ(i, 0.0f);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    int lines = 0;
    for (size_t k = 0; k < GetEngineConsole()->GetLineCount(); ++k) {
        const ConsoleBase::Line& line = GetEngineConsole()->GetLine(k);
        if (std::string(line.mText).find("Vector3ToPolar: vector") == 0 && line.mLevel == 0 && line.mChannel.empty()) ++lines;
    }
    DestroyEngineConsole();
    EXPECT_EQ(lines, 50);
}

TEST(Polar, FromThenToFlipsTheHeight) {
    Polar p;
    p.FromVector3({0.0f, 0.6f, 0.8f});
    ExpectNear(p.ToVector3(), {0.0f, -0.6f, 0.8f}, 1e-6f);
}

TEST(Polar, TextFormAndEquivalence) {
    String text;
    ASSERT_TRUE(ValueToString(Polar(1, 0.5f, 0), text));
    EXPECT_EQ(text, "1.000000,0.500000,0.000000");

    struct Case {
        const char* text;
        float r, theta, phi;
    };
    const Case cases[] = {
        {"1,0.5,0", 1, 0.5f, 0},
        {"2.5", 2.5f, 2.5f, 2.5f}, // no "," at all: the one number fills every member
        {"3,4", 3, 4, 4},
    };
    for (const Case& c : cases) {
        Polar p(9, 9, 9);
        ASSERT_TRUE(ValueFromString(c.text, p)) << c.text;
        EXPECT_FLOAT_EQ(p.mR, c.r) << c.text;
        EXPECT_FLOAT_EQ(p.mTheta, c.theta) << c.text;
        EXPECT_FLOAT_EQ(p.mPhi, c.phi) << c.text;
    }

    // Within 1e-6 of each member, the bounds included.
    const Polar base(1, 2, 0);
    EXPECT_TRUE(ValueEquivalent(base, Polar(1, 2, 1e-6f)));
    EXPECT_TRUE(ValueEquivalent(base, Polar(1, 2, -1e-6f)));
    EXPECT_FALSE(ValueEquivalent(base, Polar(1, 2, 1.1e-6f)));
    EXPECT_FALSE(ValueEquivalent(base, Polar(1.00001f, 2, 0)));
}
