#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "script/LUAFunction.h"
#include "script/LuaCallback.h"
#include "script/ScriptLoader.h"
#include "script/ScriptDialogHost.h"
#include "script/ScriptAllocator.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptSleepHandler.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"
#include "support/ScriptFixture.h"
#include "core/CallbackList.h"
#include "core/WeakPtr.h"

namespace {

class ScriptThreadTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
        mHost.mFrameTime = 0.25f;
        ASSERT_TRUE(Run("frame = 0; log = ''; function note(s) log = log .. s .. frame .. ' ' end"));
    }
    // One frame: the script sees its number in the global "frame".
    void Frame() {
        ++mFrame;
        ASSERT_TRUE(Run("frame = " + std::to_string(mFrame)));
        ScriptManager::Update();
    }
    int mFrame = 0;
};

TEST_F(ScriptThreadTest, TimedSleepResumesWhenTheFrameTimesAddUp) {
    ASSERT_TRUE(Run("t = ThreadStart(function() note('a'); r = select('#', Sleep(0.75)); note('b') end)"));
    for (int i = 0; i < 4; ++i) Frame();
    EXPECT_EQ(Global("log"), "a0 b3 ");
    EXPECT_EQ(Global("r"), "0") << "Sleep returns nothing";
}

// A start from inside a running thread hands its arguments over and leaves the caller's
// stack alone; a started function that raises ends only its own thread, and the engine's
// own start answers the message in place of results.
TEST_F(ScriptThreadTest, StartsPassArgumentsAndAnErrorEndsOnlyTheStartedThread) {
    ASSERT_TRUE(Run("ThreadStart(function(p) "
                    "  local t = ThreadStart(function(a, b) note(a .. b); Yield(); note('late') end, 'x', 'y') "
                    "  local bad = ThreadStart(function(a) local t; t.x = a; note('unreached') end, 'z') "
                    "  badRunning = ThreadIsRunning(bad); innerRunning = ThreadIsRunning(t); note(p) "
                    "end, 'outer')"));
    EXPECT_EQ(Global("log"), "xy0 outer0 ");
    EXPECT_EQ(Global("badRunning"), "false");
    EXPECT_EQ(Global("innerRunning"), "true");
    Frame();
    EXPECT_EQ(Global("log"), "xy0 outer0 late1 ");
    const DCArray<String> failed = ScriptExecuteString("local t; return t.x");
    ASSERT_EQ(failed.GetSize(), 1);
    EXPECT_NE(failed[0].find("attempt to index"), std::string::npos) << failed[0];
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
}

TEST_F(ScriptThreadTest, SleepOfNaNOrAHugeTimeWakesAtTheNextUpdate) {
    ASSERT_TRUE(Run("ThreadStart(function() Sleep(0/0); note('n') end) "
                    "ThreadStart(function() Sleep(1e300); note('h') end)"));
    Frame();
    EXPECT_EQ(Global("log"), "n1 h1 ");
}

TEST_F(ScriptThreadTest, YieldResumesNextUpdateAndNewThreadsRunInTheSameWalk) {
    ASSERT_TRUE(Run("ThreadStart(function() note('y'); Yield(); note('y'); "
                    "ThreadStart(function() note('n'); Yield(); note('n') end) end)"));
    Frame();
    EXPECT_EQ(Global("log"), "y0 y1 n1 n1 ");
}

TEST_F(ScriptThreadTest, PostedCallsRunBeforeTheThreadWalk) {
    ASSERT_TRUE(Run("function Posted() note('p'); Yield(); note('p') end"));
    PostLuaCallback(new LuaCallback("Posted"));
    Frame();
    EXPECT_EQ(Global("log"), "p1 p1 ") << "the posted call's thread is resumed by the same update";
}

