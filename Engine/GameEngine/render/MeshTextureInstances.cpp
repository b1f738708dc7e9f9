// The texture and light-group instances of a mesh render object (render/MeshRenderObject.h).
#include <algorithm>
#include <typeinfo>
#include <vector>

#include "core/FunctionBase.h"
#include "renderdevice/BlendMode.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshKeyCallback.h"
#include "render/MeshRenderObject.h"
#include "render/MoviePlayer.h"
#include "render/RenderTexture.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "renderdevice/D3DMesh.h"
#include "scene/LightGroup.h"
#include "scene/Scene.h"

namespace {

using MeshTexObject = RenderObject_Mesh;
constexpr uint32_t kMeshTexHandleBits = 0x0e;
constexpr uint32_t kMeshTexMovieBits = 0x12;

// The instance's callback on its texture's clear list.
class MeshTexClearedCallback final : public FunctionBase {
public:
    explicit MeshTexClearedCallback(RenderTextureInstance* instance) : mpInstance(instance) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) &&
               static_cast<const MeshTexClearedCallback&>(other).mpInstance == mpInstance;
    }
    void* GetTarget() const override { return mpInstance; }
    // The texture gave up what it held: resolved again at the next draw.
    void Call1(void*, const MetaClassDescription*) override {
        mpInstance->mpTexture = nullptr;
        if (MeshTexObject* owner = mpInstance->mpOwner.get()) {
            owner->SetDirtyFlags(MeshTexObject::eDirtyTextures);
            MeshRenderObject::PropagateDirtyFlags(*owner);
        }
    }
    void Call2(void* v1, const MetaClassDescription* d1, void*, const MetaClassDescription*) override {
        Call1(v1, d1);
    }

private:
    RenderTextureInstance* mpInstance;
};

void MeshTexMark(RenderTextureInstance& t, uint32_t bits) {
    if (MeshTexObject* owner = t.mpOwner.get()) owner->SetDirtyFlags(bits);
}


PropertySet* MeshTexAgentSet(MeshTexObject& object, Handle<PropertySet>& holder) {
    Agent* agent = object.mpAgent.get();
    return agent ? agent->GetProperties(holder).GetObject() : nullptr;
}

Scene* MeshTexScene(MeshTexObject& object) {
    if (Agent* agent = object.mpAgent.get())
        if (Scene* scene = agent->mpScene) return scene;
    return object.mpScene.get();
}

void MeshTexRelease(RenderTextureInstance& t, PropertySet* agentSet) {
    if (agentSet) agentSet->RemoveAllCallbacks(&t);
    MeshRenderObject::ForgetTexture(t);
    t.mpOwner = nullptr;
    delete t.mpRenderTexture;
    t.mpRenderTexture = nullptr;
    MeshRenderObject::ReleaseTextureAnimations(t);
    // The player bound here is left unbound: the instance is going away.
    if (t.mMovieTexture) t.mMovieTexture->ForgetTextureInstance(t);
    t.mMovieTexture = nullptr;
}

void MeshTexInit(RenderTextureInstance& t, MeshTexObject& owner, const D3DMeshTexture& m) {
    t.mpOwner = &owner;
    t.mhTexture = m.mName;
    t.mhMeshTexture = m.mName;
    t.mTextureName = m.mName.GetObjectName();
    t.mNameSymbol = m.mNameSymbol;
    t.mLightGroupInstanceIndex = -1;
    t.mBoundingBox = m.mBoundingBox;
    t.mBoundingSphere = m.mBoundingSphere;
    t.mMaxObjAreaPerUVArea = m.mMaxObjAreaPerUVArea;
    const uint32_t f = m.mFlags.mFlags;
    t.mbHasLightmap = (f & 0x1) != 0;
    t.mbHasNonLightmap = (f & 0x2) != 0;
    t.mbFlag3 = (f & 0x8) != 0;
    t.mbHasSpecular = (f & 0x4) != 0;
    t.mbFlag4 = (f & 0x10) != 0;
    t.mbFlag5 = (f & 0x20) != 0;
}

