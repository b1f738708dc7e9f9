// The mesh render object's preparation before a draw or a lookup, its texture level requests,
// the override keys and the light-group questions.
#include <algorithm>
#include <cmath>

#include "core/String.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderDevice.h"
#include "render/RenderTexture.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/D3DMesh.h"
#include "scene/LightGroup.h"
#include "scene/Scene.h"

namespace {

PropertySet* MeshPrepAgentSet(RenderObject_Mesh& object, Handle<PropertySet>& holder) {
    Agent* agent = object.mpAgent.get();
    return agent ? agent->GetProperties(holder).GetObject() : nullptr;
}

void MeshPrepStampUse(const Handle<K3Texture>& texture) {
    if (HandleObjectInfo* record = texture.GetHandleObjectInfo()) record->StampLastUse();
}

// Applies overrides over instances; match tells whether an entry's key names an instance.
template <class Match>
void MeshPrepApplyOverrides(DCArray<RenderTextureInstance>& instances, const Map<String, String>& overrides,
                            Match match) {
    for (RenderTextureInstance& t : instances) {
        if (t.mbOverridden) continue;
        MeshRenderObject::SetTextureHandle(t, t.mhMeshTexture);
        t.mbHidden = false;
    }
    for (const auto& [key, value] : overrides) {
        const Symbol name(key.c_str());
        RenderTextureInstance* t = nullptr;
        for (RenderTextureInstance& candidate : instances)
            if (match(candidate, name)) {
                t = &candidate;
                break;
            }
        if (!t) continue;
        if (value.empty()) {
            t->mbHidden = true;
            t->mbOverridden = false;
            continue;
        }
        Handle<K3Texture> texture{ResourceAddress(value.c_str())};
        // A name that does not load keeps what is shown.
        if (!texture.GetObject()) continue;
        MeshRenderObject::SetTextureHandle(*t, texture);
        t->mbOverridden = false;
    }
}

} // namespace

void MeshRenderObject::PrepareToDraw(RenderObject_Mesh& object) {
    if (object.mbPreparedToDraw) return;
    object.mbPreparedToDraw = true;
    Set<void*> targets;
    SetupMeshInstance(object, object.mBaseMeshInstance, &targets);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) SetupMeshInstance(object, instance, &targets);
    if (!targets.empty()) {
        BuildTextureInstances(object, &targets);
        UpdateBounds(object);
        Handle<PropertySet> holder;
        if (PropertySet* set = MeshPrepAgentSet(object, holder)) {
            set->NotifyValueChanged(Symbol("Render Texture Overrides"));
            targets.insert(&object);
            for (void* target : targets) set->CallAllKeyCallbacksForTarget(target);
        }
        Scene* scene = object.mpAgent ? object.mpAgent->mpScene : object.mpScene.get();
        auto prepare = [&](RenderMeshInstance& instance) {
            if (!instance.mbVisible) return;
            const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
            if (!mesh) return;
            LoadMeshInstanceTextures(object, instance);
            SelectMeshInstanceEffects(object, instance, *mesh, scene);
        };
        prepare(object.mBaseMeshInstance);
        for (RenderMeshInstance& instance : object.mMeshInstanceList) prepare(instance);
    }
    BuildLightGroupInstances(object);
}

void MeshRenderObject::PrepareToRender(RenderObject_Mesh& object, Camera* camera) {
    PrepareToDraw(object);
    if (!camera) return;
    if (Agent* agent = object.mpAgent.get()) UpdateWorldTransform(object, agent->GetWorldTransform());
    RequestTextureLods(object, false, camera);
}

