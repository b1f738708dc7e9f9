// The Agents family's world placement functions on agents of a scene, attached under
// rotated parents.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/support/SceneScriptWorld.h"
#include "support/MathExpect.h"

namespace {

using scenetest::SceneScriptWorld;

const float kHalf = std::sqrt(0.5f);
const Quaternion kQuarterTurnY(0.0f, kHalf, 0.0f, kHalf); // 90 degrees about y

// Degrees go through float trigonometry.
constexpr float kTolerance = 1e-4f;

class AgentWorldScriptsTest : public SceneScriptWorld {
protected:
    void SetUp() override {
        SceneScriptWorld::SetUp();
        StartScripts();
        mRoom = MakeScene("room.scene");
    }
    Agent* Make(const char* name, Vector3 pos = Vector3(), Quaternion rot = Quaternion()) {
        return mRoom->CreateAgent(name, Handle<PropertySet>(), pos, rot, false);
    }
    // A vector result's fields, or NaNs.
    Vector3 VectorOf(const std::string& expr) {
        Vector3 v(NAN, NAN, NAN);
        const std::string text =
            Eval("(function(v) return v.x .. ' ' .. v.y .. ' ' .. v.z end)(" + expr + ")");
        std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
        return v;
    }
    Quaternion QuatOf(const std::string& expr) {
        Quaternion q(NAN, NAN, NAN, NAN);
        const std::string text = Eval(
            "(function(q) return q.x .. ' ' .. q.y .. ' ' .. q.z .. ' ' .. q.w end)(" + expr + ")");
        std::sscanf(text.c_str(), "%f %f %f %f", &q.x, &q.y, &q.z, &q.w);
        return q;
    }