TEST_F(ScriptThreadTest, KilledThreadIsNeverResumedAndIsCollected) {
    ASSERT_TRUE(Run("t = ThreadStart(function() note('k'); ThreadKill(GetCurrentThread()); "
                    "alive = ThreadIsRunning(GetCurrentThread()); Yield(); note('never') end)"));
    EXPECT_EQ(Global("alive"), "false");
    ASSERT_TRUE(Run("n = GetNumExecutingThreads()"));
    EXPECT_EQ(Global("n"), "1");
    Frame();
    Frame();
    EXPECT_EQ(Global("log"), "k0 ");
    ASSERT_TRUE(Run("n = GetNumExecutingThreads(); running = ThreadIsRunning(t); kind = type(t)"));
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(Global("running"), "false");
    EXPECT_EQ(Global("kind"), "table") << "the script's table outlives the thread";
}

TEST_F(ScriptThreadTest, ThreadWhoseCoroutineAScriptFinishedIsDeadAtItsNextResume) {
    ASSERT_TRUE(Run("t = ThreadStart(function() co = coroutine.running(); Yield(); note('a'); Yield(); note('b') end)"));
    // The script finishes the thread's coroutine behind the engine's back.
    ASSERT_TRUE(Run("while coroutine.status(co) ~= 'dead' do coroutine.resume(co) end"));
    EXPECT_EQ(Global("log"), "a0 b0 ");
    Frame();
    ASSERT_TRUE(Run("running = ThreadIsRunning(t); n = GetNumExecutingThreads()"));
    EXPECT_EQ(Global("running"), "false");
    EXPECT_EQ(Global("n"), "0");
    EXPECT_EQ(GetScriptThreadList().GetCount(), 0) << "collected in the same update";
    EXPECT_EQ(Global("log"), "a0 b0 ");
}

TEST_F(ScriptThreadTest, HeldDeadThreadStaysUntilReleased) {
    lua_State* L = ScriptManager::GetState();
    ASSERT_TRUE(Run("function f() end"));
    lua_getglobal(L, "f");
    Ptr<ScriptObject> thread = ScriptThreadStart(L, lua_gettop(L));
    lua_settop(L, 0);
    ASSERT_NE(thread, nullptr);
    EXPECT_EQ(thread->GetTypeName(), "Dead Thread");
    Frame();
    EXPECT_EQ(GetScriptThreadList().GetCount(), 1);
    thread = nullptr;
    Frame();
    EXPECT_EQ(GetScriptThreadList().GetCount(), 0);
}

TEST_F(ScriptThreadTest, WakeRunsTheThreadBeforeItReturns) {
    ASSERT_TRUE(Run("t = ThreadStart(function() ThreadSleep(GetCurrentThread()); note('s'); Yield(); note('w') end)"));
    ASSERT_TRUE(Run("sleeping = ThreadIsSleeping(t); ThreadWake(t); note('after')"));
    EXPECT_EQ(Global("sleeping"), "true");
    EXPECT_EQ(Global("log"), "s0 w0 after0 ");
    ASSERT_TRUE(Run("ThreadWake(t)")); // not sleeping: nothing
    EXPECT_EQ(Global("log"), "s0 w0 after0 ");
}

TEST_F(ScriptThreadTest, AnErrorEndsTheThreadWithOneReport) {
    ASSERT_TRUE(Run("t = ThreadStart(function() Yield(); local x = nil; x.y = 1; note('never') end)"));
    GetEngineConsole()->ClearLines();
    Frame();
    ASSERT_TRUE(Run("running = ThreadIsRunning(t)"));
    EXPECT_EQ(Global("running"), "false");
    ASSERT_EQ(GetEngineConsole()->GetLineCount(), 1u);
    EXPECT_NE(Lines("ScriptError")[0].find("attempt to index local 'x'"), std::string::npos);
    EXPECT_EQ(Global("log"), "");
}

