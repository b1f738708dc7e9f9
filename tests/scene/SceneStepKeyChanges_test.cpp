// Keys that a scene step's scripts set (the open's text, the open-finished callback, an
// add's text) reach the modules that follow them by callback before the step ends: the
// script threads those scripts start run again in the same frame, before the frame loop's
// next delivery of key changes.
#include <gtest/gtest.h>

#include <string>

#include "scene/support/SceneScriptWorld.h"
#include "scene/support/SceneStreams.h"
#include "scene/support/SelectionWorld.h"

namespace {

class SceneStepKeyChanges : public scenetest::SceneScriptWorldOf<scenetest::SelectionWorld> {
protected:
    void StoreRoom(const char* name, const char* box, const char* door) {
        Scene stored;
        stored.mName = name;
        stored.AddAgentInfo(box, mProp, Vector3(), Quaternion(), false);
        stored.AddAgentInfo(door, mTrigger, Vector3(), Quaternion(), false);
        mGame->Put(name, scenetest::StreamBytesOf(&stored, GetMetaClassDescription<Scene>()));
    }
};

TEST_F(SceneStepKeyChanges, KeysSetByTheStepsScriptsReachTheModulesWithinTheStep) {
    // Every case opens rooms of its own: a reopened room would find its runtime keys set.
    const auto SetsFor = [](const std::string& n) {
        return "AgentSetProperty('box" + n + "', 'Extents Max', Vector(2, 3, 4)) "
               "AgentSetProperty('box" + n + "', 'Game Selectable', false) "
               "AgentSetProperty('door" + n + "', 'Trigger Enabled', false)";
    };
    enum Where { kOpenText, kOpenFinished, kAddText };
    const char* const whereText[] = {"the open's text", "the open-finished callback", "the add's text"};
    StartScripts();
    for (Where where : {kOpenText, kOpenFinished, kAddText}) {
        const std::string n = std::to_string(int(where));
        SCOPED_TRACE(whereText[where]);
        const std::string opened = "open" + n + ".scene", added = "add" + n + ".scene";
        // The agents the sets name are in the scene whose script sets them.
        StoreRoom((where == kAddText ? added : opened).c_str(), ("box" + n).c_str(), ("door" + n).c_str());
        StoreRoom((where == kAddText ? opened : added).c_str(), ("other" + n).c_str(), ("gate" + n).c_str());
        Run("function EngineOnSceneOpenFinished(scene) " + (where == kOpenFinished ? SetsFor(n) : "") + " end");
        Scene::RequestOpen(ResourceAddress(opened.c_str()), where == kOpenText ? SetsFor(n) : "");
        if (where == kAddText) Scene::RequestAdd(ResourceAddress(added.c_str()), SetsFor(n));
        Scene::ProcessPendingScenes();
        Agent* box = Agent::FindByName(Symbol(("box" + n).c_str()));
        Agent* door = Agent::FindByName(Symbol(("door" + n).c_str()));
        ASSERT_TRUE(box && door);
        ASSERT_TRUE(Selectable::Get(box) && Trigger::Get(door));
        EXPECT_EQ(Selectable::Get(box)->mBoundingBox.mMax, Vector3(2, 3, 4));
        EXPECT_FALSE(Selectable::Get(box)->mbGameSelectable);
        EXPECT_FALSE(Trigger::Get(door)->mbEnabled);
    }
}

} // namespace
