#include "anim/AnimSceneHooks.h"

#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "scene/AgentModules.h"
#include "scene/LuaAgentTransforms.h"
#include "scene/Scene.h"
#include "scene/SceneOpening.h"

namespace {

void MarkControllersTimeScaled(Scene* scene) {
    for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c))
        if (c->GetScene() == scene) c->SetFlags(PlaybackController::eTimeJumped);
}

} // namespace

void InstallAgentTransformAnimHooks() {
    AgentTransformHooks hooks;
    hooks.findSklNodeData = &SkeletonInstanceAnim::FindSklNodeData;
    SetAgentTransformHooks(&hooks);
}

void InstallAnimSceneHooks() {
    SceneHooks hooks = GetSceneHooks();
    hooks.markControllersTimeScaled = &MarkControllersTimeScaled;
    SetSceneHooks(&hooks);
    SceneOpenHooks open = GetSceneOpenHooks();
    open.collectReleasedControllers = &PlaybackController::CollectReleased;
    SetSceneOpenHooks(&open);
    SetModuleDefaultsHook("module_animation.prop", &Animation::RegisterModuleProperties);
    SkeletonInstanceAnim::InstallHooks();
    InstallAgentTransformAnimHooks();
}
