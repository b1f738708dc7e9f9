// The Agents family's picking and selection-box functions over real selectables, seen by
// a camera at the origin looking along +z in a 1280 x 720 render area (letter-boxed in
// some cases), and hostile arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "scene/support/SceneScriptWorld.h"
#include "scene/support/SelectionWorld.h"
#include "support/MathExpect.h"

namespace {

const float kHalf = std::sqrt(0.5f);
const Quaternion kQuarterTurnY(0.0f, kHalf, 0.0f, kHalf); // 90 degrees about y

class LuaAgentPickingTest : public scenetest::SceneScriptWorldOf<scenetest::SelectionWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        StartScripts();
        mRoom = ViewedScene("room.scene");
    }
    // A vector result's fields, or NaNs.
    Vector3 VectorOf(const std::string& expression) {
        Vector3 v(NAN, NAN, NAN);
        const std::string text =
            Eval("(function(v) return v.x .. ' ' .. v.y .. ' ' .. v.z end)(" + expression + ")");
        std::sscanf(text.c_str(), "%f %f %f", &v.x, &v.y, &v.z);
        return v;
    }
    std::string NameOf(const std::string& expression) {
        return Eval("(function(a) return a and AgentGetName(a) or tostring(a) end)(" + expression + ")");
    }
    // The agents of the table the expression gives, by name; "nil" for nil.
    std::string Names(const std::string& expression) {
        return Eval("(function(t)\n"
                    "  if t == nil then return 'nil' end\n"
                    "  local names = {}\n"
                    "  for i, a in ipairs(t) do names[i] = AgentGetName(a) end\n"
                    "  return table.concat(names, ',')\n"
                    "end)(" +
                    expression + ")");
    }
    // A small box drawn at the normalised screen position, depth from the camera.
    Agent* BoxOnScreen(const char* name, float x, float y, float depth = 10.0f) {
        const Vector3 at = mRoom->GetActiveCamera()->ScreenPosToWorldPos(x, y, depth);
        Agent* agent = Box(mRoom, name, at);
        SetBox(agent, Vector3(-0.2f, -0.2f, -0.2f), Vector3(0.2f, 0.2f, 0.2f));
        return agent;
    }
    Agent* Plain(const char* name, const Vector3& at) {
        return mRoom->CreateAgent(name, Handle<PropertySet>(), at, Quaternion(), false);
    }

    Scene* mRoom = nullptr;
};

TEST_F(LuaAgentPickingTest, SelectionCentreAndCornersAreInTheAgentsSpace) {
    Agent* a = Box(mRoom, "a", Vector3(10, 0, 0));
    a->mpNode->mLocalXform.mRot = kQuarterTurnY;
    a->mpNode->InvalidateWorldTransform();
    SetBox(a, Vector3(-1, -2, -3), Vector3(5, 6, 7));
    Plain("plain", Vector3());

    // The world flag counts only with exactly two arguments.
    ExpectNear(VectorOf("AgentGetSelectionCenter('a')"), Vector3(2, 2, 2));
    ExpectNear(VectorOf("AgentGetSelectionCenter('a', true, nil)"), Vector3(2, 2, 2));
    ExpectNear(VectorOf("AgentGetSelectionCenter('a', false)"), Vector3(2, 2, 2));
    ExpectNear(VectorOf("AgentGetSelectionCenter('a', true)"), Vector3(12, 2, -2), 1e-4f);
    EXPECT_EQ(Eval("AgentGetSelectionCenter('plain', true)"), "nil");
    EXPECT_EQ(Eval("AgentGetSelectionCenter('nobody')"), "nil");

    const struct {
        const char* index;
        Vector3 corner;
    } corners[] = {
        {"0", Vector3(5, 6, 7)},    {"1", Vector3(-1, 6, 7)},   {"2", Vector3(5, -2, 7)},
        {"4", Vector3(5, 6, -3)},   {"7", Vector3(-1, -2, -3)}, {"8", Vector3(5, 6, 7)},
        {"13", Vector3(-1, 6, -3)}, {"3.9", Vector3(-1, -2, 7)}, {"-1", Vector3(-1, -2, -3)},
        {"'x'", Vector3(5, 6, 7)},
    };
    for (const auto& c : corners) {
        SCOPED_TRACE(c.index);
        ExpectNear(VectorOf(std::string("AgentGetCorner('a', ") + c.index + ")"), c.corner);
    }
    ExpectNear(VectorOf("AgentGetCorner('plain', 1)"), Vector3());
    ExpectNear(VectorOf("AgentGetCorner('nobody', 1)"), Vector3());
}

