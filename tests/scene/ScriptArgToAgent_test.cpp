// The agent argument of script functions: names (any case, numbers as their text), agent
// proxies and proxies of agent records, and what is reported for everything else.
#include <gtest/gtest.h>

#include <string>

#include "scene/Agent.h"
#include "scene/Scene.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptObject.h"
#include "script/support/ScriptCacheFixture.h"
#include "scene/support/SceneRecord.h"

namespace {

class ScriptArgToAgentTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ScriptCacheFixture::SetUp();
        mRoom = scenetest::SceneOfNewRecord(mCache, "room.scene");
        mRoom->EnterSceneList();
    }
    void TearDown() override {
        ScriptManager::Shutdown(); // proxies let go of their records first
        if (mAgentRecord) mAgentRecord->SetObject(nullptr);
        mAgentRecord = nullptr;
        mRoom->DestroyAgents();
        mRoom->LeaveSceneList();
        mRoom.Clear();
        ScriptCacheFixture::TearDown();
    }
    void Publish(const char* global, void* object, MetaClassDescription* desc) {
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(object, desc);
        proxy->Push(L, true);
        lua_setglobal(L, global);
    }
    // ScriptArgToAgent of the value the expression gives.
    Agent* ArgOf(const std::string& expression, bool quiet = false) {
        EXPECT_TRUE(Run("arg = " + expression));
        lua_getglobal(L, "arg");
        Ptr<Agent> agent = ScriptArgToAgent(L, lua_gettop(L), quiet);
        lua_settop(L, 0);
        return agent.get();
    }

    Handle<Scene> mRoom;
    Ptr<HandleObjectInfo> mAgentRecord;
};

TEST_F(ScriptArgToAgentTest, NamesProxiesAndRecordsGiveTheAgent) {
    Agent* hero = mRoom->CreateAgent("Hero", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    Agent* seven = mRoom->CreateAgent("7", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_TRUE(hero && seven);
    Publish("hero", hero, GetMetaClassDescription<Agent>());
    mAgentRecord = mCache->CreateHandleObjectInfo(ResourceAddress("qmcache:hero_ref"), hero,
                                                  GetMetaClassDescription<Agent>());
    Publish("heroRecord", mAgentRecord.get(), GetMetaClassDescription<HandleObjectInfo>());
    HandleObjectInfo* note = MakeRecord("n.snote", GetMetaClassDescription<test::ScriptNote>());
    Publish("note", note, GetMetaClassDescription<HandleObjectInfo>());
    Publish("noteObject", note->GetObject(), GetMetaClassDescription<test::ScriptNote>());

    struct Row {
        const char* argument;
        Agent* agent;
        size_t reports;
    } rows[] = {
        {"'Hero'", hero, 0},      {"'HERO'", hero, 0},         {"7", seven, 0},
        {"'nobody'", nullptr, 1}, {"nil", nullptr, 0},          {"hero", hero, 0},
        {"heroRecord", hero, 0},  {"noteObject", nullptr, 0},  {"note", nullptr, 1},
        {"true", nullptr, 1},     {"{}", nullptr, 1},
    };
    for (const Row& r : rows) {
        const size_t before = Errors();
        EXPECT_EQ(ArgOf(r.argument), r.agent) << r.argument;
        EXPECT_EQ(Errors(), before + r.reports) << r.argument;
    }
    // An existence query asks quietly.
    const size_t before = Errors();
    EXPECT_EQ(ArgOf("'nobody'", true), nullptr);
    EXPECT_EQ(Errors(), before);
    // The record's use is stamped as a handle's access would.
    EXPECT_EQ(mAgentRecord->GetLastUseFrame(), HandleObjectInfo::GetCacheFrame());
}

} // namespace
