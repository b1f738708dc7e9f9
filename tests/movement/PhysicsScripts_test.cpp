// The physics script functions: how their arguments are read, the callbacks scripts add,
// and what an agent argument that finds nothing does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "movement/Physics.h"
#include "movement/support/PhysicsWorld.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"

namespace {

class PhysicsScriptsTest : public movetest::PhysicsWorld {
protected:
    void SetUp() override {
        PhysicsWorld::SetUp();
        mBall = Make("Ball", Vector3(0, 1, 0));
        DefineHelpers();
    }
    void DefineHelpers() {
        Run("hits = {} function Done(n) hits[#hits + 1] = n end "
            "function V(v) return string.format('%.2f %.2f %.2f', v.x, v.y, v.z) end");
    }
    int Hits() { return std::stoi(Eval("#hits")); }

    Agent* mBall = nullptr;
};

TEST_F(PhysicsScriptsTest, MoveArgumentsGiveModeBounceRestitutionAndDuration) {
    struct Row {
        const char* call;
        int32_t mode;
        bool bounce;
        float restitution;
        float duration;
        bool done; // ended before its first update
    } rows[] = {
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true, 'stopped')", 1, false, 0.5f, 1, false},
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true, 'stopped', 0, true)", 1, true, 0.5f, 1, false},
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true, 'time', 0, true, 0.25)", 0, true, 0.25f, 1,
         false},
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true, 'TIME')", 0, false, 0.5f, 1, false},
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true, 'tmie')", 1, false, 0.5f, 1, false},
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true, {})", 1, false, 0.5f, 1, false},
        {"PhysicsMoveAgentThroughByTime('Ball', {x=4}, 1, true, true)", 1, false, 0.5f, 1, false},
        {"PhysicsMoveAgentThroughBySpeed('Ball', {x=4, y=1}, 2, true, false, 'time')", 0, false, 0.5f, 2, false},
        {"PhysicsMoveAgentToByTime('Ball', {x=4}, 2, true, true)", 0, false, 0.0f, 2, false},
        {"PhysicsMoveAgentToByTime('Ball', {x=4}, 'soon', true, true)", 0, false, 0.0f, 0, true},
        {"PhysicsMoveAgentToBySpeed('Ball', {x=4, y=1}, 2, true, false)", 0, false, 0.0f, 2, false},
        {"PhysicsMoveAgent('Ball', {x=1}, {y=-9.8}, true, 'time', 3, true, 0.75)", 0, true, 0.75f, 3, false},
        {"PhysicsMoveAgent('Ball', {x=1}, {y=-9.8}, true, 'time', 3, true)", 0, true, 0.5f, 3, false},
        {"PhysicsMoveAgent('Ball', {x=1}, {y=-9.8}, true, 'stopped', 3)", 1, false, 0.5f, 0, false},
    };
    for (const Row& r : rows) {
        Run(r.call);
        const Physics::State* s = Physics::GetState(mBall);
        ASSERT_NE(s, nullptr) << r.call;
        EXPECT_EQ(s->mMode, r.mode) << r.call;
        EXPECT_EQ(s->mbBounce, r.bounce) << r.call;
        EXPECT_FLOAT_EQ(s->mRestitution, r.restitution) << r.call;
        EXPECT_FLOAT_EQ(s->mDuration, r.duration) << r.call;
        EXPECT_EQ(s->mbDone, r.done) << r.call;
    }
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(PhysicsScriptsTest, ScriptCallbacksAndStops) {
    Run("PhysicsSetDoneMovingCallback('Done') PhysicsSetDoneMovingCallback('Done') "
        "PhysicsSetDoneMovingCallback('Later') PhysicsSetDoneMovingCallback(7) "
        "function Later(n) hits[#hits + 1] = 'later' end");
    Run("PhysicsMoveAgentToByTime('ball', {x=4}, 0.5, true, false)");
    for (int i = 0; i < 3; ++i) Frame(0.25);
    // 'Later' is found when the move ends, though defined after it was added.
    EXPECT_EQ(Exec("return hits[1], hits[2], hits[3], hits[4]"),
              std::vector<std::string>({"Ball", "Ball", "later", "nil"}));

    struct Row {
        const char* stop;
        int hits;
    } rows[] = {
        {"PhysicsStopMovingAgent('Ball')", 0},
        {"PhysicsStopMovingAgent('Ball', true)", 3},
        {"PhysicsStopMovingAgent('Ball', nil)", 0},
        {"PhysicsStopAllMovingAgents()", 0},
        {"PhysicsStopAllMovingAgents(true)", 3},
    };
    for (const Row& r : rows) {
        Run("hits = {} PhysicsMoveAgentToByTime('Ball', {x=9}, 5, true, false)");
        Run(r.stop);
        EXPECT_EQ(Hits(), r.hits) << r.stop;
        EXPECT_EQ(Moving(), 0u) << r.stop;
    }
}

