#pragma once
// Agents that walk along paths: WalkWorld plus the PathTo module, the test floor stored as
// "floor.wbox" and given to the scene, and Frame, which also runs the Periodic pass (where
// path movers step).
#include "core/Periodic.h"
#include "movement/PathMover.h"
#include "movement/WalkBoxGeometry.h"
#include "movement/support/WalkFloor.h"
#include "movement/support/WalkWorld.h"
#include "scene/PathTo.h"
#include "scene/support/SceneStreams.h"

namespace movetest {

class PathWorld : public WalkWorld {
protected:
    void SetUp() override {
        WalkWorld::SetUp();
        InstallMovementModules();
        SetModuleAttachHook(eAttach_PathTo, &PathTo::Attach);
        ASSERT_TRUE(RegisterPathToModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        StoreBoxes("floor.wbox", walkfloor::StoredFloor());
        mScene->OnWalkBoxes(Handle<WalkBoxes>(ResourceAddress("floor.wbox")));
        mPatherClass = ModuleClass("pather.prop", eModuleFile_PathTo);
        mWalkPatherClass = ModuleClass("walkpather.prop", eModuleFile_PathTo, [](PropertySet& set) {
            set.AddParent(GetModulePropertyHandle(eModuleFile_WalkAnimator), false);
        });
    }
    void TearDown() override {
        mPatherClass.Clear();
        mWalkPatherClass.Clear();
        SetModuleAttachHook(eAttach_PathTo, nullptr);
        WalkWorld::TearDown();
        WalkBoxes::SetUpdateHook(nullptr);
    }

    void StoreBoxes(const char* name, WalkBoxes boxes) {
        mGame->Put(name, scenetest::StreamBytesOf(&boxes, GetMetaClassDescription<WalkBoxes>()));
    }
    // An agent with a PathTo module (and a walk animator when walks is set).
    Agent* Pather(const char* name, const Vector3& at, bool walks = false) {
        return mScene->CreateAgent(name, walks ? mWalkPatherClass : mPatherClass, at, Quaternion(), false);
    }
    // The agent's path mover, made and bound.
    static PathMover* BoundMover(Agent* agent) {
        PathMover* mover = PathMover::Get(agent, true);
        if (mover) mover->SetAgent(agent);
        return mover;
    }
    // One frame in the frame loop's order, path movers included.
    void PathFrame(float step) {
        mHost.mFrameTime = step;
        PlaybackController::UpdateAll(step, step);
        Mover::UpdateAll();
        Periodic::UpdateAll();
        WalkAnimator::UpdateAll(step);
    }
    static Vector3 WorldPos(Agent* agent) { return agent->mpNode->GetWorldTransform().mTrans; }

    Handle<PropertySet> mPatherClass;
    Handle<PropertySet> mWalkPatherClass;
};

} // namespace movetest
