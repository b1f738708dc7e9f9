#include "scene/MovieCaptureInfo.h"

namespace {
int Answer1(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

void MovieCaptureInfo::EnumCompressorType::BuildMetaClass(MetaClassDescription& d) {
    MetaEnum::Build<EnumCompressorType>(d)
        .AddEnum("Uncompressed", eUncompressed)
        .AddEnum("CVID", eCVID)
        .AddEnum("IV32", eIV32)
        .AddEnum("MSVC", eMSVC)
        .AddEnum("IV50", eIV50);
}

void MovieCaptureInfo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, MovieCaptureInfo, mFPS, 0);
    GE_META_MEMBER(d, MovieCaptureInfo, mCType, 0);
    d.InstallOperation(MetaOperation_Op4, &Answer1);
}
