#include "render/ParamBlocks.h"

#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3Texture.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"

namespace {

// The texture itself when it has a device texture (or, unchecked, when it is not null);
// else the fallback built-in.
K3Texture* ParamBlockTexture(K3Texture* texture, bool checkLoaded, K3Texture* fallback) {
    if (!texture) return fallback;
    if (checkLoaded && !texture->GetDeviceTexture()) return fallback;
    return texture;
}

K3Texture* ParamBlockBlack() { return BuiltInRenderResources::GetBlackTexture(); }
K3Texture* ParamBlockWhite() { return BuiltInRenderResources::GetWhiteTexture(); }

} // namespace

uint32_t ParamHashId(const K3TextureBase* texture) { return texture ? texture->mObjectId.Get() : 0u; }
uint32_t ParamHashId(const Camera* camera) { return camera ? camera->mObjectId.Get() : 0u; }
uint32_t ParamHashId(const Agent* agent) { return agent ? agent->mObjectId.Get() : 0u; }
uint32_t ParamHashId(const LightInstance* light) { return light ? light->mObjectId.Get() : 0u; }

// ---- material

void MaterialParams::UpdateHash() {
    ParamHash h;
    h.Feed(mAlphaValue), h.Feed(mOutlineScale), h.Feed(mEccentricity), h.Feed(mSpecularFresnel);
    h.Feed(mReflectivity), h.Feed(mBumpScale), h.Feed(mDetailBumpScale), h.Feed(mShadowIntensity);
    h.Feed(mGlowIntensity);
    h.Feed(mSilhouetteColor), h.Feed(mSilhouetteInvertColor);
    h.Feed(mSilhouetteFade), h.Feed(mSilhouetteParam1), h.Feed(mSilhouetteParam2);
    h.Feed(mSpecularOnAlpha), h.Feed(mSubsurfaceRadius);
    h.Feed(mColorPlaneColor);
    h.Feed(mAOIntensity), h.Feed(mAOFalloff), h.Feed(mAOLightmap), h.Feed(mAlphaRef);
    h.Feed(mTonemapIntensity), h.Feed(mTonemapWhite), h.Feed(mTonemapBlack), h.Feed(mToonShadeStep);
    mKey = h.Get();
    mVariance = mAOLightmap > 1e-6f ? kEffectVarianceAmbientOcclusion : 0u;
}

// ---- texture

void TextureParams::SetDiffuseMap(K3Texture* texture) {
    mpDiffuseMap = ParamBlockTexture(texture, true, ParamBlockBlack());
    mMovieSource = 0;
}
void TextureParams::SetNormalMap(K3Texture* texture) { mpNormalMap = ParamBlockTexture(texture, false, ParamBlockBlack()); }
void TextureParams::SetSpecularMap(K3Texture* texture) {
    mpSpecularMap = ParamBlockTexture(texture, true, ParamBlockWhite());
}
void TextureParams::SetReflectionMap(K3Texture* texture) {
    mpReflectionMap = ParamBlockTexture(texture, true, ParamBlockBlack());
}
void TextureParams::SetLightMap(K3Texture* texture) { mpLightMap = ParamBlockTexture(texture, true, ParamBlockBlack()); }
void TextureParams::SetStaticShadowMap(K3Texture* texture) {
    mpStaticShadowMap = ParamBlockTexture(texture, true, ParamBlockBlack());
}
void TextureParams::SetDetailMap(K3Texture* texture) { mpDetailMap = ParamBlockTexture(texture, true, ParamBlockBlack()); }
void TextureParams::SetDetailNormalMap(K3Texture* texture) {
    mpDetailNormalMap = ParamBlockTexture(texture, false, ParamBlockBlack());
}
void TextureParams::SetToonLookupMap(K3Texture* texture) {
    mpToonLookupMap = ParamBlockTexture(texture, true, ParamBlockWhite());
}
void TextureParams::SetSubsurfaceMap(K3Texture* texture) {
    mpSubsurfaceMap = ParamBlockTexture(texture, true, ParamBlockWhite());
}

void TextureParams::SetToonLookupIndex(int32_t index) {
    mpToonLookupMap = index != 0 ? BuiltInRenderResources::GetToonTexture(index) : ParamBlockWhite();
}

void TextureParams::SetMovieSource(uint32_t movie) {
    mMovieSource = movie;
    mpDiffuseMap = nullptr;
}

void TextureParams::SetLightmapTransform(const Vector2& offset, const Vector2& scale) {
    mLightmapOffset[0] = offset.x, mLightmapOffset[1] = offset.y;
    mLightmapScale[0] = scale.x, mLightmapScale[1] = scale.y;
}

