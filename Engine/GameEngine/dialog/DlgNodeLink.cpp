#include "dialog/DlgNodeLink.h"

#include "meta/IntrinsicTypes.h"

namespace {
// Links keep the ids of their targets.
int DlgNodeLinkKeepIDs(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }
} // namespace

MetaClassDescription* DlgNodeLink::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgNodeLink>();
}

void DlgNodeLink::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNodeLink, DlgObjIDOwner);
    GE_META_MEMBER(d, DlgNodeLink, mRequiredCCType, 0);
    d.InstallOperation(::MetaOperation_ClearDlgObjIDs, &DlgNodeLinkKeepIDs);
}

MetaClassDescription* DlgChainHead::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgChainHead>();
}

void DlgChainHead::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgChainHead, DlgObjIDOwner);
    GE_META_MEMBER(d, DlgChainHead, mLink, 0);
}