TEST_F(LuaAgentPickingTest, CollisionAndContainmentPlaceBothBoxes) {
    Agent* big = Box(mRoom, "big", Vector3(0, 0, 0));
    SetBox(big, Vector3(-2, -2, -2), Vector3(2, 2, 2));
    Agent* small = Box(mRoom, "small", Vector3(1, 0, 0));
    SetBox(small, Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f));
    Agent* apart = Box(mRoom, "apart", Vector3(10, 0, 0));
    // A long thin box that fits only when turned: placed along x, it lies along z.
    Agent* rod = Box(mRoom, "rod", Vector3(0, 0, 0));
    SetBox(rod, Vector3(-0.1f, -0.1f, -3), Vector3(0.1f, 0.1f, 3));
    Plain("plain", Vector3(0, 0, 0));
    (void)small, (void)apart;

    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"AgentContaining('big', 'small')", "true"},
        {"AgentContaining('small', 'big')", "false"},
        {"AgentContaining('big', 'big')", "true"},
        {"AgentContaining('big', 'rod')", "false"},
        {"AgentContaining('big', 'plain')", "false"},
        {"AgentCollide('big', 'small')", "true"},
        {"AgentCollide('small', 'big')", "true"},
        {"AgentCollide('big', 'apart')", "false"},
        {"AgentCollide('big', 'plain')", "false"},
        {"AgentCollide('plain', 'big')", "false"},
        {"AgentCollide('big', 'nobody')", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;

    rod->mpNode->mLocalXform.mRot = kQuarterTurnY;
    rod->mpNode->InvalidateWorldTransform();
    SetBox(rod, Vector3(-0.1f, -0.1f, -1.5f), Vector3(0.1f, 0.1f, 1.5f));
    EXPECT_EQ(Eval("AgentContaining('big', 'rod')"), "true");
    EXPECT_EQ(Eval("AgentCollide('rod', 'apart')"), "false");
    MoveTo(rod, Vector3(8.5f, 0, 0)); // turned, it now reaches into the box from x = 9.5
    EXPECT_EQ(Eval("AgentCollide('rod', 'apart')"), "true");
}

