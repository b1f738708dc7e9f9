// The scene script functions that list selectable agents, over real selectables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "scene/support/SceneScriptWorld.h"
#include "scene/support/SelectionWorld.h"

namespace {

class SelectionScripts : public scenetest::SceneScriptWorldOf<scenetest::SelectionWorld> {};

TEST_F(SelectionScripts, SceneListsHoldTheGameSelectableAgentsOfTheScene) {
    StartScripts();
    Scene* room = ViewedScene("room.scene");
    Box(room, "near", Vector3(0, 0, 5));
    Box(room, "hidden", Vector3(0, 0, 6))->SetHidden(true);
    Box(room, "aside", Vector3(50, 0, 5)); // out of the camera's view
    SetKey(Box(room, "sign", Vector3(0, 0, 7)), "Game Selectable", false);
    Box(ViewedScene("other.scene"), "elsewhere", Vector3(0, 0, 5));
    Run("function Names(agents)\n"
        "  local names = {}\n"
        "  for _, agent in ipairs(agents) do names[#names + 1] = AgentGetName(agent) end\n"
        "  return table.concat(names, ',')\n"
        "end");
    // List order: the newest game-selectable entry first; hidden ones are listed too.
    EXPECT_EQ(Eval("Names(SceneGetSelectableAgents('room'))"), "aside,hidden,near");
    EXPECT_EQ(Eval("Names(SceneGetSelectableAgentsInCamera('room', 'room.scene_cam'))"), "near");
    EXPECT_EQ(Eval("Names(SceneGetSelectableAgents('other'))"), "elsewhere");
}

// The box is met where the agent is: placed and turned with its world transform.
TEST_F(SelectionScripts, RayAgentIntersectMeetsTheSelectableBoxInTheWorld) {
    StartScripts();
    Scene* room = ViewedScene("room.scene");
    SetBox(Box(room, "crate", Vector3(100, 0, 0)), Vector3(-1, -1, -1), Vector3(1, 1, 1));
    // Long along its own z, turned a quarter about y: it spans x -3..3 and z 9..11.
    Agent* beam = Box(room, "beam", Vector3(0, 0, 10));
    SetBox(beam, Vector3(-1, -1, -3), Vector3(1, 1, 3));
    const float half = std::sqrt(0.5f);
    beam->mpNode->mLocalXform.mRot = Quaternion(0, half, 0, half);
    beam->mpNode->InvalidateWorldTransform();
    Make(room, "plain", Vector3(), Handle<PropertySet>());
    const struct {
        const char* call;
        const char* want;
    } cases[] = {
        {"MathRayAgentIntersect({x = 100, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 'crate')", "0"},
        {"MathRayAgentIntersect({x = 95, y = 0, z = 0}, {x = 5, y = 0, z = 0}, AgentFind('crate'))", "1"},
        {"MathRayAgentIntersect({x = 97, y = 0, z = 0}, {x = 8, y = 0, z = 0}, 'crate')", "0.25"},
        {"MathRayAgentIntersect({x = 100, y = 5, z = 0}, {x = 0, y = -10, z = 0}, 'crate')", "0.4"},
        {"MathRayAgentIntersect({x = 0, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 'crate')", "nil"},
        {"MathRayAgentIntersect({x = -5, y = 0, z = 10}, {x = 10, y = 0, z = 0}, 'beam')", "0.2"},
        {"MathRayAgentIntersect({x = 0, y = 0, z = 6}, {x = 0, y = 0, z = 2}, 'beam')", "nil"},
        {"MathRayAgentIntersect({x = 0, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 'plain')", "nil"},
        {"MathRayAgentIntersect({x = 0, y = 0, z = 0}, {x = 5, y = 0, z = 0}, 'nobody')", "nil"},
    };
    for (const auto& c : cases) {
        const std::string got = Eval("tostring(" + std::string(c.call) + ")");
        if (std::string(c.want) == "nil" || got == "nil") EXPECT_EQ(got, c.want) << c.call;
        else EXPECT_NEAR(std::stof(got), std::stof(c.want), 1e-5f) << c.call;
    }
}

} // namespace
