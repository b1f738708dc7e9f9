#include "dialog/Dlg.h"

#include <unordered_set>

#include "core/CallbackList.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgOwnedArrayMeta.h"
#include "meta/ContainerMeta.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "script/ScriptEngineHost.h"
#include "stream/ResourceAddress.h"
#include "text/Languages.h"

// ---- DlgFolderChild, DlgFolder

MetaClassDescription* DlgFolderChild::GetMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgFolderChild>();
}

const DlgChildClassInfo* DlgFolderChild::GetTypeSymbol() const { return GetDlgFolderChildClassInfo(); }

void DlgFolderChild::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, DlgFolderChild, DlgChild); }

MetaClassDescription* DlgFolder::GetMetaClassDescription() const { return ::GetMetaClassDescription<DlgFolder>(); }

MetaClassDescription* DlgFolder::GetChildMetaClassDescription() const {
    return ::GetMetaClassDescription<DlgFolderChild>();
}

void DlgFolder::GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) {
    AppendMatchingGroupSets(group, eDlgCat_AllFolders, eDlgCat_AllFolders, out);
}

void DlgFolder::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, DlgFolder, DlgObjIDOwner).mFlags |= MemberFlag_NoEquivalence;
    GE_META_BASE(d, DlgFolder, DlgObjectPropsOwner);
    GE_META_BASE(d, DlgFolder, DlgChildSet).mFlags |= MemberFlag_NoEquivalence;
    GE_META_BASE(d, DlgFolder, TaskOwner);
    GE_META_MEMBER(d, DlgFolder, mName, 0);
}

// ---- Dlg: construction, the global list, languages

namespace {

const bool kDlgDescriptionInstalled = DlgType::SetBuilder(&MetaDetail::Build<Dlg>);

// The complete object of a node and its concrete description.
MetaClassDescription* DlgGraphConcrete(DlgNode* node, void** complete) {
    *complete = node->GetObjectPtr();
    return node->GetMetaClassDescription();
}

} // namespace

void Dlg::RegisterDescription() {
    (void)kDlgDescriptionInstalled;
    DlgType::SetBuilder(&MetaDetail::Build<Dlg>);
}

Dlg::List& Dlg::GetList() {
    static List sList;
    return sList;
}

Dlg::Dlg() : mProjectID(uint32_t(GetScriptEngineHost().GetProjectID())) {
    if (!GetList().IsLinked(this)) GetList().PushBack(this);
}

Dlg::~Dlg() {
    Clear(false);
    GetList().Remove(this);
}

MetaClassDescription* Dlg::GetMetaClassDescription() const { return ::GetMetaClassDescription<Dlg>(); }

Dlg* Dlg::FindByLangDB(LanguageDB* db) {
    if (!db) return nullptr;
    for (Dlg* dlg = GetList().GetHead(); dlg; dlg = List::Next(dlg))
        if (&dlg->GetLangDB() == db) return dlg;
    return nullptr;
}

Handle<Dlg> Dlg::FindByID(const DlgObjID& id) {
    for (Dlg* dlg = GetList().GetHead(); dlg; dlg = List::Next(dlg)) {
        if (!(dlg->mDlgObjID == id) || dlg->mName.empty()) continue;
        // Only a graph its resource holds: asking must not load anything.
        Handle<Dlg> handle(ResourceAddress(dlg->mName));
        if (handle.IsLoaded() && handle.GetObject() == dlg) return handle;
    }
    return Handle<Dlg>();
}

void Dlg::UpdateAllSharedLangDBs(const String& language) {
    for (Dlg* dlg = GetList().GetHead(); dlg; dlg = List::Next(dlg))
        if (dlg->mFlags.Test(kFlagSharedLangDB)) dlg->UpdateSharedLangDB(language);
}

void Dlg::SetLanguageAll() { UpdateAllSharedLangDBs(GetGameLanguageName()); }