TEST_F(LuaAgentPickingTest, LogicalPicksRankByDistanceAndFilterByFlagAndScene) {
    Box(mRoom, "near", Vector3(0, 0, 5));
    Box(mRoom, "far", Vector3(0, 0, 8)); // listed before near: newest first
    SetKey(Box(mRoom, "sign", Vector3(0, 0, 3)), "Game Selectable", false);
    Box(ViewedScene("other.scene"), "elsewhere", Vector3(0, 0, 4));
    const struct {
        const char* call;
        const char* names;
    } cases[] = {
        {"AgentsAtLogicalScreenPos({x = 0.5, y = 0.5})", "elsewhere,near,far"},
        {"AgentsAtLogicalScreenPos({x = 0.5, y = 0.5}, true, 'room')", "near,far"},
        {"AgentsAtLogicalScreenPos({x = 0.5, y = 0.5}, false, 'room')", "sign,near,far"},
        {"AgentsAtLogicalScreenPos({x = 0.5, y = 0.5}, nil, 'room')", "sign,near,far"},
        {"AgentsAtLogicalScreenPos({x = 0.5, y = 0.5}, true, 'nosuch')", "elsewhere,near,far"},
        {"AgentsAtLogicalScreenPos({x = 0.01, y = 0.01})", "nil"},
        {"AgentsAtLogicalScreenPos('centre')", "nil"},
        {"{AgentAtLogicalScreenPos({x = 0.5, y = 0.5}, true, 'room')}", "near"},
        {"{AgentAtLogicalScreenPos({x = 0.5, y = 0.5}, false, 'room.scene')}", "sign"},
        {"{AgentAtLogicalScreenPos({x = 0.5, y = 0.5})}", "elsewhere"},
        {"{AgentAtLogicalScreenPos({x = 0.01, y = 0.01})}", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(Names(c.call), c.names) << c.call;

    EXPECT_EQ(Eval("IsAgentAtLogicalScreenPos('far', {x = 0.5, y = 0.5})"), "true") << "alone, not ranked";
    EXPECT_EQ(Eval("IsAgentAtLogicalScreenPos('sign', {x = 0.5, y = 0.5})"), "true");
    EXPECT_EQ(Eval("IsAgentAtLogicalScreenPos('far', {x = 0.9, y = 0.5})"), "false");
    EXPECT_EQ(Eval("IsAgentAtLogicalScreenPos('room.scene_cam', {x = 0.5, y = 0.5})"), "false") << "no box";
    EXPECT_EQ(Eval("IsAgentAtLogicalScreenPos('nobody', {x = 0.5, y = 0.5})"), "false");
}

TEST_F(LuaAgentPickingTest, PixelAndCursorPicksHitWhatIsDrawnInALetterBoxedWindow) {
    // Placed with the render area 1280 x 720 wherever the window puts it.
    BoxOnScreen("target", 0.25f, 0.6f);
    // Where the pick would land with the offset left out (render y 432 - 152) or counted
    // twice (432 + 152).
    BoxOnScreen("missed", 0.25f, 280.0f / 720.0f);
    BoxOnScreen("doubled", 0.25f, 584.0f / 720.0f);
    for (const int32_t offsetY : {0, 152}) {
        SCOPED_TRACE(offsetY);
        scenetest::FakeWindow::offsetY = offsetY;
        scenetest::FakeWindow::present = true;
        EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.25, y = 0.6})"), "target");
        EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.25, y = 0.6}, false, 'room')"), "target");
        EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.25, y = 0.6}, true, 'other')"), "target") << "no such scene";
        EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.75, y = 0.6})"), "nil");

        // The cursor is at a render-area pixel.
        scenetest::FakeWindow::cursorX = 320.0f, scenetest::FakeWindow::cursorY = 432.9f;
        EXPECT_EQ(NameOf("AgentAtCursorPos()"), "target");
        EXPECT_EQ(Eval("AgentIsUnderCursor('target')"), "true");
        EXPECT_EQ(Eval("AgentIsUnderCursor('missed')"), "false");
        scenetest::FakeWindow::cursorX = 960.0f;
        EXPECT_EQ(NameOf("AgentAtCursorPos()"), "nil");
        EXPECT_EQ(Eval("AgentIsUnderCursor('target')"), "false");

        scenetest::FakeWindow::cursorX = 320.0f;
        scenetest::FakeWindow::cursorPresent = false;
        EXPECT_EQ(NameOf("AgentAtCursorPos()"), "nil");
        EXPECT_EQ(Eval("AgentIsUnderCursor('target')"), "false");
        scenetest::FakeWindow::cursorPresent = true;

        // Without a window nothing is picked by pixel.
        scenetest::FakeWindow::present = false;
        EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.25, y = 0.6})"), "nil");
        EXPECT_EQ(NameOf("AgentAtCursorPos()"), "nil");
    }
}

TEST_F(LuaAgentPickingTest, CursorPicksOnlyGameSelectableAgents) {
    Agent* sign = BoxOnScreen("sign", 0.5f, 0.5f, 5.0f);
    BoxOnScreen("door", 0.5f, 0.5f, 10.0f);
    scenetest::FakeWindow::cursorX = 640.0f, scenetest::FakeWindow::cursorY = 360.0f;
    EXPECT_EQ(NameOf("AgentAtCursorPos()"), "sign");

    Run("AgentSetSelectable('sign', false)");
    PropertySet::ProcessPendingChanges();
    EXPECT_FALSE(Selectable::Get(sign)->mbGameSelectable);
    EXPECT_EQ(NameOf("AgentAtCursorPos()"), "door");
    EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.5, y = 0.5})"), "door");
    EXPECT_EQ(NameOf("AgentAtScreenPos({x = 0.5, y = 0.5}, false)"), "sign");
    EXPECT_EQ(Eval("AgentIsUnderCursor('sign')"), "true") << "the agent alone, whatever its flag";

    Run("AgentSetSelectable('sign', true)");
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(Selectable::Get(sign)->mbGameSelectable);
    EXPECT_EQ(NameOf("AgentAtCursorPos()"), "sign");
    Run("AgentSetSelectable('sign', nil)"); // no value: nothing stored
    Run("AgentSetSelectable('nobody', false)");
    PropertySet::ProcessPendingChanges();
    EXPECT_TRUE(Selectable::Get(sign)->mbGameSelectable);
}

