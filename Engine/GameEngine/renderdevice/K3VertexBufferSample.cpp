#include "renderdevice/K3VertexBufferSample.h"

#include "meta/Meta.h"

namespace K3VertexBufferSampleMeta {

int Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    auto* value = static_cast<K3VertexBufferSampleBase*>(obj);
    K3VertexSampleDataBase* buffer = K3VertexSampleDataPtr_GetOrCreate(value->mpData);
    if (!buffer) return eMetaOp_Fail;
    const int result = Meta::PerformOperation(buffer, ::GetMetaClassDescription<K3VertexSampleDataBase>(), nullptr,
                                              MetaOperation_Serialize, arg);
    return result != eMetaOp_Fail ? eMetaOp_Succeed : eMetaOp_Fail;
}

void Build(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &Serialize);
    d.mMinStoredSize = Meta::GetMinStoredSize(::GetMetaClassDescription<K3VertexSampleDataBase>());
}

} // namespace K3VertexBufferSampleMeta
