#include "scene/SceneMetaClasses.h"

#include "scene/AudioData.h"
#include "scene/Camera.h"
#include "scene/EnumMeshDebugRenderType.h"
#include "scene/MovieCaptureInfo.h"
#include "scene/Node.h"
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
}