// The memory cap holds inside threads too: a thread that reaches it is reported by its
// function and dies, its memory comes back, and the engine's own pushes and calls go on.
TEST_F(ScriptThreadTest, AThreadThatReachesTheMemoryCapIsReportedAndDies) {
    const struct {
        const char* what;
        const char* body;
        bool dies;
        bool memoryComesBack;
    } cases[] = {
        {"a table grown in a thread", "local t = {} for i = 1, 1e9 do t[i] = {} end", true, true},
        {"a global grown in a thread", "grown = {} for i = 1, 1e9 do grown[i] = {} end", true, false},
        {"the loop under pcall in a thread", "pcall(function() local t = {} for i = 1, 1e9 do t[i] = {} end end)",
         false, true},
        {"string.rep", "local s = string.rep('x', 300e6)", true, true},
    };
    lua_State* L = ScriptManager::GetState();
    SetScriptMemoryLimit(int64_t(8) << 20);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Run(std::string("t = ThreadStart(function() Yield() ") + c.body + " end)"));
        GetEngineConsole()->ClearLines();
        Frame();
        ASSERT_TRUE(Run("running = ThreadIsRunning(t)"));
        EXPECT_EQ(Global("running"), "false");
        const std::vector<std::string> errors = Lines(kScriptErrorChannel);
        if (c.dies) {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].find("not enough memory"), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find("function at [string \"t = ThreadStart"), std::string::npos) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
        EXPECT_LE(GetScriptLargeBlockBytes(), (int64_t(8) << 20) + kScriptEngineHeadroom);
        // The engine's own pushes and calls still run: a failure here would end the process.
        ScriptExecuteString("executed = true");
        if (c.memoryComesBack) {
            EXPECT_EQ(Global("executed"), "true");
        }
        lua_pushnil(L);
        lua_setglobal(L, "grown");
        lua_pushnil(L);
        lua_setglobal(L, "executed");
        ScriptManager::CollectGarbage(1);
    }
    SetScriptMemoryLimit(0);
}

TEST_F(ScriptThreadTest, OutsideThreadsSleepAndYieldReturn) {
    ASSERT_TRUE(Run("Sleep(1); a, b = Yield(1, 2); started = ThreadStart(5)"));
    EXPECT_EQ(Global("a"), "1");
    EXPECT_EQ(Global("b"), "2");
    EXPECT_EQ(Global("started"), "nil");
}

// Below pcall a yield cannot cross: Sleep and Yield report and leave the thread as it was,
// so the next real Sleep waits its own time.
TEST_F(ScriptThreadTest, SleepAndYieldBelowPcallReportAndLeaveTheThreadAlone) {
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("t = ThreadStart(function() note('a'); okS = pcall(Sleep, 0.75); okY = pcall(Yield); "
                    "note('b'); Sleep(0.25); note('c') end)"));
    const std::vector<std::string> reports = Lines("ScriptError");
    const std::string because = ": not called from a script thread (a main chunk, a callback or inside pcall); not waiting";
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Sleep" + because);
    EXPECT_EQ(reports[1], "Yield" + because);
    EXPECT_EQ(Global("okS"), "true");
    EXPECT_EQ(Global("okY"), "true");
    Frame();
    EXPECT_EQ(Global("log"), "a0 b0 c1 ") << "the Sleep below pcall armed no timer";
}

// A thread that may not sleep is reported by the function that put it to sleep.
TEST_F(ScriptThreadTest, ASleepThatIsNotAllowedNamesTheFunction) {
    ASSERT_TRUE(Run("t = ThreadStart(function() ThreadAllowSleep(GetCurrentThread(), false); Sleep(0.25); "
                    "note('a'); Yield(); note('b') end)"));
    Frame();
    ASSERT_TRUE(Run("ThreadSleep(t)"));
    const std::vector<std::string> expected = {"Sleep: this thread may not sleep", "Yield: this thread may not sleep",
                                               "ThreadSleep: this thread may not sleep"};
    EXPECT_EQ(Lines("ScriptError"), expected);
}

