#pragma once
// Selection over CameraWorld: the selection modules installed and their files written into
// the game location, a frame counter the tests advance, and helpers for scenes seen through
// a camera agent at the origin looking along +z, and for agents with module classes.
#include <string>

#include "resource/ResourceRuntimeHooks.h"
#include "scene/PathTo.h"
#include "scene/Rollover.h"
#include "scene/Selectable.h"
#include "scene/SelectionModules.h"
#include "scene/Trigger.h"
#include "scene/support/CameraWorld.h"

namespace scenetest {

class SelectionWorld : public CameraWorld {
protected:
    void SetUp() override {
        CameraWorld::SetUp();
        sFrame = 1;
        ResourceRuntimeHooks::SetFrameCounter([] { return sFrame; });
        InstallSelectionModules();
        Ptr<ResourceConcreteLocation> game(mGame);
        ASSERT_TRUE(RegisterSelectableModuleDefaults(game));
        ASSERT_TRUE(RegisterTriggerModuleDefaults(game));
        ASSERT_TRUE(RegisterRolloverModuleDefaults(game));
        ASSERT_TRUE(RegisterPathToModuleDefaults(game));
        mProp = ModuleClass("cls_box.prop", eModuleFile_Selectable);
        mTrigger = ModuleClass("cls_trigger.prop", eModuleFile_Trigger);
    }
    void TearDown() override {
        mProp.Clear();
        mTrigger.Clear();
        UninstallSelectionModules();
        CameraWorld::TearDown();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
    }

    // An active scene whose camera agent "<name>_cam" stands at the origin looking along +z.
    Scene* ViewedScene(const char* name, int32_t priority = 0) {
        Scene* scene = ActiveScene(name);
        scene->SetRenderPriority(priority);
        Agent* camera = CameraAgent(scene, (std::string(name) + "_cam").c_str());
        SetKey(camera, "Camera Push", true);
        return scene;
    }
    Agent* Make(Scene* scene, const char* name, const Vector3& at, const Handle<PropertySet>& cls) {
        return scene->CreateAgent(name, cls, at, Quaternion(), false);
    }
    Agent* Box(Scene* scene, const char* name, const Vector3& at) { return Make(scene, name, at, mProp); }
    static void MoveTo(Agent* agent, const Vector3& at) {
        agent->mpNode->mLocalXform.mTrans = at;
        agent->mpNode->InvalidateWorldTransform();
    }
    static void SetBox(Agent* agent, const Vector3& mn, const Vector3& mx) {
        Selectable* s = Selectable::Get(agent);
        s->mBoundingBox = BoundingBox(mn, mx);
    }

    static inline int32_t sFrame = 1;
    Handle<PropertySet> mProp;
    Handle<PropertySet> mTrigger;
};

} // namespace scenetest
