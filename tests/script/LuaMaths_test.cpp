#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <numbers>
#include <string>

#include "core/BoundingBox.h"
#include "core/Transform.h"
#include "script/ScriptAgentBox.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"
#include "support/ScriptFixture.h"
#include "support/ScriptResults.h"

namespace {

constexpr float kPi = std::numbers::pi_v<float>;

class LuaMathsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
    }
};

void ExpectVector(const std::string& expr, const Vector3& want, float tol = 1e-6f) {
    const Vector3 got = test::ResultVector(expr);
    EXPECT_NEAR(got.x, want.x, tol) << expr;
    EXPECT_NEAR(got.y, want.y, tol) << expr;
    EXPECT_NEAR(got.z, want.z, tol) << expr;
}

void ExpectQuaternion(const std::string& expr, const Quaternion& want, float tol = 1e-6f) {
    const Quaternion got = test::ResultQuaternion(expr);
    EXPECT_NEAR(got.x, want.x, tol) << expr;
    EXPECT_NEAR(got.y, want.y, tol) << expr;
    EXPECT_NEAR(got.z, want.z, tol) << expr;
    EXPECT_NEAR(got.w, want.w, tol) << expr;
}

// A quaternion as a script table with every bit of its floats.
std::string Table(const Quaternion& q) {
    char text[160];
    std::snprintf(text, sizeof text, "{x=%.9g, y=%.9g, z=%.9g, w=%.9g}", double(q.x), double(q.y), double(q.z),
                  double(q.w));
    return text;
}

TEST_F(LuaMathsTest, EveryFunctionIsReal) {
    const char* names[] = {
        "Vector", "VectorSet", "VectorIsFinite", "VectorCompare", "VectorLength", "VectorLengthSq",
        "VectorDistance", "VectorDistanceSq", "VectorDot", "VectorAdd", "VectorSubtract", "VectorCross",
        "VectorScale", "VectorNegate", "VectorNormalize", "VectorSetLength", "VectorClamp", "VectorProject",
        "VectorGetYawDelta", "VectorGetPitchDelta", "VectorGetRollDelta", "Quaternion", "QuaternionGetEuler",
        "QuaternionGetForward", "QuaternionSlerp", "QuaternionComposite", "MathGetEulars",
        "MathRotateAroundAxis", "MathPointLineDistance", "MathRayPlaneIntersect", "MathDoRayAndPlaneIntersect",
        "MathRayAgentIntersect", "VectorAddInPlace", "VectorSubtractInPlace", "VectorCrossInPlace",
        "VectorScaleInPlace", "VectorNegateInPlace", "VectorNormalizeInPlace", "VectorSetLengthInPlace",
        "VectorClampInPlace"};
    const ScriptFunctionList* maths = GetScriptFunctionList(kFamilyMaths);
    for (const char* name : names) {
        bool found = false;
        for (const ScriptFunctionNode* n = maths->mpFirst; n; n = n->mpNext)
            if (std::string(n->mpName) == name) found = n->mpFunction && !n->mbStub;
        EXPECT_TRUE(found) << name;
    }
}

