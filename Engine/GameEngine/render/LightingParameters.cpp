#include "render/LightingParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Geometry.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3GlslEffect.h"
#include "render/LightSelection.h"
#include "render/ParamBlocks.h"
#include "scene/Agent.h"
#include "scene/LightGroupInstance.h"
#include "scene/LightInstance.h"
#include "scene/Scene.h"
#include "renderdevice/ShaderParams.h"

namespace {

enum LightingParamId : int32_t {
    eLightingId_MinDistance = 0,
    eLightingId_InvDeltaDistance = 1,
    eLightingId_ToonPriority = 2,
    eLightingId_WrapAroundA = 3,
    eLightingId_WrapAroundB = 4,
    eLightingId_AmbientOcclusion = 5,
    eLightingId_ToonOpacity = 6,
    eLightingId_PositionX = 7,
    eLightingId_PositionY = 8,
    eLightingId_PositionZ = 9,
    eLightingId_Light0Position = 10,
    eLightingId_Light0Color = 12,
    eLightingId_Light0SpecularColor = 16,
    eLightingId_ColorR = 20,
    eLightingId_SpecularColorR = 23,
    eLightingId_ColorCorrection = 26,
    eLightingId_SH0 = 27,
    eLightingId_AmbientParam = 28,
    eLightingId_LightmapParams = 126,
    eLightingId_VertexColorParams = 127,
    eLightingId_SH123 = 156,
    eLightingId_SH45678 = 157,
};

constexpr float kLightingEpsilon = 1e-6f;

Color LightingMul(const Color& a, const Color& b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }
float LightingLum(const Color& c) { return LightLuminance(c.r, c.g, c.b); }

// A light at the object's centre has no direction: it lights evenly, through c0 alone.
void LightingAddSH(Color (&sh)[9], const Vector3& dir, bool atCentre, const Color& colour, float wrap) {
    if (atCentre)
        sh[0] += colour;
    else
        SHAddDirectionalLight(sh, dir, colour, wrap);
}

void LightingSend(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, const float (&v)[4]) {
    if (used.Contains(id)) effect.SetVectorParameter(id, v);
}
void LightingSendColour(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, const Color& c) {
    SetVectorParameterIfUsed(effect, used, id, c.r, c.g, c.b, c.a);
}

// The distance terms of a light: A and B of the shader's A + B d falloff.
void LightingDistanceTerms(const LightInstance& light, float& a, float& b) {
    const float maxDistance = light.mMaxDistance;
    if (maxDistance <= 0.01f) {
        a = b = 0.0f;
        return;
    }
    const float range = std::max(0.0f, maxDistance - light.mMinDistance);
    if (range <= 0.01f) {
        a = 256.0f;
        b = -256.0f / maxDistance;
    } else {
        a = 1.0f + light.mMinDistance / range;
        b = -1.0f / range;
    }
}

// The diffuse colour a slot's light sends: none for a light baked into the light map.
Color LightingSlotDiffuse(const ShadingParams& block, const ShadingParams::LightSlot& slot) {
    const LightInstance& light = *slot.mpLight;
    if ((block.mOptions & ShadingParams::eOption_Lightmapped) && !light.mbDynamicOnLightMap)
        return Color(0.0f, 0.0f, 0.0f, 0.0f);
    return LightingMul(light.mFinalColor * (slot.mWeight * light.mDiffuseIntensity), block.mDiffuseScale);
}

bool LightingSlotUsable(const ShadingParams::LightSlot& slot) {
    return slot.mpLight && std::isfinite(slot.mWeight) && LightValuesFinite(*slot.mpLight);
}

} // namespace

