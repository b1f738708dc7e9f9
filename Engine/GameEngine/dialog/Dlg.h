#pragma once
// Dlg ("dlog"): the stored dialog graph. It owns its folders and nodes, embeds the language
// database of its lines (or reads them from a shared per-language file, flag 4), and keeps
// three indexes that resolve ids: name to nodes, id to node, child id to parent id. Every
// live graph is on one global list in construction order. Main thread only.
//
// Stored form: the reflected members, the folder count and each folder, the node count and
// each node as its class Symbol followed by the node. docs/dialog-graph.md has the details.
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <vector>

#include "core/HashIndex.h"
#include "core/IntrusiveList.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgNode.h"
#include "dialog/DlgObjID.h"
#include "resource/Handle.h"
#include "text/DependencyLoader.h"
#include "text/LanguageDB.h"

class CallbackList;

// The child heading a folder's top-level chain. Never run and never registered.
class DlgFolderChild : public DlgChild {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    int32_t GetType() const override { return 105; }
    const DlgChildClassInfo* GetTypeSymbol() const override;
    String GetNamePrefix() const override { return String("Chain:"); }

    GE_META_CLASS("DlgFolderChild", 8);
};

// A named group of top-level chains: each folder child heads one.
class DlgFolder : public DlgObjIDOwner, public DlgObjectPropsOwner, public DlgChildSet, public TaskOwner {
public:
    DlgFolder() = default;
    DlgFolder(const DlgFolder&) = default;
    DlgFolder& operator=(const DlgFolder&) = default;
    ~DlgFolder() override = default;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }
    MetaClassDescription* GetChildMetaClassDescription() const override;
    // Shared sets for every object and every folder.
    void GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) override;

    Symbol mName;

    GE_META_CLASS("DlgFolder", 8);
};

// A node together with the graph holding it.
struct DlgNodeAndDlg {
    Ptr<DlgNode> mpNode;
    Handle<Dlg> mhDlg;
};

class Dlg : public DlgObjIDOwner, public ListNode<Dlg, 0>, public TaskOwner {
public:
    // mFlags: lines come from the shared "<name>_<language>.landb" file.
    static constexpr uint32_t kFlagSharedLangDB = 4;
    static constexpr const char* kMetaExtension = "dlog";

    using List = IntrusiveList<Dlg, 0>;
    // Called with each visited node.
    using NodeVisitor = std::function<void(DlgNode&)>;

    // Takes the engine's project id and joins the global list's tail.
    Dlg();
    Dlg(const Dlg&) = delete;
    Dlg& operator=(const Dlg&) = delete;
    // Deletes nodes and folders, leaves the list, gives back the shared database's lock.
    ~Dlg() override;

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    // Makes the graph's description the one text/ names (programs that never touch a graph
    // object still get the full description).
    static void RegisterDescription();

    // Every live graph, in construction order.
    static List& GetList();
    // The first listed graph whose GetLangDB is db; null when none.
    static Dlg* FindByLangDB(LanguageDB* db);
    // The listed graph whose own id is id, as a handle; empty when none.
    static Handle<Dlg> FindByID(const DlgObjID& id);
    // Points every listed graph with flag 4, in list order, at its file for language.
    static void UpdateAllSharedLangDBs(const String& language);
    // The same with the current "Game Language".
    static void SetLanguageAll();

    // Empties the indexes, deletes every node and folder; clearLangDB also empties the
    // database GetLangDB answers.
    void Clear(bool clearLangDB);
    // The shared database when flag 4 is set and it loads, else the embedded one.
    LanguageDB& GetLangDB();
    // With flag 4: points the shared handle at "<name>_<language>.landb" and loads it,
    // unless it already names that file.
    void UpdateSharedLangDB(const String& language);

    // ---- indexes
    void IndexNode(DlgNode* node);
    void BuildParentIndex();
    void SetParent(const DlgObjID& child, const DlgObjID& parent);
    void ClearParentIndex() { mParentIndex.clear(); }

