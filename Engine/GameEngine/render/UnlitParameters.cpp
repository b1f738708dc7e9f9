#include "render/UnlitParameters.h"

#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3Texture.h"
#include "render/ParamBlocks.h"

namespace {

constexpr int32_t kUnlitFlatColourId = 27; // sSHParam0

struct UnlitMapSlot {
    int32_t id;
    K3Texture* TextureParams::*map;
};

constexpr UnlitMapSlot kUnlitMapSlots[] = {
    {64, &TextureParams::mpDiffuseMap},     {65, &TextureParams::mpSpecularMap},
    {66, &TextureParams::mpNormalMap},      {67, &TextureParams::mpReflectionMap},
    {68, &TextureParams::mpLightMap},       {69, &TextureParams::mpStaticShadowMap},
    {70, &TextureParams::mpDetailMap},      {71, &TextureParams::mpDetailNormalMap},
    {73, &TextureParams::mpToonLookupMap},  {78, &TextureParams::mpSubsurfaceMap},
};

} // namespace

void SetTextureMapParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block, const void*) {
    const auto* textures = static_cast<const TextureParams*>(block);
    for (const UnlitMapSlot& slot : kUnlitMapSlots) {
        if (!used.Contains(slot.id)) continue;
        effect.SetTextureParameter(slot.id, textures->*slot.map);
    }
}

void SetUnlitLightingParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                                const void* previous) {
    if (!used.Contains(kUnlitFlatColourId)) return;
    const Color& colour = static_cast<const ShadingParams*>(block)->mSH[0];
    if (previous && static_cast<const ShadingParams*>(previous)->mSH[0] == colour) return;
    const float value[4] = {colour.r, colour.g, colour.b, colour.a};
    effect.SetVectorParameter(kUnlitFlatColourId, value);
}
