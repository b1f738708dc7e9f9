// The builders of the two small value types of mesh render objects.
#include "meta/IntrinsicTypes.h"
#include "renderdevice/CameraFacingTypes.h"
#include "renderdevice/ZTestFunction.h"

namespace {
int Answer1(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

void CameraFacingTypes::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, CameraFacingTypes, mCameraFacingType, 0);
    d.InstallOperation(MetaOperation_Op4, &Answer1);
}

void ZTestFunction::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ZTestFunction, mZTestType, 0);
    d.InstallOperation(MetaOperation_Op4, &Answer1);
    d.InstallOperation(MetaOperation_Op34, &Answer1);
}