TEST_F(LuaAgentPickingTest, OnScreenAndOcclusionNeedABoxAndACamera) {
    Box(mRoom, "ahead", Vector3(0, 0, 20));
    Box(mRoom, "behind", Vector3(0, 0, -20));
    Agent* wall = Box(mRoom, "wall", Vector3(0, 0, 10));
    SetBox(wall, Vector3(-3, -3, -0.5f), Vector3(3, 3, 0.5f));
    Plain("plain", Vector3(0, 0, 20));
    Scene* dark = ActiveScene("dark.scene"); // no camera
    Box(dark, "lost", Vector3(0, 0, 20));
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"AgentIsOnScreen('ahead')", "true"},     {"AgentIsOnScreen('behind')", "false"},
        {"AgentIsOnScreen('plain')", "false"},    {"AgentIsOnScreen('lost')", "false"},
        {"AgentIsOnScreen('nobody')", "false"},   {"AgentSelectionIsOccluded('ahead')", "true"},
        {"AgentSelectionIsOccluded('wall')", "false"}, {"AgentSelectionIsOccluded('plain')", "false"},
        {"AgentSelectionIsOccluded('lost')", "false"}, {"AgentSelectionIsOccluded('nobody')", "false"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;
}

TEST_F(LuaAgentPickingTest, HostileArgumentsRaiseNoLuaError) {
    Box(mRoom, "a", Vector3(0, 0, 5));
    Box(mRoom, "b", Vector3(0, 0, 6));
    const std::string failures = Eval(
        "(function()\n"
        "  local functions = {'AgentAtCursorPos', 'AgentAtScreenPos', 'AgentAtLogicalScreenPos',\n"
        "    'AgentsAtLogicalScreenPos', 'AgentIsUnderCursor', 'IsAgentAtLogicalScreenPos', 'AgentCollide',\n"
        "    'AgentContaining', 'AgentSelectionIsOccluded', 'AgentIsOnScreen', 'AgentGetSelectionCenter',\n"
        "    'AgentGetCorner', 'AgentSetSelectable'}\n"
        "  local values = {[1] = nil, [2] = false, [3] = true, [4] = 0, [5] = -1, [6] = 1e30, [7] = 0/0,\n"
        "    [8] = '', [9] = 'nobody', [10] = {}, [11] = {x = 'a', y = {}}, [12] = function() end,\n"
        "    [13] = coroutine.create(function() end), [14] = 'a', [15] = 1/0,\n"
        "    [16] = {x = 1e30, y = -1e30}, [17] = {x = 0/0, y = 1/0}}\n"
        "  local failures = {}\n"
        "  for _, name in ipairs(functions) do\n"
        "    for i = 1, 17 do\n"
        "      local v = values[i]\n"
        "      for _, args in ipairs({{v}, {v, v}, {'a', v}, {v, 'a'}, {v, v, v}, {'a', 'b', v}}) do\n"
        "        local ok, e = pcall(_G[name], unpack(args, 1, 3))\n"
        "        if not ok then failures[#failures + 1] = name .. ': ' .. tostring(e) end\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "  return table.concat(failures, '; ')\n"
        "end)()");
    EXPECT_EQ(failures, "");
    ExpectNear(Selectable::Get(Agent::FindByName(Symbol("a")))->mBoundingBox.mMax, Vector3(0.5f, 0.5f, 0.5f));
}

} // namespace
