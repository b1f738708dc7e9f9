#include "renderdevice/K3VertexBuffer.h"

#include "meta/ContainerMeta.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

namespace {

int SerializeVertexBuffer(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg) {
    auto* buffer = static_cast<K3VertexBuffer*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!buffer || !s) return eMetaOp_Fail;
    // A dynamic buffer's contents live only on the device: there is nothing to store.
    if (s->IsWrite() && buffer->mUsage == K3VertexBuffer::eUsageDynamic) return eMetaOp_Fail;
    return Meta::MetaOperation_Serialize(obj, desc, member, arg) == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

} // namespace

int32_t K3VertexComponent::ByteSize(int32_t type, uint32_t count) {
    switch (type) {
    case eVTypeFloat: return int32_t(4 * count);
    case eVTypeS8N:
    case eVTypeU8N:
    case eVTypeS8:
    case eVTypeU8: return int32_t(count);
    case eVTypeS16N:
    case eVTypeU16N:
    case eVTypeS16:
    case eVTypeU16: return int32_t(2 * count);
    case eVTypeN11_11_10: return 4;
    default: return 0;
    }
}

void K3VertexComponent::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3VertexComponent, mOffset, 0);
    GE_META_MEMBER(d, K3VertexComponent, mCount, 0);
    GE_META_MEMBER(d, K3VertexComponent, mType, 0)
        .AddEnum("eVTypeNone", eVTypeNone)
        .AddEnum("eVTypeFloat", eVTypeFloat)
        .AddEnum("eVTypeS8N", eVTypeS8N)
        .AddEnum("eVTypeU8N", eVTypeU8N)
        .AddEnum("eVTypeS16N", eVTypeS16N)
        .AddEnum("eVTypeU16N", eVTypeU16N);
}

int32_t K3VertexBuffer::SetComponent(int32_t slot, uint32_t offset, uint32_t count, int32_t type) {
    if (slot < 0 || slot >= kComponentSlots) return 0;
    mVertexComponents[slot] = {offset, count, type};
    return K3VertexComponent::ByteSize(type, count);
}

bool K3VertexBuffer::HasComponent(int32_t slot) const {
    return slot >= 0 && slot < kComponentSlots && mVertexComponents[slot].mType != K3VertexComponent::eVTypeNone;
}

void K3VertexBuffer::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3VertexBuffer, mNumVerts, 0);
    GE_META_MEMBER(d, K3VertexBuffer, mVertSize, 0);
    GE_META_MEMBER(d, K3VertexBuffer, mType, 0);
    GE_META_MEMBER(d, K3VertexBuffer, mFlags, 0);
    GE_META_MEMBER(d, K3VertexBuffer, mUsage, 0);
    GE_META_MEMBER(d, K3VertexBuffer, mVertexComponents, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    d.InstallOperation(MetaOperation_Serialize, &SerializeVertexBuffer);
}
