// The scene's lights, light groups and shadow layers.
#include "scene/Scene.h"

namespace {

// The number of single-bit channels for n layers: b single bits and (2^(6-b) - 1)
// multi-bit masks above them fit into 6 bits; from 63 layers on there are no single bits.
int32_t SingleBitChannels(int32_t layers) {
    if (layers >= 63) return 0;
    int32_t b = 6;
    if (layers > 6)
        while (b > 0 && ((1 << (6 - b)) - 1) + b < layers) --b;
    return b;
}

// Whether layer holds exactly the group's active shadow casters.
bool LayerMatches(const Scene::ShadowLayer& layer, const LightGroup& group) {
    size_t casters = 0;
    for (const Ptr<LightInstance>& light : group.mLights) {
        if (!light || !light->CastsActiveShadows()) continue;
        if (!layer.count(light)) return false;
        ++casters;
    }
    return casters == layer.size();
}

} // namespace

void Scene::AddLightInstance(LightInstance* light) {
    mbLightsDirty = true;
    if (light) mLightInstances.PushBack(light);
}

void Scene::RemoveLightInstance(LightInstance* light) {
    mbLightsDirty = true;
    if (!light) return;
    mLightInstances.Remove(light);
    for (const Symbol& name : light->mGroups)
        if (LightGroup* group = GetLightGroup(name, true)) group->RemoveLight(light);
    for (ShadowLayer& layer : mShadowLayers) layer.erase(Ptr<LightInstance>(light));
}

LightGroup* Scene::GetLightGroup(Symbol name, bool create) {
    for (LightGroup* group = mLightGroups.GetHead(); group; group = LightGroupList::Next(group))
        if (group->mName == name) return group;
    return create ? CreateLightGroup(name) : nullptr;
}

LightGroup* Scene::CreateLightGroup(Symbol name) {
    LightGroup* group = new LightGroup(this);
    if (!group) return nullptr;
    group->mName = name;
    mLightGroups.PushBack(group);
    return group;
}

void Scene::DeleteLightGroups() {
    while (LightGroup* group = mLightGroups.GetHead()) {
        mLightGroups.Remove(group);
        delete group;
    }
    mShadowLayers.clear();
}

bool Scene::HasShadowLayers() {
    if (mbLightsDirty) UpdateShadowLayers();
    return !mShadowLayers.empty();
}

void Scene::UpdateShadowLayers() {
    mShadowLayers.clear();
    for (LightGroup* group = mLightGroups.GetHead(); group; group = LightGroupList::Next(group)) {
        if (!group->HasActiveShadowLights()) {
            group->mShadowLayerIndex = -1;
            continue;
        }
        int32_t j = 0;
        while (j < int32_t(mShadowLayers.size()) && !LayerMatches(mShadowLayers[size_t(j)], *group)) ++j;
        if (j == int32_t(mShadowLayers.size())) {
            ShadowLayer& layer = mShadowLayers.emplace_back();
            for (const Ptr<LightInstance>& light : group->mLights)
                if (light && light->CastsActiveShadows()) layer.insert(light);
        }
        group->mShadowLayerIndex = j;
    }
    const int32_t b = SingleBitChannels(int32_t(mShadowLayers.size()));
    for (LightGroup* group = mLightGroups.GetHead(); group; group = LightGroupList::Next(group)) {
        const int32_t i = group->mShadowLayerIndex;
        group->mShadowChannelMask = i < 0 ? 0u : i < b ? 1u << i : uint32_t(i - b + 1) << b;
    }
    miShadowChannelBits = b;
    mbLightsDirty = false;
}
