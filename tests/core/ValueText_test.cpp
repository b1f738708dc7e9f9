#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "core/Color.h"
#include "core/Polar.h"
#include "core/Quaternion.h"
#include "core/Transform.h"
#include "core/Vector.h"

TEST(ValueText, ReadingFollowsTheCommaRule) {
    struct Case {
        const char* text;
        Quaternion want;  // four components: the rule shows past the third
    };
    const Case cases[] = {
        {"7", {7, 7, 7, 7}},
        {"1,2", {1, 2, 2, 2}},
        {"1.5,2,-3", {1.5f, 2, -3, -3}},
        {"1,2,3,4,5", {1, 2, 3, 4}},
        {"1,,3", {1, 0, 3, 3}},
        {" 4 , 5", {4, 5, 5, 5}},
        {"abc,5", {0, 5, 5, 5}},
        {"", {0, 0, 0, 0}},
        {nullptr, {0, 0, 0, 0}},
        {"1e3,-0.25x,2", {1000, -0.25f, 2, 2}},
        {"1e39,-1e300,inf", {INFINITY, -INFINITY, INFINITY, INFINITY}},
    };
    for (const Case& c : cases) {
        const char* label = c.text ? c.text : "(null)";
        Quaternion q{9, 9, 9, 9};
        EXPECT_TRUE(ValueFromString(c.text, q)) << label;
        EXPECT_EQ(q, c.want) << label;
        Vector3 v{9, 9, 9};
        EXPECT_TRUE(ValueFromString(c.text, v)) << label;
        EXPECT_EQ(v, Vector3(c.want.x, c.want.y, c.want.z)) << label;
        Vector2 v2{9, 9};
        EXPECT_TRUE(ValueFromString(c.text, v2)) << label;
        EXPECT_EQ(v2, Vector2(c.want.x, c.want.y)) << label;
        Color col{9, 9, 9, 9};
        EXPECT_TRUE(ValueFromString(c.text, col)) << label;
        EXPECT_EQ(col, Color(c.want.x, c.want.y, c.want.z, c.want.w)) << label;
        Polar p{9, 9, 9};
        EXPECT_TRUE(ValueFromString(c.text, p)) << label;
        EXPECT_EQ(p.mR, c.want.x) << label;
        EXPECT_EQ(p.mTheta, c.want.y) << label;
        EXPECT_EQ(p.mPhi, c.want.z) << label;
    }
}

TEST(ValueText, WritingPrintsSixDecimals) {
    String s;
    EXPECT_TRUE(ValueToString(Vector3(1.5f, 2, -3), s));
    EXPECT_EQ(s, "1.500000,2.000000,-3.000000");
    EXPECT_TRUE(ValueToString(Quaternion(), s));
    EXPECT_EQ(s, "0.000000,0.000000,0.000000,1.000000");
    EXPECT_TRUE(ValueToString(Polar(1, 0.5f, 0), s));
    EXPECT_EQ(s, "1.000000,0.500000,0.000000");
    EXPECT_TRUE(ValueToString(Vector2(0.25f, -1), s));
    EXPECT_EQ(s, "0.250000,-1.000000");
    EXPECT_TRUE(ValueToString(Color(1, 0, 0.5f, 1), s));
    EXPECT_EQ(s, "1.000000,0.000000,0.500000,1.000000");
    // The widest float still prints whole, and reads back.
    EXPECT_TRUE(ValueToString(Vector3(-3.4028235e38f, 0, 0), s));
    EXPECT_EQ(s, "-340282346638528859811704183484516925440.000000,0.000000,0.000000");
    Vector3 back;
    ValueFromString(s.c_str(), back);
    EXPECT_EQ(back, Vector3(-3.4028235e38f, 0, 0));
}

TEST(ValueText, TransformHasNoTextForm) {
    String s = "unchanged";
    Transform t{Quaternion(0, 1, 0, 0), {1, 2, 3}};
    EXPECT_TRUE(ValueToString(t, s));
    EXPECT_EQ(s, "unchanged");
    EXPECT_TRUE(ValueFromString("1,2,3", t));
    EXPECT_EQ(t, Transform(Quaternion(0, 1, 0, 0), {1, 2, 3}));
}

TEST(ValueEquivalence, TolerancesPerType) {
    // Vector3: squared distance below 1e-8.
    EXPECT_TRUE(ValueEquivalent(Vector3(0, 0, 0), Vector3(1e-5f, 0, 0)));
    EXPECT_TRUE(ValueEquivalent(Vector3(0, 0, 0), Vector3(0.00005f, 0, 0)));
    EXPECT_FALSE(ValueEquivalent(Vector3(0, 0, 0), Vector3(1e-3f, 0, 0)));
    EXPECT_FALSE(ValueEquivalent(Vector3(0, 0, 0), Vector3(NAN, 0, 0)));
    EXPECT_TRUE(ValueEquivalent(Vector2(1, 1), Vector2(1, 1.00005f)));
    EXPECT_FALSE(ValueEquivalent(Vector2(1, 1), Vector2(1, 1.001f)));
    // Quaternion: exact, so the same rotation with the other sign differs.
    EXPECT_TRUE(ValueEquivalent(Quaternion(), Quaternion(0, 0, 0, 1)));
    EXPECT_FALSE(ValueEquivalent(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, -1)));
    EXPECT_FALSE(ValueEquivalent(Quaternion(0, 0, 0, 1), Quaternion(0, 0, 0, std::nextafter(1.0f, 2.0f))));
    EXPECT_FALSE(ValueEquivalent(Quaternion(NAN, 0, 0, 1), Quaternion(NAN, 0, 0, 1)));
    EXPECT_TRUE(ValueEquivalent(Color(1, 0, 0, 1), Color(1, 0, 0, 1)));
    EXPECT_FALSE(ValueEquivalent(Color(1, 0, 0, 1), Color(1, 0, 0, 0.999f)));
    // Polar: each member within 1e-6, inclusive.
    EXPECT_TRUE(ValueEquivalent(Polar(1, 0, 0), Polar(1, 1e-6f, -1e-6f)));
    EXPECT_FALSE(ValueEquivalent(Polar(1, 0, 0), Polar(1, 3e-6f, 0)));
    EXPECT_FALSE(ValueEquivalent(Polar(1, 0, 0), Polar(1.00001f, 0, 0)));
}

TEST(ValueDefaults, AsDeclared) {
    EXPECT_EQ(Vector3(), Vector3(0, 0, 0));
    EXPECT_EQ(Vector2(), Vector2(0, 0));
    EXPECT_EQ(Transform(), Transform(Quaternion(0, 0, 0, 1), Vector3(0, 0, 0)));
    EXPECT_EQ(Color(), Color(0, 0, 0, 1));
    const Polar p;
    EXPECT_EQ(p.mR + p.mTheta + p.mPhi, 0.0f);
}
