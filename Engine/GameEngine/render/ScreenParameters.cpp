#include "render/ScreenParameters.h"

#include <cmath>

#include "render/AfterEffectState.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3RenderTarget.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/ScreenTargets.h"
#include "renderdevice/CameraHost.h"
#include "scene/SceneRenderSeam.h"

namespace {

float gScreenFrameTime = 0.0f;

// Waits for the texture's mips, then binds it; nothing without a texture.
void ScreenBindTexture(K3GlslEffect& effect, int32_t id, K3Texture* texture) {
    if (!texture) return;
    texture->WaitForRequiredMips();
    effect.SetTextureParameter(id, texture);
}

// The read target of a screen slot, bound when the id is used; without a target the
// sampler keeps what it had.
void ScreenBindSlot(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, int32_t slot) {
    if (!used.Contains(id)) return;
    if (K3RenderTarget* target = GetScreenTargetForRead(slot)) ScreenBindTexture(effect, id, &target->mTexture);
}

void ScreenBindLookup(K3GlslEffect& effect, const K3EffectParameters& used, int32_t id, K3Texture* (*get)()) {
    if (used.Contains(id)) ScreenBindTexture(effect, id, get());
}

bool ScreenUsesAny(const K3EffectParameters& used, int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id)
        if (used.Contains(id)) return true;
    return false;
}

void ScreenVector(K3GlslEffect& effect, int32_t id, float x, float y, float z, float w) {
    const float v[4] = {x, y, z, w};
    effect.SetVectorParameter(id, v);
}

} // namespace

void ScreenParams::SetDepthTexture(K3RenderTarget* target) {
    if (target) mpDepthTexture = &target->mTexture;
}

void ScreenParams::UpdateHash() {
    ParamHash h;
    h.Feed(mScreenDepth), h.Feed(mX0), h.Feed(mY0), h.Feed(mX1), h.Feed(mY1);
    h.Feed(ParamHashId(mpDepthTexture));
    mKey = h.Get();
    uint32_t variance = 0;
    if (GetAfterEffectRootType() == kScreenDepthOfFieldEffectType) variance |= kEffectVarianceDepthOfFieldChain;
    if (RenderDevice::HasCap(eRenderCap_ShadowMapDepth)) variance |= kEffectVariancePcf;
    if (!RenderDevice::HasCap(eRenderCap_INTZ)) variance |= kEffectVarianceDepthTexture;
    if (GetAfterEffectSharpShadows()) variance |= kEffectVarianceSharpShadows;
    mVariance = variance;
}

void SetScreenFrameTime(float seconds) { gScreenFrameTime = seconds; }
float GetScreenFrameTime() { return gScreenFrameTime; }

void SetScreenParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                         const void* /*previous*/) {
    const auto* p = static_cast<const ScreenParams*>(static_cast<const RenderParamBlockHeader*>(block));
    // 1. Always.
    effect.SetFloatParameter(142, GetSelectionDimAmount());
    const Vector2 texel = GetScreenTexelSize();
    effect.SetFloatParameter(143, texel.x);
    effect.SetFloatParameter(144, texel.y);

    // 2. Screen targets.
    ScreenBindSlot(effect, used, 85, 2);
    ScreenBindSlot(effect, used, 86, 3);
    ScreenBindSlot(effect, used, 87, 4);
    ScreenBindSlot(effect, used, 88, 5);
    ScreenBindSlot(effect, used, 83, 0);
    if (used.Contains(84)) {
        if (p && p->mpDepthTexture)
            ScreenBindTexture(effect, 84, p->mpDepthTexture);
        else
            ScreenBindSlot(effect, used, 84, 1);
    }
    ScreenBindSlot(effect, used, 91, 7);
    ScreenBindSlot(effect, used, 90, GetAfterEffectOutputSlot());

    // 3. Levels.
    const RenderPostEffectGlobals& post = RenderPostEffectGlobals::Get();
    if (used.Contains(135)) effect.SetFloatParameter(135, post.mLevels[1]);
    if (used.Contains(136)) effect.SetFloatParameter(136, post.mLevels[0]);
    if (used.Contains(137)) effect.SetFloatParameter(137, post.mLevels[2]);

    // 4. The dynamic light map, white without one.
    if (used.Contains(75)) {
        K3RenderTarget* target = GetScreenTargetForRead(14);
        ScreenBindTexture(effect, 75, target ? &target->mTexture : BuiltInRenderResources::GetWhiteTexture());
    }

    // 5. More targets and the lookups.
    ScreenBindSlot(effect, used, 93, 8);
    ScreenBindSlot(effect, used, 94, 9);
    ScreenBindSlot(effect, used, 95, 10);
    ScreenBindSlot(effect, used, 97, 12);
    ScreenBindSlot(effect, used, 98, 13);
    ScreenBindLookup(effect, used, 99, &BuiltInRenderResources::GetSmaaAreaLookupTexture);
    ScreenBindLookup(effect, used, 100, &BuiltInRenderResources::GetSmaaSearchLookupTexture);
    ScreenBindLookup(effect, used, 77, &BuiltInRenderResources::GetRandomLookupTexture);

    // 6. Depth of field.
    if (ScreenUsesAny(used, 130, 133)) {
        float farDistance = 0, nearDistance = 0, farFallOff = 0, nearFallOff = 0;
        GetAfterEffectDepthOfField(farDistance, nearDistance, farFallOff, nearFallOff);
        effect.SetFloatParameter(130, farDistance);
        effect.SetFloatParameter(131, nearDistance);
        effect.SetFloatParameter(132, 1.0f / std::fmax(farFallOff, 0.1f));
        effect.SetFloatParameter(133, 1.0f / std::fmax(nearFallOff, 0.1f));
    }

    // 7. Radial blur.
    if (used.Contains(152) || used.Contains(153)) {
        ScreenVector(effect, 152, post.mRadialBlurTint.r, post.mRadialBlurTint.g, post.mRadialBlurTint.b,
                     post.mRadialBlurTintIntensity);
        float d = post.mRadialBlurOuterRadius - post.mRadialBlurInnerRadius;
        if (!(d > 1e-6f)) d = 1e-6f;
        ScreenVector(effect, 153, post.mRadialBlurInnerRadius, 1.0f / d, post.mRadialBlurIntensity,
                     post.mRadialBlurScale);
    }

    // 8. Velocity.
    ScreenBindSlot(effect, used, 105, 18);
    ScreenBindSlot(effect, used, 106, 19);

    // 9, 10. Motion blur.
    if (used.Contains(154)) {
        const float t = GetScreenFrameTime() * 60.0f;
        effect.SetFloatParameter(154, t == 0.0f ? 1.0f : 1.0f / t);
    }
    if (used.Contains(155)) effect.SetFloatParameter(155, post.mMotionBlurIntensity * 0.9f);

    // 11. Blurred depth and occlusion.
    ScreenBindSlot(effect, used, 96, 11);
    ScreenBindSlot(effect, used, 101, 16);
    ScreenBindSlot(effect, used, 102, 17);

    // 12. The after-effect camera's projection factors.
    if (used.Contains(145)) {
        float nearClip = 0, farClip = 0, h = 0, v = 0;
        GetAfterEffectClipPlanes(nearClip, farClip);
        GetAfterEffectFrustumFactors(h, v);
        const float a = 2.0f * std::tan(h * 0.5f), b = 2.0f * std::tan(v * 0.5f);
        ScreenVector(effect, 145, a, b, 1.0f / (a * farClip * 800.0f), 1.0f / (b * farClip * 800.0f));
    }
    // 13.
    if (used.Contains(146)) ScreenVector(effect, 146, GetAfterEffectOcclusionRadius(), 0, 0, 0);
    if (p) {
        // 14, 15.
        if (used.Contains(147)) effect.SetFloatParameter(147, p->mScreenDepth);
        if (used.Contains(161)) {
            const float corners[4][4] = {
                {p->mX0, p->mY0, 0, 0}, {p->mX0, p->mY1, 0, 0}, {p->mX1, p->mY1, 0, 0}, {p->mX1, p->mY0, 0, 0}};
            effect.SetVectorArrayParameter(161, 4, corners);
        }
    }

    // 16. Anti-aliasing frame sizes.
    if (ScreenUsesAny(used, 148, 151)) {
        int32_t width = 0, height = 0;
        CameraHostRenderSize(width, height);
        const float w = float(width), h = float(height);
        ScreenVector(effect, 148, -0.5f / w, -0.5f / h, 0.5f / w, 0.5f / h);
        ScreenVector(effect, 149, -2.0f / w, -2.0f / h, 2.0f / w, 2.0f / h);
        ScreenVector(effect, 150, 8.0f / w, 8.0f / h, -4.0f / w, -4.0f / h);
        ScreenVector(effect, 151, 1.0f, -1.0f, 0.25f, -0.25f);
    }
}