TEST_F(LuaMathsTest, VectorConstructionAndTests) {
    ExpectVector("Vector()", {0, 0, 0});
    ExpectVector("Vector({x=1, y=2, z=3})", {1, 2, 3});
    ExpectVector("Vector('4,5,6')", {4, 5, 6});
    ExpectVector("Vector(1, 2)", {1, 2, 0});
    ExpectVector("Vector(1, 2, 3)", {1, 2, 3});

    struct Case {
        const char* expr;
        const char* result;
    };
    const Case cases[] = {
        // The text form goes through float (1e39 is infinite there, and counts as finite); a
        // table's numbers are tested as the script holds them.
        {"VectorIsFinite('nan,0,0')", "false"},
        {"VectorIsFinite('1,2,nan')", "false"},
        {"VectorIsFinite('1e39,-1e39,0')", "true"},
        {"VectorIsFinite({x=0/0, y=1, z=0})", "false"},
        {"VectorIsFinite({x=1, y=1/0, z=0})", "false"},
        {"VectorIsFinite({x=1, y=2, z=-1/0})", "false"},
        {"VectorIsFinite({x=1, y=2, z=1e308})", "true"},
        {"VectorIsFinite({x=1, y=2, z=3})", "true"},
        // The array form's numbers are tested too: they would otherwise read as a zero vector.
        {"VectorIsFinite({0/0, 0, 0})", "false"},
        {"VectorIsFinite({1, 1/0, 0})", "false"},
        {"VectorIsFinite({1, 2, 3})", "true"},
        {"VectorCompare({x=1, y=0, z=0}, {x=1.00009, y=0, z=0})", "true"},  // 8.1e-9
        {"VectorCompare({x=1, y=0, z=0}, {x=1.0002, y=0, z=0})", "false"},  // 4e-8
        {"VectorLength({x=3, y=4, z=0})", "5"},
        {"VectorLengthSq({x=3, y=4, z=0})", "25"},
        {"VectorDistance({x=1, y=1, z=1}, {x=4, y=5, z=1})", "5"},
        {"VectorDistanceSq({x=1, y=1, z=1}, {x=4, y=5, z=1})", "25"},
        {"VectorDot({x=1, y=2, z=3}, {x=4, y=-5, z=6})", "12"},
    };
    for (const Case& c : cases) EXPECT_EQ(test::ResultTexts(c.expr), std::vector<std::string>{c.result}) << c.expr;
}

TEST_F(LuaMathsTest, VectorArithmetic) {
    ExpectVector("VectorAdd({x=1, y=2, z=3}, {x=4, y=5, z=6})", {5, 7, 9});
    ExpectVector("VectorSubtract({x=1, y=2, z=3}, {x=4, y=5, z=6})", {-3, -3, -3});
    ExpectVector("VectorCross({x=1, y=0, z=0}, {x=0, y=1, z=0})", {0, 0, 1});
    ExpectVector("VectorScale({x=1, y=-2, z=3}, 2)", {2, -4, 6});
    ExpectVector("VectorNegate({x=1, y=-2, z=3})", {-1, 2, -3});
    ExpectVector("VectorNormalize({x=0, y=3, z=4})", {0, 0.6f, 0.8f});
    ExpectVector("VectorNormalize({x=0, y=3, z=4}, 10)", {0, 6, 8});
    ExpectVector("VectorNormalize({x=0, y=3, z=4}, nil)", {0, 0, 0}); // a second argument counts
    ExpectVector("VectorSetLength({x=0, y=3, z=4}, 2)", {0, 1.2f, 1.6f});
    ExpectVector("VectorProject({x=2, y=3, z=0}, {x=2, y=0, z=0})", {2, 0, 0});
    // Below the safe length the vector is divided by 1: unchanged.
    ExpectVector("VectorNormalize({x=0, y=0, z=0})", {0, 0, 0});
    const Vector3 tiny = test::ResultVector("VectorNormalize({x=0, y=0, z=1e-11})");
    EXPECT_EQ(tiny, Vector3(0, 0, 1e-11f));

    ExpectVector("VectorClamp({x=3, y=4, z=0}, 2)", {1.2f, 1.6f, 0});
    ExpectVector("VectorClamp({x=3, y=4, z=0}, 10, 6)", {3.6f, 4.8f, 0});
    EXPECT_EQ(test::ResultVector("VectorClamp({x=3, y=4, z=0}, 10)"), Vector3(3, 4, 0));
}