void Dlg::Clear(bool clearLangDB) {
    mNameIndex.clear();
    mIDIndex.Clear();
    mParentIndex.clear();
    for (Ptr<DlgNode>& node : mNodes) DlgNodeDelete(node.get());
    mNodes.SetSize(0);
    for (Ptr<DlgFolder>& folder : mFolders)
        if (folder) ::GetMetaClassDescription<DlgFolder>()->DeleteObject(folder.get());
    mFolders.SetSize(0);
    if (clearLangDB) GetLangDB().Clear();
}

LanguageDB& Dlg::GetLangDB() {
    if (mFlags.Test(kFlagSharedLangDB))
        if (LanguageDB* shared = mhSharedLangDB.GetObjectIfPresent()) return *shared;
    return mLangDB;
}

void Dlg::UpdateSharedLangDB(const String& language) {
    if (!mFlags.Test(kFlagSharedLangDB)) return;
    const String name = LanguageDB::MakeDatabaseFileName(mName, language);
    if (!mhSharedLangDB.IsEmpty() && Symbol(name) == mhSharedLangDB.GetObjectName()) return;
    mhSharedLangDB.SetObject(ResourceAddress(name));
    (void)mhSharedLangDB.GetObjectIfPresent();
}

// ---- indexes

void Dlg::IndexNode(DlgNode* node) {
    if (!node) return;
    // The node indexed last under an id is the one found.
    if (!mIDIndex.Insert(node)) mIDIndex.Replace(node);
    mNameIndex[node->mName].push_back(node);
}

void Dlg::BuildParentIndex() {
    for (const Ptr<DlgFolder>& folder : mFolders) {
        if (!folder) continue;
        for (const Ptr<DlgChild>& child : folder->mChildren)
            if (child) mParentIndex[child->mDlgObjID] = folder->mDlgObjID;
    }
    for (const Ptr<DlgNode>& node : mNodes) {
        if (!node || !(*node->GetClassFlags() & 0x20)) continue;
        Set<DlgChild*> children;
        node->CollectChildren(children);
        for (DlgChild* child : children) mParentIndex[child->mDlgObjID] = node->mDlgObjID;
    }
}

void Dlg::SetParent(const DlgObjID& child, const DlgObjID& parent) { mParentIndex[child] = parent; }

// ---- lookups

DlgNode* Dlg::FindNode(const DlgObjID& id) const {
    return mIDIndex.Find(id.Value());
}

DlgNode* Dlg::FindNodeByName(Symbol name) const {
    auto it = mNameIndex.find(name);
    return it == mNameIndex.end() || it->second.empty() ? nullptr : it->second.front();
}

DlgObjID Dlg::GetNodePrevID(const DlgObjID& id) const {
    DlgNode* node = FindNode(id);
    return node ? node->mPrev.mDlgObjID : DlgObjID();
}

DlgFolder* Dlg::FindFolder(const DlgObjID& id, int32_t* index) const {
    for (int32_t i = 0; i < mFolders.GetSize(); ++i) {
        if (mFolders[i] && mFolders[i]->mDlgObjID == id) {
            if (index) *index = i;
            return mFolders[i].get();
        }
    }
    return nullptr;
}

DlgFolder* Dlg::FindFolderByName(const String& name, int32_t* index) const {
    const Symbol wanted(name);
    for (int32_t i = 0; i < mFolders.GetSize(); ++i) {
        if (mFolders[i] && mFolders[i]->mName == wanted) {
            if (index) *index = i;
            return mFolders[i].get();
        }
    }
    return nullptr;
}

DlgFolder* Dlg::FindFolderByChainStart(const DlgObjID& nodeID) const {
    for (const Ptr<DlgFolder>& folder : mFolders)
        if (folder && folder->FindChildByLink(nodeID)) return folder.get();
    return nullptr;
}

DlgFolder* Dlg::FindFolderOfChild(const DlgObjID& childID) const {
    for (const Ptr<DlgFolder>& folder : mFolders)
        if (folder && folder->FindChildByID(childID)) return folder.get();
    return nullptr;
}

