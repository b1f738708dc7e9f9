#pragma once
// Game logic over AgentWorld: the arithmetic and comparison operations installed, the
// game-logic set started from an in-memory preferences set, agents made on demand in one
// active scene, and the game-logic set shut down before the cache goes.
#include "meta/ValueOperations.h"
#include "resource/PropertySet.h"
#include "scene/GameLogic.h"
#include "scene/LogicGroup.h"
#include "scene/Rule.h"
#include "scene/Rules.h"
#include "scene/support/AgentWorld.h"

namespace scenetest {

class LogicWorld : public AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        InstallComparisonOperations();
        InstallArithmeticOperations();
        RegisterGameLogicMetaClasses();
        InitGameLogic(&mPrefs);
        mLogic = GetGameLogicProperties();
        ASSERT_TRUE(mLogic.GetObject());
    }
    void TearDown() override {
        mLogic.Clear();
        ShutdownGameLogic();
        AgentWorld::TearDown();
    }

    PropertySet& Logic() { return *mLogic.GetObject(); }

    Agent* MakeAgent(const char* name) {
        if (!mRoom) mRoom = MakeScene("room.scene");
        return mRoom->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
    }

    template <class T> static T Value(PropertySet& set, const char* key, T fallback, bool parents = true) {
        set.GetKeyValue(Symbol(key), fallback, parents);
        return fallback;
    }

    // The item of name in group (made), holding key = value.
    template <class T>
    static LogicGroup::LogicItem* Item(LogicGroup& group, const char* name, const char* key, const T& value) {
        LogicGroup::LogicItem* item = group.GetItem(name, true);
        item->SetKeyValue(Symbol(key), value, true);
        return item;
    }

    PropertySet mPrefs;
    Handle<PropertySet> mLogic;
    Scene* mRoom = nullptr;
};

} // namespace scenetest
