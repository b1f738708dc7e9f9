#include "anim/AnimSceneHooks.h"

#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "scene/AgentModules.h"
#include "scene/Scene.h"

namespace {

void MarkControllersTimeScaled(Scene* scene) {
    for (PlaybackController* c = PlaybackController::GetFirst(); c; c = PlaybackController::GetNext(c))
        if (c->GetScene() == scene) c->SetFlags(PlaybackController::eTimeJumped);
}

} // namespace

void InstallAnimSceneHooks() {
    SceneHooks hooks = GetSceneHooks();
    hooks.markControllersTimeScaled = &MarkControllersTimeScaled;
    SetSceneHooks(&hooks);
    SetModuleDefaultsHook("module_animation.prop", &Animation::RegisterModuleProperties);
    SkeletonInstanceAnim::InstallHooks();
}
