#include "renderdevice/EnumMeshDebugRenderType.h"

void EnumMeshDebugRenderType::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumMeshDebugRenderType>(d)
        .AddEnum("eMeshRender_Solid", eMeshRender_Solid)
        .AddEnum("eMeshRender_Wirefame", eMeshRender_Wirefame);
}