void MeshTexMerge(RenderTextureInstance& t, const D3DMeshTexture& m) {
    t.mBoundingBox.mMin = Vector3(std::min(t.mBoundingBox.mMin.x, m.mBoundingBox.mMin.x),
                                  std::min(t.mBoundingBox.mMin.y, m.mBoundingBox.mMin.y),
                                  std::min(t.mBoundingBox.mMin.z, m.mBoundingBox.mMin.z));
    t.mBoundingBox.mMax = Vector3(std::max(t.mBoundingBox.mMax.x, m.mBoundingBox.mMax.x),
                                  std::max(t.mBoundingBox.mMax.y, m.mBoundingBox.mMax.y),
                                  std::max(t.mBoundingBox.mMax.z, m.mBoundingBox.mMax.z));
    t.mBoundingSphere.Merge(m.mBoundingSphere);
    t.mMaxObjAreaPerUVArea = std::max(t.mMaxObjAreaPerUVArea, m.mMaxObjAreaPerUVArea);
    const uint32_t f = m.mFlags.mFlags;
    t.mbHasLightmap |= (f & 0x1) != 0;
    t.mbHasNonLightmap |= (f & 0x2) != 0;
    t.mbFlag3 |= (f & 0x8) != 0;
    t.mbHasSpecular |= (f & 0x4) != 0;
    t.mbFlag4 |= (f & 0x10) != 0;
    t.mbFlag5 |= (f & 0x20) != 0;
}

// ---- the per-texture keys' change callbacks

void MeshTexCompare(RenderTextureInstance& t, float& field, float value, uint32_t bits) {
    if (field == value) return;
    field = value;
    MeshTexMark(t, bits);
}

// An empty value leaves the texture shown (the mesh's own one, or what replaced it); so does
// a texture that does not load.
void MeshTexKeyTexture(RenderTextureInstance& t, const Handle<K3Texture>& v) {
    if (v.IsEmpty() || !v.GetObject()) return;
    MeshRenderObject::SetTextureHandle(t, v);
}

template <float RenderTextureInstance::*Field, uint32_t Bits>
void MeshTexKeyFloat(RenderTextureInstance& t, const float& v) {
    MeshTexCompare(t, t.*Field, v, Bits);
}

void MeshTexKeyAlphaMode(RenderTextureInstance& t, const EnumBlendMode& v) {
    if (t.mAlphaMode == v.mVal) return;
    t.mAlphaMode = v.mVal;
    MeshTexMark(t, MeshTexObject::eDirtyRenderState | MeshTexObject::eDirtyLightGroups);
}

// Compares all four channels, stores three: the alpha stays 1.
void MeshTexKeyLightColorDiffuse(RenderTextureInstance& t, const Color& v) {
    Color& c = t.mLightColorDiffuse;
    if (c == v) return;
    c.r = v.r, c.g = v.g, c.b = v.b;
    MeshTexMark(t, MeshTexObject::eDirtyLighting);
}

void MeshTexKeyVisible(RenderTextureInstance& t, const bool& v) { t.mbHidden = !v; }

// The render-to-texture object, made on first need.
RenderTexture* MeshTexRenderTarget(RenderTextureInstance& t, bool make) {
    if (!t.mpRenderTexture && make) t.mpRenderTexture = new RenderTexture;
    return t.mpRenderTexture;
}

void MeshTexKeyRenderScene(RenderTextureInstance& t, const Symbol& v) {
    if (RenderTexture* r = MeshTexRenderTarget(t, !v.IsEmpty())) r->SetSceneName(v);
}
void MeshTexKeyRenderCamera(RenderTextureInstance& t, const Symbol& v) {
    if (RenderTexture* r = MeshTexRenderTarget(t, !v.IsEmpty())) r->SetCameraName(v);
}
void MeshTexKeyRenderSize(RenderTextureInstance& t, const int32_t& v) {
    if (RenderTexture* r = MeshTexRenderTarget(t, v != 512)) r->SetSize(v);
}
void MeshTexKeyRenderClearColor(RenderTextureInstance& t, const Color& v) {
    if (RenderTexture* r = MeshTexRenderTarget(t, !(v == Color(0.0f, 0.0f, 0.0f, 1.0f)))) r->SetClearColor(v);
}

