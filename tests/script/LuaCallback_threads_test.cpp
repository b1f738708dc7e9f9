#include <gtest/gtest.h>

#include <thread>

#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "script/LuaCallback.h"
#include "support/ScriptFixture.h"

namespace {

class PostedCallsTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
        ASSERT_TRUE(Run("log = ''; function Add(s) log = log .. s .. ' ' end"));
    }
    static LuaCallback* Call(const char* function, const char* argument) {
        auto* c = new LuaCallback(function);
        String value(argument);
        EXPECT_TRUE(c->AddArgument(&value, GetMetaClassDescription<String>()));
        return c;
    }
};

TEST_F(PostedCallsTest, CallsFromAWorkerRunInOrderAtTheNextUpdate) {
    std::thread worker([] {
        for (const char* s : {"one", "two", "three"}) PostLuaCallback(Call("Add", s));
    });
    worker.join();
    EXPECT_EQ(Global("log"), "");
    ScriptManager::Update();
    EXPECT_EQ(Global("log"), "one two three ");
    EXPECT_EQ(GetPostedLuaCallbackCount(), 0);
}

TEST_F(PostedCallsTest, ArgumentsAreCopiesAndBadNamesAreSkipped) {
    auto* c = new LuaCallback("Add");
    String value("before");
    ASSERT_TRUE(c->AddArgument(&value, GetMetaClassDescription<String>()));
    value = "after";
    EXPECT_FALSE(c->AddArgument(nullptr, GetMetaClassDescription<String>()));
    PostLuaCallback(new LuaCallback(""));
    PostLuaCallback(Call("NotAFunction", "x"));
    PostLuaCallback(c);
    ScriptManager::Update();
    EXPECT_EQ(Global("log"), "before ");
}

TEST_F(PostedCallsTest, ACallPostedByARunningCallRunsInTheSamePass) {
    ASSERT_TRUE(Run("function Repost(s) Add(s); PostAgain() end"));
    // The script cannot post by itself: a C function posts for it.
    lua_register(ScriptManager::GetState(), "PostAgain", [](lua_State*) -> int {
        PostLuaCallback(Call("Add", "nested"));
        return 0;
    });
    PostLuaCallback(Call("Repost", "outer"));
    ScriptManager::Update();
    EXPECT_EQ(Global("log"), "outer nested ");
    EXPECT_EQ(GetPostedLuaCallbackCount(), 0);
}

TEST_F(PostedCallsTest, ACallPostedBeforeShutdownIsNeverMade) {
    std::thread worker([] { PostLuaCallback(Call("Add", "late")); });
    worker.join();
    ScriptManager::Shutdown();
    Start();
    ASSERT_TRUE(Run("log = ''; function Add(s) log = log .. s end"));
    ScriptManager::Update();
    EXPECT_EQ(Global("log"), "");
}

} // namespace
