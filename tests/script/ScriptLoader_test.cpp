#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <string>
#include <vector>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "core/Blowfish.h"
#include "script/ScriptLoader.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamMemory.h"
#include "script/ScriptManager.h"
#include "support/ScriptFixture.h"

namespace {

const unsigned char kTestKey[] = {0x51, 0x4D, 0x20, 0x74, 0x65, 0x73, 0x74, 0x21};

// Whole 8-byte blocks enciphered with the test key; the tail stays as written.
std::string Encipher(std::string text) {
    Blowfish::SetKey(kTestKey, sizeof kTestKey);
    Blowfish::EncryptBuffer(text.data(), text.size() - text.size() % 8);
    return text;
}

class ScriptLoaderTest : public test::ScriptFixture {
protected:
    // Loads name through the loader and runs it; the status, and the message on failure.
    int Load(const std::string& name, std::string& message) {
        lua_State* L = ScriptManager::GetState();
        const int top = lua_gettop(L);
        const int status = ScriptManager::LoadScriptFile(L, String(name));
        EXPECT_EQ(lua_gettop(L), top + 1) << "one value: the chunk or the message";
        if (status == 0) {
            if (lua_pcall(L, 0, 0, 0) != 0) message = lua_tostring(L, -1);
        } else {
            message = lua_tostring(L, -1) ? lua_tostring(L, -1) : "";
        }
        lua_settop(L, top);
        return status;
    }
};

struct LoaderCase {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files; // ".lenc" files are enciphered
    const char* request;
    int status;
    const char* x; // the global x afterwards
};

TEST_F(ScriptLoaderTest, FindsAndDeciphersScripts) {
    const LoaderCase cases[] = {
        {"plain only", {{"a.lua", "x = 'plain'"}}, "a.lua", 0, "plain"},
        {"enciphered only", {{"a.lenc", "x = 'enciphered'"}}, "a.lua", 0, "enciphered"},
        {"enciphered wins", {{"a.lua", "x = 'plain'"}, {"a.lenc", "x = 'enciphered'"}}, "a.lua", 0, "enciphered"},
        {"asked as .lenc", {{"a.lenc", "x = 'enciphered'"}}, "a.lenc", 0, "enciphered"},
        {"no extension", {{"a.lenc", "x = 'enciphered'"}}, "a", 0, "enciphered"},
        {"13 bytes", {{"a.lenc", "x=12345678901"}}, "a.lua", 0, "12345678901"},
        {"missing", {}, "b.lua", LUA_ERRFILE, "nil"},
    };
    for (const LoaderCase& c : cases) {
        SCOPED_TRACE(c.label);
        for (const char* stale : {"a.lua", "a.lenc"}) std::filesystem::remove(mScripts + stale);
        for (const auto& [name, text] : c.files)
            WriteScript(name, name.ends_with(".lenc") ? Encipher(text) : text);
        Start();
        std::string message;
        errno = EAGAIN; // left over from an unrelated call
        EXPECT_EQ(Load(c.request, message), c.status) << message;
        EXPECT_EQ(Global("x"), c.x);
        if (c.status == LUA_ERRFILE) {
            EXPECT_EQ(message, std::string("cannot read ") + c.request + ": " + std::strerror(ENOENT));
            EXPECT_EQ(message.find('@'), std::string::npos);
        }
    }
}

TEST_F(ScriptLoaderTest, WithoutKeyEncipheredScriptsAreUnreadableAndReportedOnce) {
    WriteScript("a.lenc", Encipher("x = 1"));
    Blowfish::ClearKey();
    Start();
    std::string message;
    EXPECT_EQ(Load("a.lua", message), LUA_ERRFILE);
    EXPECT_EQ(Load("a.lua", message), LUA_ERRFILE);
    EXPECT_EQ(message, "cannot read a.lua: no cipher key");
    EXPECT_EQ(Lines("ScriptOutput").size(), 1u);
}

TEST_F(ScriptLoaderTest, PrecompiledChunksAreRefused) {
    lua_State* other = luaL_newstate();
    luaL_openlibs(other);
    ASSERT_EQ(luaL_dostring(other, "return string.dump(function() x = 'binary' end)"), 0);
    size_t n = 0;
    const char* bytes = lua_tolstring(other, -1, &n);
    const std::string dumped(bytes, n);
    lua_close(other);

    WriteScript("bin.lua", dumped);
    Start();
    std::string message;
    EXPECT_EQ(Load("bin.lua", message), LUA_ERRSYNTAX);
    EXPECT_NE(message.find("precompiled"), std::string::npos) << message;
    EXPECT_EQ(Global("x"), "nil");
    EXPECT_EQ(Lines("ScriptError").size(), 1u);

    // The same bytes handed to loadstring are refused too.
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "loadstring");
    lua_pushlstring(L, dumped.data(), dumped.size());
    lua_call(L, 1, 2);
    EXPECT_TRUE(lua_isnil(L, -2));
    lua_settop(L, 0);
}

