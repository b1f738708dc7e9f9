// The mesh render object's effect choice per triangle set, the draw set-up of one set and the
// local-transform palettes of camera-facing parts.
#include <algorithm>
#include <new>

#include "core/Matrix4.h"
#include "core/ThreadScratch.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderInstance.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Camera.h"
#include "renderdevice/D3DMesh.h"
#include "scene/Scene.h"

namespace {

// Effect types of the type table the mesh passes use.
enum MeshDrawEffectType : int32_t {
    eMeshDrawFx_Mesh = 0,
    eMeshDrawFx_PreZ = 4,
    eMeshDrawFx_GlowAlphaBlend = 5,
    eMeshDrawFx_GlowAlphaTest = 6,
    eMeshDrawFx_Glow = 7,
    eMeshDrawFx_ShadowMap = 8,
    eMeshDrawFx_ShadowMapAlpha = 9,
    eMeshDrawFx_GBuffer = 10,
    eMeshDrawFx_GBufferAlphaTest = 11,
    eMeshDrawFx_ToonOutline = 12,
    eMeshDrawFx_ToonOutline2 = 13,
    eMeshDrawFx_ToonOutline2GBuffer = 14,
    eMeshDrawFx_DynamicLightMap = 24,
    eMeshDrawFx_Velocity = 28,
    eMeshDrawFx_VelocityAlpha = 29,
};

bool MeshDrawIsAlphaTested(int32_t mode) {
    return mode == D3DMeshTriangleSet::eBlendModeAlphaAlphaTest || mode == D3DMeshTriangleSet::eBlendModeAlphaTest ||
           mode == D3DMeshTriangleSet::eBlendModeInvAlphaTest || (mode >= 10 && mode <= 14);
}

void MeshDrawStore(HandleBase& slot, int32_t type, uint32_t features) {
    slot = GetEffectBinaryHandle(type, features);
}

} // namespace

void MeshRenderObject::SelectTriangleSetEffects(RenderObject_Mesh& object, const RenderMeshInstance& instance,
                                                const D3DMesh& mesh, Scene* scene, const D3DMeshTriangleSet& set,
                                                RenderTriangleSetInstance& setInstance) {
    (void)mesh;
    auto has = [&](int32_t kind) { return set.mTxIndex[kind] >= 0; };
    const uint32_t flags = set.mFlags.mFlags;
    const bool reflective = set.mfReflectivity > 0.01f;
    const bool toon = has(8) || (flags & D3DMeshTriangleSet::eFlagToonRendering);
    const bool subsurface = set.mSubsurfaceScateringRadius > 0.000001f && has(2) && !has(1);
    const bool toneMap = scene && scene->mRenderSettings.mbTonemapEnabled;
    const bool colourCorrection = (object.mbFXColorActive && scene && scene->IsFXColorEnabled()) || toneMap;

    uint32_t f = 0;
    if (toon)
        f |= (set.mToonShades == 0 && (flags & D3DMeshTriangleSet::eFlagToonEnvLighting)) ? eEffectFeature_ToonEnv
                                                                                           : eEffectFeature_Toon;
    if (set.mUVGenMode == D3DMeshTriangleSet::eUVGENPositionCameraSpace) f |= eEffectFeature_ScreenSpaceUV;
    if (has(1)) {
        f |= eEffectFeature_Lighting;
        if (has(10)) f |= eEffectFeature_Shadow;
    }
    if (flags & 0x20000) f |= eEffectFeature_VertexColor;
    if (instance.mbDeformable && (set.mBonePaletteIndex >= 0 || set.mLocalTransformPaletteIndex >= 0)) {
        f |= eEffectFeature_Skinning;
        if (flags & 0x1000000) f |= eEffectFeature_OneBoneSkinning;
    }
    if (has(2)) f |= eEffectFeature_Bump;
    if (has(3) && reflective) f |= eEffectFeature_EnvMap;
    if (subsurface) f |= eEffectFeature_Subsurface;
    if (has(4)) {
        f |= eEffectFeature_Detail;
        if (has(5) && has(2) && !subsurface) f |= eEffectFeature_DetailBump;
        if (flags & 0x80000) f |= eEffectFeature_ToonDetail;
        if (flags & 0x800000) f |= eEffectFeature_SdfDetail;
    }
    if ((flags & 0x200000) && !(flags & 0x100000)) f |= eEffectFeature_Outline;
    if (reflective && has(6)) f |= eEffectFeature_SpecularColorMap;
    if (colourCorrection) {
        f |= eEffectFeature_ColorCorrection;
        if (toneMap) f |= eEffectFeature_Tone;
    }

    const bool alphaTested = MeshDrawIsAlphaTested(set.mAlphaMode);
    HandleBase* e = setInstance.mEffects;
    setInstance.mFeatures = f;
    MeshDrawStore(e[0], eMeshDrawFx_Mesh, f);
    MeshDrawStore(e[2], alphaTested ? eMeshDrawFx_GBufferAlphaTest : eMeshDrawFx_GBuffer, f);
    MeshDrawStore(e[1], eMeshDrawFx_PreZ, f);
    if (flags & 0x100000)
        MeshDrawStore(e[3], eMeshDrawFx_ToonOutline2, f);
    else if (flags & 0x200000)
        MeshDrawStore(e[3], eMeshDrawFx_ToonOutline, f);
    if (flags & 0x100000) MeshDrawStore(e[4], eMeshDrawFx_ToonOutline2GBuffer, f);
    MeshDrawStore(e[5], alphaTested ? eMeshDrawFx_ShadowMapAlpha : eMeshDrawFx_ShadowMap, f);
    MeshDrawStore(e[6], alphaTested ? eMeshDrawFx_VelocityAlpha : eMeshDrawFx_Velocity, f);
    const int32_t glow = set.mAlphaMode == D3DMeshTriangleSet::eBlendModeAlpha       ? eMeshDrawFx_GlowAlphaBlend
                         : set.mAlphaMode == D3DMeshTriangleSet::eBlendModeAlphaTest ? eMeshDrawFx_GlowAlphaTest
                                                                                     : eMeshDrawFx_Glow;
    MeshDrawStore(e[7], glow, f);
    if (subsurface && object.mEffectQuality == 0) MeshDrawStore(e[8], eMeshDrawFx_DynamicLightMap, f);
    setInstance.mDirty &= ~uint32_t(RenderObject_Mesh::eDirtyEffects);
}