    // ---- lookups (null, or the null id, when nothing matches)
    DlgNode* FindNode(const DlgObjID& id) const;
    DlgNode* FindNodeByName(Symbol name) const;
    DlgObjID GetNodePrevID(const DlgObjID& id) const;
    // No range check.
    DlgFolder* GetFolder(int32_t index) const { return mFolders[index].get(); }
    DlgFolder* FindFolder(const DlgObjID& id, int32_t* index = nullptr) const;
    DlgFolder* FindFolderByName(const String& name, int32_t* index = nullptr) const;
    DlgFolder* FindFolderByChainStart(const DlgObjID& nodeID) const;
    DlgFolder* FindFolderOfChild(const DlgObjID& childID) const;
    // A node parent is answered without looking for a folder.
    bool FindParent(const DlgObjID& childID, DlgNode*& node, DlgFolder*& folder) const;
    DlgObjID GetParentNodeID(const DlgObjID& childID) const;
    // The node that owns the chain nodeID sits in: back through the previous links to the
    // entry heading the chain, then its parent. The null id when a folder owns the chain,
    // or when the previous links loop back and the chain has no head.
    DlgObjID GetChainOwnerID(const DlgObjID& nodeID) const;
    DlgChild* FindChild(const DlgObjID& childID) const;
    DlgChild* FindChildByName(Symbol name) const;
    void CollectNodeIDsOfType(Set<DlgObjID, DlgObjIDLess>& out, int32_t type) const;
    void CollectIDsUnder(const DlgObjID& id, Set<DlgObjID, DlgObjIDLess>& out) const;
    void CollectNodesOfType(DCArray<Ptr<DlgNode>>& out, int32_t type);
    DlgChild* FindChainHeadChild(const DlgObjID& id) const;
    MetaClassDescription* GetObjectDescription(const DlgObjID& id);
    DlgObjID GetNextID(const DlgObjID& id) const;
    DlgNode* FindNodeInChain(const DlgObjID& start, const DlgObjID& a, const DlgObjID& b) const;
    bool ContainsID(const DlgObjID& id) const;
    DlgChild* FindChildOrChainHead(const DlgObjID& id) const;

    // ---- walks (a node met twice ends the walk there: stored links may form a cycle)
    DlgNode* FindChainFirstNode(const DlgObjID& id) const;
    // Pre-order from the start node: the node, its children's chains, then its own chain.
    void VisitNodesDepthFirst(const DlgObjID& startID, const NodeVisitor& visit) const;
    // Calls every callback with (node id, DlgObjID's description) per visited node.
    void VisitNodesDepthFirst(const DlgObjID& startID, CallbackList& callbacks) const;
    // 2 (action) or 3 (data) from the last visited node with class flag 0x1 or 0x4, else 1.
    int32_t ResolveChainContextType(const DlgObjID& startID);
    int32_t ResolveChainContextTypeOf(const DlgObjID& id);

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);
    static int MetaOperation_SetObjectName(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_PreloadDependantResources(void* obj, MetaClassDescription* desc,
                                                       MetaMemberDescription* m, void* arg);

    String mName;
    int32_t mVersion = 1;
    DlgObjID mDefFolderID;
    LanguageDB mLangDB;
    uint32_t mProjectID = 0;
    Symbol mResourceLocationID;
    int32_t mChronology = 0;
    Flags mFlags;
    DependencyLoader<1> mDependencies;

    DCArray<Ptr<DlgNode>> mNodes;
    DCArray<Ptr<DlgFolder>> mFolders;
    HandleLock<LanguageDB> mhSharedLangDB;
    int32_t mChainContextScratch = 1;

    GE_META_CLASS("Dlg", 8);

private:
    struct SymbolLowHash {
        size_t operator()(const Symbol& s) const { return uint32_t(s.GetCRC()); }
    };
    std::unordered_map<Symbol, std::vector<DlgNode*>, SymbolLowHash> mNameIndex;
    struct NodeIDKey {
        uint64_t operator()(const DlgNode& node) const { return node.mDlgObjID.Value(); }
    };
    // Flat: a run looks a node up by id at every step. A node keeps its id while indexed.
    HashIndex<DlgNode, NodeIDKey> mIDIndex;
    std::unordered_map<DlgObjID, DlgObjID, DlgObjIDHash> mParentIndex;

    bool ReadNodesAndFolders(MetaStreamInterface* s);
    bool WriteNodesAndFolders(MetaStreamInterface* s);
};
