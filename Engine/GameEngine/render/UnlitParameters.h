#pragma once
// The texture group (3) and the lighting group (4) as far as unlit drawing reads them: the
// texture block's maps bound to their samplers, and the shading block's first lighting
// coefficient (the flat colour of unlit drawing, "sSHParam0"). Lit drawing's lights, SH
// bands and texture matrices are not written here. Main thread only.
class K3GlslEffect;
struct K3EffectParameters;

// Group 3: every map of the TextureParams the pass samples (an empty map unbinds it).
void SetTextureMapParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                             const void* previous);
// Group 4: the flat colour of the ShadingParams, when the pass reads it and it differs from
// the block applied last.
void SetUnlitLightingParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                                const void* previous);
