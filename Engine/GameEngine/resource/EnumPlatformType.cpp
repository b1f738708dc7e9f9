#include "resource/EnumPlatformType.h"

void EnumPlatformType::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumPlatformType>(d)
        .AddEnum("ePlatform_None", ePlatform_None)
        .AddEnum("ePlatform_All", ePlatform_All)
        .AddEnum("ePlatform_PC", ePlatform_PC)
        .AddEnum("ePlatform_Wii", ePlatform_Wii)
        .AddEnum("ePlatform_Xbox", ePlatform_Xbox)
        .AddEnum("ePlatform_PS3", ePlatform_PS3)
        .AddEnum("ePlatform_Mac", ePlatform_Mac)
        .AddEnum("ePlatform_iPhone", ePlatform_iPhone)
        .AddEnum("ePlatform_Android", ePlatform_Android)
        .AddEnum("ePlatform_Vita", ePlatform_Vita)
        .AddEnum("ePlatform_Count", ePlatform_Count);
}
