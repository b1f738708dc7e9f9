#pragma once
// The project's shader programs: for an effect type, quality, binary features and variance
// key, the passes of the compiled entry (GLSL texts, render state, vertex components,
// parameter ids). An entry is compiled for the features and variance the key resolves to
// against the binary's features, which may differ from the binary's own features.
// Families without programs of their own yet carry FX_Null's, which draw nothing
// (docs/effects.md lists them).
#include <cstdint>
#include <string>

#include "renderdevice/K3EffectBinaryDataGlsl.h"

// Fills out (platform PC, variance = the resolved key, passes, sampler states); false for
// a type outside the table.
bool BuildEffectEntry(int32_t type, int32_t quality, uint32_t binaryFeatures, uint32_t variance,
                      K3EffectBinaryDataGlsl& out);

// Whether the type draws with programs of its own (else it stands in with FX_Null's).
bool HasOwnEffectPrograms(int32_t type);

// A stored program text as the device compiles it: each line `#include "<name>"` replaced by
// the named program library (renderdevice/MeshEffectPrograms.h). False, with why, for a name no
// library has.
bool ExpandEffectProgramText(const std::string& text, std::string& out, std::string& why);
