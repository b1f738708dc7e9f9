#pragma once
// The project's programs of the full-screen after effects (glow, depth of field, selection
// dimming, the four blur levels, levels, radial and motion blur, ambient occlusion and its
// depth inputs, FXAA and the three SMAA steps). docs/effects.md records each one's formula
// and pass count.
#include <cstdint>

#include "renderdevice/K3EffectBinaryDataGlsl.h"

// Whether the type is one of these after effects.
bool IsScreenEffectType(int32_t type);
// Appends the type's passes for the resolved variance; false (nothing appended) for a type
// that is not one of these after effects.
bool BuildScreenEffectPasses(int32_t type, uint32_t variance, K3EffectBinaryDataGlsl& out);
