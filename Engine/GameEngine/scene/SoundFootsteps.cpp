#include "scene/SoundFootsteps.h"

namespace SoundFootsteps {

void EnumMaterial::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumMaterial>(d)
        .AddEnum("Default", eMaterial_Default)
        .AddEnum("Carpet", eMaterial_Carpet)
        .AddEnum("Concrete", eMaterial_Concrete)
        .AddEnum("Concrete (Wet)", eMaterial_ConcreteWet)
        .AddEnum("Dirt", eMaterial_Dirt)
        .AddEnum("Grass", eMaterial_Grass)
        .AddEnum("Grass (Tall)", eMaterial_GrassTall)
        .AddEnum("Gravel", eMaterial_Gravel)
        .AddEnum("Leaves", eMaterial_Leaves)
        .AddEnum("Linoleum", eMaterial_Linoleum)
        .AddEnum("Metal (Thick)", eMaterial_MetalThick)
        .AddEnum("Metal (Thin)", eMaterial_MetalThin)
        .AddEnum("Mud", eMaterial_Mud)
        .AddEnum("Puddle", eMaterial_Puddle)
        .AddEnum("Sand", eMaterial_Sand)
        .AddEnum("Snow", eMaterial_Snow)
        .AddEnum("Tile (Hard)", eMaterial_TileHard)
        .AddEnum("Wood", eMaterial_Wood);
}

} // namespace SoundFootsteps
