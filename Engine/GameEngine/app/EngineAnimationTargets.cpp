#include "app/EngineAnimationTargets.h"

#include "anim/Mover.h"
#include "render/MeshRenderObject.h"

void EngineAnimationTargets::MoverBind(Mover& mover, Agent& agent, Animation&, PlaybackController& controller) {
    mover.SetAgent(&agent);
    mover.AddController(&controller);
}

void EngineAnimationTargets::MoverAddValue(Mover& mover, PlaybackController& controller,
                                           AnimationValueInterfaceBase& value) {
    mover.AddValue(&controller, &value);
}

bool EngineAnimationTargets::MeshAddValue(RenderObject_Mesh& mesh, int family, PlaybackController& controller,
                                          AnimationValueInterfaceBase& value) {
    if (family == 1) return MeshRenderObject::AddTextureAnimation(mesh, &controller, &value);
    if (family == 2) return MeshRenderObject::AddVertexAnimation(mesh, &controller, &value);
    return false;
}

void EngineAnimationTargets::MeshRemoveValues(RenderObject_Mesh& mesh, PlaybackController& controller) {
    MeshRenderObject::RemoveAnimationValues(mesh, &controller);
}

void EngineAnimationTargets::MeshCompleteSetup(RenderObject_Mesh& mesh, Agent&) { MeshRenderObject::PrepareToDraw(mesh); }

void EngineAnimationTargets::MeshApplyValues(RenderObject_Mesh& mesh) { MeshRenderObject::ApplyTextureAnimations(mesh); }

void InstallEngineAnimationTargets() {
    static EngineAnimationTargets targets;
    SetAnimationTargets(&targets);
}
