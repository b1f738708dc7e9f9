// The sample game run in this process by a boot script that makes and destroys 10,000
// agents and opens and removes the sample room 100 times, looking its agents up each
// time: the Lua heap and the count of live script proxies come back to where they were.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

extern "C" {
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "support/SampleGameRun.h"

namespace {

constexpr const char* kChurnBoot = R"(
function OnDoorEntered(hero, door) end

opened = 0
function sample_room()
    opened = opened + 1
    for _, agent in ipairs(SceneGetAgents("sample_room")) do AgentGetName(agent) end
    AgentGetWorldPos(AgentFind("hero"))
end

local function Frames(n) for i = 1, n do Yield() end end
local function OpenRoom()
    local want = opened + 1
    SceneOpen("sample_room")
    while opened < want do Yield() end
end
local function RemoveRoom()
    SceneRemove("sample_room")
    Frames(2)
end
-- 100 agents a frame, each destroyed as soon as it is made; names never repeat.
local made = 0
local function Churn(agents)
    while agents > 0 do
        for i = 1, math.min(agents, 100) do
            made = made + 1
            AgentDestroy(AgentCreate("churn" .. made, "cls_prop.prop", {x = 0, y = 0, z = 0}))
        end
        agents = agents - 100
        Yield()
    end
end

ThreadStart(function()
    -- Warm-up: the first open loads what every later one shares.
    OpenRoom()
    Churn(100)
    RemoveRoom()
    Frames(2)
    print("Churn: begin")
    Frames(2)
    OpenRoom()
    Churn(10000)
    RemoveRoom()
    for cycle = 2, 100 do
        OpenRoom()
        RemoveRoom()
    end
    print("Churn: made " .. made .. ", opened " .. opened)
    Frames(2)
    print("Churn: end")
    Frames(2)
    EngineQuit()
end)
)";

struct ChurnSample {
    bool taken = false;
    int heapBytes = 0;
    size_t proxies = 0;
};

class AgentProxyChurn : public test::SampleGameInProcess {
protected:
    void SetUp() override {
        SampleGameInProcess::SetUp();
        if (HasFatalFailure()) return;
        std::ofstream(Path("game/_boot.lua"), std::ios::binary) << kChurnBoot;
        ::setenv("GAMEENGINE_FRAMES", "6000", 1);
        mOnPass = [this] { Watch(); };
    }

    // Samples the heap (after a full collection) and the proxies at the pass that shows a
    // marker line (the console keeps only its latest lines, so every pass looks at all).
    void Watch() {
        ConsoleBase* console = GetEngineConsole();
        lua_State* L = ScriptManager::GetState();
        if (!console || !L) return;
        for (size_t i = 0; i < console->GetLineCount(); ++i) {
            const ConsoleBase::Line line = console->GetLine(i);
            if (line.mChannel != "ScriptOutput") continue;
            const std::string text(line.mText.c_str());
            if (text.rfind("Churn: made", 0) == 0) mSummary = text;
            ChurnSample* sample = text == "Churn: begin" ? &mBegin : text == "Churn: end" ? &mEnd : nullptr;
            if (!sample || sample->taken) continue;
            lua_gc(L, LUA_GCCOLLECT, 0);
            sample->taken = true;
            sample->heapBytes = lua_gc(L, LUA_GCCOUNT, 0) * 1024 + lua_gc(L, LUA_GCCOUNTB, 0);
            sample->proxies = size_t(GetHeldScriptObjects().GetCount() + GetReleasedScriptObjects().GetCount());
        }
    }

    ChurnSample mBegin, mEnd;
    std::string mSummary;
};

TEST_F(AgentProxyChurn, TenThousandAgentsAndAHundredRoomVisitsLeaveNoProxyOrHeapBehind) {
    ASSERT_EQ(RunSampleGame(), 0);
    ASSERT_TRUE(mBegin.taken && mEnd.taken) << "the churn did not finish in " << mPasses << " passes";
    EXPECT_EQ(mSummary, "Churn: made 10100, opened 101");
    // Before agents' proxies went with them this grew by about 1.7 MB and 10,100 proxies.
    EXPECT_LE(mEnd.proxies, mBegin.proxies + 4) << mBegin.proxies << " -> " << mEnd.proxies;
    EXPECT_LE(mEnd.heapBytes, mBegin.heapBytes + 16 * 1024) << mBegin.heapBytes << " -> " << mEnd.heapBytes;
}

} // namespace