template <class T>
void MeshTexBind(PropertySet& set, RenderTextureInstance& t, const char* key, void (*fn)(RenderTextureInstance&, const T&)) {
    AddMeshKeyCallback(set, MakePropertyKey(t.mNameSymbol, key), &t, fn);
}

using R = RenderTextureInstance;
constexpr uint32_t kMeshTexMaterial = MeshTexObject::eDirtyMaterial;
constexpr uint32_t kMeshTexTextures = MeshTexObject::eDirtyTextures;
constexpr uint32_t kMeshTexLighting = MeshTexObject::eDirtyLighting;
constexpr uint32_t kMeshTexScale = MeshTexObject::eDirtyMaterial | MeshTexObject::eDirtyRenderState;

struct MeshTexFloatKey {
    const char* mKey;
    void (*mFn)(RenderTextureInstance&, const float&);
};

const MeshTexFloatKey kMeshTexTransformKeys[] = {
    {"Alpha", &MeshTexKeyFloat<&R::mAlpha, kMeshTexMaterial>},
    {"Move U", &MeshTexKeyFloat<&R::mMoveU, kMeshTexTextures>},
    {"Move V", &MeshTexKeyFloat<&R::mMoveV, kMeshTexTextures>},
    {"Scale U", &MeshTexKeyFloat<&R::mScaleU, kMeshTexTextures>},
    {"Scale V", &MeshTexKeyFloat<&R::mScaleV, kMeshTexTextures>},
    {"Scale Origin U", &MeshTexKeyFloat<&R::mScaleOriginU, kMeshTexTextures>},
    {"Scale Origin V", &MeshTexKeyFloat<&R::mScaleOriginV, kMeshTexTextures>},
    {"Shear U", &MeshTexKeyFloat<&R::mShearU, kMeshTexTextures>},
    {"Shear V", &MeshTexKeyFloat<&R::mShearV, kMeshTexTextures>},
    {"Shear Origin U", &MeshTexKeyFloat<&R::mShearOriginU, kMeshTexTextures>},
    {"Shear Origin V", &MeshTexKeyFloat<&R::mShearOriginV, kMeshTexTextures>},
    {"Rotate Origin U", &MeshTexKeyFloat<&R::mRotateOriginU, kMeshTexTextures>},
    {"Rotate Origin V", &MeshTexKeyFloat<&R::mRotateOriginV, kMeshTexTextures>},
    {"Rotate", &MeshTexKeyFloat<&R::mRotate, kMeshTexTextures>},
};

const MeshTexFloatKey kMeshTexDiffuseFloatKeys[] = {
    {"Alpha Ref", &MeshTexKeyFloat<&R::mAlphaRef, kMeshTexScale>},
    {"Glow Intensity", &MeshTexKeyFloat<&R::mGlowIntensity, kMeshTexMaterial>},
    {"Light Intensity", &MeshTexKeyFloat<&R::mLightIntensity, kMeshTexLighting>},
    {"Light Intensity Diffuse", &MeshTexKeyFloat<&R::mLightIntensityDiffuse, kMeshTexLighting>},
    {"Light Intensity Specular", &MeshTexKeyFloat<&R::mLightIntensitySpecular, kMeshTexLighting>},
};

} // namespace

// ---- texture instances