TEST_F(ScriptThreadTest, NestedRunScriptKeepsTheCallersStack) {
    WriteScript("inner.lua", "innerRan = true");
    lua_State* L = ScriptManager::GetState();
    lua_pushstring(L, "caller's value");
    ASSERT_TRUE(ScriptManager::RunScript("inner.lua"));
    ASSERT_EQ(lua_gettop(L), 1);
    EXPECT_STREQ(lua_tostring(L, 1), "caller's value");
    lua_settop(L, 0);
}

// A handler that finishes after a number of polls and hands back one value.
class CountdownHandler : public ScriptSleepHandler {
public:
    CountdownHandler(int polls, int* deleted) : mPolls(polls), mpDeleted(deleted) {}
    ~CountdownHandler() override { ++*mpDeleted; }
    void Poll() override { mbDone = --mPolls <= 0; }
    void PushResults(lua_State* L) override { lua_pushstring(L, "result"); }
    int mPolls;
    int* mpDeleted;
};

TEST_F(ScriptThreadTest, SleepHandlersWakeWithResultsOrAreAbandoned) {
    int deleted = 0;
    ASSERT_TRUE(Run("function wait() return Yield() end; t = ThreadStart(function() got = wait() end)"));
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "t");
    Ptr<ScriptObject> t = ScriptArgToObject(L, -1);
    lua_settop(L, 0);
    ASSERT_NE(t, nullptr);
    ScriptThreadSleepOnHandler(t.get(), new CountdownHandler(2, &deleted));
    t = nullptr;
    Frame();
    EXPECT_EQ(Global("got"), "nil");
    Frame();
    EXPECT_EQ(Global("got"), "result");
    EXPECT_EQ(deleted, 1);

    // Woken while its handler is busy: the handler is polled on until done, then deleted.
    ASSERT_TRUE(Run("t2 = ThreadStart(function() Yield() end)"));
    lua_getglobal(L, "t2");
    t = ScriptArgToObject(L, -1);
    lua_settop(L, 0);
    ScriptThreadSleepOnHandler(t.get(), new CountdownHandler(3, &deleted));
    ScriptThreadWake(t.get(), 0);
    t = nullptr;
    EXPECT_EQ(GetOrphanedSleepHandlerCount(), 1);
    Frame();
    Frame();
    EXPECT_EQ(deleted, 1);
    Frame();
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(GetOrphanedSleepHandlerCount(), 0);
}

// Records what the thread layer asks of the dialogs; every id is an instance that exists.
struct RecordingDialogHost : ScriptDialogHost {
    bool WatchDialog(ScriptObject*, int32_t id) override { return Note("watch dialog ", id); }
    void UnwatchDialog(ScriptObject*, int32_t id) override { Note("unwatch dialog ", id); }
    bool WatchDlgInstance(ScriptObject*, int32_t id) override { return Note("watch instance ", id); }
    void UnwatchDlgInstance(ScriptObject*, int32_t id) override { Note("unwatch instance ", id); }
    bool Note(const char* what, int32_t id) {
        mCalls.push_back(what + std::to_string(id));
        return true;
    }
    std::vector<std::string> Take() {
        std::vector<std::string> out;
        out.swap(mCalls);
        return out;
    }
    std::vector<std::string> mCalls;
};

// WaitDialogs(dialogId, instanceId) waits the calling thread on them and yields when that
// put it to sleep.
int WaitDialogsForTest(lua_State* L) {
    ScriptObject* thread = ScriptThreadCalling(L);
    const int32_t dialogId = int32_t(lua_tointeger(L, 1));
    const int32_t instanceId = int32_t(lua_tointeger(L, 2));
    lua_settop(L, 0);
    if (!thread) return 0;
    ScriptThreadWaitForDialog(thread, dialogId, instanceId);
    return thread->GetThreadState() == ThreadData::kSleeping ? ScriptYield(L) : 0;
}

