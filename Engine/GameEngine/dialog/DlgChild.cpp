#include "dialog/DlgChild.h"

#include "dialog/DlgOwnedArrayMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

// ---- DlgChild

void DlgChild::ResolveDefaults(bool clearID) {
    if (clearID) mDlgObjID.Clear();
    mDlgObjectProps.RefreshUserAndProductionParents(*this);
}

void DlgChild::GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) {
    AppendMatchingGroupSets(group, eDlgCat_AllChildren, GetType(), out);
}

void DlgChild::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgChild, DlgChainHead);
    d.GetFirstMember()->mFlags |= MemberFlag_NoEquivalence;
    GE_META_MEMBER(d, DlgChild, mName, 0);
    GE_META_BASE(d, DlgChild, DlgVisibilityConditionsOwner);
    GE_META_BASE(d, DlgChild, DlgObjectPropsOwner);
    GE_META_MEMBER(d, DlgChild, mParent, MemberFlag_NoEquivalence);
}

// ---- DlgChildSet

namespace {

// The complete object of a child and its concrete description.
MetaClassDescription* DlgChildSetConcrete(DlgChild* child, void** complete) {
    *complete = child->GetObjectPtr();
    return child->GetMetaClassDescription();
}

// A new child of class desc: copied from source when given, else default-made. Null when the
// class is not a child class the set may hold.
DlgChild* DlgChildSetMake(MetaClassDescription* desc, MetaClassDescription* family, const void* source) {
    if (!desc || !family || !desc->IsDerivedFrom(family)) return nullptr;
    return DlgOwnedArrayNew<DlgChild>(desc, source);
}

} // namespace

void DlgChildSet::DeleteChild(DlgChild* child) { DlgOwnedArrayDelete(child); }

DlgChildSet::DlgChildSet(const DlgChildSet& other) { *this = other; }

DlgChildSet& DlgChildSet::operator=(const DlgChildSet& other) {
    if (this == &other) return *this;
    ClearChildren();
    for (const Ptr<DlgChild>& source : other.mChildren) {
        if (!source) continue;
        void* complete = nullptr;
        MetaClassDescription* desc = DlgChildSetConcrete(source.get(), &complete);
        AddChild(DlgChildSetMake(desc, ::GetMetaClassDescription<DlgChild>(), complete));
    }
    mParent = other.mParent;
    return *this;
}

DlgChildSet::~DlgChildSet() { ClearChildren(); }

MetaClassDescription* DlgChildSet::GetMetaClassDescription() const { return ::GetMetaClassDescription<DlgChildSet>(); }

bool DlgChildSet::AddChild(DlgChild* child) {
    if (!child) return false;
    if (mChildren.PushBack(Ptr<DlgChild>(child))) return true;
    DeleteChild(child);
    return false;
}

DlgChild* DlgChildSet::FindChildByID(const DlgObjID& id, int32_t* index) const {
    if (index) *index = -1;
    for (int32_t i = 0; i < mChildren.GetSize(); ++i) {
        DlgChild* child = mChildren[i].get();
        if (child && child->mDlgObjID == id) {
            if (index) *index = i;
            return child;
        }
    }
    return nullptr;
}

DlgChild* DlgChildSet::FindChildByLink(const DlgObjID& id) const {
    for (const Ptr<DlgChild>& child : mChildren)
        if (child && child->mLink.mDlgObjID == id) return child.get();
    return nullptr;
}

void DlgChildSet::ClearChildren() {
    for (Ptr<DlgChild>& child : mChildren) DeleteChild(child.get());
    mChildren.SetSize(0);
}

int DlgChildSet::MetaOperation_Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* set = static_cast<DlgChildSet*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!set || !s) return eMetaOp_Fail;
    MetaClassDescription* family = s->IsWrite() ? nullptr : set->GetChildMetaClassDescription();
    auto make = [family](MetaClassDescription* desc) { return DlgChildSetMake(desc, family, nullptr); };
    return DlgOwnedArraySerialize(s, "mChildren", set->mChildren, make, "child",
                                  family ? family->GetTypeName() : String("child"), false)
               ? eMetaOp_Succeed
               : eMetaOp_Fail;
}

int DlgChildSet::MetaOperation_ObjectCrc(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* set = static_cast<DlgChildSet*>(obj);
    if (!set || !arg) return eMetaOp_Fail;
    bool ok = true;
    for (Ptr<DlgChild>& child : set->mChildren) {
        void* complete = nullptr;
        MetaClassDescription* desc = DlgChildSetConcrete(child.get(), &complete);
        if (Meta::PerformOperation(complete, desc, nullptr, ::MetaOperation_ObjectCrc, arg) == eMetaOp_Fail) ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgChildSet::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                    void* arg) {
    auto* set = static_cast<DlgChildSet*>(obj);
    if (!set) return eMetaOp_Fail;
    bool ok = Meta::CollectObjectsOfTypeDefault(obj, desc, m, arg) != eMetaOp_Fail;
    for (Ptr<DlgChild>& child : set->mChildren) {
        void* complete = nullptr;
        MetaClassDescription* childDesc = DlgChildSetConcrete(child.get(), &complete);
        if (Meta::PerformOperation(complete, childDesc, nullptr, ::MetaOperation_CollectObjectsOfType, arg) ==
            eMetaOp_Fail)
            ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DlgChildSet::MetaOperation_ClearDlgObjIDs(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* set = static_cast<DlgChildSet*>(obj);
    if (!set) return eMetaOp_Fail;
    for (Ptr<DlgChild>& child : set->mChildren) {
        void* complete = nullptr;
        MetaClassDescription* desc = DlgChildSetConcrete(child.get(), &complete);
        Meta::PerformOperation(complete, desc, nullptr, ::MetaOperation_ClearDlgObjIDs, arg);
    }
    return eMetaOp_Succeed;
}

void DlgChildSet::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, DlgChildSet, mParent, uint32_t(MetaFlag_NotSerialized) | uint32_t(MemberFlag_NoEquivalence));
    d.InstallOperation(::MetaOperation_Serialize, &DlgChildSet::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_ObjectCrc, &DlgChildSet::MetaOperation_ObjectCrc);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &DlgChildSet::MetaOperation_CollectObjectsOfType);
    d.InstallOperation(::MetaOperation_ClearDlgObjIDs, &DlgChildSet::MetaOperation_ClearDlgObjIDs);
    d.mMinStoredSize = 4;
}