void MeshRenderObject::SelectMeshInstanceEffects(RenderObject_Mesh& object, RenderMeshInstance& instance,
                                                 const D3DMesh& mesh, Scene* scene) {
    const int32_t count = std::min(mesh.mTriangleSets.GetSize(), instance.mTriangleSets.GetSize());
    for (int32_t i = 0; i < count; ++i)
        SelectTriangleSetEffects(object, instance, mesh, scene, mesh.mTriangleSets[i], instance.mTriangleSets[i]);
}

K3Effect* MeshRenderObject::GetTriangleSetEffect(HandleBase* effects, int32_t slot, uint32_t variance) {
    if (!effects || slot < 0 || slot >= RenderTriangleSetInstance::kEffectCount) return nullptr;
    HandleBase& h = effects[slot];
    HandleObjectInfo* record = h.GetHandleObjectInfo();
    if (!record) return nullptr;
    record->StampLastUse();
    record->StampRendered();
    auto* binary = static_cast<Handle<K3EffectBinary>&>(h).GetObject();
    return binary ? binary->GetEffect(variance) : nullptr;
}

void MeshRenderObject::SetupTriangleSetDraw(const RenderObject_Mesh& object, RenderInstance& draw,
                                            const RenderMeshInstance& instance, const D3DMesh& mesh,
                                            const D3DMeshTriangleSet& set) {
    const bool plain = !(mesh.mFlags.Test(D3DMesh::eHasZeroVertexAlpha) && object.mbConstantAlpha);
    const bool animated = set.mFlags.Test(D3DMeshTriangleSet::eFlagVertexAnimation) &&
                          (instance.mbPositionsAnimated || instance.mbNormalsAnimated);
    draw.mpVertexArray = instance.mVertexArrays[animated ? (plain ? 2 : 3) : (plain ? 0 : 1)];
    draw.SetVertexRange(uint16_t(set.mMinVertIndex), uint16_t(set.mMaxVertIndex));
    if (set.mNumPrimitives > 0) draw.AddDrawRange(4, uint16_t(set.mStartIndex), uint16_t(set.mNumPrimitives));
    for (int32_t i = 0; i + 1 < set.mTriStrips.GetSize(); ++i) {
        const int32_t a = set.mTriStrips[i], b = set.mTriStrips[i + 1];
        // A pair closer than two indices would wrap the 16-bit count.
        if (b < a + 2) continue;
        draw.AddDrawRange(5, uint16_t(a), uint16_t(b - a - 2));
    }
}

Matrix4** MeshRenderObject::BuildLocalTransformPalettes(const RenderObject_Mesh& object, const D3DMesh& mesh,
                                                        Camera* camera) {
    const int32_t count = mesh.mLocalTransformPalettes.GetSize();
    if (count <= 0) return nullptr;
    const Quaternion& q = object.mWorldTransform.mRot;
    const Vector3& t = object.mWorldTransform.mTrans;
    Matrix4 inverse, scaling, translation;
    MatrixRotationTranslation(inverse, q.Conjugate(), QuaternionRotateVector(Vector3() - t, q.Conjugate()));
    MatrixScaling(scaling, object.mObjectScale);
    MatrixTranslation(translation, t);
    const Matrix4 base = scaling * translation * inverse;

    const Quaternion cameraRotation = camera ? camera->GetTransform().mRot : Quaternion();
    Matrix4 facing[3];
    const uint32_t meshFlags = mesh.mFlags.mFlags;
    if (meshFlags & 0x10000000) facing[0] = MatrixFacingCamera(cameraRotation);
    if (meshFlags & 0x20000000) facing[1] = MatrixFacingCameraUpright(cameraRotation);
    if (meshFlags & 0x40000000) facing[2] = MatrixFacingCameraAxis(cameraRotation, q);

    auto** palettes = static_cast<Matrix4**>(ThreadScratch::Alloc(sizeof(Matrix4*) * size_t(count), alignof(Matrix4*)));
    if (!palettes) return nullptr;
    for (int32_t p = 0; p < count; ++p) {
        const auto& entries = mesh.mLocalTransformPalettes[p];
        const int32_t n = entries.GetSize();
        auto* out = static_cast<Matrix4*>(ThreadScratch::Alloc(sizeof(Matrix4) * size_t(std::max(n, 1)), alignof(Matrix4)));
        if (!out) return nullptr;
        for (int32_t i = 0; i < n; ++i) {
            const D3DMeshLocalTransformEntry& entry = entries[i];
            Matrix4* m = new (&out[i]) Matrix4();
            const int32_t type = entry.mCameraFacingType;
            if (type >= 0 && type <= 2) {
                Matrix4 anchor;
                MatrixTranslation(anchor, QuaternionRotateVector(entry.mTransform.mTrans, q));
                *m = facing[type] * anchor * base;
            } else {
                MatrixRotationTranslation(*m, entry.mTransform.mRot, entry.mTransform.mTrans);
            }
        }
        palettes[p] = out;
    }
    return palettes;
}