bool Dlg::FindParent(const DlgObjID& childID, DlgNode*& node, DlgFolder*& folder) const {
    node = nullptr;
    folder = nullptr;
    auto it = mParentIndex.find(childID);
    if (it == mParentIndex.end()) return false;
    node = FindNode(it->second);
    if (node) return true;
    folder = FindFolder(it->second);
    return folder != nullptr;
}

DlgObjID Dlg::GetParentNodeID(const DlgObjID& childID) const {
    DlgNode* node = nullptr;
    DlgFolder* folder = nullptr;
    return FindParent(childID, node, folder) && node ? node->mDlgObjID : DlgObjID();
}

DlgObjID Dlg::GetChainOwnerID(const DlgObjID& nodeID) const {
    std::unordered_set<uint64_t> met;
    DlgObjID id = nodeID;
    for (;;) {
        if (!met.insert(id.Value()).second) return DlgObjID();
        const DlgObjID prev = GetNodePrevID(id);
        if (prev.IsNull()) break;
        id = prev;
    }
    return GetParentNodeID(id);
}

DlgChild* Dlg::FindChild(const DlgObjID& childID) const {
    DlgNode* node = nullptr;
    DlgFolder* folder = nullptr;
    if (!FindParent(childID, node, folder)) return nullptr;
    if (node) {
        Set<DlgChild*> children;
        node->CollectChildren(children);
        for (DlgChild* child : children)
            if (child->mDlgObjID == childID) return child;
        return nullptr;
    }
    return folder->FindChildByID(childID);
}

DlgChild* Dlg::FindChildByName(Symbol name) const {
    for (const Ptr<DlgNode>& node : mNodes) {
        if (!node || !(*node->GetClassFlags() & 0x20)) continue;
        if (DlgChild* child = node->FindChildByName(name)) return child;
    }
    return nullptr;
}

void Dlg::CollectNodeIDsOfType(Set<DlgObjID, DlgObjIDLess>& out, int32_t type) const {
    for (const Ptr<DlgNode>& node : mNodes)
        if (node && (type == 19 || node->GetType() == type)) out.insert(node->mDlgObjID);
}

void Dlg::CollectIDsUnder(const DlgObjID& id, Set<DlgObjID, DlgObjIDLess>& out) const {
    out.clear();
    DlgNode* node = FindNode(id);
    if (!node) return;
    std::vector<DlgObjID> ids;
    node->CollectObjIDs(ids, true);
    out.insert(ids.begin(), ids.end());
}

void Dlg::CollectNodesOfType(DCArray<Ptr<DlgNode>>& out, int32_t type) {
    out.SetSize(0);
    const bool every = type < 1 || type > 17;
    for (const Ptr<DlgFolder>& folder : mFolders) {
        if (!folder) continue;
        for (const Ptr<DlgChild>& child : folder->mChildren) {
            if (!child) continue;
            VisitNodesDepthFirst(child->mLink.mDlgObjID, [&](DlgNode& node) {
                if (every || node.GetType() == type) out.PushBack(Ptr<DlgNode>(&node));
            });
        }
    }
}

DlgChild* Dlg::FindChainHeadChild(const DlgObjID& id) const {
    DlgNode* node = FindNode(id);
    if (!node) return FindChild(id);
    std::unordered_set<const DlgNode*> met;
    while (node && met.insert(node).second) {
        if (node->mFlags.Test(DlgNode::kFlagChainHead)) return FindChild(node->mPrev.mDlgObjID);
        node = FindNode(node->mPrev.mDlgObjID);
    }
    return nullptr;
}

MetaClassDescription* Dlg::GetObjectDescription(const DlgObjID& id) {
    if (id == mDlgObjID) return GetMetaClassDescription();
    if (DlgNode* node = FindNode(id)) return node->GetMetaClassDescription();
    if (DlgFolder* folder = FindFolder(id)) return folder->GetMetaClassDescription();
    if (DlgChild* child = FindChild(id)) return child->GetMetaClassDescription();
    return nullptr;
}