TEST_F(ScriptLoaderTest, DofileLoadfileAndRequireGoThroughTheLoader) {
    WriteScript("lib.lua", "fromDofile = 'yes'");
    WriteScript("lib2.lenc", Encipher("fromLoadfile = 'yes'"));
    WriteScript("mod.lenc", Encipher("return { answer = 42 }"));
    Start();
    std::string message;
    ASSERT_TRUE(Run("dofile('lib.lua'); loadfile('lib2.lua')(); m = require('mod').answer", &message)) << message;
    EXPECT_EQ(Global("fromDofile"), "yes");
    EXPECT_EQ(Global("fromLoadfile"), "yes");
    EXPECT_EQ(Global("m"), "42");
    ASSERT_TRUE(Run("ok, err = pcall(require, 'absent')"));
    EXPECT_EQ(Global("ok"), "false");
    EXPECT_NE(Global("err").find("no script 'absent.lua'"), std::string::npos) << Global("err");
    ASSERT_TRUE(Run("ok, err = pcall(dofile, 'absent.lua')"));
    EXPECT_EQ(Global("err").rfind("cannot read absent.lua: ", 0), 0u) << Global("err");
}

// A long script load keeps pending stream completions going: a read that finished before the
// load has its completion run by the time the script runs.
TEST_F(ScriptLoaderTest, LoadingAScriptRunsFinishedStreamCompletions) {
    WriteScript("poll.lua", "x = 1");
    Start();
    ASSERT_TRUE(AsyncStreamManager::Create());
    struct Down {
        ~Down() { AsyncStreamManager::Destroy(); }
    } down;
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    Ptr<DataStream> memory = DataStreamMemory::Create(ResourceAddress("memory:poll"));
    uint8_t bytes[16] = {};
    DataStreamIORequest fill;
    fill.mpBuffer = bytes;
    fill.mSize = sizeof bytes;
    ASSERT_TRUE(memory->Write(fill));
    static bool sCompleted;
    sCompleted = false;
    AsyncStreamParams read;
    read.mpStream = memory;
    read.mSize = sizeof bytes;
    read.mpCallback = [](const AsyncStreamResult&) { sCompleted = true; };
    ASSERT_NE(manager->QueueRead(read), 0u);
    // The lane finishes the read; its completion waits for the main thread.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager->GetCompletedCount() == 0 && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
    ASSERT_EQ(manager->GetCompletedCount(), 1);
    EXPECT_FALSE(sCompleted);
    EXPECT_TRUE(ScriptManager::RunScript("poll.lua"));
    EXPECT_TRUE(sCompleted);
}

// Names longer than any short-text buffer: a failure that jumped over their texts would leak
// them (the sanitizer build reports it).
TEST_F(ScriptLoaderTest, FailingDofileAndRequireWithLongNamesLeaveNothingBehind) {
    const std::string stem(200, 'n'); // long, within a file name's 255 bytes
    WriteScript(stem + "_raises.lua", "error_here()");
    WriteScript(stem + "_syntax.lua", "this is not lua");
    Start();
    ASSERT_TRUE(Run("stem = string.rep('n', 200)"));
    struct Case {
        const char* call;
        const char* message;
    };
    const Case cases[] = {
        {"dofile(stem .. '_absent.lua')", "cannot read"},
        {"dofile(stem .. '_raises.lua')", "error_here"},
        {"dofile(stem .. '_syntax.lua')", "'=' expected"},
        {"require(stem .. '_syntax')", "error loading module"},
        {"require(stem .. '_absent')", "no script"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        ASSERT_TRUE(Run(std::string("ok, err = pcall(function() ") + c.call + " end)"));
        EXPECT_EQ(Global("ok"), "false");
        EXPECT_NE(Global("err").find(c.message), std::string::npos) << Global("err");
    }
}

// A file that starts with "#!" or a UTF-8 byte-order mark loads as Lua's own file loader
// takes it: the first line, or the mark, is skipped (line numbers stay right).
TEST_F(ScriptLoaderTest, ShebangLineAndByteOrderMarkAreSkipped) {
    WriteScript("shebang.lua", "#!/usr/bin/env lua\nshebang = 'ran'\nlocal t = nil; t.x = 1");
    WriteScript("bom.lua", "\xEF\xBB\xBF" "bom = 'ran'");
    WriteScript("both.lua", "\xEF\xBB\xBF#!lua\nboth = 'ran'");
    Start();
    EXPECT_FALSE(ScriptManager::RunScript("shebang.lua"));
    EXPECT_EQ(Global("shebang"), "ran");
    const std::vector<std::string> failures = Lines("");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("shebang.lua\"]:3:"), std::string::npos) << failures[0];
    EXPECT_TRUE(ScriptManager::RunScript("bom.lua"));
    EXPECT_EQ(Global("bom"), "ran");
    EXPECT_TRUE(ScriptManager::RunScript("both.lua"));
    EXPECT_EQ(Global("both"), "ran");
}