    Scene* mRoom = nullptr;
};

TEST_F(AgentWorldScriptsTest, WorldValuesAreExpressedInTheParentsFrame) {
    struct Case {
        const char* what;
        bool attached;
        const char* call;
        Vector3 wantLocalPos;     // NaN x: not checked
        Quaternion wantLocalRot;  // NaN x: not checked
        Vector3 wantWorldDegrees; // NaN x: not checked
    } cases[] = {
        {"rotation of a root", false, "AgentSetWorldRot('a', {x = 0, y = 45, z = 0})",
         Vector3(1, 2, 3), Quaternion(NAN, 0, 0, 0), Vector3(0, 45, 0)},
        {"rotation under a turned parent", true, "AgentSetWorldRot('a', {x = 0, y = 45, z = 0})",
         Vector3(1, 2, 3),
         Quaternion(0, std::sin(-0.25f * float(M_PI) / 2), 0, std::cos(-0.25f * float(M_PI) / 2)),
         Vector3(0, 45, 0)},
        {"unnormalised quaternion of a root", false,
         "AgentSetWorldRotFromQuat('a', {x = 0, y = 0, z = 0, w = 2})", Vector3(1, 2, 3),
         Quaternion(0, 0, 0, 2), Vector3(NAN, 0, 0)},
        {"position under a turned parent", true, "AgentSetWorldPos('a', {x = 10, y = 0, z = 5})",
         Vector3(-5, 0, 0), Quaternion(0, 0, 0.6f, 0.8f), Vector3(NAN, 0, 0)},
        {"position of a root", false, "AgentSetWorldPos('a', {x = 10, y = 0, z = 5})",
         Vector3(10, 0, 5), Quaternion(0, 0, 0.6f, 0.8f), Vector3(NAN, 0, 0)},
        {"unreadable quaternion is the identity", false, "AgentSetWorldRotFromQuat('a', false)",
         Vector3(1, 2, 3), Quaternion(0, 0, 0, 1), Vector3(NAN, 0, 0)},
        {"unreadable angles are zero", false, "AgentSetWorldRot('a', 'x')", Vector3(1, 2, 3),
         Quaternion(0, 0, 0, 1), Vector3(0, 0, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent* parent = Make("p", Vector3(10, 0, 0), kQuarterTurnY);
        Agent* a = Make("a", Vector3(1, 2, 3), Quaternion(0, 0, 0.6f, 0.8f));
        ASSERT_TRUE(parent && a);
        if (c.attached) a->mpNode->AttachToParent(*parent->mpNode, false);
        Run(c.call);
        const Transform& local = a->mpNode->mLocalXform;
        if (!std::isnan(c.wantLocalPos.x)) ExpectNear(local.mTrans, c.wantLocalPos, kTolerance);
        if (!std::isnan(c.wantLocalRot.x)) {
            EXPECT_NEAR(local.mRot.x, c.wantLocalRot.x, 1e-5f);
            EXPECT_NEAR(local.mRot.y, c.wantLocalRot.y, 1e-5f);
            EXPECT_NEAR(local.mRot.z, c.wantLocalRot.z, 1e-5f);
            EXPECT_NEAR(local.mRot.w, c.wantLocalRot.w, 1e-5f);
        }
        if (!std::isnan(c.wantWorldDegrees.x))
            ExpectNear(VectorOf("AgentGetWorldRot('a')"), c.wantWorldDegrees, kTolerance);
        mRoom->DestroyAgents();
        mRoom->ClearAgentInfos();
    }
}

TEST_F(AgentWorldScriptsTest, AttachedAgentsFollowTheirParent) {
    Agent* parent = Make("p", Vector3(0, 0, 0), kQuarterTurnY);
    Agent* child = Make("c", Vector3(0, 0, 1));
    child->mpNode->AttachToParent(*parent->mpNode, false);
    ExpectNear(child->GetWorldPos(), Vector3(1, 0, 0), kTolerance); // the child's world transform is current
    Run("AgentSetWorldPos('p', {x = 4, y = 0, z = 0})");
    ExpectNear(child->GetWorldPos(), Vector3(5, 0, 0), kTolerance);
    Run("AgentSetWorldRot('p', {x = 0, y = 0, z = 0})");
    ExpectNear(child->GetWorldPos(), Vector3(4, 0, 1), kTolerance);
    ExpectNear(VectorOf("AgentGetWorldRot('c')"), Vector3(0, 0, 0), kTolerance);
    Run("AgentSetWorldRot('p', {x = 0, y = -60, z = 0})");
    ExpectNear(VectorOf("AgentGetWorldRot('c')"), Vector3(0, -60, 0), kTolerance);
    ExpectNear(child->GetWorldPos(), Vector3(4 - std::sqrt(0.75f), 0, 0.5f), kTolerance);
}

// A bad position is reported once and neither moves nor turns the agent.
TEST_F(AgentWorldScriptsTest, BadPositionsAreRefused) {
    struct Case {
        const char* report; // the start of the one report
        const char* call;
        const char* want; // the call's results
    } cases[] = {
        {"AgentSetWorldPos: argument 2", "select('#', AgentSetWorldPos('a', true))", "0"},
        {"AgentSetWorldPos: argument 2", "select('#', AgentSetWorldPos('a', {x = 0/0, y = 1, z = 1}))", "0"},
        {"AgentSetWorldPos: argument 2", "select('#', AgentSetWorldPos('a', {x = 1/0, y = 1, z = 1}))", "0"},
        {"AgentSetPos: argument 2", "select('#', AgentSetPos('a', 'north'))", "0"},
        {"AgentFacePos: argument 2", "select('#', AgentFacePos('a', {x = 0/0, y = 0, z = 0}))", "0"},
        {"AgentFacePos: argument 2", "select('#', AgentFacePos('a', false))", "0"},
        {"AgentTurnTowards: argument 3", "AgentTurnTowards('a', 90, {x = 1/0, y = 0, z = 0})", "false"},
        {"AgentTurnTowards: argument 3", "AgentTurnTowards('a', 90, 7)", "false"},
        {"AgentGetAnglesTo: argument 2", "(function(x, y) return x .. ' ' .. y end)(AgentGetAnglesTo('a', {x = 5, y = 0/0, z = 5}))", "0 0"},
        {"AgentGetAnglesTo: argument 3", "(function(x, y) return x .. ' ' .. y end)(AgentGetAnglesTo('a', {x = 0, y = 5, z = 5}, true))", "0 0"},
    };
    Agent* a = Make("a", Vector3(1, 2, 3), Quaternion(0, 0, 0.6f, 0.8f));
    mHost.mFrameTime = 0.5f;
    const Transform start = a->mpNode->mLocalXform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ClearReports();
        EXPECT_EQ(Eval(c.call), c.want);
        EXPECT_EQ(a->mpNode->mLocalXform, start);
        const std::vector<std::string> lines = Lines("ScriptError");
        EXPECT_EQ(lines.size(), 1u);
        if (!lines.empty()) {
            EXPECT_EQ(lines[0].rfind(c.report, 0), 0u) << lines[0];
        }
        a->mpNode->mLocalXform = start;
        a->mpNode->InvalidateWorldTransform();
    }
}

TEST_F(AgentWorldScriptsTest, GettersAndMissingAgents) {
    Agent* a = Make("a", Vector3(1, 2, 3));
    const Quaternion q = QuatOf("AgentGetWorldRotQuat('a')");
    EXPECT_EQ(q, Quaternion(0, 0, 0, 1));
    ExpectNear(VectorOf("AgentGetWorldRot('a')"), Vector3(0, 0, 0), kTolerance);

    for (const char* call :
         {"AgentGetWorldRot('nobody')", "AgentGetWorldRotQuat('nobody')", "AgentGetWorldRot(nil)"})
        EXPECT_EQ(Eval(call), "nil") << call;
    for (const char* call :
         {"AgentSetWorldRot('nobody', {y = 10})", "AgentSetWorldRotFromQuat('nobody', {w = 2})",
          "AgentSetWorldPos('nobody', {x = 9})"})
        EXPECT_EQ(Eval("select('#', " + std::string(call) + ")"), "0") << call;
    EXPECT_EQ(Reports("ScriptError"), 5) << "each unknown name is reported once";
    EXPECT_EQ(a->mpNode->mLocalXform, Transform(Quaternion(), Vector3(1, 2, 3)));
}

} // namespace
