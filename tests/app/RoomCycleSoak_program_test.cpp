// The program over the sample game, run headless through a cycle that a long session
// repeats: open the sample room, make and destroy 20 agents, play the hero's chores and
// the tone, run the sample dialog with its choices made by script, remove every scene and
// collect garbage. Each cycle ends with a line giving the Lua heap, at which the test reads
// the process's resident size; the Lua heap must not grow from cycle to cycle. GE_SOAK_CYCLES runs a
// longer soak (docs/performance.md records one).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "app/support/ProgramRun.h"

namespace {

constexpr const char* kRoomCycleBoot = R"(
dofile("sample_logic.lua")
Load("sample.dlog")
local cycles = tonumber(os.getenv("GE_SOAK_CYCLES") or "") or 12

function OnDoorEntered(hero, door) SampleLogicOnDoor() end
opened = 0
function sample_room() opened = opened + 1 end

-- The dialog's choices: "B" twice, then "A", which ends it.
local picks = {}
local dialogDone = false
function OnSoakChoices(id)
    local pick = table.remove(picks, 1)
    for _, choice in ipairs(DlgGetChoices(id)) do
        local node = DlgFindNode("sample", pick)
        if node and choice["Choice Object ID"] == node["Node ID"] then DlgSelectChoice(id, choice["Choice ID"]) end
    end
end
function OnSoakDialogEnd(id) dialogDone = true end
DlgAddCallbackChoicesAvailable("OnSoakChoices")
DlgAddCallbackDialogEnd("OnSoakDialogEnd")

local function Frames(n) for i = 1, n do Yield() end end
local made = 0

local function Cycle(n)
    local want = opened + 1
    SceneOpen("sample_room")
    while opened < want do Yield() end
    local agents = {}
    for i = 1, 20 do
        made = made + 1
        agents[i] = AgentCreate("soak" .. made, "cls_prop.prop", {x = i * 0.1, y = 0, z = 0})
    end
    Yield()
    for i = 1, 20 do AgentDestroy(agents[i]) end
    local tone = SoundPlay("sample_tone.wav")
    ChorePlay("hero_hello")
    ChorePlayAndWait("hero_wave")
    ControllerWait(tone)
    picks = {"B", "B", "A"}
    dialogDone = false
    if DlgRun("sample", "Intro") >= 0 then
        while not dialogDone do Yield() end
    end
    SceneRemoveAll()
    Frames(2)
    collectgarbage("collect")
    print(string.format("Soak: cycle %d heap %d", n, collectgarbage("count") * 1024))
    Frames(10) -- the test reads the resident size meanwhile
end

ThreadStart(function()
    for n = 1, cycles do Cycle(n) end
    EngineQuit()
end)
)";

struct SoakSample {
    int cycle = 0;
    double heap = 0, resident = 0;
};

// Least-squares slope of value over cycle.
double SoakSlope(const std::vector<SoakSample>& samples, double SoakSample::*value) {
    double n = 0, sx = 0, sy = 0, sxx = 0, sxy = 0;
    for (const SoakSample& s : samples) {
        n += 1, sx += s.cycle, sy += s.*value, sxx += double(s.cycle) * s.cycle, sxy += s.cycle * (s.*value);
    }
    const double d = n * sxx - sx * sx;
    return d == 0 ? 0 : (n * sxy - sx * sy) / d;
}

// The resident size of process pid, 0 once it has gone.
double ResidentBytes(pid_t pid) {
    std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
    double pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * double(sysconf(_SC_PAGESIZE));
}

class RoomCycleSoak : public test::ProgramRun {
protected:
    void SetUp() override {
        ProgramRun::SetUp();
        if (IsSkipped()) return;
        CopySampleGameWithBoot(kRoomCycleBoot);
    }
};

TEST_F(RoomCycleSoak, TheLuaHeapStaysFlatFromCycleToCycle) {
    const char* asked = std::getenv("GE_SOAK_CYCLES");
    const int cycles = asked && std::atoi(asked) > 0 ? std::atoi(asked) : 12;
    std::vector<std::string> env = {"GAMEENGINE_CONSOLE=1", "GE_SOAK_CYCLES=" + std::to_string(cycles)};
    // A cycle is some 700 frames; the limit only ends a run that stalled.
    const std::string frames = std::to_string(cycles * 2000 + 600);
    const pid_t pid = StartProgram(mProgram, frames.c_str(), env, mFolder + "/errors.txt");
    std::vector<SoakSample> samples;
    int code = -2;
    size_t parsed = 0;
    while (code == -2) {
        code = WaitFor(pid, 0.02);
        const std::string text = ErrorText();
        for (size_t end; (end = text.find('\n', parsed)) != std::string::npos; parsed = end + 1) {
            SoakSample s;
            if (std::sscanf(text.c_str() + parsed, "ScriptOutput: Soak: cycle %d heap %lf", &s.cycle, &s.heap) != 2)
                continue;
            s.resident = ResidentBytes(pid);
            samples.push_back(s);
        }
    }
    EXPECT_EQ(code, 0) << ErrorText();
    ASSERT_EQ(int(samples.size()), cycles) << ErrorText();
    // The first cycles load and warm what later ones share; the rest is the trend.
    const std::vector<SoakSample> settled(samples.begin() + cycles / 3, samples.end());
    const double heapPerCycle = SoakSlope(settled, &SoakSample::heap);
    const double residentPerCycle = SoakSlope(settled, &SoakSample::resident);
    std::printf("soak: %d cycles, Lua heap %.0f -> %.0f bytes (%.1f a cycle), resident %.0f -> %.0f bytes (%.0f a "
                "cycle)\n",
                cycles, samples.front().heap, samples.back().heap, heapPerCycle, samples.front().resident,
                samples.back().resident, residentPerCycle);
    // 20 agents' proxies a cycle left about 3.2 KB each cycle.
    EXPECT_LT(heapPerCycle, 256.0);
}

} // namespace
