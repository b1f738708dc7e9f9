#include "renderdevice/BlendMode.h"

BlendMode AdjustBlendModeForAlpha(BlendMode mode, bool first, bool second) {
    if (first || second) {
        if (mode == eBlendMode_Default || mode == eBlendMode_Normal) return eBlendMode_Alpha;
        if (mode == eBlendMode_Add) return eBlendMode_AlphaAdd;
        return mode;
    }
    return mode == eBlendMode_Default ? eBlendMode_Normal : mode;
}

void EnumBlendMode::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumBlendMode>(d)
        .AddEnum("Default", eBlendMode_Default)
        .AddEnum("Normal", eBlendMode_Normal)
        .AddEnum("Alpha", eBlendMode_Alpha)
        .AddEnum("Alpha Alpha Test", eBlendMode_AlphaAlphaTest)
        .AddEnum("Alpha Test", eBlendMode_AlphaTest)
        .AddEnum("Inverse Alpha Test", eBlendMode_InvAlphaTest)
        .AddEnum("Add", eBlendMode_Add)
        .AddEnum("Multiply", eBlendMode_Multiply)
        .AddEnum("Inverse Multiply", eBlendMode_InvMultiply)
        .AddEnum("Alpha Add", eBlendMode_AlphaAdd)
        .AddEnum("Alpha Subtract", eBlendMode_AlphaSubtract)
        .AddEnum("Alpha Inverse Alpha Test", eBlendMode_AlphaInvAlphaTest)
        .AddEnum("Add Alpha Test", eBlendMode_AddAlphaTest)
        .AddEnum("Add Inverse Alpha Test", eBlendMode_AddInvAlphaTest)
        .AddEnum("Multiply Alpha Test", eBlendMode_MultiplyAlphaTest)
        .AddEnum("Multiply Inverse Alpha Test", eBlendMode_MultiplyInvAlphaTest);
}
