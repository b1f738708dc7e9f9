#pragma once
// The lighting group (4) of lit drawing: ShadingParams::SetupLighting fills the block from a
// light-group instance (four direct light slots, nine spherical-harmonic colours that carry
// every other light and the ambient light, colour scales, options), its handler writes it
// into shader constants with four lights packed per vector (slot i in component 3 - i), and
// ExportLightConstants hands the same per-light values to code that lights on the CPU.
// Main thread only.
#include "core/Color.h"

class K3GlslEffect;
struct K3EffectParameters;

// Rows of one component per light slot (component i = slot i): minimum distance,
// 1 / max(0.01, max - min), 1 / (1 + wrap), wrap / (1 + wrap), object-space x, y, z. Then
// each slot's diffuse colour and the nine SH colours as the block holds them.
struct LightConstantsRecord {
    float mRows[7][4] = {};
    Color mDiffuse[4];
    Color mSH[9];
};

// Group 4 (block and previous are ShadingParams; previous may be null): only what differs
// from the previous block is sent, and "sLightAmbientParam" every time.
void SetLightingParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                           const void* previous);