void TextureParams::SetShadowmapTransform(const Vector2& offset, const Vector2& scale) {
    mShadowmapOffset[0] = offset.x, mShadowmapOffset[1] = offset.y;
    mShadowmapScale[0] = scale.x, mShadowmapScale[1] = scale.y;
}

void TextureParams::SetScreenProjection(Camera* camera, Agent* agent, float aspect, float scale, const Vector3& point,
                                        bool useDepth) {
    mpProjCamera = camera;
    mpProjAgent = agent;
    mProjAspect = aspect;
    mProjScale = scale;
    mbProjUseDepth = useDepth;
    mProjPoint[0] = point.x, mProjPoint[1] = point.y, mProjPoint[2] = point.z, mProjPoint[3] = 1.0f;
    mMapping = eMapping_ScreenProjection;
}

void TextureParams::UpdateHash() {
    ParamHash h;
    for (const K3Texture* t : {mpDiffuseMap, mpNormalMap, mpSpecularMap, mpReflectionMap, mpLightMap,
                               mpStaticShadowMap, mpDetailMap, mpDetailNormalMap, mpToonLookupMap, mpSubsurfaceMap})
        h.Feed(ParamHashId(t));
    h.Feed(mMovieSource);
    h.Feed(mMapping);
    if (mMapping == eMapping_TexCoords) {
        h.Feed(mUVTransform0, 4), h.Feed(mUVOffset0, 2), h.Feed(mUVOffset1, 2), h.Feed(mUVTransform1, 4);
        h.Feed(mLightmapOffset, 2), h.Feed(mLightmapScale, 2), h.Feed(mShadowmapOffset, 2), h.Feed(mShadowmapScale, 2);
    } else {
        h.Feed(ParamHashId(mpProjCamera)), h.Feed(ParamHashId(mpProjAgent));
        h.Feed(mProjAspect), h.Feed(mProjScale), h.Feed(mbProjUseDepth);
        h.Feed(mProjPoint, 4);
    }
    mKey = h.Get();
    mVariance = 0;
}

// ---- shading

void ShadingParams::Reset(const Color& ambient) {
    const Color zero(0.0f, 0.0f, 0.0f, 0.0f);
    for (auto& row : mWorldToObject.m)
        for (float& v : row) v = 0.0f;
    mLights.fill(LightSlot{});
    mSH.fill(zero);
    mDiffuseScale = mSpecularScale = mVertexColorScale = zero;
    mAmbientRatio = 0.0f;
    mLightmapScale = 0.0f;
    mSH[0] = ambient;
}

void ShadingParams::UpdateHash() {
    ParamHash h;
    h.Feed(&mWorldToObject.m[0][0], 16);
    h.Feed(mLightmapScale);
    h.Feed(mDiffuseScale);
    h.Feed(mVertexColorScale);
    int32_t active = 0;
    for (const LightSlot& slot : mLights) {
        h.Feed(ParamHashId(slot.mpLight));
        h.Feed(slot.mWeight);
        if (slot.mpLight && slot.mWeight > 0.0f) ++active;
    }
    uint32_t variance = active <= 1 ? kEffectVarianceOneLight : 0u;
    if (mOptions & eOption_AmbientRatio) {
        h.Feed(mAmbientRatio);
        variance |= kEffectVarianceAmbientOcclusion;
    }
    if (!(mOptions & eOption_DiffuseLight)) variance |= kEffectVarianceNoVertexDiffuse;
    if (mOptions & eOption_SpecularLight)
        h.Feed(mSpecularScale);
    else
        variance |= kEffectVarianceNoVertexSpecular;
    if (mOptions & eOption_DirectionalSH) {
        for (const Color& c : mSH) h.Feed(c);
    } else {
        h.Feed(mSH[0]);
        variance |= kEffectVarianceNoVertexSH;
    }
    mKey = h.Get();
    mVariance = variance;
}

// ---- shadow

void ShadowParams::UpdateHash() {
    ParamHash h;
    h.Feed(ParamHashId(mpViewCamera)), h.Feed(ParamHashId(mpLightCamera)), h.Feed(ParamHashId(mpShadowMap));
    h.Feed(mFadeScale), h.Feed(mFadeStart), h.Feed(mFadeEnd), h.Feed(mDepthBias);
    h.Feed(mShadowColor);
    h.Feed(mBorderTexels);
    mKey = h.Get();
    mVariance = 0;
}