DlgObjID Dlg::GetNextID(const DlgObjID& id) const {
    if (DlgNode* node = FindNode(id)) return node->mNext.mDlgObjID;
    if (DlgChild* child = FindChild(id)) return child->mLink.mDlgObjID;
    return DlgObjID();
}

DlgNode* Dlg::FindNodeInChain(const DlgObjID& start, const DlgObjID& a, const DlgObjID& b) const {
    DlgNode* node = FindNode(start);
    if (!node)
        if (DlgChild* child = FindChild(start)) node = FindNode(child->mLink.mDlgObjID);
    std::unordered_set<const DlgNode*> met;
    while (node && met.insert(node).second) {
        if (node->mDlgObjID == a || node->mDlgObjID == b) return node;
        node = FindNode(node->mNext.mDlgObjID);
    }
    return nullptr;
}

bool Dlg::ContainsID(const DlgObjID& id) const {
    return id == mDlgObjID || FindNode(id) || FindFolder(id) || FindChild(id);
}

DlgChild* Dlg::FindChildOrChainHead(const DlgObjID& id) const {
    if (DlgNode* node = FindNode(id)) {
        if (!node->mFlags.Test(DlgNode::kFlagChainHead)) return nullptr;
        return FindChild(node->mPrev.mDlgObjID);
    }
    for (const Ptr<DlgFolder>& folder : mFolders)
        if (folder)
            if (DlgChild* child = folder->FindChildByID(id)) return child;
    for (const Ptr<DlgNode>& node : mNodes) {
        if (!node || !(*node->GetClassFlags() & 0x20)) continue;
        if (DlgChild* child = node->FindChild(id, nullptr, nullptr)) return child;
    }
    return nullptr;
}

// ---- walks

DlgNode* Dlg::FindChainFirstNode(const DlgObjID& id) const {
    DlgNode* result = FindNode(id);
    if (!result) {
        DlgFolder* folder = nullptr;
        FindParent(id, result, folder);
    }
    std::unordered_set<const DlgNode*> met;
    while (result) {
        // A node met again means the links loop: answered as a broken chain.
        if (!met.insert(result).second) return nullptr;
        if (result->mFlags.Test(DlgNode::kFlagChainHead)) {
            DlgNode* parentNode = nullptr;
            DlgFolder* parentFolder = nullptr;
            FindParent(result->mPrev.mDlgObjID, parentNode, parentFolder);
            if (parentFolder) return result;
            result = parentNode;
        } else {
            result = FindNode(result->mPrev.mDlgObjID);
        }
    }
    return nullptr;
}

void Dlg::VisitNodesDepthFirst(const DlgObjID& startID, const NodeVisitor& visit) const {
    std::vector<DlgNode*> stack;
    std::unordered_set<const DlgNode*> met;
    if (DlgNode* start = FindNode(startID)) stack.push_back(start);
    std::vector<DlgObjID> linked;
    while (!stack.empty()) {
        DlgNode* node = stack.back();
        stack.pop_back();
        if (!met.insert(node).second) continue;
        visit(*node);
        linked.clear();
        node->CollectLinkedIDs(linked);
        for (auto it = linked.rbegin(); it != linked.rend(); ++it)
            if (DlgNode* next = FindNode(*it)) stack.push_back(next);
    }
}

void Dlg::VisitNodesDepthFirst(const DlgObjID& startID, CallbackList& callbacks) const {
    VisitNodesDepthFirst(startID, [&callbacks](DlgNode& node) {
        DlgObjID id = node.mDlgObjID;
        callbacks.CallAll(&id, ::GetMetaClassDescription<DlgObjID>());
    });
}

int32_t Dlg::ResolveChainContextType(const DlgObjID& startID) {
    mChainContextScratch = eDlgCC_Unspecified;
    VisitNodesDepthFirst(startID, [this](DlgNode& node) {
        const uint32_t flags = *node.GetClassFlags();
        if (flags & 0x1) mChainContextScratch = eDlgCC_Action;
        else if (flags & 0x4) mChainContextScratch = eDlgCC_Data;
    });
    return mChainContextScratch;
}

