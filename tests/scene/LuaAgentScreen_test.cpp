// The Agents family's screen and cursor functions over a scene seen by a camera agent at the
// origin looking along +z, in a 1280 x 720 render area with cursor 0.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "scene/support/SceneScriptWorld.h"
#include "scene/support/SelectionWorld.h"
#include "support/MathExpect.h"

namespace {

using scenetest::FakeWindow;

const float kHalf = std::sqrt(0.5f);
const Quaternion kQuarterTurnY(0.0f, kHalf, 0.0f, kHalf); // 90 degrees about y: +z turns to +x

constexpr float kTolerance = 1e-4f;

class AgentScreenScripts : public scenetest::SceneScriptWorldOf<scenetest::SelectionWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        StartScripts();
        mRoom = ViewedScene("room");
        mCamera = CameraOf(Agent::FindByName(Symbol("room_cam")));
        ASSERT_TRUE(mCamera);
        ASSERT_EQ(mRoom->GetActiveCamera(), mCamera);
        ASSERT_NEAR(mCamera->mNearClip, 0.01f, 1e-7f);
    }
    Agent* Plain(const char* name, const Vector3& at) { return Make(mRoom, name, at, Handle<PropertySet>()); }
    // A vector result's fields, or NaNs when the expression gives no table.
    Vector3 VectorOf(const std::string& expr) {
        Vector3 v(NAN, NAN, NAN);
        const std::string text = Eval("(function(v) return type(v) == 'table' and v.x .. ' ' .. v.y .. ' ' .. v.z "
                                      "or tostring(v) end)(" + expr + ")");
        std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
        return v;
    }

    Scene* mRoom = nullptr;
    Camera* mCamera = nullptr;
};

TEST_F(AgentScreenScripts, AnAgentAheadIsAtTheCentreAndPositionsRoundTrip) {
    Plain("a", Vector3(0, 0, 10));
    ExpectNear(VectorOf("AgentGetScreenPos('a')"), Vector3(0.5f, 0.5f, 10), kTolerance);
    ExpectNear(VectorOf("AgentGetLogicalScreenPos('a')"), Vector3(0.5f, 0.5f, 10), kTolerance);
    ExpectNear(VectorOf("AgentGetLogicalScreenPos('a', 'room_cam')"), Vector3(0.5f, 0.5f, 10), kTolerance);
    ExpectNear(VectorOf("AgentGetSelectionScreenPos('a')"), Vector3(0.5f, 0.5f, 10), kTolerance);

    // Local +x is the camera's left: an agent there is left of centre and above it when up.
    Agent* b = Plain("b", Vector3(2, 1, 6));
    const Vector3 screen = VectorOf("AgentGetScreenPos('b')");
    EXPECT_LT(screen.x, 0.5f);
    EXPECT_LT(screen.y, 0.5f);
    EXPECT_NEAR(screen.z, 6.0f, kTolerance);
    // The screen position and depth lead back to the agent, and the getter moves no one.
    ExpectNear(VectorOf("AgentGetWorldPosFromScreenPos('a', AgentGetScreenPos('b'), 6)"), Vector3(2, 1, 6), kTolerance);
    ExpectNear(b->GetWorldPos(), Vector3(2, 1, 6));
    ExpectNear(Agent::FindByName(Symbol("a"))->GetWorldPos(), Vector3(0, 0, 10));

    // Without a window only the logical form still answers.
    FakeWindow::present = false;
    ExpectNear(VectorOf("AgentGetScreenPos('a')"), Vector3(), 0.0f);
    ExpectNear(VectorOf("AgentGetSelectionScreenPos('a')"), Vector3(), 0.0f);
    ExpectNear(VectorOf("AgentGetLogicalScreenPos('a')"), Vector3(0.5f, 0.5f, 10), kTolerance);
}

