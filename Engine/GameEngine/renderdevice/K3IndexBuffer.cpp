#include "renderdevice/K3IndexBuffer.h"

#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

namespace {

int SerializeIndexBuffer(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    return Meta::MetaOperation_Serialize(obj, desc, member, arg) == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

} // namespace

void K3IndexBuffer::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3IndexBuffer, mFormat, 0);
    GE_META_MEMBER(d, K3IndexBuffer, mNumIndicies, 0);
    GE_META_MEMBER(d, K3IndexBuffer, mFlags, 0);
    GE_META_MEMBER(d, K3IndexBuffer, mUsage, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    d.InstallOperation(MetaOperation_Serialize, &SerializeIndexBuffer);
}
