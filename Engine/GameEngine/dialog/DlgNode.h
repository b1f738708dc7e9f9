#pragma once
// The base of every dialog node: links to the previous and next nodes, name, flags, the
// chain-context type and a table of the node's child sets by name.
#include <cstdint>
#include <vector>

#include "core/Ptr.h"
#include "core/WeakPointerID.h"
#include "dialog/DlgChild.h"
#include "dialog/DlgContext.h"
#include "meta/Flags.h"
#include "meta/Map.h"
#include "meta/Set.h"

struct DlgNodeClassInfo;
class DlgNodeInstance;
class Dlg;

// Node instances are counted through their context part (defined with them).
void PtrModifyRefCount(DlgNodeInstance* instance, int delta);

// Unsigned order of a child set name's 64-bit value.
struct DlgNodeSetNameLess {
    bool operator()(const Symbol& a, const Symbol& b) const { return a.GetCRC() < b.GetCRC(); }
};

class DlgNode : public WeakPointerID,
                public DlgObjIDOwner,
                public DlgObjectPropsOwner,
                public DlgVisibilityConditionsOwner,
                public DlgStatePropKeyOwner,
                public TaskOwner {
public:
    // Flag value 4: the node heads its chain and mPrev names the chain's head.
    static constexpr uint32_t kFlagChainHead = 4;

    explicit DlgNode(int32_t chainContextType = eDlgCC_Unspecified);
    // A copy starts with an empty set table: the copy's kind registers its own sets.
    DlgNode(const DlgNode& other);
    DlgNode& operator=(const DlgNode& other);
    ~DlgNode() override;

    MetaClassDescription* GetMetaClassDescription() const override = 0;
    void* GetObjectPtr() override = 0;

    // An unspecified chain-context type becomes action (class flag 0x1) or data (0x4), in
    // the node and both links; then the user and production parents are refreshed.
    virtual void ResolveDefaults();
    // Shared sets for every object, every node and the kind's type code.
    void GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) override;
    // The kind's static class flags.
    virtual const uint32_t* GetClassFlags() const = 0;
    virtual int32_t GetType() const = 0;
    // The kind's registry record; null for kinds outside the registry.
    virtual const DlgNodeClassInfo* GetTypeSymbol() const { return nullptr; }
    // Adds the language record ids the node speaks; how many lines it holds.
    virtual int32_t CollectLangResIDs(Set<int32_t>& /*out*/) const { return 0; }
    // The node's running instance on a copy of context (on dlg when it is not empty), its
    // died-off key registered; null for a node without a running kind.
    virtual Ptr<DlgNodeInstance> CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg);
    // Appends the node's child sets in the kind's order; the array's size afterwards.
    virtual int32_t GetChildSets(std::vector<DlgChildSet*>& out) const { return int32_t(out.size()); }
    // The node's main child set, if any.
    virtual DlgChildSet* GetChildSet() const { return nullptr; }

    void AddChildSet(Symbol name, DlgChildSet* set) { mChildSets[name] = set; }
    DlgChildSet* FindChildSet(Symbol name) const;
    // Searches the sets in table order; outName empty and outIndex -1 when none.
    DlgChild* FindChild(const DlgObjID& id, Symbol* outName, int32_t* outIndex) const;
    DlgChild* FindChildByName(Symbol name) const;
    // The node's own id when asked, then every child's own id; the number appended.
    int32_t CollectObjIDs(std::vector<DlgObjID>& out, bool includeSelf) const;
    // Every non-null child link target, set by set in GetChildSets order, then mNext.
    int32_t CollectLinkedIDs(std::vector<DlgObjID>& out) const;
    // Every set name of the table; the number of names.
    int32_t CollectChildSetNames(Set<Symbol, DlgNodeSetNameLess>& out) const;
    // Every child of every set; whether there was any.
    bool CollectChildren(Set<DlgChild*>& out) const;
    // The chain head's id when the node heads its chain, else the null id.
    DlgObjID GetChainHeadID() const;

    // Runs the memberwise serialiser and answers plain success or failure.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    DlgNodeLink mPrev;
    DlgNodeLink mNext;
    Symbol mName;
    Flags mFlags;
    int32_t mChainContextTypeID = eDlgCC_Unspecified;
    Map<Symbol, DlgChildSet*, DlgNodeSetNameLess> mChildSets;

    GE_META_CLASS("DlgNode", 8);
};
