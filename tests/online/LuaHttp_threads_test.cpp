// The HTTP script functions against the loopback server: asynchronous requests posting their
// body, waiting requests resuming their script thread with the results, the argument orders,
// headers and timeouts, and a waiting thread that is killed or outlived by shutdown.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/ThreadPool.h"
#include "core/ThreadScratch.h"
#include "online/HttpManager.h"
#include "online/LuaHttp.h"
#include "online/support/HttpTestHost.h"
#include "script/LuaCallback.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/support/ScriptFixture.h"
#include "support/LoopbackHttpServer.h"

namespace {

void LuaHttpTestFamilies() {
    AddScriptManagerFamilies();
    AddHttpScriptFunctions();
}
const ScriptFamilyAdder kLuaHttpTestAdders[] = {&LuaHttpTestFamilies};
const bool kLuaHttpAddersInstalled = (SetScriptFamilyAdders(kLuaHttpTestAdders, 1), true);

class LuaHttpScriptTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kLuaHttpAddersInstalled);
        ScriptFixture::SetUp();
        ASSERT_TRUE(ThreadScratch::CreateDefault());
        ASSERT_TRUE(ThreadPool::CreateDefault());
        HttpManager::Create(&mHost);
        Start();
        ASSERT_TRUE(Run("posted = {} function Took(s) posted[#posted + 1] = s end\n"
                        "function Joined(t) local out = {} for i = 1, t.n do out[i] = tostring(t[i]) end\n"
                        "  return table.concat(out, '|') end\n"
                        "function Waits(f, ...) local args = {...} local n = select('#', ...)\n"
                        "  done, finished = nil, nil return ThreadStart(function()\n"
                        "    local function pack(...) return {n = select('#', ...), ...} end\n"
                        "    done = Joined(pack(f(unpack(args, 1, n)))) finished = true end) end"));
    }
    void TearDown() override {
        HttpManager::Shutdown();
        HttpManager::SetShutdownGrace(std::chrono::seconds(10));
        ScriptManager::Shutdown();
        PollOrphanedSleepHandlers(); // the transfers have ended: their handlers go
        ThreadPool::DestroyDefault();
        ClearPostedLuaCallbacks();
        ThreadScratch::Destroy();
        ScriptFixture::TearDown();
    }
    // Frames until the thread of Waits has finished; the results it got, joined by '|'.
    std::string LuaHttpAwait() {
        for (int i = 0; i < 20000 && Global("finished") != "true"; ++i) {
            ScriptManager::Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return Global("done");
    }
    // Waits until every request has ended, then runs the posted calls.
    std::string LuaHttpPosted() {
        while (HttpManager::GetInFlightCount() > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ScriptManager::Update();
        EXPECT_TRUE(Run("joined = table.concat(posted, '|')"));
        return Global("joined");
    }
    std::string Q(const std::string& path) { return "'" + mServer.Url(path) + "'"; }

    test::HttpTestHost mHost;
    test::LoopbackHttpServer mServer;
};

TEST_F(LuaHttpScriptTest, AsyncFunctionsReturnNothingAndPostTheBody) {
    EXPECT_EQ(Call("HttpGetAsync(" + Q("/echo") + ")"), "none");
    EXPECT_EQ(LuaHttpPosted(), "") << "no callback: nothing posted";
    const std::vector<test::LoopbackHttpRequest> sent = mServer.Requests();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].method, "GET");
    bool accept = false;
    for (const std::string& line : sent[0].headerLines)
        accept = accept || line == "Accept: application/json";
    EXPECT_TRUE(accept) << "the defaults are sent";

    EXPECT_EQ(Call("HttpGetAsync()"), "none");
    EXPECT_EQ(Call("HttpPostAsync()"), "none");
    EXPECT_EQ(mServer.Requests().size(), 1u) << "without arguments nothing starts";

    // the POST body comes after the timeout; a failure posts ""
    ASSERT_TRUE(Run("failed = {} function Failed(s) failed[#failed + 1] = '<' .. s .. '>' end"));
    EXPECT_EQ(Call("HttpPostAsync(" + Q("/echo") + ", 'Took', 5, 'payload')"), "none");
    EXPECT_EQ(Call("HttpSignedGetAsync(" + Q("/status/500") + ", 'Failed')"), "none");
    const std::string posted = LuaHttpPosted();
    EXPECT_EQ(mServer.Requests().size(), 3u);
    EXPECT_EQ(posted.substr(0, 5), "POST\n") << posted;
    EXPECT_EQ(posted.substr(posted.size() - 7), "payload") << posted;
    ASSERT_TRUE(Run("joined = table.concat(failed)"));
    EXPECT_EQ(Global("joined"), "<>");
    EXPECT_EQ(Call("HttpGetLastError()"), "");
}