void ShadingParams::SetupLighting(Agent* agent, const Matrix4& world, const LightGroupInstance& lights,
                                  const Color& ambientAdd, float scale, const Color& diffuseColor,
                                  float specularScaleArg, float lightmapScale, bool aoRequested, bool flag,
                                  const ShaderParams* material) {
    static const ShaderParams kPlainMaterial;
    const ShaderParams& m = material ? *material : kPlainMaterial;
    Scene* scene = agent ? agent->mpScene : nullptr;

    // 1.
    mWorldToObject = world.InverseRotationScale();
    mOptions = 0;
    Color sh[kSHCount];
    for (Color& c : sh) c = Color(0.0f, 0.0f, 0.0f, 0.0f);
    float sumAll = 0.0f, sumOccluded = 0.0f;

    // 2.
    const bool specularTexture = m.HasSpecularTexture();
    const float s = m.GetReflectivity() * specularScaleArg * scale;
    const Color specular = m.GetSpecularColor();
    mSpecularScale = specularTexture ? Color(s, s, s, 1.0f) : Color(specular.r * s, specular.g * s, specular.b * s, 1.0f);
    if (scene && scene->mRenderSettings.mbSpecularMultiplierEnabled) {
        mSpecularScale = mSpecularScale * scene->mRenderSettings.mSpecularIntensityMultiplier;
        if (!specularTexture) mSpecularScale = mSpecularScale * scene->mRenderSettings.mSpecularColorMultiplier;
    }

    // 3.
    const bool lightmapped = m.HasLightmap();
    mLightmapScale = lightmapScale;
    if (lightmapped) mOptions |= eOption_Lightmapped;
    if (aoRequested) mOptions |= eOption_AmbientOcclusion;
    mDiffuseScale = diffuseColor * scale;
    const bool specularActive =
        mSpecularScale.r > kLightingEpsilon || mSpecularScale.g > kLightingEpsilon || mSpecularScale.b > kLightingEpsilon;
    const int32_t maxSpecular = GetEffectQuality() == eEffectQuality_High ? 4 : 1;

    const Vector3 centre = lights.mBoundingSphere.mCenter;
    const float size = lights.mBoundingSphere.mRadius;
    auto add = [&](const Color& colour, float occlusion) {
        const float lum = LightingLum(colour);
        sumAll += lum;
        sumOccluded += lum * occlusion;
    };

    // 4. Direct lights.
    bool aoLight = false;
    int32_t slot = 0;
    for (int32_t i = 0; i < LightGroupInstance::kDirectLights; ++i) {
        const LightGroupInstance::LightEntry& e = lights.mDirectLights[i];
        if (!e.mpLight || e.mbValid != flag) continue;
        LightInstance& light = *e.mpLight;
        if (!LightValuesFinite(light) || !std::isfinite(e.mWeight)) continue;
        mLights[slot++] = LightSlot{&light, e.mWeight};
        const bool baked = lightmapped && !light.mbDynamicOnLightMap;
        if (!baked && (light.mDiffuseIntensity > kLightingEpsilon || light.mColorCorrection > kLightingEpsilon)) {
            mOptions |= eOption_DiffuseLight;
            if (light.mAmbientOcclusion > kLightingEpsilon) aoLight = true;
        }
        if (specularActive && light.mSpecularIntensity > kLightingEpsilon && i < maxSpecular)
            mOptions |= eOption_SpecularLight;
        if (e.mWeight < 1.0f && !baked && light.mDiffuseIntensity > kLightingEpsilon) {
            Vector3 dir;
            bool atCentre = false;
            const Vector3 p = TransformPoint(mWorldToObject, light.GetPosition());
            const float q = LightAttenuation(light, p, centre, size, dir, atCentre);
            if (q > 0.0f) {
                const Color colour =
                    LightingMul(light.mFinalColor * (q * (1.0f - e.mWeight) * light.mDiffuseIntensity), mDiffuseScale);
                LightingAddSH(sh, dir, atCentre, colour, light.mWrapAround);
                mOptions |= eOption_DirectionalSH;
                add(colour, light.mAmbientOcclusion);
            }
        }
    }
    for (; slot < kLightSlots; ++slot) mLights[slot] = LightSlot{};

    // 5. Vertex lights.
    for (const LightGroupInstance::SHLightEntry& e : lights.mSHPointLights) {
        if (!e.mpLight || e.mbValid != flag) continue;
        LightInstance& light = *e.mpLight;
        if (!LightValuesFinite(light)) continue;
        if (!(light.mDiffuseIntensity > kLightingEpsilon) || (lightmapped && !light.mbDynamicOnLightMap)) continue;
        Vector3 dir;
        bool atCentre = false;
        const Vector3 p = TransformPoint(mWorldToObject, light.GetPosition());
        const float q = LightAttenuation(light, p, centre, size, dir, atCentre);
        if (!(q > 0.0f)) continue;
        const Color colour = LightingMul(light.mFinalColor * (q * light.mDiffuseIntensity), mDiffuseScale);
        add(colour, light.mAmbientOcclusion);
        const int32_t kind = light.mLightType.mLightType;
        if (kind == LightType::ePoint || kind == LightType::ePointSimple) {
            LightingAddSH(sh, dir, atCentre, colour, light.mWrapAround);
            mOptions |= eOption_DirectionalSH;
        } else {
            sh[0] += colour;
        }
    }

    // 6. Directional lights. The direction is turned into object space and kept unit length
    // (the inverse world matrix also divides by the object's scale).
    for (const LightGroupInstance::SHLightEntry& e : lights.mSHDirectionalLights) {
        if (!e.mpLight || e.mbValid != flag) continue;
        LightInstance& light = *e.mpLight;
        if (!LightValuesFinite(light)) continue;
        if (!(light.mDiffuseIntensity > kLightingEpsilon) || (lightmapped && !light.mbDynamicOnLightMap)) continue;
        Vector3 dir = TransformDirection(mWorldToObject, light.GetDirection());
        const float length = dir.Length();
        const bool none = !(length > 0.0f) || !std::isfinite(length);
        if (!none) dir = dir * (1.0f / length);
        const Color colour = LightingMul(light.mFinalColor * light.mDiffuseIntensity, mDiffuseScale);
        add(colour, light.mAmbientOcclusion);
        LightingAddSH(sh, dir, none, colour, light.mWrapAround);
        mOptions |= eOption_DirectionalSH;
    }

    // 7. Ambient.
    if (!flag) {
        LightInstance* ambientLight = lights.mpAmbientLight;
        if (ambientLight && !LightValuesFinite(*ambientLight)) ambientLight = nullptr;
        Color a(0.0f, 0.0f, 0.0f, 0.0f);
        float occlusion = 0.0f;
        if (ambientLight) {
            a = ambientLight->mFinalColor;
            occlusion = ambientLight->mAmbientOcclusion;
        } else if (!m.IsToonRendering()) {
            a = m.GetAmbientColor();
            a.a = 0.0f;
            occlusion = 1.0f;
        }
        Color d(0.0f, 0.0f, 0.0f, 0.0f);
        bool sceneAmbient = false;
        if (m.IsSelfIlluminated()) {
            d = Color(1.0f, 1.0f, 1.0f, 0.0f);
            occlusion = 0.0f;
        } else if (m.IsToonRendering()) {
            occlusion = 0.0f;
            sceneAmbient = true;
        } else if (lightmapped) {
            if (ambientLight && ambientLight->mbDynamicOnLightMap)
                d = a;
            else
                occlusion = 0.0f;
        } else {
            d = a;
            sceneAmbient = true;
        }
        Color sceneColour(0.0f, 0.0f, 0.0f, 0.0f);
        if (sceneAmbient && scene) {
            const Color& c = scene->mAmbientColor;
            sceneColour = Color(c.r * mDiffuseScale.r, c.g * mDiffuseScale.g, c.b * mDiffuseScale.b, 0.0f);
        }
        d = LightingMul(d, mDiffuseScale);
        sh[0] += d + sceneColour + ambientAdd;
        sumAll += LightingLum(ambientAdd) + LightingLum(d) + LightingLum(sceneColour);
        sumOccluded += LightingLum(d) * occlusion + LightingLum(sceneColour);
    }

    // 8, 9.
    for (int32_t i = 0; i < kSHCount; ++i) mSH[i] = sh[i];
    if (aoRequested && (aoLight || sumOccluded > kLightingEpsilon)) {
        mOptions |= eOption_AmbientRatio;
        mAmbientRatio = sumOccluded / std::max(kLightingEpsilon, sumAll);
    } else {
        mAmbientRatio = 0.0f;
    }
}

