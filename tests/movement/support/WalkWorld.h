#pragma once
// Agents that walk: an active scene "walk.scene", the walk animator's module registered and
// its file written, a class set "walker.prop" under the module file, animations kept in the
// cache, a stand-in script host whose frame step the test sets, the agents' movers installed
// as the program does, and Frame, which steps controllers, movers and walk animators as the
// frame loop does.
#include <string>

#include "anim/Animation.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/AnimOrChore.h"
#include "anim/PlaybackController.h"
#include "anim/SingleValue.h"
#include "movement/MovementAgentMovers.h"
#include "movement/Mover.h"
#include "movement/WalkAnimator.h"
#include "movement/WalkAnimatorBehaviour.h"
#include "movement/WalkAnimatorPriorities.h"
#include "resource/ObjCacheMgr.h"
#include "scene/support/AgentWorld.h"
#include "script/ScriptEngineHost.h"

namespace movetest {

class WalkWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        StartAnimationSystem();
        SetScriptEngineHost(&mHost);
        SetAgentMovers(&mMovers);
        WalkAnimatorPriorities::Reset();
        InitModulePropertyHandles(nullptr);
        RegisterWalkAnimatorModule();
        ASSERT_TRUE(WriteWalkAnimatorModuleDefaults(Ptr<ResourceConcreteLocation>(mGame)));
        mWalkerClass = ModuleClass("walker.prop", eModuleFile_WalkAnimator);
        mScene = MakeScene("walk.scene");
    }
    void TearDown() override {
        mWalkerClass.Clear();
        SetModuleAttachHook(eAttach_WalkAnimator, nullptr);
        AgentHooks hooks = GetAgentHooks();
        hooks.walkAnimatorSetHidden = nullptr;
        SetAgentHooks(&hooks);
        SetWalkAnimatorChorePlayer(nullptr);
        AgentWorld::TearDown();
        PlaybackController::CollectReleased();
        ShutdownModulePropertyHandles();
        WalkAnimatorPriorities::Reset();
        SetAgentMovers(nullptr);
        SetScriptEngineHost(nullptr);
    }

    // An agent of the walker class (with a walk animator) at position.
    Agent* Walker(const char* name, const Vector3& position = Vector3()) {
        return mScene->CreateAgent(name, mWalkerClass, position, Quaternion(), false);
    }
    static WalkAnimator* WalkOf(Agent* agent) {
        return agent && agent->mpNode ? agent->mpNode->GetObjData<WalkAnimator>(Symbol(), false) : nullptr;
    }
    // An animation of length seconds kept in the cache as name; with a velocity, it holds a
    // "relativeNode" value of that constant translation.
    HandleObjectInfo* KeptAnimation(const char* name, float length, const Vector3* velocity) {
        MetaClassDescription* desc = GetMetaClassDescription<Animation>();
        auto* animation = static_cast<Animation*>(desc->NewObject());
        animation->mName = Symbol(name);
        animation->mLength = length;
        if (velocity) {
            // The animation deletes its values through their description.
            auto* value = static_cast<SingleValue<Transform>*>(GetMetaClassDescription<SingleValue<Transform>>()->NewObject());
            value->SetName(Symbol("relativeNode"));
            value->SetFlagsHighByte(4);
            value->SetValue(Transform(Quaternion(), *velocity));
            animation->AddValue(value);
        }
        HandleObjectInfo* record = mCache->CreateHandleObjectInfo(ResourceAddress(name), animation, desc).get();
        record->SetKeepLoaded(true);
        return record;
    }
    static AnimOrChore AnimValue(HandleObjectInfo* record) {
        AnimOrChore value;
        value.SetAnimation(record);
        return value;
    }
    // Stores the key in the agent's set and delivers the change.
    template <class T> static void SetKey(Agent* agent, const char* key, const T& value) {
        Props(agent)->SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    // One frame of step seconds of game time, in the frame loop's order.
    void Frame(float step) {
        mHost.mFrameTime = step;
        PlaybackController::UpdateAll(step, step);
        Mover::UpdateAll();
        WalkAnimator::UpdateAll(step);
    }
    // Moves the agent's node by delta (as a script would).
    static void Nudge(Agent* agent, const Vector3& delta) {
        agent->mpNode->mLocalXform.mTrans = agent->mpNode->mLocalXform.mTrans + delta;
        agent->mpNode->InvalidateWorldTransform();
    }

    ScriptEngineHostStandIn mHost;
    MovementAgentMovers mMovers;
    Handle<PropertySet> mWalkerClass;
    Scene* mScene = nullptr;
};

} // namespace movetest