int32_t MeshRenderObject::FindOrAddTextureInstance(RenderObject_Mesh& object, int32_t kind,
                                                   const D3DMeshTexture& texture) {
    if (kind < 0 || kind >= RenderObject_Mesh::kTextureKindCount) return -1;
    DCArray<RenderTextureInstance>& instances = object.mTextureInstances[kind];
    HandleObjectInfo* record = texture.mName.GetHandleObjectInfo();
    for (int32_t i = 0; i < instances.GetSize(); ++i) {
        if (instances[i].mhMeshTexture.GetHandleObjectInfo() != record) continue;
        MeshTexMerge(instances[i], texture);
        return i;
    }
    RenderTextureInstance* added = instances.PushBack(RenderTextureInstance());
    if (!added) return -1;
    MeshTexInit(*added, object, texture);
    return instances.GetSize() - 1;
}

void MeshRenderObject::BuildTextureInstances(RenderObject_Mesh& object, Set<void*>* targets) {
    Handle<PropertySet> holder;
    PropertySet* set = MeshTexAgentSet(object, holder);
    ReleaseTextureInstances(object);
    auto add = [&](RenderMeshInstance& instance) {
        const D3DMesh* mesh = instance.mhD3DMesh.GetObject();
        if (!mesh) return;
        for (int32_t kind = 0; kind < RenderObject_Mesh::kTextureKindCount; ++kind) {
            DCArray<int32_t>& indices = instance.mTextureIndices[kind];
            indices.ClearElements();
            for (const D3DMeshTexture& texture : mesh->mTextures[kind])
                indices.PushBack(FindOrAddTextureInstance(object, kind, texture));
        }
    };
    add(object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) add(instance);
    // Only now, with every array at its final size, may anything hold an instance's address.
    for (int32_t kind = 0; kind < RenderObject_Mesh::kTextureKindCount; ++kind) {
        for (RenderTextureInstance& texture : object.mTextureInstances[kind]) {
            if (set) RegisterTextureCallbacks(texture, kind, *set);
            if (targets) targets->insert(&texture);
        }
    }
    object.SetDirtyFlags(RenderObject_Mesh::eDirtyTextures);
}

void MeshRenderObject::ReleaseTextureInstances(RenderObject_Mesh& object) {
    Handle<PropertySet> holder;
    PropertySet* set = MeshTexAgentSet(object, holder);
    for (DCArray<RenderTextureInstance>& kind : object.mTextureInstances) {
        for (RenderTextureInstance& texture : kind) MeshTexRelease(texture, set);
        kind.ClearElements();
    }
}

void MeshRenderObject::RegisterTextureCallbacks(RenderTextureInstance& t, int32_t kind, PropertySet& set) {
    if (kind == D3DMesh::eMeshTexLightmap) return;
    MeshTexBind(set, t, "Texture", &MeshTexKeyTexture);
    if (kind == D3DMesh::eMeshTexDiffuse || kind == D3DMesh::eMeshTexDetailMap)
        for (const MeshTexFloatKey& key : kMeshTexTransformKeys) MeshTexBind(set, t, key.mKey, key.mFn);
    if (kind == D3DMesh::eMeshTexNormalMap || kind == D3DMesh::eMeshTexDetailNormalMap)
        MeshTexBind(set, t, "Bump Scale", &MeshTexKeyFloat<&R::mBumpScale, kMeshTexMaterial>);
    if (kind != D3DMesh::eMeshTexDiffuse) return;
    MeshTexBind(set, t, "Alpha Mode", &MeshTexKeyAlphaMode);
    for (const MeshTexFloatKey& key : kMeshTexDiffuseFloatKeys) MeshTexBind(set, t, key.mKey, key.mFn);
    MeshTexBind(set, t, "Light Color Diffuse", &MeshTexKeyLightColorDiffuse);
    MeshTexBind(set, t, "Visible", &MeshTexKeyVisible);
    MeshTexBind(set, t, "Render Scene", &MeshTexKeyRenderScene);
    MeshTexBind(set, t, "Render Camera", &MeshTexKeyRenderCamera);
    MeshTexBind(set, t, "Render Size", &MeshTexKeyRenderSize);
    MeshTexBind(set, t, "Render Clear Color", &MeshTexKeyRenderClearColor);
}

