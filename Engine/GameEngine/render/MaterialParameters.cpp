#include "render/MaterialParameters.h"

#include <algorithm>
#include <cmath>

#include "renderdevice/EffectParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3GlslEffect.h"
#include "render/ParamBlocks.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "renderdevice/ShaderParams.h"

namespace {

enum MaterialParamId : int32_t {
    eMaterialId_VertexParams = 109,
    eMaterialId_PixelParams = 110,
    eMaterialId_SpecularParams0 = 111,
    eMaterialId_SpecularParams1 = 112,
    eMaterialId_BumpScale = 113,
    eMaterialId_BumpOffset = 114,
    eMaterialId_DetailBumpScale = 115,
    eMaterialId_DetailBumpOffset = 116,
    eMaterialId_ShadowIntensity = 117,
    eMaterialId_SilhouetteColor = 118,
    eMaterialId_SilhouetteInvertColor = 119,
    eMaterialId_SilhouetteParams = 120,
    eMaterialId_Subsurface = 122,
    eMaterialId_ColorPlane = 123,
    eMaterialId_Tonemap = 124,
    eMaterialId_AmbientOcclusion = 125,
    eMaterialId_AlphaParams = 128,
    eMaterialId_ShadowColor = 129,
    eMaterialId_GlowIntensity = 134,
};

void MaterialSendAlways(K3GlslEffect& effect, int32_t id, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    effect.SetVectorParameter(id, v);
}

// The line part of the fit; none below the point where it crosses zero.
float MaterialFitLine(float m, float c, float d, float x) {
    const float base = c * x + d;
    return base < 0.0f ? 0.0f : std::pow(base, m);
}

// The slope difference of the fit and x^n whose sign change marks the largest error.
float MaterialFitSlope(float n, float m, float c, float d, float x) {
    const float base = std::max(0.0f, c * x + d);
    return m * c * std::pow(base, m - 1.0f) - n * std::pow(x, n - 1.0f);
}

float MaterialFitErrorOn(float n, float m, float c, float d, float lo, float hi, bool rising) {
    for (int32_t i = 0; i < 100 && hi - lo > 1e-4f; ++i) {
        const float mid = (lo + hi) * 0.5f;
        const float g = MaterialFitSlope(n, m, c, d, mid);
        if (rising ? g < 0.0f : g > 0.0f)
            lo = mid;
        else
            hi = mid;
    }
    const float x = (lo + hi) * 0.5f;
    return std::fabs(MaterialFitLine(m, c, d, x) - std::pow(x, n));
}

} // namespace

std::pair<float, float> MeasureSpecularFitError(float n, float m, float c, float d, float split) {
    return {MaterialFitErrorOn(n, m, c, d, 0.0f, split, true), MaterialFitErrorOn(n, m, c, d, split, 1.0f, false)};
}

std::pair<float, float> FitSpecularPower(float n, float m) {
    if (m > n) return {1.0f, 0.0f};
    const float k = n / m;
    float lo = 0.0f, hi = 1.0f, s = 1.0f;
    for (int32_t i = 0; i < 100; ++i) {
        const float t = (lo + hi) * 0.5f;
        s = (std::pow(t, k) - 1.0f) / (t - 1.0f);
        const auto [e1, e2] = MeasureSpecularFitError(n, m, s, 1.0f - s, t);
        if (e2 > e1)
            lo = t;
        else
            hi = t;
        if (std::fabs(e1 - e2) <= 1e-4f) break;
    }
    return {s, 1.0f - s};
}

