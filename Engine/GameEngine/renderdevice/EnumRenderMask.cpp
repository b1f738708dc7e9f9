#include "renderdevice/EnumRenderMask.h"

void EnumRenderMaskWrite::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumRenderMaskWrite>(d)
        .AddEnum("eRenderMaskWrite_None", eRenderMaskWrite_None)
        .AddEnum("eRenderMaskWrite_Set", eRenderMaskWrite_Set)
        .AddEnum("eRenderMaskWrite_Clear", eRenderMaskWrite_Clear);
}

void EnumRenderMaskTest::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumRenderMaskTest>(d)
        .AddEnum("eRenderMaskTest_None", eRenderMaskTest_None)
        .AddEnum("eRenderMaskTest_Set", eRenderMaskTest_Set)
        .AddEnum("eRenderMaskTest_Clear", eRenderMaskTest_Clear);
}