// A game that makes undeclared globals an error: the engine's own look-ups of optional
// globals must not end the process; each failed look-up is reported once.
TEST_F(ScriptLoaderTest, GlobalsWhoseLookupRaisesAreReportedNotFatal) {
    WriteScript("strict.lua",
                "function Tick() ticks = (rawget(_G, 'ticks') or 0) + 1 end\n"
                "setmetatable(_G, {__index = function(t, k) assert(false, 'undeclared ' .. k) end})");
    Start();
    ASSERT_TRUE(Run("ticks = 0"));
    EXPECT_TRUE(ScriptManager::RunScript("strict.lua"));
    ScriptCallFunctionNoThread("Tick");
    ScriptCallFunctionNoThread("Missing");
    ScriptCallFunctionNoThread("Missing");
    ScriptCallFunction("Tick");
    EXPECT_EQ(ScriptGetFunctionRef("Missing"), 0);
    EXPECT_EQ(ScriptExecuteString("return 1 + 1").GetSize(), 1);
    EXPECT_EQ(Global("ticks"), "2");
    int mentions = 0;
    for (const std::string& line : Lines("ScriptError"))
        mentions += line.find("undeclared Missing") != std::string::npos;
    EXPECT_EQ(mentions, 1);
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
}

// A name the globals table lacks is still asked of its __index, which may supply it.
TEST_F(ScriptLoaderTest, GlobalsSuppliedByTheGlobalsMetatableAreFound) {
    Start();
    ASSERT_TRUE(Run("calls = 0; local supply = {Supplied = function() calls = calls + 1 end}; "
                    "setmetatable(_G, {__index = supply})"));
    ScriptCallFunctionNoThread("Supplied");
    ScriptCallFunction("Supplied");
    EXPECT_NE(ScriptGetFunctionRef("Supplied"), 0);
    EXPECT_EQ(Global("calls"), "2");
    EXPECT_TRUE(Lines("ScriptError").empty());
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
}

TEST_F(ScriptLoaderTest, NativeLoadingAndProgramsAreUnavailable) {
    Start();
    ASSERT_TRUE(Run("a = package.loadlib; b = package.loaders[3]; c = package.loaders[4];"
                    "d = os.execute; e = io.popen; f = debug.sethook"));
    for (const char* g : {"a", "b", "c", "d", "e", "f"}) EXPECT_EQ(Global(g), "nil") << g;
    ASSERT_TRUE(Run("os.exit(3)"));
    EXPECT_TRUE(mHost.mQuitRequested);
    EXPECT_EQ(mHost.mExitCode, 3);
}

TEST_F(ScriptLoaderTest, PrintAndErrorReport) {
    Start();
    ASSERT_TRUE(Run("print(1, 'a'); error('x'); after = 'ran on'"));
    EXPECT_EQ(Lines("ScriptOutput"), std::vector<std::string>{"1a"});
    EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{"[string \"print(1, 'a'); error('x'); after = 'ran on'\"]:1: x"});
    EXPECT_EQ(Global("after"), "ran on");
}