// The dialog wait: the dialog id wins over the instance id, both -1 arm nothing, and every
// way out of the wait (the end's wake, ThreadWake, a kill) takes the wake back first.
TEST_F(ScriptThreadTest, DialogWaitsGoThroughTheDialogHostAndEndOnEveryWayOut) {
    RecordingDialogHost host;
    SetScriptDialogHost(&host);
    lua_register(ScriptManager::GetState(), "WaitDialogs", &WaitDialogsForTest);
    struct Case {
        const char* ids;
        std::vector<std::string> watched;
        const char* end; // how the wait ends: the wake of the end, a script wake or a kill
        std::vector<std::string> unwatched;
        const char* log;
    } cases[] = {
        {"4, -1", {"watch dialog 4"}, "done", {"unwatch dialog 4"}, "ab"},
        {"-1, 9", {"watch instance 9"}, "done", {"unwatch instance 9"}, "ab"},
        {"4, 9", {"watch dialog 4"}, "wake", {"unwatch dialog 4"}, "ab"},
        {"-1, 9", {"watch instance 9"}, "kill", {"unwatch instance 9"}, "a"},
        {"-1, -1", {}, "none", {}, "ab"},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(Run(std::string("log = '' t = ThreadStart(function() log = log .. 'a' WaitDialogs(") + c.ids +
                        ") log = log .. 'b' end)"));
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "t");
        Ptr<ScriptObject> t = ScriptArgToObject(L, -1);
        lua_settop(L, 0);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(host.Take(), c.watched) << c.ids;
        const std::string end = c.end;
        if (end != "none") {
            ThreadData* d = t->GetThreadData();
            EXPECT_EQ(t->GetThreadState(), uint32_t(ThreadData::kSleeping)) << c.ids;
            EXPECT_NE(d->mState & ThreadData::kWaitDialog, 0u) << c.ids;
            Frame(); // a dialog wait is not counted down
            EXPECT_EQ(Global("log"), "a") << c.ids;
            if (end == "done") {
                if (d->mDialogId != -1) t->OnDialogDone(d->mDialogId);
                else t->OnDlgInstanceDone(d->mDlgInstanceId);
            } else if (end == "wake") {
                ASSERT_TRUE(Run("ThreadWake(t)"));
            } else {
                ASSERT_TRUE(Run("ThreadKill(t)"));
            }
            EXPECT_EQ(host.Take(), c.unwatched) << c.ids;
            EXPECT_EQ(d->mDialogId, -1);
            EXPECT_EQ(d->mDlgInstanceId, -1);
        }
        EXPECT_EQ(Global("log"), c.log) << c.ids;
        t = nullptr;
        Frame();
        EXPECT_EQ(host.Take(), std::vector<std::string>()) << c.ids << ": nothing more on collection";
    }
    SetScriptDialogHost(nullptr);
}

TEST_F(ScriptThreadTest, ScriptCallbacksRunAsThreadsAndGoInertAfterARestart) {
    CallbackList list;
    ASSERT_TRUE(Run("function first(v) note('1') end; function second(v) note('2') end"));
    ASSERT_TRUE(list.AddScriptFunction("first"));
    ASSERT_TRUE(list.AddScriptFunction("second"));
    EXPECT_EQ(list.CallAll(nullptr, nullptr), 2);
    EXPECT_EQ(Global("log"), "10 20 ");
    // After a restart every script callback is inert.
    ScriptManager::Initialize(false, false);
    ASSERT_TRUE(Run("log = ''"));
    EXPECT_EQ(list.CallAll(nullptr, nullptr), 2);
    EXPECT_EQ(Global("log"), "");
}