TEST_F(AgentScreenScripts, ALogicalPositionThroughANamedCameraAgent) {
    Plain("a", Vector3(0, 0, 10));
    Agent* side = CameraAgent(mRoom, "side_cam"); // not pushed: the room's camera stays active
    ASSERT_EQ(mRoom->GetActiveCamera(), mCamera);
    MoveTo(side, Vector3(-10, 0, 10));
    side->mpNode->mLocalXform.mRot = kQuarterTurnY; // looks along +x, at a
    side->mpNode->InvalidateWorldTransform();

    ExpectNear(VectorOf("AgentGetLogicalScreenPos('a', 'side_cam')"), Vector3(0.5f, 0.5f, 10), kTolerance);
    ExpectNear(VectorOf("AgentGetLogicalScreenPos('a', AgentFind('side_cam'))"), Vector3(0.5f, 0.5f, 10), kTolerance);
    // A second argument, even nil, names the camera: none gives (0, 0, 0).
    for (const char* call : {"AgentGetLogicalScreenPos('a', nil)", "AgentGetLogicalScreenPos('a', 'a')",
                             "AgentGetLogicalScreenPos('a', 'nobody')"}) {
        SCOPED_TRACE(call);
        ExpectNear(VectorOf(call), Vector3(), 0.0f);
    }

    // Placing through it: a depth 4 ahead of side_cam, or a's own distance from it.
    Run("AgentSetWorldPosFromLogicalScreenPos('a', {x = 0.5, y = 0.5}, 4, 'side_cam')");
    ExpectNear(Agent::FindByName(Symbol("a"))->GetWorldPos(), Vector3(-6, 0, 10), kTolerance);
    MoveTo(Agent::FindByName(Symbol("a")), Vector3(-3, 2, 12));
    Run("AgentSetWorldPosFromLogicalScreenPos('a', {x = 0.5, y = 0.5}, 0, 'side_cam')");
    ExpectNear(Agent::FindByName(Symbol("a"))->GetWorldPos(), Vector3(-3, 0, 10), kTolerance);
    Run("AgentSetWorldPosFromLogicalScreenPos('a', {x = 0.5, y = 0.5}, 4, nil)");
    ExpectNear(Agent::FindByName(Symbol("a"))->GetWorldPos(), Vector3(-3, 0, 10), kTolerance);
    // Three arguments: the active camera.
    Run("AgentSetWorldPosFromLogicalScreenPos('a', {x = 0.5, y = 0.5}, 4)");
    ExpectNear(Agent::FindByName(Symbol("a"))->GetWorldPos(), Vector3(0, 0, 4), kTolerance);
}

TEST_F(AgentScreenScripts, TheSelectionCentreIsTurnedWithTheAgentButNotScaled) {
    Agent* box = Box(mRoom, "box", Vector3(0, 0, 10));
    ASSERT_TRUE(Selectable::Get(box));
    SetBox(box, Vector3(1, 1, -1), Vector3(3, 3, 1)); // centre (2, 2, 0)
    box->mpNode->mLocalXform.mRot = kQuarterTurnY;
    box->mpNode->InvalidateWorldTransform();
    Plain("mark", Vector3(0, 2, 8)); // where the turned centre lies
    ExpectNear(VectorOf("AgentGetSelectionScreenPos('box')"), VectorOf("AgentGetScreenPos('mark')"), kTolerance);
    EXPECT_NEAR(VectorOf("AgentGetSelectionScreenPos('box')").z, 8.0f, kTolerance);
    ExpectNear(VectorOf("AgentGetScreenPos('box')"), Vector3(0.5f, 0.5f, 10), kTolerance);
}

TEST_F(AgentScreenScripts, PlacingFromTheCentreKeepsTheDistanceOrTakesTheDepth) {
    struct Case {
        const char* what;
        bool underTurnedParent;
        const char* call;
        Vector3 world;
    } cases[] = {
        {"no depth keeps the distance, on the view axis", false, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5})",
         Vector3(0, 0, 10)},
        {"depth 0.0005 counts as absent", false, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 0.0005)",
         Vector3(0, 0, 10)},
        {"depth 0 counts as absent", false, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 0)",
         Vector3(0, 0, 10)},
        {"depth 0.002 becomes the near clip", false, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 0.002)",
         Vector3(0, 0, 0.01f)},
        {"a depth is taken", false, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 4)", Vector3(0, 0, 4)},
        {"logical form, active camera", false, "AgentSetWorldPosFromLogicalScreenPos('a', {x = 0.5, y = 0.5})",
         Vector3(0, 0, 10)},
        {"under a turned parent", true, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5})", Vector3(0, 0, 10)},
        {"under a turned parent with a depth", true, "AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 3)",
         Vector3(0, 0, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Agent* parent = Plain("p", Vector3(5, 0, 0));
        parent->mpNode->mLocalXform.mRot = kQuarterTurnY;
        Agent* a = Plain("a", Vector3(3, 1, 10));
        if (c.underTurnedParent) a->mpNode->AttachToParent(*parent->mpNode, true);
        ExpectNear(a->GetWorldPos(), Vector3(3, 1, 10), kTolerance);
        Run(c.call);
        ExpectNear(a->GetWorldPos(), c.world, kTolerance);
        if (c.underTurnedParent) {
            // The local translation is the point in the turned parent's frame.
            ExpectNear(a->mpNode->mLocalXform.mTrans, Vector3(-c.world.z, 0, c.world.x - 5), kTolerance);
        }
        mRoom->DeleteAgentInfo(Symbol("a"));
        mRoom->DeleteAgentInfo(Symbol("p"));
    }
}

