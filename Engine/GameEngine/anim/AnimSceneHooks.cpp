#include "anim/AnimSceneHooks.h"

#include "anim/AgentMovers.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/InverseKinematics.h"
#include "anim/PlaybackController.h"
#include "anim/ProceduralEyes.h"
#include "anim/ProceduralLookAt.h"
#include "anim/SkeletonInstanceAnim.h"
#include "scene/Agent.h"
#include "scene/AgentAnimationHooks.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneOpening.h"

namespace {

void MarkControllersTimeScaled(Scene* scene) {
    for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c))
        if (c->GetScene() == scene) c->SetFlags(PlaybackController::eTimeJumped);
}

void AgentControllers(Agent& agent, std::vector<AgentControllerEntry>& out) {
    AnimationManager* manager = agent.mpNode ? agent.mpNode->GetObjData<AnimationManager>(Symbol(), false) : nullptr;
    if (!manager) return;
    for (const Ptr<PlaybackController>& c : manager->mpControllers)
        if (c) out.push_back({c.get(), GetMetaClassDescription<PlaybackController>(), c->GetPriority()});
}

void AgentEnableMover(Agent& agent, bool enable) { GetAgentMovers().Enable(agent, enable); }

} // namespace

void InstallAgentAnimationHooks() {
    AgentAnimationHooks hooks;
    hooks.getControllers = &AgentControllers;
    hooks.resetSkeletonHomogenousInfo = &SkeletonInstanceAnim::ResetHomogenousInfo;
    hooks.enableMover = &AgentEnableMover;
    hooks.findSklNodeData = &SkeletonInstanceAnim::FindSklNodeData;
    SetAgentAnimationHooks(&hooks);
}

void InstallAnimSceneHooks() {
    SceneHooks hooks = GetSceneHooks();
    hooks.markControllersTimeScaled = &MarkControllersTimeScaled;
    SetSceneHooks(&hooks);
    SceneOpenHooks open = GetSceneOpenHooks();
    open.collectReleasedControllers = &PlaybackController::CollectReleased;
    SetSceneOpenHooks(&open);
    SetModuleDefaultsHook("module_animation.prop", &Animation::RegisterModuleProperties);
    Procedural_LookAt::Register();
    InverseKinematicsSetup::Register();
    GetMetaClassDescription<ProceduralEyes>();
    SkeletonInstanceAnim::InstallHooks();
    InstallAgentAnimationHooks();
}
