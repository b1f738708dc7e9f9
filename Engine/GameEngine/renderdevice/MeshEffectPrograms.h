#pragma once
// The programs of the mesh passes: "Mesh" (lit drawing), the pre-pass, glow, shadow-map,
// G-buffer, toon-outline, depth-of-field, dynamic-light-map and velocity families. Each entry is a
// short text of defines (features, variance, what the pass reads, its sampler stages) that
// includes one shared program library per stage; the device expands the include
// (ExpandEffectProgramText), so the effect archive stores only the defines.
#include <cstdint>
#include <string>

#include "renderdevice/K3EffectBinaryDataGlsl.h"

// Whether the type is one of the mesh pass families.
bool IsMeshPassEffectType(int32_t type);

// Adds the type's passes for the resolved features and variance; false for a type that is
// no mesh pass family.
bool BuildMeshPassEffectPasses(int32_t type, int32_t quality, uint32_t features, uint32_t variance,
                               K3EffectBinaryDataGlsl& out);

// The shared library text of a stage by its include name ("mesh_vertex", "mesh_fragment");
// null for another name.
const std::string* FindMeshProgramLibrary(const std::string& name);