TEST_F(AgentScreenScripts, TheWorldPositionGetterUsesTheDepthAsGivenOrTheNearClip) {
    Agent* a = Plain("a", Vector3(3, 1, 10));
    ExpectNear(VectorOf("AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5})"), Vector3(0, 0, 0.01f), 1e-6f);
    ExpectNear(VectorOf("AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 0.0005)"), Vector3(0, 0, 0.0005f), 1e-7f);
    // A third argument counts even when nil: depth 0.
    ExpectNear(VectorOf("AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, nil)"), Vector3(0, 0, 0), 0.0f);
    ExpectNear(VectorOf("AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 7)"), Vector3(0, 0, 7), kTolerance);
    ExpectNear(a->GetWorldPos(), Vector3(3, 1, 10));
}

TEST_F(AgentScreenScripts, TheCursorPlacesAtTheAgentsDepthAndClampsToTheRenderArea) {
    Agent* a = Plain("a", Vector3(3, 1, 10));
    FakeWindow::cursorX = 640, FakeWindow::cursorY = 360;
    ExpectNear(VectorOf("AgentGetWorldPosFromCursorPos('a')"), Vector3(0, 0, 10), kTolerance);
    ExpectNear(a->GetWorldPos(), Vector3(3, 1, 10)); // the getter moves nothing

    // Outside the area, the nearest edge pixel: (0, 720) for a cursor left of and below it.
    FakeWindow::cursorX = 0, FakeWindow::cursorY = 720;
    const Vector3 corner = VectorOf("AgentGetWorldPosFromCursorPos('a')");
    EXPECT_NEAR(corner.z, 10.0f, kTolerance);
    EXPECT_GT(corner.x, 0.0f) << "the left edge lies on the camera's +x";
    EXPECT_LT(corner.y, 0.0f);
    FakeWindow::cursorX = -300.5f, FakeWindow::cursorY = 5000;
    ExpectNear(VectorOf("AgentGetWorldPosFromCursorPos('a')"), corner, kTolerance);
    Run("AgentSetWorldPosFromCursorPos('a')");
    ExpectNear(a->GetWorldPos(), corner, kTolerance);

    // The cursor pixel at the agent's depth is where the screen position puts it.
    FakeWindow::cursorX = 320, FakeWindow::cursorY = 180;
    ExpectNear(VectorOf("AgentGetWorldPosFromCursorPos('a')"),
               VectorOf("AgentGetWorldPosFromScreenPos('a', {x = 0.25, y = 0.25}, 10)"), kTolerance);

    // Without a cursor nothing is answered and nothing moves.
    FakeWindow::cursorPresent = false;
    EXPECT_EQ(Eval("AgentGetWorldPosFromCursorPos('a')"), "nil");
    Run("AgentSetWorldPosFromCursorPos('a')");
    ExpectNear(a->GetWorldPos(), corner, kTolerance);
}