int32_t Dlg::ResolveChainContextTypeOf(const DlgObjID& id) {
    if (FindNode(id)) return ResolveChainContextType(id);
    const DlgObjID parent = GetParentNodeID(id);
    if (!parent.IsNull()) return ResolveChainContextType(parent);
    DlgNode* node = nullptr;
    DlgFolder* folder = nullptr;
    if (FindParent(id, node, folder) && folder)
        if (DlgChild* child = folder->FindChildByID(id)) return ResolveChainContextType(child->mLink.mDlgObjID);
    return eDlgCC_Unspecified;
}

// ---- stored form

bool Dlg::WriteNodesAndFolders(MetaStreamInterface* s) {
    bool ok = true;
    MetaClassDescription* folderDesc = ::GetMetaClassDescription<DlgFolder>();
    int32_t folders = mFolders.GetSize();
    s->BeginObject("mFolders");
    s->SetObjectAsArrayType();
    if (!ContainerMeta::SerializeCount(s, folders)) ok = false;
    for (Ptr<DlgFolder>& folder : mFolders) {
        void* cookie = s->BeginAnonObject(folder.get());
        if (Meta::PerformOperation(folder.get(), folderDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail)
            ok = false;
        s->EndAnonObject(cookie);
    }
    s->EndObject("mFolders");
    auto noMake = [](MetaClassDescription*) -> DlgNode* { return nullptr; };
    if (!DlgOwnedArraySerialize(s, "mNodes", mNodes, noMake, "node", String("DlgNode"), false)) ok = false;
    return ok;
}

bool Dlg::ReadNodesAndFolders(MetaStreamInterface* s) {
    bool ok = true;
    MetaClassDescription* folderDesc = ::GetMetaClassDescription<DlgFolder>();
    int32_t folders = 0;
    s->BeginObject("mFolders");
    s->SetObjectAsArrayType();
    if (!ContainerMeta::SerializeCount(s, folders) ||
        !ContainerMeta::CountFits(s, folders, ContainerMeta::ElementUnits(s, folderDesc)))
        ok = false;
    for (int32_t i = 0; ok && i < folders; ++i) {
        auto* folder = static_cast<DlgFolder*>(folderDesc->NewObject());
        if (!folder) {
            ok = false;
            break;
        }
        void* cookie = s->BeginAnonObject(nullptr);
        if (Meta::PerformOperation(folder, folderDesc, nullptr, ::MetaOperation_Serialize, s) == eMetaOp_Fail ||
            !mFolders.PushBack(Ptr<DlgFolder>(folder))) {
            folderDesc->DeleteObject(folder);
            ok = false;
        }
        s->EndAnonObject(cookie);
    }
    s->EndObject("mFolders");
    // Nodes follow their folders in the stream: a failed folder leaves nothing to read.
    if (ok) {
        // Only node classes are made: any other class ends the read there.
        auto make = [](MetaClassDescription* desc) { return DlgOwnedArrayNew<DlgNode>(desc, nullptr); };
        ok = DlgOwnedArraySerialize(s, "mNodes", mNodes, make, "node", String("DlgNode"), false);
    }
    for (Ptr<DlgNode>& node : mNodes) IndexNode(node.get());
    BuildParentIndex();
    return ok;
}

int Dlg::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* dlg = static_cast<Dlg*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!dlg || !s) return eMetaOp_Fail;
    if (s->IsWrite()) {
        const bool members = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
        const bool rest = dlg->WriteNodesAndFolders(s);
        return members && rest ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Only the embedded database is emptied: the shared one belongs to its file, which a
    // second read of an unchanged name would not load again.
    dlg->Clear(false);
    dlg->mLangDB.Clear();
    const bool members = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    const bool rest = dlg->ReadNodesAndFolders(s);
    if (dlg->mFlags.Test(kFlagSharedLangDB)) LanguageDB::RemoveFromList(&dlg->mLangDB);
    dlg->UpdateSharedLangDB(GetGameLanguageName());
    return members && rest ? eMetaOp_Succeed : eMetaOp_Fail;
}

