#include "scene/LightGroup.h"

#include "core/BlockPool.h"
#include "scene/LightInstance.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"

LightGroup::LightGroup(Scene* scene) : mpScene(scene) {}

LightGroup::~LightGroup() {
    // The instances outlive the group (they sit in mesh records): each forgets it here.
    while (LightGroupInstance* instance = mInstances.GetHead()) {
        mInstances.Remove(instance);
        instance->ForgetGroup();
    }
    mLights.clear();
    mMeshes.clear();
    mpScene = nullptr;
}

BlockPool& LightGroup::GetPool() {
    static BlockPool pool(false, "LightGroup", sizeof(LightGroup), 128, 32, -2);
    return pool;
}

void* LightGroup::operator new(size_t size) noexcept { return GetPool().Alloc(size, "LightGroup"); }

void LightGroup::operator delete(void* block) noexcept { GetPool().Free(block); }

void LightGroup::MembershipChanged(LightInstance* light) {
    mFlags |= kSummaryStale;
    if (mpScene) mpScene->SetLightsDirty();
    for (LightGroupInstance* i = mInstances.GetHead(); i; i = LightGroupInstance::GroupList::Next(i))
        i->OnLightChanged(3, light);
}

void LightGroup::AddLight(LightInstance* light) {
    mLights.push_back(Ptr<LightInstance>(light));
    MembershipChanged(light);
}

void LightGroup::RemoveLight(LightInstance* light) {
    if (!HasLight(light)) return;
    mLights.remove_if([light](const Ptr<LightInstance>& p) { return p.get() == light; });
    MembershipChanged(light);
}

void LightGroup::ClearLights() {
    mLights.clear();
    MembershipChanged(nullptr);
}

void LightGroup::OnLightChanged(int32_t kind, LightInstance* light) {
    if (kind > 2) {
        mFlags |= kSummaryStale;
        if (mpScene) mpScene->SetLightsDirty();
    }
    for (LightGroupInstance* i = mInstances.GetHead(); i; i = LightGroupInstance::GroupList::Next(i))
        i->OnLightChanged(kind, light);
}

bool LightGroup::HasLight(const LightInstance* light) const {
    for (const Ptr<LightInstance>& p : mLights)
        if (p.get() == light) return true;
    return false;
}

void LightGroup::AddMesh(RenderObject_Mesh* mesh) {
    mMeshes.insert(Ptr<RenderObject_Mesh>(mesh));
    if (mpScene) mpScene->SetLightsDirty();
}

int32_t LightGroup::RemoveMesh(RenderObject_Mesh* mesh) {
    const int32_t erased = int32_t(mMeshes.erase(Ptr<RenderObject_Mesh>(mesh)));
    if (mpScene) mpScene->SetLightsDirty();
    return erased;
}

void LightGroup::CollectSpotLights(std::list<Ptr<LightInstance>>& out) const {
    out.clear();
    for (const Ptr<LightInstance>& p : mLights)
        if (p && LightType::IsSpot(p->mLightType.mLightType)) out.push_back(p);
}

void LightGroup::InvalidateInstances() {
    for (LightGroupInstance* i = mInstances.GetHead(); i; i = LightGroupInstance::GroupList::Next(i))
        i->OnLightChanged(3, nullptr);
}

void LightGroup::UpdateTypeFlags() {
    if (!(mFlags & kSummaryStale)) return;
    uint32_t summary = 0;
    for (const Ptr<LightInstance>& p : mLights) {
        if (!p) continue;
        switch (p->mLightType.mLightType) {
        case 0: summary |= kHasDirectionalLights; break;
        case 1:
        case 7:
        case 8: summary |= kHasPointLights; break;
        case 2: summary |= kHasLocalAmbientLights; break;
        case 3:
        case 4:
        case 9:
            summary |= kHasShadowLights;
            if (p->mbTurnedOn) summary |= kHasActiveShadowLights;
            break;
        case 5:
        case 6: summary |= kHasSpotLights; break;
        default: break;
        }
    }
    mFlags = (mFlags & ~(kSummaryStale | 0x7eu)) | summary;
}

bool LightGroup::HasShadowReceivers() {
    if (!HasActiveShadowLights()) return false;
    for (const Ptr<RenderObject_Mesh>& mesh : mMeshes)
        if (mesh && mesh->mbReceiveShadowsNew) return true;
    return false;
}
