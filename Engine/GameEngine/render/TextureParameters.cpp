#include "render/TextureParameters.h"

#include <cmath>

#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3Texture.h"
#include "render/ParamBlocks.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"

namespace {

enum TextureParamId : int32_t {
    eTextureId_ScreenAspectRatio = 45,
    eTextureId_TextureMatrix0 = 50,
    eTextureId_TextureMatrix1 = 51,
    eTextureId_TextureMatrix2 = 52,
    eTextureId_LightmapMatrix = 53,
    eTextureId_ShadowmapMatrix = 54,
    eTextureId_UVDepthScaling = 61,
    eTextureId_UVScaling = 62,
    eTextureId_UVTranslation = 63,
    eTextureId_DiffuseMap = 64,
    eTextureId_SpecularMap = 65,
    eTextureId_NormalMap = 66,
    eTextureId_ReflectionMap = 67,
    eTextureId_LightMap = 68,
    eTextureId_StaticShadowMap = 69,
    eTextureId_DetailMap = 70,
    eTextureId_DetailNormalMap = 71,
    eTextureId_BumpLightmapLookup = 72,
    eTextureId_CartoonLightingMap = 73,
    eTextureId_BeckmannLookup = 76,
    eTextureId_SubsurfaceMap = 78,
    eTextureId_TextureSize0 = 107,
};

void TextureSendFloat(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, float value) {
    if (used.Contains(id)) effect.SetFloatParameter(id, value);
}

// Waits for the texture's mips, then binds it; nothing when unused or without a texture.
void TextureBind(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, K3Texture* texture) {
    if (!texture || !used.Contains(id)) return;
    texture->WaitForRequiredMips();
    effect.SetTextureParameter(id, texture);
}

// p x M for a point with all four components.
void TextureTransform4(const float (&p)[4], const Matrix4& m, float (&out)[4]) {
    for (int32_t j = 0; j < 4; ++j) out[j] = p[0] * m.m[0][j] + p[1] * m.m[1][j] + p[2] * m.m[2][j] + p[3] * m.m[3][j];
}

bool TextureSame(const float* a, const float* b, int32_t n) {
    for (int32_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

void TextureProjection(K3GlslEffect& effect, const K3EffectParameters& used, const TextureParams& b) {
    if (!b.mpProjCamera || !b.mpProjAgent || !b.mpProjAgent->mpNode) return;
    const Transform& t = b.mpProjAgent->mpNode->GetWorldTransform();
    Matrix4 w;
    MatrixRotationTranslation(w, t.mRot, t.mTrans);
    const Matrix4 wv = w * b.mpProjCamera->GetViewMatrix();
    const Matrix4 wvp = wv * b.mpProjCamera->GetProjectionMatrix();
    float inView[4], clip[4];
    TextureTransform4(b.mProjPoint, wv, inView);
    TextureTransform4(b.mProjPoint, wvp, clip);
    const float depth = b.mbProjUseDepth ? inView[2] : 1.0f;
    const float k = (1.0f - b.mProjScale) * depth;
    // A point on the camera plane has no screen position: no shift.
    const float invW = clip[3] != 0.0f ? 1.0f / clip[3] : 0.0f;
    const float invAspect = b.mProjAspect != 0.0f ? 1.0f / b.mProjAspect : 0.0f;
    TextureSendFloat(effect, used, eTextureId_UVDepthScaling, depth);
    TextureSendFloat(effect, used, eTextureId_UVScaling, b.mProjScale);
    SetVectorParameterIfUsed(effect, used, eTextureId_UVTranslation, k * clip[0] * invW, k * clip[1] * invW * invAspect, 0.0f, 0.0f);
    TextureSendFloat(effect, used, eTextureId_ScreenAspectRatio, b.mProjAspect);
    SetVectorParameterIfUsed(effect, used, eTextureId_TextureMatrix0, 1.0f, 1.0f, 1.0f, 1.0f);
    SetVectorParameterIfUsed(effect, used, eTextureId_TextureMatrix1, 1.0f, 1.0f, 1.0f, 1.0f);
}

} // namespace

void BuildUVTransformMatrix(const Vector2& scale, const Vector2& rotationOrigin, Matrix4& out, const Vector2& translate,
                            const Vector2& scaleOrigin, const Vector2& shear, const Vector2& shearOrigin,
                            float rotation) {
    Matrix4 toScale, scaling, fromScale, shearing, toRotation, rotating, fromRotation;
    MatrixTranslation(toScale, Vector3(-scaleOrigin.x, -scaleOrigin.y, 0.0f));
    MatrixScalingXYZ(scaling, scale.x, scale.y, 1.0f);
    MatrixTranslation(fromScale, Vector3(scaleOrigin.x, scaleOrigin.y, 0.0f));
    shearing.m[0][1] = shear.y;
    shearing.m[1][0] = shear.x;
    shearing.m[3][0] = -shearOrigin.y * shear.x;
    shearing.m[3][1] = -shearOrigin.x * shear.y;
    MatrixTranslation(toRotation, Vector3(-rotationOrigin.x, -rotationOrigin.y, 0.0f));
    const float half = rotation * 0.017453292f * 0.5f;
    Quaternion q(0.0f, 0.0f, std::sin(half), std::cos(half));
    const float length2 = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    if (length2 < 1e-20f)
        q = Quaternion();
    else
        q.Normalize();
    MatrixRotation(rotating, q);
    MatrixTranslation(fromRotation, Vector3(rotationOrigin.x, rotationOrigin.y, 0.0f));
    out = toScale * scaling * fromScale * shearing * toRotation * rotating * fromRotation;
    out.m[3][0] += translate.x;
    out.m[3][1] += translate.y;
}

namespace {

// The 2D part of the built matrix: its upper-left 2 × 2 and its translation.
template <class Transform, class Offset>
void TextureStoreUVTransform(const Vector2& translate, const Vector2& scale, const Vector2& scaleOrigin,
                             const Vector2& shear, const Vector2& shearOrigin, float rotation,
                             const Vector2& rotationOrigin, Transform& transform, Offset& offset) {
    Matrix4 m;
    BuildUVTransformMatrix(scale, rotationOrigin, m, translate, scaleOrigin, shear, shearOrigin, rotation);
    transform[0] = m.m[0][0], transform[1] = m.m[0][1], transform[2] = m.m[1][0], transform[3] = m.m[1][1];
    offset[0] = m.m[3][0], offset[1] = m.m[3][1];
}

} // namespace

void TextureParams::SetUVTransform0(const Vector2& translate, const Vector2& scale, const Vector2& scaleOrigin,
                                    const Vector2& shear, const Vector2& shearOrigin, float rotation,
                                    const Vector2& rotationOrigin) {
    TextureStoreUVTransform(translate, scale, scaleOrigin, shear, shearOrigin, rotation, rotationOrigin, mUVTransform0,
                            mUVOffset0);
    mMapping = eMapping_TexCoords;
}

void TextureParams::SetUVTransform1(const Vector2& translate, const Vector2& scale, const Vector2& scaleOrigin,
                                    const Vector2& shear, const Vector2& shearOrigin, float rotation,
                                    const Vector2& rotationOrigin) {
    TextureStoreUVTransform(translate, scale, scaleOrigin, shear, shearOrigin, rotation, rotationOrigin, mUVTransform1,
                            mUVOffset1);
}

void SetTextureParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                          const void* previous) {
    const auto* b = static_cast<const TextureParams*>(static_cast<const RenderParamBlockHeader*>(block));
    const auto* p = static_cast<const TextureParams*>(static_cast<const RenderParamBlockHeader*>(previous));

    // 1.
    const bool sameTM0 = p && TextureSame(b->mUVTransform0, p->mUVTransform0, 4);
    const bool sameTM1 = p && TextureSame(b->mUVOffset0, p->mUVOffset0, 2) && TextureSame(b->mUVOffset1, p->mUVOffset1, 2);
    const bool sameTM2 = p && TextureSame(b->mUVTransform1, p->mUVTransform1, 4);
    const bool sameLightmapMatrix =
        p && TextureSame(b->mLightmapOffset, p->mLightmapOffset, 2) && TextureSame(b->mLightmapScale, p->mLightmapScale, 2);
    const bool sameShadowmapMatrix = p && TextureSame(b->mShadowmapOffset, p->mShadowmapOffset, 2) &&
                                     TextureSame(b->mShadowmapScale, p->mShadowmapScale, 2);

    // 2, 3: the matrices follow the projection's placeholders.
    if (b->mMapping == TextureParams::eMapping_ScreenProjection) TextureProjection(effect, used, *b);
    if (!sameTM0)
        SetVectorParameterIfUsed(effect, used, eTextureId_TextureMatrix0, b->mUVTransform0[0], b->mUVTransform0[1],
                    b->mUVTransform0[2], b->mUVTransform0[3]);
    if (!sameTM1)
        SetVectorParameterIfUsed(effect, used, eTextureId_TextureMatrix1, b->mUVOffset0[0], b->mUVOffset0[1], b->mUVOffset1[0],
                    b->mUVOffset1[1]);
    if (!sameTM2)
        SetVectorParameterIfUsed(effect, used, eTextureId_TextureMatrix2, b->mUVTransform1[0], b->mUVTransform1[1],
                    b->mUVTransform1[2], b->mUVTransform1[3]);

    // 4. A movie's planes have no textures of their own here: nothing is bound for them.

    // 5.
    TextureBind(effect, used, eTextureId_DiffuseMap, b->mpDiffuseMap);
    TextureBind(effect, used, eTextureId_CartoonLightingMap, b->mpToonLookupMap);
    TextureBind(effect, used, eTextureId_SpecularMap, b->mpSpecularMap);
    TextureBind(effect, used, eTextureId_ReflectionMap, b->mpReflectionMap);
    if (used.Contains(eTextureId_LightMap)) {
        TextureBind(effect, used, eTextureId_LightMap, b->mpLightMap);
        if (!sameLightmapMatrix)
            SetVectorParameterIfUsed(effect, used, eTextureId_LightmapMatrix, b->mLightmapOffset[0], b->mLightmapOffset[1],
                        b->mLightmapScale[0], b->mLightmapScale[1]);
        if (used.Contains(eTextureId_StaticShadowMap)) {
            TextureBind(effect, used, eTextureId_StaticShadowMap, b->mpStaticShadowMap);
            if (!sameShadowmapMatrix)
                SetVectorParameterIfUsed(effect, used, eTextureId_ShadowmapMatrix, b->mShadowmapOffset[0], b->mShadowmapOffset[1],
                            b->mShadowmapScale[0], b->mShadowmapScale[1]);
        }
        if (used.Contains(eTextureId_BumpLightmapLookup))
            TextureBind(effect, used, eTextureId_BumpLightmapLookup,
                        BuiltInRenderResources::GetBumpLightmapLookupTexture());
    }
    if (used.Contains(eTextureId_DetailMap)) {
        TextureBind(effect, used, eTextureId_DetailMap, b->mpDetailMap);
        TextureBind(effect, used, eTextureId_DetailNormalMap, b->mpDetailNormalMap);
    }
    TextureBind(effect, used, eTextureId_NormalMap, b->mpNormalMap);
    TextureBind(effect, used, eTextureId_SubsurfaceMap, b->mpSubsurfaceMap);

    // 6, 7.
    const K3Texture* diffuse = used.Contains(eTextureId_DiffuseMap) ? b->mpDiffuseMap : nullptr;
    SetVectorParameterIfUsed(effect, used, eTextureId_TextureSize0, diffuse ? float(diffuse->mWidth) : 0.0f,
                diffuse ? float(diffuse->mHeight) : 0.0f, 0.0f, 0.0f);
    if (used.Contains(eTextureId_BeckmannLookup))
        TextureBind(effect, used, eTextureId_BeckmannLookup, BuiltInRenderResources::GetBeckmannLookupTexture());
}