TEST_F(AgentScreenScripts, WithoutACameraGettersGiveZeroOrNilAndSettersMoveNothing) {
    Scene* bare = ActiveScene("bare");
    Agent* a = Make(bare, "a", Vector3(3, 1, 10), mProp);
    ASSERT_EQ(a->GetActiveCamera(), nullptr);
    for (const char* call : {"AgentGetScreenPos('a')", "AgentGetLogicalScreenPos('a')", "AgentGetSelectionScreenPos('a')"}) {
        SCOPED_TRACE(call);
        ExpectNear(VectorOf(call), Vector3(), 0.0f);
    }
    EXPECT_EQ(Eval("AgentGetWorldPosFromCursorPos('a')"), "nil");
    EXPECT_EQ(Eval("AgentGetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5})"), "nil");
    EXPECT_EQ(Eval("AgentIsOnScreen('a')"), "false");
    Run("AgentSetWorldPosFromScreenPos('a', {x = 0.5, y = 0.5}, 4)"
        " AgentSetWorldPosFromLogicalScreenPos('a', {x = 0.5, y = 0.5}, 4)"
        " AgentSetWorldPosFromCursorPos('a')");
    ExpectNear(a->GetWorldPos(), Vector3(3, 1, 10), 0.0f);
}

// Every function with every kind of bad argument: no Lua error, the stated results, nothing
// moved, and no report but the readers' (the agent argument's, and the screen position's when
// it is no table).
TEST_F(AgentScreenScripts, HostileArgumentsRaiseNothingAndMoveNothing) {
    Agent* a = Plain("a", Vector3(3, 1, 10));
    // "<count> <types>" of the results, or the error.
    Run("local function Pack(...) return select('#', ...), {...} end\n"
        "function Try(f, ...)\n"
        "  local n, r = Pack(pcall(f, ...))\n"
        "  if not r[1] then return 'error: ' .. tostring(r[2]) end\n"
        "  local out = {}\n"
        "  for i = 2, n do out[#out + 1] = type(r[i]) end\n"
        "  return tostring(n - 1) .. (#out > 0 and ' ' .. table.concat(out, ',') or '')\n"
        "end");
    const struct Function {
        const char* name;
        bool getter;
        bool readsPosition;
    } functions[] = {
        {"AgentGetScreenPos", true, false},
        {"AgentGetLogicalScreenPos", true, false},
        {"AgentGetSelectionScreenPos", true, false},
        {"AgentGetWorldPosFromScreenPos", true, true},
        {"AgentGetWorldPosFromCursorPos", true, false},
        {"AgentSetWorldPosFromScreenPos", false, true},
        {"AgentSetWorldPosFromLogicalScreenPos", false, true},
        {"AgentSetWorldPosFromCursorPos", false, false},
    };
    // No agent: the getters give nil, the setters nothing.
    const struct {
        const char* args;
        int agentReports;
    } noAgent[] = {
        {"", 0}, {"nil", 0}, {"'nobody'", 1}, {"42", 1}, {"true", 1}, {"{}", 1}, {"print", 1}, {"coroutine.create(function() end)", 1},
    };
    for (const auto& c : noAgent) {
        for (const Function& f : functions) {
            SCOPED_TRACE(std::string(f.name) + "(" + c.args + ")");
            ClearReports();
            EXPECT_EQ(Eval(std::string("Try(") + f.name + (*c.args ? ", " : "") + c.args + ")"), f.getter ? "1 nil" : "0");
            EXPECT_EQ(Reports("ScriptError"), c.agentReports + (f.readsPosition ? 1 : 0));
        }
    }

    // A real agent with unreadable or extreme positions, depths and camera arguments.
    const char* tails[] = {
        "'x'", "{x = 'q', y = {}}", "{x = 0/0, y = 0/0}", "{x = 1/0, y = -1/0}", "{x = 0.5, y = 0.5}, 'deep'",
        "{x = 0.5, y = 0.5}, 0/0", "{x = 0.5, y = 0.5}, 1/0", "{x = 0.5, y = 0.5}, -1e30",
        "{}, {}, {}", "{x = 0.5, y = 0.5}, 2, print", "{x = 0.5, y = 0.5}, 2, 'nobody', 'extra'", "nil, nil, nil, nil, nil",
    };
    for (const char* tail : tails) {
        for (const Function& f : functions) {
            SCOPED_TRACE(std::string(f.name) + "('a', " + tail + ")");
            EXPECT_EQ(Eval(std::string("Try(") + f.name + ", 'a', " + tail + ")"), f.getter ? "1 table" : "0");
            const Vector3 at = a->GetWorldPos();
            EXPECT_TRUE(std::isfinite(at.x) && std::isfinite(at.y) && std::isfinite(at.z));
            a->mpNode->mLocalXform.mTrans = Vector3(3, 1, 10);
            a->mpNode->InvalidateWorldTransform();
        }
    }
}

} // namespace
