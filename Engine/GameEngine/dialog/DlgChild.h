#pragma once
// Children of branching nodes and the ordered sets that own them.
//
// A child is the head of a further chain: its inherited link leads to the chain's first node.
// A child set owns its children; it stores them as a count, then each child's class Symbol and
// the child itself, and a read child must be of the set's child class.
#include <cstdint>

#include "dialog/DlgCondition.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgNodeLink.h"
#include "dialog/DlgObjectProps.h"
#include "meta/DCArray.h"
#include "core/Ptr.h"

class MetaStreamInterface;
struct DlgChildClassInfo;
class DlgChildInstance;
class DlgNode;
class Dlg;

// Child instances are counted through their context part (defined with them).
void PtrModifyRefCount(DlgChildInstance* instance, int delta);

class DlgChild : public DlgChainHead,
                 public DlgObjectPropsOwner,
                 public DlgStatePropKeyOwner,
                 public DlgVisibilityConditionsOwner {
public:
    DlgChild() = default;
    DlgChild(const DlgChild&) = default;
    DlgChild& operator=(const DlgChild&) = default;
    ~DlgChild() override = default;

    // Sets the own id to the cleared id when asked, then refreshes the user and
    // production parents.
    virtual void ResolveDefaults(bool clearID);
    // Shared sets for every object, every child and the kind's type code.
    void GetGroupPropSets(int32_t group, std::vector<Handle<PropertySet>>& out) override;
    // Child type code of the kind.
    virtual int32_t GetType() const = 0;
    // The kind's registry record; null for kinds outside the registry.
    virtual const DlgChildClassInfo* GetTypeSymbol() const { return nullptr; }
    // The kind's display prefix.
    virtual String GetNamePrefix() const = 0;
    // The child's running instance on a copy of context (on dlg when it is not empty),
    // found again through parent by id, its died-off key registered. A plain child
    // instance unless the kind runs one of its own.
    virtual Ptr<DlgChildInstance> CreateInstance(const Ptr<DlgContext>& context, const Handle<Dlg>& dlg,
                                                 DlgNode* parent, const DlgObjID& id);

    Symbol mName;
    DlgNodeLink mParent;

    GE_META_CLASS("DlgChild", 8);
};

class DlgChildSet {
public:
    DlgChildSet() = default;
    // Copies are deep: the copy owns copies of the children.
    DlgChildSet(const DlgChildSet& other);
    DlgChildSet& operator=(const DlgChildSet& other);
    // Deletes every child.
    virtual ~DlgChildSet();

    // The class of the children this set holds.
    virtual MetaClassDescription* GetChildMetaClassDescription() const = 0;
    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    int32_t GetSize() const { return mChildren.GetSize(); }
    // No range check: callers stay within the size.
    DlgChild* GetChild(int32_t index) const { return mChildren[index].get(); }
    // Takes ownership; false (and the child is deleted) when the array cannot grow.
    bool AddChild(DlgChild* child);
    // The first child whose own id is the given one; index -1 and null when none.
    DlgChild* FindChildByID(const DlgObjID& id, int32_t* index = nullptr) const;
    // The first child whose link leads to the given id, else null.
    DlgChild* FindChildByLink(const DlgObjID& id) const;
    void ClearChildren();

    // Deletes a child made by this set, a reader or a kind's factory.
    static void DeleteChild(DlgChild* child);

    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_CollectObjectsOfType(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                                  void* arg);
    // Operation 31 reaches every child (the set's parent link keeps its target).
    static int MetaOperation_ClearDlgObjIDs(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg);

    DCArray<Ptr<DlgChild>> mChildren;
    DlgNodeLink mParent;

    GE_META_CLASS("DlgChildSet", 0);
};
