#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include "Platform/QuitRequest.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "core/TLSFHeap.h"
#include "meta/IntrinsicTypes.h"
#include "script/LUAFunction.h"
#include "script/LuaCallback.h"
#include "script/ScriptAllocator.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "support/ScriptFixture.h"

namespace {

using ScriptManagerTest = test::ScriptFixture;

TEST_F(ScriptManagerTest, BootRestartsTheStateAndDropsEveryGlobal) {
    WriteScript("_project.lua", "projectRan = true");
    WriteScript("_boot.lua", "bootRan = true");
    ScriptManager::Initialize(false, true);
    ASSERT_TRUE(ScriptManager::RunScript("_project.lua"));
    EXPECT_EQ(Global("projectRan"), "true");
    EXPECT_EQ(Global("loaded"), "false");

    ScriptManager::SetPendingScriptName("_boot.lua", false);
    ScriptManager::Update();
    EXPECT_TRUE(ScriptManager::GetPendingScriptName().empty());
    EXPECT_EQ(Global("projectRan"), "nil");
    EXPECT_EQ(Global("bootRan"), "true");
    EXPECT_EQ(Global("loaded"), "false");
    EXPECT_EQ(Global("sceneOpenedFromTool"), "false");
    EXPECT_EQ(mHost.mScriptRestarts, 1);

    // A saved game's restart: "loaded" follows the pending flag, once.
    ScriptManager::SetPendingScriptName("_boot.lua", true);
    ScriptManager::Update();
    EXPECT_EQ(Global("loaded"), "true");
    ScriptManager::Initialize(true, false);
    EXPECT_EQ(Global("loaded"), "false");
    EXPECT_EQ(Global("bootRan"), "nil");
}

TEST_F(ScriptManagerTest, UpdateBuildsAStateWhenThereIsNoneAndRunsNewThreadsInTheSameFrame) {
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    ScriptManager::Update();
    ASSERT_NE(ScriptManager::GetState(), nullptr);

    // The pending script runs before the thread walk: a thread it starts is resumed in
    // the same update.
    WriteScript("_boot.lua", "ThreadStart(function() Yield(); resumed = true end)");
    ScriptManager::SetPendingScriptName("_boot.lua", false);
    ScriptManager::Update();
    EXPECT_EQ(Global("resumed"), "true");
}

TEST_F(ScriptManagerTest, PreferenceScriptsRunOnlyWhenTheirEncipheredFormExists) {
    WriteScript("engine.lua", "engineRan = true");
    WriteScript("system.lua", "systemRan = true");
    mHost.SetPreference(Symbol("Engine Script"), "engine.lua");
    mHost.SetPreference(Symbol("LUA System File"), "system.lua");
    ScriptManager::Initialize(true, true);
    EXPECT_EQ(Global("engineRan"), "nil");
    EXPECT_EQ(Global("systemRan"), "nil");

    // With the enciphered forms present (under a key) both run.
    const unsigned char key[] = {1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(Blowfish::SetKey(key, sizeof key));
    for (const char* name : {"engine", "system"}) {
        std::string text = std::string(name) + "Ran = true";
        text.resize((text.size() + 7) / 8 * 8, ' ');
        Blowfish::EncryptBuffer(text.data(), text.size());
        WriteScript(std::string(name) + ".lenc", text);
    }
    ScriptManager::Initialize(false, true);
    EXPECT_EQ(Global("engineRan"), "true");
    EXPECT_EQ(Global("systemRan"), "nil");
    ScriptManager::Initialize(true, false);
    EXPECT_EQ(Global("engineRan"), "nil");
    EXPECT_EQ(Global("systemRan"), "true");
}

// Names registered as stubs, standing for functions of a subsystem not built: every
// family of the engine's own is built, so the test adds its own (once per process).
void AddTestStubs() {
    static const ScriptFunctionEntry kStubs[] = {{"GameFunctionNotBuilt", nullptr}, {"OtherFunctionNotBuilt", nullptr}};
    static const bool added = (AddScriptFunctions(kFamilyEngine, kStubs, std::size(kStubs)), true);
    (void)added;
}

TEST_F(ScriptManagerTest, RegisteredFunctionsAndStubs) {
    AddTestStubs();
    Start();
    EXPECT_TRUE(ScriptFunctionExists("ThreadStart"));
    EXPECT_TRUE(ScriptFunctionExists("GetResetCode"));
    EXPECT_FALSE(ScriptFunctionExists("NoSuchFunction"));
    EXPECT_FALSE(ScriptFunctionExists(""));
    ASSERT_TRUE(ScriptFunctionExists("GameFunctionNotBuilt"));

    ASSERT_TRUE(Run("r = GameFunctionNotBuilt(1, 2); GameFunctionNotBuilt(3, 4)"));
    EXPECT_EQ(Global("r"), "nil");
    EXPECT_TRUE(ScriptStubHasReported("GameFunctionNotBuilt"));
    int mentions = 0;
    for (const std::string& line : Lines("ScriptError")) mentions += line.find("GameFunctionNotBuilt") != std::string::npos;
    EXPECT_LE(mentions, 1); // once per process: an earlier test may have made it

    ScriptManager::Shutdown();
    EXPECT_FALSE(ScriptFunctionExists("ThreadStart"));
}

// The engine's own calls of a function not built yet are no fault of the game: only a
// game's call of a stub reports it. Shutdown's input reset is skipped in a state without
// the input family (this program registers the script manager's families only).
TEST_F(ScriptManagerTest, TheEnginesOwnCallsOfStubsReportNothing) {
    AddTestStubs();
    Start();
    ASSERT_TRUE(ScriptFunctionExists("OtherFunctionNotBuilt"));
    ASSERT_FALSE(ScriptFunctionExists("InputMapperDeactivateAll"));
    {
        QuietScriptStubs quiet;
        ScriptExecuteString("OtherFunctionNotBuilt()");
    }
    ScriptManager::Shutdown();
    EXPECT_FALSE(ScriptStubHasReported("OtherFunctionNotBuilt"));
    EXPECT_TRUE(Lines("ScriptError").empty());
    EXPECT_TRUE(Lines("ScriptOutput").empty());

    Start();
    ASSERT_TRUE(Run("OtherFunctionNotBuilt()"));
    EXPECT_TRUE(ScriptStubHasReported("OtherFunctionNotBuilt"));
}

TEST(ScriptAllocator, LargeBlocksMoveToTheEngineHeapAndBack) {
    ASSERT_TRUE(CreateScriptHeap());
    TLSFHeap* heap = GetScriptHeap();
    const int64_t before = GetScriptLargeBlockBytes();

    void* small = ScriptLuaAlloc(nullptr, nullptr, 0, 100);
    ASSERT_NE(small, nullptr);
    EXPECT_TRUE(heap->Contains(small));
    std::memset(small, 0x5A, 100);

    void* large = ScriptLuaAlloc(nullptr, small, 100, 4096);
    ASSERT_NE(large, nullptr);
    EXPECT_FALSE(heap->Contains(large));
    EXPECT_EQ(GetScriptLargeBlockBytes(), before + int64_t(EngineHeap::GetBlockSize(large)));
    EXPECT_EQ(static_cast<unsigned char*>(large)[99], 0x5A);

    void* back = ScriptLuaAlloc(nullptr, large, 4096, 4095);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(heap->Contains(back));
    EXPECT_EQ(GetScriptLargeBlockBytes(), before);
    EXPECT_EQ(static_cast<unsigned char*>(back)[99], 0x5A);

    EXPECT_EQ(ScriptLuaAlloc(nullptr, back, 4095, 0), nullptr);
}

TEST(ScriptAllocator, TheScriptHeapIsMadeOnceAndServesOnlyWhatFits) {
    ASSERT_TRUE(CreateScriptHeap());
    TLSFHeap* heap = GetScriptHeap();
    auto* first = static_cast<char*>(GetScriptHeapBlock());
    ASSERT_NE(first, nullptr);
    void* held = heap->Realloc(nullptr, 100);
    ASSERT_NE(held, nullptr);
    std::memset(held, 0x3C, 100);
    const size_t inUse = heap->GetBytesInUse();

    ASSERT_TRUE(CreateScriptHeap());
    EXPECT_EQ(GetScriptHeap(), heap);
    EXPECT_EQ(GetScriptHeapBlock(), first);
    EXPECT_EQ(heap->GetBytesInUse(), inUse);
    EXPECT_EQ(heap->GetPoolSize(), kScriptHeapSize);

    EXPECT_TRUE(heap->Contains(first));
    EXPECT_TRUE(heap->Contains(first + kScriptHeapSize - 1));
    EXPECT_FALSE(heap->Contains(first + kScriptHeapSize));
    void* engine = EngineHeap::Alloc(64, 16);
    EXPECT_FALSE(heap->Contains(engine));
    EngineHeap::Free(engine);

    // A resize the pool cannot serve: null, and the old block stays with its bytes.
    EXPECT_EQ(heap->Realloc(held, kScriptHeapSize), nullptr);
    EXPECT_TRUE(heap->Contains(held));
    EXPECT_EQ(static_cast<unsigned char*>(held)[99], 0x3C);
    EXPECT_EQ(heap->GetBytesInUse(), inUse);
    heap->Free(held);
}

TEST(ScriptAllocator, LargeBlockCountStaysRightPast2GiB) {
    ASSERT_TRUE(CreateScriptHeap());
    const int64_t before = GetScriptLargeBlockBytes();
    // Stands for 2 GiB of live large blocks without allocating them.
    const int64_t nearLimit = int64_t(INT32_MAX) - 16;
    SetScriptMemoryLimit(int64_t(4) << 30);
    SetScriptLargeBlockBytesForTest(nearLimit);
    void* large = ScriptLuaAlloc(nullptr, nullptr, 0, 8192);
    ASSERT_NE(large, nullptr);
    const int64_t size = int64_t(EngineHeap::GetBlockSize(large));
    EXPECT_EQ(GetScriptLargeBlockBytes(), nearLimit + size);
    EXPECT_TRUE(IsScriptMemoryOverBudget());
    ScriptLuaAlloc(nullptr, large, 8192, 0);
    EXPECT_EQ(GetScriptLargeBlockBytes(), nearLimit);
    SetScriptLargeBlockBytesForTest(before);
    SetScriptMemoryLimit(0);
}

// Past the cap a growing block is refused (Lua raises its memory error in the script that
// asked); shrinking and freeing are never refused.
TEST_F(ScriptManagerTest, ScriptMemoryHasAHardCap) {
    Start();
    SetScriptMemoryLimit(int64_t(8) << 20);
    std::string message;
    EXPECT_FALSE(Run("t = {} for i = 1, 1e4 do t[i] = string.rep('x', 5000) .. i end", &message)); // 50 MB
    EXPECT_NE(message.find("not enough memory"), std::string::npos) << message;
    EXPECT_LE(GetScriptLargeBlockBytes(), int64_t(8) << 20);
    EXPECT_TRUE(Run("t = nil"));
    ScriptManager::CollectGarbage(1);
    EXPECT_TRUE(Run("u = string.rep('y', 100000)")) << "memory is back once the garbage is collected";
    SetScriptMemoryLimit(0);
    EXPECT_EQ(GetScriptMemoryLimit(), kDefaultScriptMemoryLimit);
}

// A clock that advances by a fixed step at every read.
uint64_t gNow = 0;
uint64_t gTick = 0;
uint64_t FakeClock() { return gNow += gTick; }
constexpr uint64_t kMillisecond = 1000000; // cycles are nanoseconds

TEST_F(ScriptManagerTest, CollectionStepsRunOnlyOverBudgetAndAtTheirIntervals) {
    gNow = 0;
    gTick = 0;
    ScriptManager::SetCycleClock(&FakeClock);
    Start();
    ScriptManager::CollectGarbage(1); // the last collection is now
    gNow += 400 * kMillisecond;
    ScriptManager::BudgetedCollectionStep();
    EXPECT_EQ(ScriptManager::GetLastCollectionStepCount(), 0) << "under budget";

    // Over budget: 6 MB of large blocks, and plenty of live tables so a cycle stays open.
    ASSERT_TRUE(Run("big = string.rep('x', 6 * 1024 * 1024); keep = {}; "
                    "for i = 1, 20000 do keep[i] = { i } end"));
    ASSERT_TRUE(ScriptManager::IsMemoryOverBudget());
    ScriptManager::CollectGarbage(1);
    gNow += 300 * kMillisecond;
    ScriptManager::BudgetedCollectionStep();
    EXPECT_EQ(ScriptManager::GetLastCollectionStepCount(), 0) << "under 1/3 s since the last collection";

    gNow += 40 * kMillisecond;
    gTick = 10 * kMillisecond;
    ScriptManager::BudgetedCollectionStep();
    const int steps = ScriptManager::GetLastCollectionStepCount();
    EXPECT_GE(steps, 1);
    EXPECT_LE(steps, 3) << "about 1/30 s of steps at 10 ms per step";

    gTick = 0;
    gNow += 100 * kMillisecond;
    ScriptManager::BudgetedCollectionStep();
    EXPECT_EQ(ScriptManager::GetLastCollectionStepCount(), 0) << "again within 1/3 s";
    ScriptManager::SetCycleClock(nullptr);
}

TEST_F(ScriptManagerTest, ShutdownDropsQueuedCallsAndEverythingElse) {
    Start();
    ASSERT_TRUE(Run("function Mark() marked = true end"));
    PostLuaCallback(new LuaCallback("Mark"));
    ScriptManager::Shutdown();
    EXPECT_EQ(GetPostedLuaCallbackCount(), 0);
    EXPECT_EQ(ScriptManager::GetState(), nullptr);
    EXPECT_EQ(ScriptManager::GetCurrentThread(), nullptr);
    ScriptManager::Shutdown(); // harmless twice
}

// The subtitle step of a shutdown runs while the state is open and script callbacks still
// call: the subtitles' last destroy callbacks are script functions.
TEST_F(ScriptManagerTest, ShutdownReleasesSubtitlesWhileScriptCallbacksStillRun) {
    struct SubtitleHost : ScriptEngineHostStandIn {
        void ReleaseSubtitles() override {
            ++mSubtitleReleases;
            if (!mpCallback || !ScriptManager::GetState()) return;
            int32_t id = 7;
            mpCallback->Call1(&id, GetMetaClassDescription<int32_t>());
            lua_State* L = ScriptManager::GetState();
            lua_getglobal(L, "ended");
            mEnded = lua_isnumber(L, -1) ? int(lua_tonumber(L, -1)) : -1;
            lua_pop(L, 1);
        }
        LUAFunction* mpCallback = nullptr;
        int mEnded = -1;
    } host;
    SetScriptEngineHost(&host);
    Start();
    ASSERT_TRUE(Run("function Ended(id) ended = id end"));
    std::unique_ptr<LUAFunction> callback(new LUAFunction(String("Ended")));
    host.mpCallback = callback.get();
    ScriptManager::Shutdown();
    EXPECT_EQ(host.mSubtitleReleases, 2); // the start tore down the (empty) old state too
    EXPECT_EQ(host.mEnded, 7);
    EXPECT_EQ(callback->GetReference(), -1); // released after the subtitle step
    host.mpCallback = nullptr;
    SetScriptEngineHost(&mHost);
}

// Scripts cannot make finalizers any more; engine code can, and those are Lua functions too.
// Leaves n garbage userdata whose __gc runs finalizer (Lua source of a function).
void MakeFinalizedGarbage(lua_State* L, const char* finalizer, int n) {
    ASSERT_EQ(luaL_loadstring(L, (std::string("return ") + finalizer).c_str()), 0);
    ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0);
    const int gc = lua_gettop(L);
    for (int i = 0; i < n; ++i) {
        lua_newuserdata(L, 8);
        lua_createtable(L, 0, 1);
        lua_pushvalue(L, gc);
        lua_setfield(L, -2, "__gc");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    lua_settop(L, 0);
}

// A finalizer that raises, run by any collection the engine starts, is reported; the engine
// and the state go on (and the interrupt hook still works after it).
TEST_F(ScriptManagerTest, ARaisingFinalizerIsReportedAndTheEngineGoesOn) {
    const char* kRaising = "function() finalized = (finalized or 0) + 1 local t = nil t.x = 1 end";
    gNow = 0;
    gTick = 0;
    ScriptManager::SetCycleClock(&FakeClock);
    const int64_t before = GetScriptLargeBlockBytes();
    for (bool budgeted : {false, true}) {
        SCOPED_TRACE(budgeted ? "budgeted step over budget" : "full collection");
        lua_State* L = Start();
        GetEngineConsole()->ClearLines();
        MakeFinalizedGarbage(L, kRaising, 3);
        if (budgeted) {
            SetScriptLargeBlockBytesForTest(before + (int64_t(64) << 20));
            gNow += 400 * kMillisecond;
            for (int i = 0; i < 20 && Global("finalized") == "nil"; ++i) {
                gNow += 400 * kMillisecond;
                ScriptManager::BudgetedCollectionStep();
            }
            SetScriptLargeBlockBytesForTest(before);
        } else {
            ScriptManager::CollectGarbage(1);
        }
        EXPECT_NE(Global("finalized"), "nil");
        bool reported = false;
        for (const std::string& line : Lines("ScriptError"))
            reported = reported || line.find("attempt to index") != std::string::npos;
        EXPECT_TRUE(reported);
        ScriptManager::CollectGarbage(1);
        EXPECT_TRUE(Run("after = 1"));
        EXPECT_EQ(lua_gettop(L), 0);
    }
    ScriptManager::SetCycleClock(nullptr);
    ScriptManager::Shutdown(); // the state's close runs what is left, protected
}

// A finalizer that never returns cannot be stopped inside Lua (no hook runs in one), so the
// watchdog ends the program once a quit signal came, rather than let shutdown hang.
TEST_F(ScriptManagerTest, ALoopingFinalizerAtShutdownIsEndedByTheWatchdog) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            DestroyEngineConsole();
            CreateEngineConsole(true);
            MakeFinalizedGarbage(Start(), "function() while true do end end", 1);
            plat::InstallQuitSignalHandlers();
            std::raise(SIGTERM);
            plat::TakeQuitRequest(); // the frame took it; shutdown follows
            ScriptManager::Shutdown();
            std::_Exit(3);
        },
        testing::ExitedWithCode(1), "did not return");
}

} // namespace
