#include "scene/SceneMetaClasses.h"

#include "meta/Set.h"
#include "scene/AfterEffect.h"
#include "scene/AudioData.h"
#include "scene/Camera.h"
#include "renderdevice/EnumMeshDebugRenderType.h"
#include "scene/LightInstance.h"
#include "scene/MovieCaptureInfo.h"
#include "scene/Node.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/Scene.h"
#include "scene/SceneInstData.h"
#include "scene/SkeletonInstance.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/SoundReverbPreset.h"
#include "scene/WalkBoxes.h"

void RegisterSceneMetaClasses() {
    GetMetaClassDescription<Node>();
    GetMetaClassDescription<Camera>();
    GetMetaClassDescription<EnumMeshDebugRenderType>();
    GetMetaClassDescription<SoundReverbDefinition>();
    GetMetaClassDescription<Handle<SoundReverbDefinition>>();
    GetMetaClassDescription<SoundReverbPreset>();
    GetMetaClassDescription<SoundFootsteps::EnumMaterial>();
    GetMetaClassDescription<WalkBoxes>();
    GetMetaClassDescription<Handle<WalkBoxes>>();
    GetMetaClassDescription<Skeleton>();
    GetMetaClassDescription<Handle<Skeleton>>();
    GetMetaClassDescription<HandleLock<Skeleton>>();
    GetMetaClassDescription<SkeletonInstance>();
    GetMetaClassDescription<Scene>();
    GetMetaClassDescription<Scene::AgentInfo>();
    GetMetaClassDescription<Handle<Scene>>();
    GetMetaClassDescription<HandleLock<Scene>>();
    GetMetaClassDescription<SceneInstData>();
    GetMetaClassDescription<MovieCaptureInfo>();
    GetMetaClassDescription<MovieCaptureInfo::EnumCompressorType>();
    GetMetaClassDescription<AudioData>();
    // The light module's keys ("Light Type", "Light Groups") and the module records.
    GetMetaClassDescription<LightType>();
    GetMetaClassDescription<Set<Symbol>>();
    GetMetaClassDescription<LightInstance>();
    GetMetaClassDescription<AfterEffect>();
    GetMetaClassDescription<RenderObject_Viewport>();
}
