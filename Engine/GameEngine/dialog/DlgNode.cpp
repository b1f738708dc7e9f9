#include "dialog/DlgNode.h"

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

DlgNode::DlgNode(int32_t chainContextType)
    : mPrev(DlgObjID(), chainContextType), mNext(DlgObjID(), chainContextType),
      mChainContextTypeID(chainContextType) {}

DlgNode::DlgNode(const DlgNode& other)
    : WeakPointerID(other), DlgObjIDOwner(other), DlgObjectPropsOwner(other), DlgVisibilityConditionsOwner(other),
      DlgStatePropKeyOwner(other), TaskOwner(other), mPrev(other.mPrev), mNext(other.mNext),
      mName(other.mName), mFlags(other.mFlags), mChainContextTypeID(other.mChainContextTypeID) {}

DlgNode& DlgNode::operator=(const DlgNode& other) {
    if (this == &other) return *this;
    DlgObjIDOwner::operator=(other);
    DlgObjectPropsOwner::operator=(other);
    DlgVisibilityConditionsOwner::operator=(other);
    DlgStatePropKeyOwner::operator=(other);
    TaskOwner::operator=(other);
    mPrev = other.mPrev;
    mNext = other.mNext;
    mName = other.mName;
    mFlags = other.mFlags;
    mChainContextTypeID = other.mChainContextTypeID;
    return *this;
}

DlgNode::~DlgNode() { mChildSets.clear(); }

void DlgNode::ResolveDefaults() {
    if (mChainContextTypeID == eDlgCC_Unspecified) {
        const uint32_t* flags = GetClassFlags();
        const uint32_t bits = flags ? *flags : 0;
        int32_t type = eDlgCC_Unspecified;
        if (bits & 0x1) type = eDlgCC_Action;
        else if (bits & 0x4) type = eDlgCC_Data;
        mChainContextTypeID = type;
        mPrev.mRequiredCCType = type;
        mNext.mRequiredCCType = type;
    }
    mDlgObjectProps.RefreshUserAndProductionParents(*this);
}

void DlgNode::GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) {
    AppendMatchingGroupSets(group, eDlgCat_AllNodes, GetType(), out);
}

DlgChildSet* DlgNode::FindChildSet(Symbol name) const {
    auto it = mChildSets.find(name);
    return it == mChildSets.end() ? nullptr : it->second;
}

DlgChild* DlgNode::FindChild(const DlgObjID& id, Symbol* outName, int32_t* outIndex) const {
    if (outName) *outName = Symbol();
    if (outIndex) *outIndex = -1;
    for (const auto& [name, set] : mChildSets) {
        if (!set) continue;
        int32_t index = -1;
        if (DlgChild* child = set->FindChildByID(id, &index)) {
            if (outName) *outName = name;
            if (outIndex) *outIndex = index;
            return child;
        }
    }
    return nullptr;
}

DlgChild* DlgNode::FindChildByName(Symbol name) const {
    for (const auto& entry : mChildSets) {
        if (!entry.second) continue;
        for (const Ptr<DlgChild>& child : entry.second->mChildren)
            if (child && child->mName == name) return child.get();
    }
    return nullptr;
}

int32_t DlgNode::CollectObjIDs(std::vector<DlgObjID>& out, bool includeSelf) const {
    const size_t before = out.size();
    if (includeSelf) out.push_back(mDlgObjID);
    for (const auto& entry : mChildSets) {
        if (!entry.second) continue;
        for (const Ptr<DlgChild>& child : entry.second->mChildren)
            if (child) out.push_back(child->mDlgObjID);
    }
    return int32_t(out.size() - before);
}

int32_t DlgNode::CollectLinkedIDs(std::vector<DlgObjID>& out) const {
    const size_t before = out.size();
    std::vector<DlgChildSet*> sets;
    GetChildSets(sets);
    for (DlgChildSet* set : sets) {
        if (!set) continue;
        for (const Ptr<DlgChild>& child : set->mChildren)
            if (child && !child->mLink.mDlgObjID.IsNull()) out.push_back(child->mLink.mDlgObjID);
    }
    if (!mNext.mDlgObjID.IsNull()) out.push_back(mNext.mDlgObjID);
    return int32_t(out.size() - before);
}

int32_t DlgNode::CollectChildSetNames(Set<Symbol, DlgNodeSetNameLess>& out) const {
    for (const auto& entry : mChildSets) out.insert(entry.first);
    return int32_t(mChildSets.size());
}

bool DlgNode::CollectChildren(Set<DlgChild*>& out) const {
    bool any = false;
    for (const auto& entry : mChildSets) {
        if (!entry.second) continue;
        for (const Ptr<DlgChild>& child : entry.second->mChildren) {
            if (!child) continue;
            out.insert(child.get());
            any = true;
        }
    }
    return any;
}

DlgObjID DlgNode::GetChainHeadID() const {
    return mFlags.Test(kFlagChainHead) ? mPrev.mDlgObjID : DlgObjID();
}

int DlgNode::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    return Meta::MetaOperation_Serialize(obj, desc, m, arg) == eMetaOp_Fail ? eMetaOp_Fail : eMetaOp_Succeed;
}

void DlgNode::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgNode, DlgObjIDOwner).mFlags |= MemberFlag_NoEquivalence;
    GE_META_BASE(d, DlgNode, DlgVisibilityConditionsOwner);
    GE_META_BASE(d, DlgNode, DlgObjectPropsOwner);
    GE_META_BASE(d, DlgNode, TaskOwner);
    GE_META_MEMBER(d, DlgNode, mPrev, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNode, mNext, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNode, mName, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNode, mFlags, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, DlgNode, mChainContextTypeID, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &DlgNode::MetaOperation_Serialize);
}