void ShadingParams::ExportLightConstants(LightConstantsRecord& record) const {
    record = LightConstantsRecord{};
    for (int32_t i = 0; i < kLightSlots; ++i) {
        const LightSlot& slot = mLights[i];
        if (!LightingSlotUsable(slot)) {
            record.mDiffuse[i] = Color(0.0f, 0.0f, 0.0f, 0.0f);
            continue;
        }
        LightInstance& light = *slot.mpLight;
        const Vector3 p = TransformPoint(mWorldToObject, light.GetPosition());
        const float w = light.mWrapAround;
        record.mRows[0][i] = light.mMinDistance;
        record.mRows[1][i] = 1.0f / std::max(0.01f, light.mMaxDistance - light.mMinDistance);
        record.mRows[2][i] = 1.0f / (1.0f + w);
        record.mRows[3][i] = w / (1.0f + w);
        record.mRows[4][i] = p.x;
        record.mRows[5][i] = p.y;
        record.mRows[6][i] = p.z;
        record.mDiffuse[i] = LightingSlotDiffuse(*this, slot);
    }
    for (int32_t i = 0; i < kSHCount; ++i) record.mSH[i] = mSH[i];
}

void SetLightingParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                           const void* previous) {
    const auto* b = static_cast<const ShadingParams*>(static_cast<const RenderParamBlockHeader*>(block));
    const auto* p = static_cast<const ShadingParams*>(static_cast<const RenderParamBlockHeader*>(previous));

    // 1. What the previous block already sent.
    const bool sameMatrix = p && std::memcmp(&b->mWorldToObject, &p->mWorldToObject, sizeof(Matrix4)) == 0;
    const bool sameDiffuse = p && b->mDiffuseScale == p->mDiffuseScale &&
                             (b->mOptions & ShadingParams::eOption_Lightmapped) ==
                                 (p->mOptions & ShadingParams::eOption_Lightmapped);
    const bool sameSpecular = p && b->mSpecularScale == p->mSpecularScale;
    const bool sameLightmap = p && b->mDiffuseScale == p->mDiffuseScale && b->mLightmapScale == p->mLightmapScale;
    const bool sameVertexColor =
        p && b->mDiffuseScale == p->mDiffuseScale && b->mVertexColorScale == p->mVertexColorScale;
    uint32_t lightBits = 0, weightBits = 0;
    for (int32_t i = 0; p && i < ShadingParams::kLightSlots; ++i) {
        if (b->mLights[i].mpLight != p->mLights[i].mpLight) continue;
        lightBits |= 1u << i;
        if (b->mLights[i].mWeight == p->mLights[i].mWeight) weightBits |= 1u << i;
    }
    const bool usesHighSH = used.Contains(eLightingId_SH45678);
    const bool sameC0 = p && b->mSH[0] == p->mSH[0];
    bool sameSH = sameC0;
    for (int32_t i = 1; sameSH && i < (usesHighSH ? 9 : 4); ++i) sameSH = b->mSH[i] == p->mSH[i];

    // 2. Slots, packed: slot i in component 3 - i.
    enum { eA, eB, eWrapA, eWrapB, eAO, eCC, eToonPriority, eToonOpacity, eX, eY, eZ, eDR, eDG, eDB, eSR, eSG, eSB, eCount };
    float packed[eCount][4] = {};
    for (int32_t i = 0; i < ShadingParams::kLightSlots; ++i) {
        const ShadingParams::LightSlot& slot = b->mLights[i];
        const int32_t k = 3 - i;
        const bool sameLight = (lightBits >> i) & 1u;
        const bool sameWeight = (weightBits >> i) & 1u;
        if (!LightingSlotUsable(slot)) {
            if (!sameLight) {
                SetVectorParameterIfUsed(effect, used, eLightingId_Light0Color + i, 0.0f, 0.0f, 0.0f, 0.0f);
                SetVectorParameterIfUsed(effect, used, eLightingId_Light0SpecularColor + i, 0.0f, 0.0f, 0.0f, 0.0f);
            }
            continue;
        }
        LightInstance& light = *slot.mpLight;
        const Vector3 pos = TransformPoint(b->mWorldToObject, light.GetPosition());
        LightingDistanceTerms(light, packed[eA][k], packed[eB][k]);
        const float w = light.mWrapAround;
        packed[eWrapA][k] = 1.0f / (1.0f + w);
        packed[eWrapB][k] = w / (1.0f + w);
        packed[eAO][k] = light.mAmbientOcclusion;
        packed[eCC][k] = light.mColorCorrection;
        packed[eToonPriority][k] = light.mToonPriority;
        packed[eToonOpacity][k] = light.mToonOpacity;
        packed[eX][k] = pos.x, packed[eY][k] = pos.y, packed[eZ][k] = pos.z;
        const Color diffuse = LightingSlotDiffuse(*b, slot);
        const Color specular =
            LightingMul(light.mFinalColor * (slot.mWeight * light.mSpecularIntensity), b->mSpecularScale);
        packed[eDR][k] = diffuse.r, packed[eDG][k] = diffuse.g, packed[eDB][k] = diffuse.b;
        packed[eSR][k] = specular.r, packed[eSG][k] = specular.g, packed[eSB][k] = specular.b;
        if (i < 2 && !(sameMatrix && sameLight))
            SetVectorParameterIfUsed(effect, used, eLightingId_Light0Position + i, pos.x, pos.y, pos.z, 1.0f);
        if (!(sameWeight && sameDiffuse)) LightingSendColour(effect, used, eLightingId_Light0Color + i, diffuse);
        if (!(sameWeight && sameSpecular))
            LightingSendColour(effect, used, eLightingId_Light0SpecularColor + i, specular);
    }

    // 3.
    if (!(weightBits == 15 && sameDiffuse))
        for (int32_t c = 0; c < 3; ++c) LightingSend(effect, used, eLightingId_ColorR + c, packed[eDR + c]);
    if (!(weightBits == 15 && sameSpecular))
        for (int32_t c = 0; c < 3; ++c) LightingSend(effect, used, eLightingId_SpecularColorR + c, packed[eSR + c]);

    // 4.
    if (lightBits != 15) {
        LightingSend(effect, used, eLightingId_MinDistance, packed[eA]);
        LightingSend(effect, used, eLightingId_InvDeltaDistance, packed[eB]);
        LightingSend(effect, used, eLightingId_WrapAroundA, packed[eWrapA]);
        LightingSend(effect, used, eLightingId_WrapAroundB, packed[eWrapB]);
        LightingSend(effect, used, eLightingId_AmbientOcclusion, packed[eAO]);
        LightingSend(effect, used, eLightingId_ColorCorrection, packed[eCC]);
        LightingSend(effect, used, eLightingId_ToonPriority, packed[eToonPriority]);
        LightingSend(effect, used, eLightingId_ToonOpacity, packed[eToonOpacity]);
    }
    if (lightBits != 15 || !sameMatrix) {
        LightingSend(effect, used, eLightingId_PositionX, packed[eX]);
        LightingSend(effect, used, eLightingId_PositionY, packed[eY]);
        LightingSend(effect, used, eLightingId_PositionZ, packed[eZ]);
    }

    // 5. SH: the shader's band-2 constant term folds c6's -1 into c0.
    if (!sameSH && used.Contains(eLightingId_SH123)) {
        Color c[9];
        for (int32_t i = 0; i < 9; ++i) c[i] = b->mSH[i];
        float v[9][4];
        if (usesHighSH) {
            c[0] = c[0] + c[6] * -1.0f;
            c[6] = c[6] * 3.0f;
        }
        for (int32_t i = 0; i < 9; ++i) v[i][0] = c[i].r, v[i][1] = c[i].g, v[i][2] = c[i].b, v[i][3] = c[i].a;
        if (usesHighSH) effect.SetVectorArrayParameter(eLightingId_SH45678, 5, &v[4]);
        effect.SetVectorArrayParameter(eLightingId_SH123, 3, &v[1]);
        LightingSend(effect, used, eLightingId_SH0, v[0]);
    } else if (!sameC0) {
        LightingSendColour(effect, used, eLightingId_SH0, b->mSH[0]);
    }

    // 6-8.
    SetVectorParameterIfUsed(effect, used, eLightingId_AmbientParam, 0.0f, 0.0f, 0.0f, b->mAmbientRatio);
    if (!sameLightmap) {
        const Color& d = b->mDiffuseScale;
        const float s = b->mLightmapScale;
        SetVectorParameterIfUsed(effect, used, eLightingId_LightmapParams, std::sqrt(std::max(0.0f, d.r)) * s,
                     std::sqrt(std::max(0.0f, d.g)) * s, std::sqrt(std::max(0.0f, d.b)) * s, 0.0f);
    }
    if (!sameVertexColor) {
        const Color& v = b->mVertexColorScale;
        const Color& d = b->mDiffuseScale;
        SetVectorParameterIfUsed(effect, used, eLightingId_VertexColorParams, v.r * d.r, v.g * d.g, v.b * d.b, v.a);
    }
}