// Each twin stores through plain assignment (so __newindex sees it) and returns nothing.
TEST_F(LuaMathsTest, InPlaceTwinsAssignThroughTheTable) {
    struct Case {
        const char* call; // with t as its first argument
        Vector3 result;
    };
    const Case cases[] = {
        {"VectorAddInPlace(t, {x=1, y=2, z=3})", {2, 3, 4}},
        {"VectorSubtractInPlace(t, {x=1, y=2, z=3})", {0, -1, -2}},
        {"VectorCrossInPlace(t, {x=0, y=0, z=1})", {1, -1, 0}},
        {"VectorScaleInPlace(t, 3)", {3, 3, 3}},
        {"VectorNegateInPlace(t)", {-1, -1, -1}},
        {"VectorNormalizeInPlace(t, 5)", {0.57735026f, 0.57735026f, 0.57735026f}}, // no length read
        {"VectorSetLengthInPlace(t, 5)", {2.8867514f, 2.8867514f, 2.8867514f}},
        {"VectorClampInPlace(t, 1)", {0.57735026f, 0.57735026f, 0.57735026f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(Run(std::string("seen = {}\n"
                                    "t = setmetatable({}, {\n"
                                    "  __index = {x=1, y=1, z=1},\n"
                                    "  __newindex = function(t, k, v) seen[#seen + 1] = k; rawset(t, k, v) end})\n"
                                    "n = select('#', ") +
                        c.call + ")\nkeys = table.concat(seen, ',')"));
        EXPECT_EQ(Global("n"), "0");
        EXPECT_EQ(Global("keys"), "x,y,z");
        const Vector3 got = test::ResultVector("t");
        EXPECT_NEAR(got.x, c.result.x, 1e-6f);
        EXPECT_NEAR(got.y, c.result.y, 1e-6f);
        EXPECT_NEAR(got.z, c.result.z, 1e-6f);
    }
    ASSERT_TRUE(Run("v = {} n = select('#', VectorSet(v, 1, 2, 3))"));
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(test::ResultVector("v"), Vector3(1, 2, 3));
    // A first argument that is not a table gets nothing and raises nothing.
    EXPECT_EQ(test::ResultTexts("select('#', VectorAddInPlace(5, {x=1, y=2, z=3}))"), std::vector<std::string>{"0"});
}

TEST_F(LuaMathsTest, SignedAnglesBetweenVectors) {
    struct Case {
        const char* expr;
        float want;
    };
    const Case cases[] = {
        {"VectorGetYawDelta({x=0, y=0, z=1}, {x=1, y=0, z=0})", kPi / 2},
        {"VectorGetYawDelta({x=0, y=0, z=1}, {x=-1, y=0, z=0})", -kPi / 2},
        {"VectorGetYawDelta({x=0, y=0, z=5}, {x=0, y=0, z=2})", 0},
        {"VectorGetPitchDelta({x=0, y=0, z=1}, {x=0, y=-1, z=0})", kPi / 2},
        {"VectorGetRollDelta({x=1, y=0, z=0}, {x=0, y=1, z=0})", kPi / 2},
    };
    for (const Case& c : cases) {
        const std::vector<double> r = test::ResultNumbers(c.expr);
        ASSERT_EQ(r.size(), 1u) << c.expr;
        EXPECT_NEAR(r[0], c.want, 1e-6) << c.expr;
    }
}

TEST_F(LuaMathsTest, Quaternions) {
    ExpectQuaternion("Quaternion()", Quaternion::Identity);
    ExpectQuaternion("Quaternion({x=0, y=0, z=0})", Quaternion::Identity); // a zero direction
    ExpectQuaternion("Quaternion({x=0, y=0, z=1e-11})", Quaternion::Identity);

    // Turning +Z towards +X, from a direction and from an axis and an angle.
    const float h = std::sqrt(0.5f);
    ExpectQuaternion("Quaternion({x=7, y=0, z=0})", {0, h, 0, h});
    ExpectQuaternion("Quaternion({x=0, y=3, z=0}, math.pi / 2)", {0, h, 0, h}); // axis normalised first
    ExpectVector("MathRotateAroundAxis({x=0, y=0, z=1}, {x=0, y=1, z=0}, 90)", {1, 0, 0});
    ExpectVector("QuaternionGetForward(Quaternion({x=0, y=1, z=0}, math.pi / 2))", {1, 0, 0});
    ExpectVector("QuaternionGetForward()", {0, 0, 1});
    ExpectVector("QuaternionGetForward({x=0, y=0, z=0, w=1})", {0, 0, 1});

    // Euler angles: the usual branch, and the pole where the vertical turn goes into x.
    ExpectVector("QuaternionGetEuler()", {0, 0, 0});
    Quaternion q;
    q.SetEuler(0.3f, 0.2f, 0.1f);
    ExpectVector("QuaternionGetEuler(" + Table(q) + ")", {0.3f, 0.2f, 0.1f}, 1e-5f);
    // 2(wy - xz) is exactly 1: at the pole the turn about the vertical goes into x.
    const Vector3 pole = test::ResultVector("QuaternionGetEuler({x=0.5, y=0.5, z=-0.5, w=0.5})");
    EXPECT_NEAR(pole.x, kPi / 2, 1e-6f);
    EXPECT_NEAR(pole.y, kPi / 2, 1e-6f);
    EXPECT_EQ(pole.z, 0.0f);

    ExpectQuaternion("QuaternionComposite({x=0, y=0, z=0, w=1}, {x=1, y=2, z=3, w=4})", {1, 2, 3, 4});
    ExpectQuaternion("QuaternionComposite({x=1, y=0, z=0, w=0}, {x=0, y=1, z=0, w=0})", {0, 0, 1, 0});
}

TEST_F(LuaMathsTest, SlerpTakesTheShortArcWithoutClampingOrRenormalising) {
    // A negative dot turns q1 round first: halfway between the identity and -identity
    // is the identity, not zero.
    ExpectQuaternion("QuaternionSlerp({x=0, y=0, z=0, w=1}, {x=0, y=0, z=0, w=-1}, 0.5)", {0, 0, 0, 1});
    const float h = std::sqrt(0.5f);
    ExpectQuaternion("QuaternionSlerp({x=0, y=0, z=0, w=1}, " + Table({0, h, 0, h}) + ", 2)", {0, 1, 0, 0},
                     1e-5f); // t = 2 goes on past q1
    // Nearly equal inputs blend linearly and are not renormalised.
    ExpectQuaternion("QuaternionSlerp({x=0, y=0, z=0, w=1}, {x=0, y=0, z=0, w=1}, 3)", {0, 0, 0, 1});
    ExpectQuaternion("QuaternionSlerp({x=0, y=0, z=0, w=2}, {x=0, y=0, z=0, w=2}, 0.5)", {0, 0, 0, 2});
}

TEST_F(LuaMathsTest, GeometricQueries) {
    ExpectVector("MathGetEulars({x=0, y=0, z=1})", {0, 0, 0});
    ExpectVector("MathGetEulars({x=5, y=0, z=0})", {0, 90, 0}, 1e-4f);
    ExpectVector("MathGetEulars({x=0, y=1, z=0})", {-90, 0, 0}, 1e-4f);

    const std::vector<double> d = test::ResultNumbers("MathPointLineDistance({x=0, y=3, z=0}, {x=-1, y=0, z=0}, {x=5, y=0, z=0})");
    ASSERT_EQ(d.size(), 1u);
    EXPECT_FLOAT_EQ(float(d[0]), 3.0f);

    ExpectVector("MathRayPlaneIntersect({x=0, y=5, z=0}, {x=1, y=-1, z=0}, {x=0, y=1, z=0}, {x=0, y=1, z=0})",
                 {4, 1, 0});
    // Behind the origin counts too.
    ExpectVector("MathRayPlaneIntersect({x=0, y=5, z=0}, {x=0, y=1, z=0}, {x=0, y=1, z=0}, {x=0, y=1, z=0})",
                 {0, 1, 0});
    // Parallel to the plane: false, and the zero vector.
    EXPECT_EQ(test::ResultTexts("MathDoRayAndPlaneIntersect({x=0, y=5, z=0}, {x=1, y=0, z=0}, {x=0, y=0, z=0}, {x=0, y=1, z=0})"),
              std::vector<std::string>{"false"});
    EXPECT_EQ(test::ResultTexts("MathDoRayAndPlaneIntersect({x=0, y=5, z=0}, {x=1, y=-1, z=0}, {x=0, y=0, z=0}, {x=0, y=1, z=0})"),
              std::vector<std::string>{"true"});
    EXPECT_EQ(test::ResultVector("MathRayPlaneIntersect({x=3, y=5, z=0}, {x=1, y=0, z=0}, {x=0, y=0, z=0}, {x=0, y=1, z=0})"),
              Vector3(0, 0, 0));

    // No agents in this layer: nil.
    EXPECT_EQ(test::ResultTexts("MathRayAgentIntersect({x=0, y=0, z=0}, {x=1, y=0, z=0}, 'table')"),
              std::vector<std::string>{"nil"});
}

// The agent argument names a box: "crate" spans (0, 0, 0) to (2, 2, 2) and is not moved,
// any other agent has none.
bool CrateBox(lua_State* L, int index, BoundingBox& box, Transform& world) {
    if (ScriptArgToString(L, index) != String("crate")) return false;
    box = BoundingBox(Vector3(0, 0, 0), Vector3(2, 2, 2));
    world = Transform();
    return true;
}

TEST_F(LuaMathsTest, RayAgentIntersectIsTheSegmentParameterOfTheFirstFaceCrossed) {
    SetScriptAgentBoxReader(&CrateBox);
    const struct {
        const char* what;
        const char* o;
        const char* d;
        const char* want;
    } cases[] = {
        {"origin inside", "{x=1, y=1, z=1}", "{x=9, y=0, z=0}", "0"},
        {"origin on a face", "{x=2, y=1, z=1}", "{x=9, y=0, z=0}", "0"},
        {"o + d inside", "{x=-5, y=1, z=1}", "{x=6, y=0, z=0}", "1"},
        {"through the min x face", "{x=-2, y=1, z=1}", "{x=8, y=0, z=0}", "0.25"},
        {"through the max z face", "{x=1, y=1, z=6}", "{x=0, y=0, z=-8}", "0.5"},
        {"both beyond one face", "{x=3, y=-5, z=1}", "{x=1, y=10, z=0}", "nil"},
        {"past a corner", "{x=-1, y=1, z=1}", "{x=2, y=3, z=0}", "nil"},
    };
    for (const auto& c : cases) {
        const std::string call = std::string("MathRayAgentIntersect(") + c.o + ", " + c.d + ", 'crate')";
        EXPECT_EQ(test::ResultTexts(call), std::vector<std::string>{c.want}) << c.what;
    }
    EXPECT_EQ(test::ResultTexts("MathRayAgentIntersect({x=1, y=1, z=1}, {x=1, y=0, z=0}, 'barrel')"),
              std::vector<std::string>{"nil"})
        << "an agent without a box";
    EXPECT_EQ(test::ResultTexts("MathRayAgentIntersect({x=1, y=1, z=1}, {x=1, y=0, z=0})"),
              std::vector<std::string>{"nil"});
    SetScriptAgentBoxReader(nullptr);
}

// Wrong arguments are read as the defaults and never raise a script error.
TEST_F(LuaMathsTest, ExtraArgumentsAreReportedAndTheValueIsMadeFromTheRest) {
    const float h = std::sqrt(0.5f);
    const struct {
        const char* expr;
        const char* line;
    } cases[] = {
        {"Vector(1, 2, 3, true)", "Vector: argument 4: "},
        {"Quaternion({x=0, y=3, z=0}, math.pi / 2, 'extra')", "Quaternion: argument 3: "},
    };
    for (const auto& c : cases) {
        GetEngineConsole()->ClearLines();
        EXPECT_EQ(test::ResultTexts(c.expr).size(), 1u) << c.expr << " gives one value";
        const std::vector<std::string> lines = Lines("ScriptError");
        ASSERT_EQ(lines.size(), 1u) << c.expr;
        EXPECT_NE(lines[0].find(c.line), std::string::npos) << lines[0];
    }
    ExpectVector("Vector(1, 2, 3, 4)", {1, 2, 3});
    ExpectQuaternion("Quaternion({x=0, y=3, z=0}, math.pi / 2, 9)", {0, h, 0, h});
}

TEST_F(LuaMathsTest, BadArgumentsReadAsDefaults) {
    EXPECT_EQ(test::ResultVector("VectorAdd('junk', nil)"), Vector3(0, 0, 0));
    EXPECT_EQ(test::ResultTexts("VectorLength(true)"), std::vector<std::string>{"0"});
    ExpectQuaternion("QuaternionComposite(5, {})", {0, 0, 0, 0});
    EXPECT_EQ(test::ResultTexts("VectorIsFinite()"), std::vector<std::string>{"true"});
}

} // namespace