void MeshRenderObject::RequestTextureLods(RenderObject_Mesh& object, bool visible, Camera* camera) {
    if (!camera) return;
    const Vector3& a = object.mAxisScale;
    const float o = object.mObjectScale;
    const float s = std::max({std::fabs(a.x * o), std::fabs(a.y * o), std::fabs(a.z * o), 0.000001f});
    const Vector3 centre = TransformPoint(object.mWorldMatrix, object.mLocalBoundingSphere.mCenter);
    const float d =
        std::max((camera->GetTransform().mTrans - centre).Length() - object.mLocalBoundingSphere.mRadius * s, 0.000001f);
    const float change = d - object.mLastTextureLodDistance;
    if (!(object.GetDirtyFlags() & RenderObject_Mesh::eDirtyTextures) && change > -0.001f && change < 0.5f) return;
    object.mLastTextureLodDistance = d;
    float horizontal = 0.0f, vertical = 0.0f;
    camera->GetFieldOfView(horizontal, vertical);
    int32_t width = 0, height = 0;
    RenderDevice::GetRenderSize(width, height);
    const float k = std::pow(float(width) / (std::tan(horizontal * 0.5f) * d), 2.0f);
    for (DCArray<RenderTextureInstance>& instances : object.mTextureInstances)
        for (RenderTextureInstance& t : instances) {
            if (t.mbHidden || t.mpRenderTexture) continue;
            if (visible) MeshPrepStampUse(t.mhTexture);
            K3Texture* texture = GetTexture(t);
            if (!texture) continue;
            const float level = TextureLodLevel(s, t.mMaxObjAreaPerUVArea, k);
            if (visible)
                texture->RequestMipLevels(level);
            else
                texture->RequestHiddenMipLevels(level);
        }
}

float MeshRenderObject::TextureLodLevel(float s, float areaRatio, float k) {
    if (!(areaRatio > 0.000001f)) return 1024.0f;
    return std::max(0.0f, 0.5f * std::log(s * s * areaRatio * k) * 1.442695f + 1.0f);
}

void MeshRenderObject::TouchTextures(RenderObject_Mesh& object, bool loadFull, bool renderingIntoTexture) {
    for (DCArray<RenderTextureInstance>& instances : object.mTextureInstances)
        for (RenderTextureInstance& t : instances) {
            if (t.mbHidden) continue;
            if (!t.mpRenderTexture || renderingIntoTexture) {
                MeshPrepStampUse(t.mhTexture);
                if (loadFull)
                    if (K3Texture* texture = GetTexture(t)) texture->EnsureMipsRequested();
            } else {
                t.mpRenderTexture->Prepare(object.mpScene.get());
            }
        }
}

void MeshRenderObject::SetTextureOverrides(RenderObject_Mesh& object, const Map<String, String>& overrides) {
    if (!object.mbPreparedToDraw) return;
    MeshPrepApplyOverrides(object.mTextureInstances[D3DMesh::eMeshTexDiffuse], overrides,
                           [](const RenderTextureInstance& t, Symbol name) { return t.mTextureName == name; });
}

void MeshRenderObject::SetLightMapOverrides(RenderObject_Mesh& object, const Map<String, String>& overrides) {
    if (!object.mbPreparedToDraw) return;
    MeshPrepApplyOverrides(object.mTextureInstances[D3DMesh::eMeshTexLightmap], overrides,
                           [](const RenderTextureInstance& t, Symbol name) {
                               return !t.mhTexture.IsEmpty() && t.mhTexture.GetObjectName() == name;
                           });
}

void MeshRenderObject::SetLightingGroups(RenderObject_Mesh& object, const Map<Symbol, Symbol>& groups) {
    if (groups.GetSize() == object.mLightGroups.GetSize() &&
        std::equal(groups.begin(), groups.end(), object.mLightGroups.begin()))
        return;
    object.mLightGroups = groups;
    object.mbPreparedToDraw = false;
}

bool MeshRenderObject::IsLitBy(RenderObject_Mesh& object, LightInstance* light) {
    PrepareToDraw(object);
    Scene* scene = object.mpScene.get();
    if (!scene || !light) return false;
    for (const LightGroupInstance& instance : object.mLightGroupInstances) {
        LightGroup* group = scene->GetLightGroup(instance.mGroupName, false);
        if (group && group->HasLight(light)) return true;
    }
    return false;
}
