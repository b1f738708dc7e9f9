// The scene script functions that list selectable agents, over real selectables.
#include <gtest/gtest.h>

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

} // namespace
