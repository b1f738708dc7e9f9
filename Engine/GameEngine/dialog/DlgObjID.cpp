#include "dialog/DlgObjID.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

const DlgObjID& DlgObjID::Null() {
    static const DlgObjID sNull(Symbol("_*_**_TheEnd_**_*_"));
    return sNull;
}

DlgObjID::DlgObjID() : mID(Null().mID) {}

void DlgObjID::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, DlgObjID, mID, 0); }

MetaClassDescription* DlgObjIDOwner::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgObjIDOwner>();
}

int DlgObjIDOwner::MetaOperation_ClearDlgObjIDs(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                void* arg) {
    if (!obj) return eMetaOp_Succeed;
    static_cast<DlgObjIDOwner*>(obj)->mDlgObjID.Clear();
    // Contained owners (children, conditions) are cleared through their own operation.
    Meta::PerformOperationOnMembers(obj, desc, m, ::MetaOperation_ClearDlgObjIDs,
                                    Meta::GetDefaultOperation(::MetaOperation_ClearDlgObjIDs), arg);
    return eMetaOp_Succeed;
}

void DlgObjIDOwner::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgObjIDOwner, mDlgObjID, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_ClearDlgObjIDs, &DlgObjIDOwner::MetaOperation_ClearDlgObjIDs);
}

MetaClassDescription* TaskOwner::GetMetaClassDescription() const { return ::GetMetaClassDescription<TaskOwner>(); }

namespace {
int TaskOwnerSerialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    return Meta::MetaOperation_Serialize(obj, desc, m, arg);
}
} // namespace

int DlgOperationDone(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

void TaskOwner::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER_AS(d, TaskOwner, mTaskID, MetaULong, MemberFlag_NoEquivalence);
    d.InstallOperation(MetaOperation_Serialize, &TaskOwnerSerialize);
    d.InstallOperation(MetaOperation_Op4, &DlgOperationDone);
}

void DlgObjIDAndDlg::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgObjIDAndDlg, mID, 0);
    GE_META_MEMBER(d, DlgObjIDAndDlg, mDlg, 0);
}
