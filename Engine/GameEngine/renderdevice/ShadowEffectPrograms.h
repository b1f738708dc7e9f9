#pragma once
// The project's programs of the shadow projection families ("DirectionalLightShadow",
// "CascadeLightShadow", "LastCascadeLightShadow"): drawn over a pass's grid cells, each pixel
// compares the scene point under it with the light's shadow map and darkens the colour target
// toward the scene's "Shadow Color". docs/shadows.md records the formula.
#include <cstdint>

#include "renderdevice/K3EffectBinaryDataGlsl.h"

// Whether the type is one of the three projection families.
bool IsShadowProjectionEffectType(int32_t type);
// Appends the type's pass for the resolved variance ("_PCF": the map compares in the sampler;
// "_SHARP": one tap instead of the kernel); false (nothing appended) for another type.
bool BuildShadowProjectionPasses(int32_t type, uint32_t variance, K3EffectBinaryDataGlsl& out);
