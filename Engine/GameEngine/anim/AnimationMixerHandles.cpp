#include "anim/AnimationMixerHandles.h"

#include <atomic>

#include "anim/AnimOrChore.h"
#include "anim/Animation.h"
#include "anim/ResourceStandIns.h"
#include "resource/PropertySet.h"
#include "resource/ResourceBundle.h"
#include "resource/SaveGame.h"
#include "scene/AudioData.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/WalkBoxes.h"

int ResourceStandIn::RefuseSerialize(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    return eMetaOp_Fail;
}

namespace {
std::atomic<ChoreDescriptionGetter> sChoreDescriptionGetter{nullptr};

// Chore's description while no chore layer has handed over its own.
struct ChoreStandInObject {
    static constexpr const char* kMetaExtension = "chore";
    GE_META_CLASS("Chore", 0) { d.InstallOperation(MetaOperation_Serialize, &ResourceStandIn::RefuseSerialize); }
};
} // namespace

void SetChoreDescriptionGetter(ChoreDescriptionGetter getter) { sChoreDescriptionGetter.store(getter); }

template <> MetaClassDescription* GetMetaClassDescription<Chore>() {
    if (ChoreDescriptionGetter getter = sChoreDescriptionGetter.load()) return getter();
    return GetMetaClassDescription<ChoreStandInObject>();
}

void InstallHandleMixerOperations() {
    using namespace ResourceStandIn;
    InstallHandleMixer<Animation>();
    InstallHandleMixer<AnimOrChore>();
    InstallHandleMixer<Chore>();
    InstallHandleMixer<Skeleton>();
    InstallHandleMixer<AudioData>();
    InstallHandleMixer<SoundReverbDefinition>();
    InstallHandleMixer<Scene>();
    InstallHandleMixer<WalkBoxes>();
    InstallHandleMixer<Rule>();
    InstallHandleMixer<Rules>();
    InstallHandleMixer<PropertySet>();
    InstallHandleMixer<D3DMesh>();
    InstallHandleMixer<K3Texture>();
    InstallHandleMixer<Font>();
    InstallHandleMixer<ResourceBundle>();
    InstallHandleMixer<SaveGame>();
}