TEST_F(PhysicsScriptsTest, AStoppedMoveIsNotAtRestBeforeItHadAFrameOfTime) {
    Run("PhysicsSetDoneMovingCallback('Done')");
    // The frame loop advances the game time, runs the scripts, then walks the list: the
    // first update of a move a script starts has no time to move by.
    for (const char* start : {"PhysicsMoveAgentThroughByTime('Ball', {x=4, y=1}, 2, true, false, 'stopped')",
                              "PhysicsMoveAgentThroughBySpeed('Ball', {x=4, y=1}, 2, true, false, 'stopped')",
                              "PhysicsMoveAgent('Ball', {x=2}, {}, true, 'stopped')"}) {
        Run("hits = {}");
        mHost.mTotalGameTime += 0.25;
        Run(start);
        Periodic::UpdateAll();
        EXPECT_EQ(Hits(), 0) << start;
        EXPECT_EQ(Moving(), 1u) << start;
        Frame(0.25);
        EXPECT_EQ(Hits(), 0) << start;
        EXPECT_EQ(Eval("V(PhysicsGetMovingAgentPos('Ball'))"), "0.50 1.00 0.00") << start;
        Run("PhysicsStopMovingAgent('Ball')");
        mBall->mpNode->mLocalXform.mTrans = Vector3(0, 1, 0);
    }
}

TEST_F(PhysicsScriptsTest, AnAgentArgumentThatFindsNothingDoesNothing) {
    Run("PhysicsSetDoneMovingCallback('Done')");
    Run("PhysicsMoveAgentToByTime('Ball', {x=4}, 2, true, false)");
    for (const char* call : {
             "PhysicsMoveAgentToByTime('nobody', {x=4}, 2, true, false)",
             "PhysicsMoveAgentToBySpeed(nil, {x=4}, 2, true, false)",
             "PhysicsMoveAgentThroughByTime('nobody', {x=4}, 2, true, false, 'time', 0, true, 1)",
             "PhysicsMoveAgentThroughBySpeed('nobody', {x=4}, 2, true, false, 'time')",
             "PhysicsMoveAgent('nobody', {x=1}, {}, true, 'time', 2)",
             "PhysicsStopMovingAgent('nobody', true)",
         }) {
        Run(call);
        EXPECT_EQ(Physics::GetMovingAgents(), std::vector<Agent*>({mBall})) << call;
    }
    EXPECT_EQ(Eval("V(PhysicsGetMovingAgentPos('nobody'))"), "0.00 0.00 0.00");
    EXPECT_EQ(Eval("V(PhysicsGetMovingAgentPos())"), "0.00 0.00 0.00");
    EXPECT_EQ(Hits(), 0);
    EXPECT_EQ(Reports("ScriptError"), 6) << "each unknown agent once";

    // The proxy of another resource's record is reported with the function's name.
    Handle<PropertySet> set = StoredSet("crate.prop");
    Ptr<ScriptObject> proxy =
        ScriptObject::FindOrCreate(set.GetHandleObjectInfo(), GetMetaClassDescription<HandleObjectInfo>());
    proxy->Push(ScriptManager::GetState(), true);
    lua_setglobal(ScriptManager::GetState(), "crate");
    ClearReports();
    Run("PhysicsStopMovingAgent(crate, true)");
    ASSERT_EQ(Reports("ScriptError"), 1);
    bool named = false;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
        const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
        if (line.mChannel == "ScriptError")
            named = std::string(line.mText.c_str()).find("PhysicsStopMovingAgent") != std::string::npos;
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(Moving(), 1u);
}

TEST_F(PhysicsScriptsTest, CallbacksOutliveAScriptRestartAndThenDoNothing) {
    Run("PhysicsSetDoneMovingCallback('Done')");
    ScriptManager::Shutdown();
    StartScripts();
    DefineHelpers();
    EXPECT_EQ(Physics::GetDoneMovingCallbacks().Count(), 1);
    Physics::MoveAgentToByTime(mBall, Vector3(4, 0, 0), 0.25f, true, false);
    Frame(0.25);
    EXPECT_EQ(Hits(), 0);
    EXPECT_EQ(Moving(), 0u);
}

} // namespace
