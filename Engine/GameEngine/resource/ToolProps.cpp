#include "resource/ToolProps.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "resource/PropertySet.h"

namespace {

int SerializeToolProps(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* props = static_cast<ToolProps*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!props || !s) return eMetaOp_Fail;
    if (s->IsWrite()) {
        bool none = false;
        return s->SerializeBool(&none) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    bool has = false;
    if (!s->SerializeBool(&has)) return eMetaOp_Fail;
    props->mbHasProps = has;
    if (!has) return eMetaOp_Succeed;
    PropertySet dropped;
    return Meta::PerformOperation(&dropped, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize,
                                  s);
}

} // namespace

void ToolProps::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ToolProps, mbHasProps, 0);
    d.mMinStoredSize = 1;
    d.InstallOperation(MetaOperation_Serialize, &SerializeToolProps);
}