K3Texture* MeshRenderObject::GetTexture(RenderTextureInstance& t) {
    if (t.mpTexture) return t.mpTexture;
    K3Texture* texture = t.mhTexture.GetObject();
    if (!texture) return nullptr;
    texture->GetClearCallbacks().Add(new MeshTexClearedCallback(&t));
    t.mpTexture = texture;
    return texture;
}

void MeshRenderObject::ForgetTexture(RenderTextureInstance& t) {
    if (!t.mpTexture) return;
    t.mpTexture->GetClearCallbacks().Remove(MeshTexClearedCallback(&t));
    t.mpTexture = nullptr;
}

void MeshRenderObject::SetTextureHandle(RenderTextureInstance& t, const Handle<K3Texture>& texture) {
    if (texture.GetHandleObjectInfo() == t.mhTexture.GetHandleObjectInfo()) return;
    MeshRenderObject::ForgetTexture(t);
    t.mhTexture = texture;
    MeshTexMark(t, kMeshTexHandleBits);
}

void MeshRenderObject::SetMovieTexture(RenderTextureInstance& t, MoviePlayer* movie) {
    if (t.mMovieTexture == movie) return;
    t.mMovieTexture = movie;
    MeshTexMark(t, kMeshTexMovieBits);
}

void MeshRenderObject::LoadMeshInstanceTextures(RenderObject_Mesh& object, RenderMeshInstance& instance) {
    for (int32_t kind = 0; kind < RenderObject_Mesh::kTextureKindCount; ++kind) {
        DCArray<RenderTextureInstance>& textures = object.mTextureInstances[kind];
        for (int32_t index : instance.mTextureIndices[kind]) {
            if (index < 0 || index >= textures.GetSize()) continue;
            if (HandleObjectInfo* record = textures[index].mhTexture.GetHandleObjectInfo()) record->Load();
        }
    }
}

// ---- light-group instances

void MeshRenderObject::BuildLightGroupInstances(RenderObject_Mesh& object) {
    ClearLightGroupInstances(object);
    DCArray<LightGroupInstance>& instances = object.mLightGroupInstances;
    instances.Reserve(object.mLightGroups.GetSize() + 1);
    Scene* scene = MeshTexScene(object);
    std::vector<LightGroup*> groups;
    for (RenderTextureInstance& texture : object.mTextureInstances[D3DMesh::eMeshTexDiffuse]) {
        Symbol name("default");
        const auto mapped = object.mLightGroups.find(texture.mTextureName);
        if (mapped != object.mLightGroups.end()) name = mapped->second;
        texture.mLightGroupName = name;
        int32_t i = 0;
        while (i < instances.GetSize() && !(instances[i].mGroupName == name)) ++i;
        if (i == instances.GetSize()) {
            LightGroupInstance* added = instances.PushBack(LightGroupInstance());
            if (!added) continue;
            added->mGroupName = name;
            LightGroup* group = scene ? scene->GetLightGroup(name, true) : nullptr;
            if (group) group->AddMesh(&object);
            groups.push_back(group);
        }
        texture.mLightGroupInstanceIndex = i;
        MergeTextureIntoLightGroup(instances[i], texture);
    }
    // Joined once the array stops growing: a moved instance is in no group.
    for (int32_t i = 0; i < instances.GetSize(); ++i) instances[i].SetGroup(groups[size_t(i)]);

    const DCArray<RenderTextureInstance>& diffuse = object.mTextureInstances[D3DMesh::eMeshTexDiffuse];
    auto assign = [&](RenderMeshInstance& instance) {
        const HandleLock<D3DMesh> lock(instance.mhD3DMesh);
        const D3DMesh* mesh = lock.GetObject();
        if (!mesh) return;
        const DCArray<int32_t>& map = instance.mTextureIndices[D3DMesh::eMeshTexDiffuse];
        const int32_t n = std::min(mesh->mTriangleSets.GetSize(), instance.mTriangleSets.GetSize());
        for (int32_t j = 0; j < n; ++j) {
            const int32_t tx = mesh->mTriangleSets[j].mTxIndex[D3DMesh::eMeshTexDiffuse];
            const int32_t index = tx >= 0 && tx < map.GetSize() ? map[tx] : -1;
            instance.mTriangleSets[j].mLightGroupInstanceIndex =
                index >= 0 && index < diffuse.GetSize() ? diffuse[index].mLightGroupInstanceIndex : -1;
        }
    };
    assign(object.mBaseMeshInstance);
    for (RenderMeshInstance& instance : object.mMeshInstanceList) assign(instance);
    object.SetDirtyFlags(RenderObject_Mesh::eDirtyLightGroups);
}

