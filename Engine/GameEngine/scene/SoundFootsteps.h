#pragma once
// SoundFootsteps::EnumMaterial: the ground material of a walk-box triangle, which picks
// its footstep sounds. Description "SoundFootsteps::EnumMaterial", flags 0x8008, members
// "mVal" (the named values below, compared exactly) and "Baseclass_EnumBase"; stored as a
// block holding the int. A new value is "Default" (1).
#include <cstdint>

#include "meta/EnumBase.h"

namespace SoundFootsteps {

struct EnumMaterial : EnumBase {
    enum : int32_t {
        eMaterial_Default = 1,
        eMaterial_Carpet = 2,
        eMaterial_Concrete = 3,
        eMaterial_ConcreteWet = 4,
        eMaterial_Dirt = 5,
        eMaterial_Grass = 6,
        eMaterial_GrassTall = 7,
        eMaterial_Gravel = 8,
        eMaterial_Leaves = 9,
        eMaterial_Linoleum = 10,
        eMaterial_MetalThick = 11,
        eMaterial_MetalThin = 12,
        eMaterial_Mud = 13,
        eMaterial_Puddle = 14,
        eMaterial_Sand = 15,
        eMaterial_Snow = 16,
        eMaterial_TileHard = 17,
        eMaterial_Wood = 18,
    };

    int32_t mVal = eMaterial_Default;

    GE_META_CLASS("SoundFootsteps::EnumMaterial", 0);
};

// Maps keyed by a material run in signed value order.
inline bool operator<(const EnumMaterial& a, const EnumMaterial& b) { return a.mVal < b.mVal; }

} // namespace SoundFootsteps