TEST_F(LuaHttpScriptTest, WaitingFunctionsResumeTheThreadWithTheResults) {
    int refusedPort = 0;
    {
        test::LoopbackHttpServer gone;
        refusedPort = gone.Port();
    }
    const std::string refused = "'http://127.0.0.1:" + std::to_string(refusedPort) + "/'";
    struct Case {
        std::string call; // Waits' arguments
        std::string prefix, contains;
    };
    const Case cases[] = {
        {"HttpPostAndWait, " + Q("/echo") + ", 'hello', 5", "POST\n", "hello"},
        {"HttpSignedPostAndWait, " + Q("/echo") + ", 'signed', 5", "POST\n", "signed"},
        {"HttpGetAndWait, " + refused, "nil|0|FetchString Curl Error Code: 7", ""},
        {"HttpGetAndWait, " + Q("/status/500"), "nil|500|Bad Server Response: status 500", ""},
        // a header table replaces the default; the signed form ignores it
        {"HttpGetAndWait, " + Q("/echo") + ", 5, {Accept = 'text/plain'}", "GET\n", "\nAccept: text/plain\n"},
        {"HttpSignedGetAndWait, " + Q("/echo") + ", 5, {Accept = 'text/plain'}", "GET\n",
         "\nAccept: application/json\n"},
        // a table as timeout reads 0, no limit of ours
        {"HttpGetAndWait, " + Q("/echo") + ", {}", "GET\n", ""},
        {"HttpGetAndWait", "nil", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(Run("Waits(" + c.call + ")"));
        const std::string got = LuaHttpAwait();
        EXPECT_EQ(got.substr(0, c.prefix.size()), c.prefix) << got;
        if (!c.contains.empty()) {
            EXPECT_NE(got.find(c.contains), std::string::npos) << got;
        }
        if (c.prefix.substr(0, 3) == "nil") {
            EXPECT_EQ(got, c.prefix);
        }
    }
    EXPECT_EQ(Call("HttpGetLastError()"), "");
    EXPECT_EQ(GetOrphanedSleepHandlerCount(), 0);
}

// The server receives exactly the headers a script gives: one whose name or value holds a
// CR, LF or NUL is refused, reported with the function and the header, and not sent.
TEST_F(LuaHttpScriptTest, AHeaderThatCouldEndItsLineEarlyIsRefusedAndTheOthersAreSentAsGiven) {
    struct Case {
        std::string table; // Lua header table
        std::vector<std::string> sent; // the X- header lines the server received, in order
        std::string reported;          // the refused header's name as reported; "" none
    };
    const Case cases[] = {
        {"{['X-A'] = 'v', ['X-B'] = 'w'}", {"X-A: v", "X-B: w"}, ""},
        {"{['X-A'] = 'v\\r\\nX-Injected: 1'}", {}, "X-A"},
        {"{['X-A'] = 'v\\nX-Injected: 1', ['X-B'] = 'w'}", {"X-B: w"}, "X-A"},
        {"{['X-A\\r\\nX-Injected'] = '1', ['X-B'] = 'w'}", {"X-B: w"}, "X-A"},
        {"{['X-A'] = 'v\\0X-Injected: 1', ['X-B'] = 'w'}", {"X-B: w"}, "X-A"},
        {"{['X-A\\0'] = 'v'}", {}, "X-A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        GetEngineConsole()->ClearLines();
        const size_t before = mServer.Requests().size();
        ASSERT_TRUE(Run("Waits(HttpGetAndWait, " + Q("/echo") + ", 5, " + c.table + ")"));
        EXPECT_EQ(LuaHttpAwait().substr(0, 4), "GET\n");
        const std::vector<test::LoopbackHttpRequest> requests = mServer.Requests();
        ASSERT_EQ(requests.size(), before + 1);
        std::vector<std::string> sent;
        for (const std::string& line : requests.back().headerLines)
            if (line.rfind("X-", 0) == 0 && line.rfind("X-QMG-", 0) != 0) sent.push_back(line);
        EXPECT_EQ(sent, c.sent);
        const std::vector<std::string> errors = Lines("ScriptError");
        if (c.reported.empty()) {
            EXPECT_TRUE(errors.empty());
        } else {
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_EQ(errors[0].rfind("HttpGetAndWait: header '" + c.reported, 0), 0u) << errors[0];
        }
    }
}

TEST_F(LuaHttpScriptTest, WithoutAScratchBufferOrAThreadTheArgumentsComeBackWithNil) {
    ThreadScratch::Destroy();
    ASSERT_TRUE(Run("Waits(HttpGetAndWait, " + Q("/echo") + ", 5)"));
    EXPECT_EQ(LuaHttpAwait(), mServer.Url("/echo") + "|5|nil");
    ASSERT_TRUE(ThreadScratch::CreateDefault());
    // called outside an engine thread the call cannot wait
    GetEngineConsole()->ClearLines();
    ASSERT_TRUE(Run("done = Joined({n = 3, HttpPostAndWait(" + Q("/echo") + ", 'b')})"));
    EXPECT_EQ(Global("done"), mServer.Url("/echo") + "|b|nil");
    // ... nor inside pcall in a thread: each says so once, by name
    ASSERT_TRUE(Run("ThreadStart(function() ok = pcall(HttpSignedGetAndWait, " + Q("/echo") + ") end)"));
    EXPECT_EQ(Global("ok"), "true");
    const std::string because = ": not called from a script thread (a main chunk, a callback or inside pcall); not waiting";
    EXPECT_EQ(Lines("ScriptError"),
              (std::vector<std::string>{"HttpPostAndWait" + because, "HttpSignedGetAndWait" + because}));
    EXPECT_TRUE(mServer.Requests().empty());
}

TEST_F(LuaHttpScriptTest, AKilledThreadsTransferRunsOnAndItsResultIsDropped) {
    ASSERT_TRUE(Run("t = Waits(HttpGetAndWait, " + Q("/hang") + ", 1)"));
    while (mServer.Requests().empty()) // the transfer has begun
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(Run("ThreadKill(t)"));
    EXPECT_EQ(GetOrphanedSleepHandlerCount(), 1);
    EXPECT_EQ(HttpManager::GetInFlightCount(), 1) << "the transfer runs on";
    for (int i = 0; i < 20000 && GetOrphanedSleepHandlerCount() > 0; ++i) {
        ScriptManager::Update();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(GetOrphanedSleepHandlerCount(), 0) << "deleted once the transfer ended";
    EXPECT_EQ(HttpManager::GetInFlightCount(), 0);
    EXPECT_EQ(Global("finished"), "nil") << "no script saw the result";
}

TEST_F(LuaHttpScriptTest, ShutdownWithAThreadWaitingReturnsAfterItsTransfer) {
    HttpManager::SetShutdownGrace(std::chrono::milliseconds(50));
    ASSERT_TRUE(Run("Waits(HttpGetAndWait, " + Q("/hang") + ", 0)"));
    while (mServer.Requests().empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    HttpManager::Shutdown();
    EXPECT_EQ(HttpManager::GetInFlightCount(), 0);
    ScriptManager::Shutdown(); // the waiting thread goes; its handler is done
    PollOrphanedSleepHandlers();
    EXPECT_EQ(GetOrphanedSleepHandlerCount(), 0);
}

} // namespace