void MaterialParams::Setup(const ShaderParams* material, float alphaValue, float alphaRef, bool aoEnabled,
                           const RenderObject_Mesh* mesh) {
    static const ShaderParams kPlainMaterial;
    const ShaderParams& m = material ? *material : kPlainMaterial;
    Scene* scene = nullptr;
    if (mesh) scene = mesh->mpAgent && mesh->mpAgent->mpScene ? mesh->mpAgent->mpScene : mesh->mpScene.get();
    const SceneRenderSettings* fx = scene ? &scene->mRenderSettings : nullptr;

    // 2.
    mAOIntensity = aoEnabled && mesh ? mesh->mAmbientOcclusion : 0.0f;
    mAOFalloff = aoEnabled && mesh ? mesh->mAmbientOcclusionFalloff : 1.0f;
    mAOLightmap = aoEnabled && mesh && m.HasLightmap() && fx
                      ? mesh->mAmbientOcclusionLightmap * fx->mAmbientOcclusionLightmap
                      : 0.0f;
    mAOIntensity *= fx ? fx->mAmbientOcclusionIntensity : 1.0f;
    mAOFalloff *= fx ? fx->mAmbientOcclusionFalloff : 1.0f;

    // 3. The fit runs when the eccentricity changes, and for a block that never ran it.
    float e = m.GetEccentricity();
    if (fx && fx->mbSpecularMultiplierEnabled)
        e = e / std::max(1e-6f, std::sqrt(fx->mSpecularExponentMultiplier));
    if (e != mEccentricity || !(mSpecularPower > 0.0f)) {
        mEccentricity = e;
        mSpecularPower = 0.25f / std::max(1e-6f, e * e);
        mSpecularHalfPoint = std::pow(0.5f, 1.0f / mSpecularPower);
        const auto [a, b] = FitSpecularPower(mSpecularPower, 2.0f);
        mSpecularFitA = a;
        mSpecularFitB = b;
    }

    // 4-10.
    mAlphaRef = std::floor(alphaRef * 255.0f) / 255.0f;
    mReflectivity = m.GetReflectivity();
    mSpecularFresnel = mesh ? mesh->mSpecularFresnel : 0.0f;
    mSilhouetteColor = m.GetToonOutlineColor();
    mSilhouetteInvertColor = m.GetToonOutlineInvertColor();
    mBumpScale = 2.6f * m.GetBumpHeight();
    mDetailBumpScale = 2.6f * m.GetDetailBumpHeight();
    mGlowIntensity = m.GetGlowIntensity();
    mShadowIntensity = m.GetReceiveShadowIntensity();
    if (mShadowIntensity == -1.0f && mesh) mShadowIntensity = mesh->mRecShadowsIntensity;
    mSpecularOnAlpha = m.GetSpecularOnAlpha();
    mColorPlaneColor = Color(0.0f, 0.0f, 0.0f, 0.0f);
    if (mesh && mesh->mbFXColorActive && scene && scene->IsFXColorEnabled()) {
        const Color c = scene->GetFXColor();
        mColorPlaneColor = Color(c.r, c.g, c.b, scene->GetFXColorOpacity());
    }
    if (fx && fx->mbTonemapEnabled) {
        mTonemapIntensity = fx->mTonemapIntensity;
        mTonemapWhite = fx->mTonemapWhitePoint;
        mTonemapBlack = fx->mTonemapBlackPoint;
    } else {
        mTonemapIntensity = mTonemapWhite = mTonemapBlack = 0.0f;
    }
    mSubsurfaceRadius = m.GetSubsurfaceRadius();
    mShadowColor = scene ? scene->mShadowColor : Color();
    mAlphaValue = alphaValue;
}

void MaterialParams::SetOutlineScale(Camera* camera, bool perspective, float value) {
    mOutlineScale = value;
    if (!perspective || !camera) return;
    int32_t width = 0, height = 0;
    if (GetCameraHost().getRenderSize) GetCameraHost().getRenderSize(width, height);
    if (width <= 0) return;
    float horizontal = 0.0f, vertical = 0.0f;
    camera->GetFieldOfView(horizontal, vertical);
    mOutlineScale = std::tan(vertical * 0.5f) * 400.0f / float(width);
}

void MaterialParams::UpdateOutlineFade(const ShaderParams* material, const Vector3& point, Camera* camera) {
    if (!material || !camera) return;
    const float size = material->GetToonOutlineSize();
    float d = camera->GetViewScaleAtClamped(point, material->GetToonMaxZ(), material->GetToonMinZ());
    if (!std::isfinite(d)) d = 0.0f;
    mSilhouetteFade = 1.0f - (d * 5.0f) * 0.006f * size;
    if (!std::isfinite(mSilhouetteFade)) mSilhouetteFade = 1.0f;
    mSilhouetteParam1 = 0.0f;
    mSilhouetteParam2 = 0.0f;
}

void SetMaterialParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                           const void* previous) {
    const auto* b = static_cast<const MaterialParams*>(static_cast<const RenderParamBlockHeader*>(block));
    const auto* p = static_cast<const MaterialParams*>(static_cast<const RenderParamBlockHeader*>(previous));
    const bool sameVertex = p && b->mAlphaValue == p->mAlphaValue;
    const bool samePixel = p && b->mReflectivity == p->mReflectivity && b->mOutlineScale == p->mOutlineScale;
    const bool sameSpecular = p && b->mEccentricity == p->mEccentricity && b->mSpecularFresnel == p->mSpecularFresnel &&
                              b->mSpecularOnAlpha == p->mSpecularOnAlpha && b->mToonShadeStep == p->mToonShadeStep;
    const bool sameAlpha = p && b->mAlphaRef == p->mAlphaRef;
    const bool sameSubsurface = p && b->mSubsurfaceRadius == p->mSubsurfaceRadius;

    if (!sameVertex) SetVectorParameterIfUsed(effect, used, eMaterialId_VertexParams, 0.0f, 0.0f, 0.0f, b->mAlphaValue);
    if (!samePixel) {
        // Low quality shaders reflect more strongly; the block keeps the material's value.
        const float r = b->mReflectivity * (GetEffectQuality() == eEffectQuality_Low ? 0.6f : 1.0f);
        SetVectorParameterIfUsed(effect, used, eMaterialId_PixelParams, r, r, r, b->mOutlineScale);
    }
    if (!sameSpecular && (used.Contains(eMaterialId_SpecularParams0) || used.Contains(eMaterialId_SpecularParams1))) {
        SetVectorParameterIfUsed(effect, used, eMaterialId_SpecularParams0, b->mSpecularFitA, b->mSpecularFitB,
                     b->mSpecularHalfPoint, b->mSpecularPower);
        const float q = b->mSpecularOnAlpha;
        SetVectorParameterIfUsed(effect, used, eMaterialId_SpecularParams1, 0.45f * q, 0.885f * q, 0.165f * q, b->mToonShadeStep);
    }
    if (!sameAlpha) SetVectorParameterIfUsed(effect, used, eMaterialId_AlphaParams, 0.0f, 0.0f, 0.0f, b->mAlphaRef);

    const Color& sc = b->mSilhouetteColor;
    const Color& si = b->mSilhouetteInvertColor;
    SetVectorParameterIfUsed(effect, used, eMaterialId_SilhouetteColor, sc.r, sc.g, sc.b, sc.a);
    SetVectorParameterIfUsed(effect, used, eMaterialId_SilhouetteInvertColor, si.r, si.g, si.b, si.a);
    SetVectorParameterIfUsed(effect, used, eMaterialId_SilhouetteParams, b->mSilhouetteParam1, b->mSilhouetteParam2,
                 b->mSilhouetteFade, 0.0f);

    effect.SetFloatParameter(eMaterialId_ShadowIntensity, b->mShadowIntensity);
    effect.SetFloatParameter(eMaterialId_GlowIntensity, b->mGlowIntensity);
    const float bump = b->mBumpScale, detail = b->mDetailBumpScale;
    MaterialSendAlways(effect, eMaterialId_BumpScale, 2.0f * bump, 2.0f * bump, 2.0f, 1.0f);
    MaterialSendAlways(effect, eMaterialId_BumpOffset, -bump, -bump, -1.0f, 0.0f);
    MaterialSendAlways(effect, eMaterialId_DetailBumpScale, 2.0f * detail, 2.0f * detail, 2.0f, 1.0f);
    MaterialSendAlways(effect, eMaterialId_DetailBumpOffset, -detail, -detail, -1.0f, 0.0f);

    if (!sameSubsurface) {
        const float c = b->mSubsurfaceRadius;
        SetVectorParameterIfUsed(effect, used, eMaterialId_Subsurface, 0.55f * c, 0.35f * c, 0.3f * c, c);
    }
    const Color& shadow = b->mShadowColor;
    MaterialSendAlways(effect, eMaterialId_ShadowColor, shadow.r, shadow.g, shadow.b, shadow.a);
    const Color& plane = b->mColorPlaneColor;
    SetVectorParameterIfUsed(effect, used, eMaterialId_ColorPlane, plane.r, plane.g, plane.b, plane.a);

    if (used.Contains(eMaterialId_Tonemap)) {
        // Tone mapping off leaves white and black at 0: no curve, nothing divided by zero.
        const float inv = 1.0f / std::max(b->mTonemapIntensity, 0.01f);
        const float w = b->mTonemapWhite;
        const float span = w - b->mTonemapBlack;
        const float f = std::fabs(span) < 1e-6f ? 0.0f : (w + inv) / span;
        SetVectorParameterIfUsed(effect, used, eMaterialId_Tonemap, f, w + inv - f * w, 0.0f, inv);
    }
    SetVectorParameterIfUsed(effect, used, eMaterialId_AmbientOcclusion, b->mAOIntensity, b->mAOLightmap, 0.0f, b->mAOFalloff);
}