void MeshRenderObject::ClearLightGroupInstances(RenderObject_Mesh& object) {
    Scene* scene = MeshTexScene(object);
    for (LightGroupInstance& instance : object.mLightGroupInstances) {
        LightGroup* group = instance.GetGroup();
        if (!group && scene) group = scene->GetLightGroup(instance.mGroupName, false);
        if (group) group->RemoveMesh(&object);
        instance.SetGroup(nullptr);
    }
    object.mLightGroupInstances.ClearElements();
}

void MeshRenderObject::ResetLightGroupBounds(RenderObject_Mesh& object) {
    DCArray<LightGroupInstance>& instances = object.mLightGroupInstances;
    for (LightGroupInstance& g : instances) {
        g.mBoundingSphere = Sphere();
        g.mBoundsMin = g.mBoundsMax = Vector3();
        std::fill(std::begin(g.mTextureFlags), std::end(g.mTextureFlags), false);
        g.mbHasAlpha = false;
        g.mbNeedsUpdate = true;
    }
    for (const RenderTextureInstance& texture : object.mTextureInstances[D3DMesh::eMeshTexDiffuse]) {
        const int32_t i = texture.mLightGroupInstanceIndex;
        if (i >= 0 && i < instances.GetSize()) MergeTextureIntoLightGroup(instances[i], texture);
    }
    object.ClearDirtyFlags(RenderObject_Mesh::eDirtyLightGroups);
}

void MeshRenderObject::MergeTextureIntoLightGroup(LightGroupInstance& g, const RenderTextureInstance& t) {
    const BoundingBox& box = t.mBoundingBox;
    g.mBoundsMin = Vector3(std::min(g.mBoundsMin.x, box.mMin.x), std::min(g.mBoundsMin.y, box.mMin.y),
                           std::min(g.mBoundsMin.z, box.mMin.z));
    g.mBoundsMax = Vector3(std::max(g.mBoundsMax.x, box.mMax.x), std::max(g.mBoundsMax.y, box.mMax.y),
                           std::max(g.mBoundsMax.z, box.mMax.z));
    g.mBoundingSphere.Merge(t.mBoundingSphere);
    const bool flags[5] = {t.mbHasLightmap, t.mbHasNonLightmap, t.mbFlag3, t.mbHasSpecular, t.mbFlag4};
    for (int32_t i = 0; i < 5; ++i)
        if (flags[i]) g.mTextureFlags[i] = true;
    switch (t.mAlphaMode) {
    case eBlendMode_Default:
    case eBlendMode_Normal:
    case eBlendMode_Add:
    case eBlendMode_Multiply:
    case eBlendMode_InvMultiply:
        if (t.mbFlag5) g.mbHasAlpha = true;
        break;
    case eBlendMode_Alpha:
    case eBlendMode_AlphaAlphaTest:
    case eBlendMode_AlphaTest:
    case eBlendMode_InvAlphaTest: g.mbHasAlpha = true; break;
    default:
        if (t.mAlphaMode >= eBlendMode_AlphaAdd) g.mbHasAlpha = true;
        break;
    }
}