TEST_F(ScriptLoaderTest, ATextHoldingANulIsOneLineWithTheNulEscaped) {
    Start();
    ASSERT_TRUE(Run("print('a\\0b'); print('next'); error('x\\0y')"));
    EXPECT_EQ(Lines("ScriptOutput"), (std::vector<std::string>{"a\\0b", "next"}));
    EXPECT_EQ(Lines("ScriptError"),
              std::vector<std::string>{"[string \"print('a\\0b'); print('next'); error('x\\0y')\"]:1: x\\0y"});
}

TEST_F(ScriptLoaderTest, RunScriptReportsFailuresAndCollectsAgentSetup) {
    WriteScript("good.lua", "function OnSetupAgent() end");
    WriteScript("bad.lua", "local t = nil; t.x = 1");
    WriteScript("syntax.lua", "this is not lua");
    Start();
    EXPECT_TRUE(ScriptManager::RunScript("good.lua"));
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "good.lua");
    GetEngineConsole()->ClearLines();
    // The first script's OnSetupAgent is still a global: clear it so the next entry is -1.
    ASSERT_TRUE(Run("OnSetupAgent = nil"));
    EXPECT_FALSE(ScriptManager::RunScript("bad.lua"));
    const std::vector<std::string> failures = Lines("");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_NE(failures[0].find("bad.lua\"]:1:"), std::string::npos) << failures[0];
    EXPECT_EQ(Lines("ScriptOutput").size(), 1u);
    EXPECT_FALSE(ScriptManager::RunScript("syntax.lua"));
    EXPECT_FALSE(ScriptManager::RunScript("absent.lua"));
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "good.lua");

    const std::vector<int>& refs = ScriptManager::GetAgentSetupCallbackRefs();
    ASSERT_EQ(refs.size(), 4u);
    EXPECT_NE(refs[0], -1);
    EXPECT_EQ(refs[1], -1);
    EXPECT_EQ(ScriptManager::GetState() ? lua_gettop(ScriptManager::GetState()) : -1, 0);
}

// While a script runs, the outermost one is the running script (what a save made then names);
// a script it runs in turn does not replace it, and nothing is running once it returns.
std::vector<std::string> gRunningSeen;
int RecordRunningScript(lua_State*) {
    gRunningSeen.push_back(ScriptManager::GetRunningScriptName().c_str());
    return 0;
}
int RunNestedScript(lua_State* L) {
    ScriptManager::RunScript(String(lua_tostring(L, 1)));
    return 0;
}

TEST_F(ScriptLoaderTest, TheOutermostRunningScriptIsKnownUntilItReturns) {
    WriteScript("outer.lua", "RecordRunningScript() RunNestedScript('inner.lua') RecordRunningScript()");
    WriteScript("inner.lua", "RecordRunningScript()");
    WriteScript("broken.lua", "RecordRunningScript() local t = nil; t.x = 1");
    Start();
    lua_register(ScriptManager::GetState(), "RecordRunningScript", RecordRunningScript);
    lua_register(ScriptManager::GetState(), "RunNestedScript", RunNestedScript);
    gRunningSeen.clear();
    EXPECT_EQ(ScriptManager::GetRunningScriptName(), "");
    ASSERT_TRUE(ScriptManager::RunScript("outer.lua"));
    EXPECT_FALSE(ScriptManager::RunScript("broken.lua"));
    EXPECT_EQ(gRunningSeen, (std::vector<std::string>{"outer.lua", "outer.lua", "outer.lua", "broken.lua"}));
    EXPECT_EQ(ScriptManager::GetRunningScriptName(), "");
    EXPECT_EQ(ScriptManager::GetCurrentScriptName(), "outer.lua");
}

TEST_F(ScriptLoaderTest, ExecuteStringGivesResultsAsText) {
    Start();
    const DCArray<String> two = ScriptExecuteString("return 1, 2");
    ASSERT_EQ(two.GetSize(), 2);
    EXPECT_EQ(two[0], "1");
    EXPECT_EQ(two[1], "2");
    const DCArray<String> failed = ScriptExecuteString("return +");
    ASSERT_EQ(failed.GetSize(), 1);
    EXPECT_EQ(failed[0], "FAILED");
    // A text that waits gives nothing back and lives on.
    const DCArray<String> waiting = ScriptExecuteString("Yield(); x = 'resumed'");
    EXPECT_EQ(waiting.GetSize(), 0);
    ScriptManager::Update();
    EXPECT_EQ(Global("x"), "resumed");
    EXPECT_EQ(lua_gettop(ScriptManager::GetState()), 0);
}

} // namespace
