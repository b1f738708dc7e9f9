// The program on the sample game whose callbacks tear down what the engine is walking:
// destroy, set-up, camera-change, trigger and open-finished callbacks delete agents, remove
// scenes and open them again. The run must end cleanly (under the sanitizers: no report).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/support/ProgramRun.h"

namespace {

constexpr const char* kCallbackStormBoot = R"(
dofile("sample_logic.lua")
rounds = 0

-- Every agent set up deletes another one (the crate, then the key light) and hooks its own
-- destruction, which deletes yet another and asks for the scene to go.
function StormOnSetup(agent)
    local name = AgentGetName(agent)
    if name == "hero" then AgentDestroy("crate") end
    if name == "door" then AgentDestroy("light_key") end
    AgentAddOnDestroyCallback(agent, function(dying)
        AgentDestroy("cam_nav")
        if AgentGetName(dying) == "hero" then SceneRemove("sample_room") end
    end)
end
EngineAddOnAgentSetupCallback(StormOnSetup)

-- The camera change deletes the camera's own agent and closes every scene.
function StormOnCamera(name)
    AgentDestroy(name)
    SceneRemoveAll()
end

-- An open that finished opens the room again (at most a few rounds) and hooks the camera.
function EngineOnSceneOpenFinished(scene)
    rounds = rounds + 1
    print("round " .. rounds)
    SceneAddOnCameraChangeCallback(scene, "StormOnCamera")
    if rounds < 4 then SceneOpen("sample_room") else EngineQuit() end
end

-- The door's trigger deletes both agents it was called with and removes the room.
function OnDoorEntered(hero, door)
    AgentDestroy(door)
    AgentDestroy(hero)
    SceneRemove("sample_room")
end

function sample_room()
    AgentSetWorldPos("hero", AgentGetWorldPos("door"))
    SceneOpen("sample_room")
end

SceneOpen("sample_room")
)";

class CallbackStorm : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGameWithBoot(kCallbackStormBoot);
    }
};

TEST_F(CallbackStorm, CallbacksThatTearDownWhatTheEngineWalksEndCleanly) {
    const pid_t pid = StartProgram(mProgram, "200", {"GAMEENGINE_CONSOLE=1"}, mFolder + "/errors.txt");
    EXPECT_EQ(Wait(pid), 0) << ErrorText();
    const std::string errors = ErrorText();
    EXPECT_NE(errors.find("ScriptOutput: round 1\n"), std::string::npos) << errors;
    for (const char* report : {"AddressSanitizer", "runtime error", "LeakSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}

} // namespace
