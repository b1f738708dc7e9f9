// The program on the sample game with a room start script that moves a corner of the hero's
// selection box and starts a thread. The thread's first yield ends in the same frame's
// script update: the selection code must already hold the start script's value then, as it
// holds a value the thread sets itself one yield later.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/support/ProgramRun.h"

namespace {

constexpr const char* kStartScriptSelectionBoot = R"(
dofile("sample_logic.lua")

local function Report(when)
    local corner = AgentGetCorner("hero", 0)
    print(when .. ": hero max " .. corner.x .. " " .. corner.y .. " " .. corner.z)
end

function sample_room()
    AgentSetProperty("hero", "Extents Max", {x = 3, y = 2, z = 1})
    ThreadStart(function()
        Yield()
        Report("first yield")
        AgentSetProperty("hero", "Extents Max", {x = 6, y = 5, z = 4})
        Yield()
        Report("second yield")
        EngineQuit()
    end)
end

SceneOpen("sample_room")
)";

class StartScriptSelection : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGameWithBoot(kStartScriptSelectionBoot);
    }
};

TEST_F(StartScriptSelection, KeysSetByTheRoomStartScriptReachTheSelectionBox) {
    const std::string errorPath = mFolder + "/errors.txt";
    const pid_t pid = StartProgram(mProgram, "60", {"GAMEENGINE_CONSOLE=1"}, errorPath);
    EXPECT_EQ(Wait(pid), 0);
    const std::string errors = ReadText(errorPath);
    for (const char* line : {"ScriptOutput: first yield: hero max 3 2 1\n", "ScriptOutput: second yield: hero max 6 5 4\n"})
        EXPECT_NE(errors.find(line), std::string::npos) << line << errors;
    for (const char* report : {"AddressSanitizer", "runtime error", "LeakSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}

} // namespace