int Dlg::MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg) {
    auto* dlg = static_cast<Dlg*>(obj);
    if (!dlg) return eMetaOp_Fail;
    (void)Meta::CollectObjectsOfTypeDefault(obj, desc, m, arg);
    for (Ptr<DlgNode>& node : dlg->mNodes) {
        void* complete = nullptr;
        MetaClassDescription* nodeDesc = DlgGraphConcrete(node.get(), &complete);
        (void)Meta::PerformOperation(complete, nodeDesc, nullptr, ::MetaOperation_CollectObjectsOfType, arg);
    }
    for (Ptr<DlgFolder>& folder : dlg->mFolders)
        (void)Meta::PerformOperation(folder.get(), ::GetMetaClassDescription<DlgFolder>(), nullptr,
                                     ::MetaOperation_CollectObjectsOfType, arg);
    return eMetaOp_Succeed;
}

int Dlg::MetaOperation_SetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<Dlg*>(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

int Dlg::MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* dlg = static_cast<Dlg*>(obj);
    if (!dlg || !arg) return eMetaOp_Fail;
    bool ok = Meta::MetaOperation_ObjectCrc(obj, desc, m, arg) == eMetaOp_Succeed;
    for (Ptr<DlgFolder>& folder : dlg->mFolders)
        if (Meta::PerformOperation(folder.get(), ::GetMetaClassDescription<DlgFolder>(), nullptr,
                                   ::MetaOperation_ObjectCrc, arg) == eMetaOp_Fail)
            ok = false;
    for (Ptr<DlgNode>& node : dlg->mNodes) {
        void* complete = nullptr;
        MetaClassDescription* nodeDesc = DlgGraphConcrete(node.get(), &complete);
        if (Meta::MetaOperation_ObjectCrc(complete, nodeDesc, nullptr, arg) != eMetaOp_Succeed) ok = false;
    }
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int Dlg::MetaOperation_PreloadDependantResources(void* obj, MetaClassDescription*, MetaMemberDescription*,
                                                 void* arg) {
    auto* dlg = static_cast<Dlg*>(obj);
    if (!dlg) return eMetaOp_Fail;
    for (Ptr<DlgNode>& node : dlg->mNodes) {
        void* complete = nullptr;
        MetaClassDescription* nodeDesc = DlgGraphConcrete(node.get(), &complete);
        (void)Meta::PerformOperation(complete, nodeDesc, nullptr, ::MetaOperation_PreloadDependantResources, arg);
    }
    return eMetaOp_Succeed;
}

void Dlg::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, Dlg, DlgObjIDOwner).mFlags |= MemberFlag_NoEquivalence;
    GE_META_BASE(d, Dlg, TaskOwner);
    GE_META_MEMBER(d, Dlg, mName, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Dlg, mVersion, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Dlg, mDefFolderID, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Dlg, mLangDB, MemberFlag_NoEquivalence);
    GE_META_MEMBER_AS(d, Dlg, mProjectID, MetaULong, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Dlg, mResourceLocationID, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Dlg, mChronology, 0);
    GE_META_MEMBER(d, Dlg, mFlags, MemberFlag_NoEquivalence);
    GE_META_MEMBER(d, Dlg, mDependencies, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &Dlg::MetaOperation_Serialize);
    d.InstallOperation(::MetaOperation_CollectObjectsOfType, &Dlg::MetaOperation_CollectObjectsOfType);
    d.InstallOperation(::MetaOperation_SetObjectName, &Dlg::MetaOperation_SetObjectName);
    d.InstallOperation(::MetaOperation_ObjectCrc, &Dlg::MetaOperation_ObjectCrc);
    d.InstallOperation(::MetaOperation_PreloadDependantResources, &Dlg::MetaOperation_PreloadDependantResources);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d) + 8; // and the two counts
}