// Threads that return give their coroutine to the next start; one that yields, raises or
// is still held by a script's resume must keep working as a thread of its own.
TEST_F(ScriptThreadTest, FinishedCoroutinesServeLaterThreadsWithoutMixingThemUp) {
    ASSERT_TRUE(Run("function quick(s) note(s) end; function slow(s) note(s); Yield(); note(s) end; "
                    "function bad() local x = nil; x.y = 1 end"));
    for (int i = 0; i < 40; ++i) ScriptCallFunctionRefWithString(ScriptGetFunctionRef("quick"), "q");
    ASSERT_TRUE(Run("log = ''"));
    ScriptCallFunctionRefWithString(ScriptGetFunctionRef("slow"), "s");
    ScriptCallFunction("bad");
    ScriptCallFunctionRefWithString(ScriptGetFunctionRef("quick"), "q");
    ScriptCallFunctionRefWithString(ScriptGetFunctionRef("slow"), "t");
    EXPECT_EQ(Global("log"), "s0 q0 t0 ");
    Frame();
    EXPECT_EQ(Global("log"), "s0 q0 t0 s1 t1 ") << "each yielded thread resumes its own function";
    ASSERT_TRUE(Run("n = GetNumExecutingThreads()"));
    EXPECT_EQ(Global("n"), "0");
    // A restart drops the kept coroutines with the state they belonged to.
    ScriptManager::Initialize(false, false);
    ASSERT_TRUE(Run("log = ''; frame = 0; function note(s) log = log .. s .. frame .. ' ' end; "
                    "function slow(s) note(s); Yield(); note(s) end"));
    ScriptCallFunctionRefWithString(ScriptGetFunctionRef("slow"), "r");
    Frame();
    EXPECT_EQ(Global("log"), "r0 r" + std::to_string(mFrame) + " ");
}

// A dead thread proxy that nothing reaches serves a later start; one that a script table,
// a weak pointer or a holder still reaches never does, and a reused one starts clean.
TEST_F(ScriptThreadTest, DeadThreadProxiesAreReusedOnlyWhenNothingReachesThem) {
    lua_State* L = ScriptManager::GetState();
    ASSERT_TRUE(Run("function quick() end; function slow() note('s'); Yield(); note('s') end; "
                    "seen = ThreadStart(function() ThreadAllowSleep(GetCurrentThread(), false) end)"));
    auto start = [L](const char* name) {
        lua_getglobal(L, name);
        Ptr<ScriptObject> t = ScriptThreadStart(L, lua_gettop(L));
        lua_settop(L, 0);
        return t;
    };
    Ptr<ScriptObject> held = start("quick");
    ScriptObject* heldRaw = held.get();
    ScriptObject* watchedRaw = start("quick").get();
    WeakPtr<ScriptObject> watched(watchedRaw);
    ScriptObject* plainRaw = start("quick").get();
    plainRaw->SetFlag(ScriptObject::kSleepNotAllowed, true);
    Frame();
    EXPECT_EQ(ScriptObject::GetSpareThreadCount(), 1) << "only the proxy nothing reaches is kept";
    EXPECT_EQ(watched.Get(), nullptr) << "a watched dead proxy is deleted, its weak pointers cleared";

    Ptr<ScriptObject> reused = start("slow");
    EXPECT_EQ(reused.get(), plainRaw);
    EXPECT_NE(reused.get(), heldRaw);
    EXPECT_EQ(reused->GetTypeName(), "Executing Thread");
    EXPECT_EQ(reused->GetFlags() & ScriptObject::kSleepNotAllowed, 0u);
    ASSERT_TRUE(Run("n = GetNumExecutingThreads(); alive = ThreadIsRunning(seen)"));
    EXPECT_EQ(Global("n"), "2") << "the held dead thread and the new one";
    EXPECT_EQ(Global("alive"), "false") << "the script's dead thread is its own proxy";
    reused = nullptr;
    Frame();
    EXPECT_EQ(Global("log"), "s1 s2 ");
    EXPECT_EQ(held->GetTypeName(), "Dead Thread") << "a held proxy is never handed out";

    // A burst keeps a bounded number; a shutdown deletes them (the leak check sees it).
    for (int i = 0; i < 300; ++i) ScriptCallFunction("quick");
    Frame();
    EXPECT_GT(ScriptObject::GetSpareThreadCount(), 0);
    EXPECT_LE(ScriptObject::GetSpareThreadCount(), 128);
    held = nullptr;
    ScriptManager::Shutdown();
    EXPECT_EQ(ScriptObject::GetSpareThreadCount(), 0);
}

} // namespace
