#include "app/EngineAnimationTargets.h"

#include "chore/Style.h"
#include "render/MeshRenderObject.h"

Style* EngineAnimationTargets::FindStyleModule(Agent& agent) { return Style::Get(&agent); }

void EngineAnimationTargets::StyleAddValue(Style& style, PlaybackController& controller,
                                           AnimationValueInterfaceBase& value) {
    style.ClaimStyleKey(controller, value);
}

void EngineAnimationTargets::StyleRemoveValues(Style& style, PlaybackController& controller) {
    style.ReleaseController(controller);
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
