// The program on the sample game with a script that gives the hero's and the door's
// selection boxes hostile extents (NaN, infinite, near the float limit, all corners equal),
// one row per frame, and calls every function that outlines, picks or occludes by them. The
// run must end cleanly (under the sanitizers: no report).
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/support/ProgramRun.h"

namespace {

constexpr const char* kHostileSelectionBoot = R"(
dofile("sample_logic.lua")

-- Script numbers beyond the float range arrive as 0, so NaN and infinities come as text.
local nan, inf = 0/0, 1/0
local rows = {
    {"NaN", "nan, -1, nan", "1, nan, 1", {x = 1, y = nan, z = 1}},
    {"infinite", "-inf, -inf, -inf", "inf, inf, inf", {x = inf, y = inf, z = inf}},
    {"near the float limit", {x = -3e38, y = -3e38, z = -3e38}, {x = 3e38, y = 3e38, z = 3e38}, {x = 3e38, y = 3e38, z = 3e38}},
    {"all corners equal", {x = 0.25, y = 0.25, z = 0.25}, {x = 0.25, y = 0.25, z = 0.25}, {x = 0.25, y = 0.25, z = 0.25}},
}

-- Whether the box the selection code holds is the row's (NaN never equals itself).
local function Holds(agent, want)
    local corner = AgentGetCorner(agent, 0)
    local function same(a, b) return a == b or (a ~= a and b ~= b) or (math.abs(b) > 1e38 and math.abs(a - b) < 1e32) end
    return same(corner.x, want.x) and same(corner.y, want.y) and same(corner.z, want.z)
end

local function UseOutlines()
    local centre = {x = 0.5, y = 0.5}
    for _, agent in ipairs({"hero", "door"}) do
        AgentSelectionIsOccluded(agent)
        AgentIsOnScreen(agent)
        AgentGetSelectionCenter(agent, true)
        IsAgentAtLogicalScreenPos(agent, centre)
    end
    AgentAtLogicalScreenPos(centre)
    AgentsAtLogicalScreenPos(centre)
    AgentAtLogicalScreenPos(AgentGetLogicalScreenPos("hero"))
    AgentCollide("hero", "door")
    AgentContaining("hero", "door")
end

function sample_room()
    local saved = {}
    for _, agent in ipairs({"hero", "door"}) do
        saved[agent] = {AgentGetProperty(agent, "Extents Min"), AgentGetProperty(agent, "Extents Max")}
    end
    ThreadStart(function()
        Yield() -- to the frame's script update, once the room is open
        for _, row in ipairs(rows) do
            for _, agent in ipairs({"hero", "door"}) do
                AgentSetProperty(agent, "Extents Min", row[2])
                AgentSetProperty(agent, "Extents Max", row[3])
            end
            Yield() -- a new frame: the outlines are made again
            local ok, e = pcall(UseOutlines)
            print("row " .. row[1] .. ": held " .. tostring(Holds("hero", row[4])) .. ", " .. (ok and "answered" or tostring(e)))
            for agent, box in pairs(saved) do
                AgentSetProperty(agent, "Extents Min", box[1])
                AgentSetProperty(agent, "Extents Max", box[2])
            end
            Yield()
        end
        print("sound again: " .. AgentGetName(AgentAtLogicalScreenPos(AgentGetLogicalScreenPos("hero"))))
        EngineQuit()
    end)
end

SceneOpen("sample_room")
)";

class HostileSelection : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGameWithBoot(kHostileSelectionBoot);
    }
};

TEST_F(HostileSelection, HostileSelectionBoxesAreOutlinedPickedAndOccludedWithoutHarm) {
    const pid_t pid = StartProgram(mProgram, "200", {"GAMEENGINE_CONSOLE=1"}, mFolder + "/errors.txt");
    EXPECT_EQ(Wait(pid), 0) << ErrorText();
    const std::string errors = ErrorText();
    for (const char* row : {"NaN", "infinite", "near the float limit", "all corners equal"})
        EXPECT_NE(errors.find(std::string("ScriptOutput: row ") + row + ": held true, answered\n"), std::string::npos)
            << row << "\n"
            << errors;
    EXPECT_NE(errors.find("ScriptOutput: sound again: hero\n"), std::string::npos) << errors;
    for (const char* report : {"AddressSanitizer", "runtime error", "LeakSanitizer"})
        EXPECT_EQ(errors.find(report), std::string::npos) << errors;
}

} // namespace
