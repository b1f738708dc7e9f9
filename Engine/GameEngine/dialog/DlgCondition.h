#pragma once
// Conditions a choice or a wait must pass, and the visibility data of nodes and children.
//
// A condition set owns its conditions and stores them as a count, then each condition's
// class Symbol and the condition itself. Visibility conditions hold an optional game-logic
// rule, made on first use and stored after the members when flag 1 says it is present.
#include <cstddef>
#include <cstdint>

#include "core/EngineHeap.h"

#include "core/Ptr.h"
#include "core/String.h"
#include "core/WeakPointerID.h"
#include "dialog/DlgObjID.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "scene/Rule.h"

class MetaStreamInterface;
class DlgContext;
class DlgNode;
class DlgChild;
class DlgNodeCriteria;

// The process-wide condition bit table: entry n selects node type code n when
// mNodeTypeFlags AND the entry is not 0. All 0 until filled (the dialog manager fills 1..17).
namespace DlgConditionBits {
constexpr int kEntries = 32;
uint32_t Get(int index);
void Set(int index, uint32_t mask);
// Entries 1..17 := 1 << (n - 1), the others 0.
void FillDefault();
void ClearAll();
// Whether flags select node type code typeCode.
bool Selects(uint32_t flags, int typeCode);
} // namespace DlgConditionBits

class DlgCondition : public WeakPointerID, public DlgObjIDOwner {
public:
    DlgCondition() = default;
    DlgCondition(const DlgCondition& other) : WeakPointerID(other), DlgObjIDOwner(other) {}
    DlgCondition& operator=(const DlgCondition& other) {
        DlgObjIDOwner::operator=(other);
        return *this;
    }
    ~DlgCondition() override = default;

    MetaClassDescription* GetMetaClassDescription() const override = 0;
    void* GetObjectPtr() override = 0;

    // Deletes a condition through its concrete class's description.
    static void Delete(DlgCondition* condition);
    // Same concrete class and equal members by that class's description (ids apart); two
    // nulls are equal.
    static bool Equivalent(const DlgCondition* a, const DlgCondition* b);

    // Conditions live on the engine heap, as the reflection lifecycle makes them, so a
    // condition made with new can be handed to a set.
    static void* operator new(size_t size) { return EngineHeap::Alloc(size, alignof(std::max_align_t)); }
    static void operator delete(void* block) { EngineHeap::Free(block); }
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    GE_META_CLASS("DlgCondition", 8);
};

class DlgConditionRule : public DlgCondition {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    Rule mRule;

    GE_META_CLASS("DlgConditionRule", 0);
};

class DlgConditionTime : public DlgCondition {
public:
    enum DurationClass : int32_t { eTimed = 1, eIndefinitely = 2 };

    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    int32_t mDurationClass = eTimed;
    float mSeconds = 1.0f;

    GE_META_CLASS("DlgConditionTime", 0);
};

class DlgConditionInput : public DlgCondition {
public:
    MetaClassDescription* GetMetaClassDescription() const override;
    void* GetObjectPtr() override { return this; }

    GE_META_CLASS("DlgConditionInput", 0);
};

class DlgConditionSet {
public:
    DlgConditionSet() = default;
    // Copies are deep: the copy owns copies of the conditions.
    DlgConditionSet(const DlgConditionSet& other);
    DlgConditionSet& operator=(const DlgConditionSet& other);
    virtual ~DlgConditionSet();

    virtual MetaClassDescription* GetMetaClassDescription() const;
    virtual void* GetObjectPtr() { return this; }

    int32_t GetSize() const { return mConditions.GetSize(); }
    DlgCondition* GetCondition(int32_t index) const { return mConditions[index].get(); }
    // Takes ownership; false (and the condition is deleted) when the array cannot grow.
    bool AddCondition(DlgCondition* condition);
    // Deletes every condition.
    void Clear();
    // Equal when both hold equivalent conditions in the same order.
    friend bool operator==(const DlgConditionSet& a, const DlgConditionSet& b);

    // Count, then class Symbol and object each; reading empties the set after the count.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    // Compares as operator== does (a Wait node or a choice compares its conditions so).
    static int MetaOperation_Equivalence(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    // Operation 31 reaches every condition.
    static int MetaOperation_ClearDlgObjIDs(void* obj, MetaClassDescription* desc, MetaMemberDescription* m,
                                            void* arg);

    DCArray<Ptr<DlgCondition>> mConditions;

    GE_META_CLASS("DlgConditionSet", 0);
};

class DlgDownstreamVisibilityConditions {
public:
    // Whether the flags select node type code typeCode through the condition bit table.
    bool SelectsType(int typeCode) const { return DlgConditionBits::Selects(mNodeTypeFlags.mFlags, typeCode); }

    // Whether a node of the selected types can be reached from node (through child's link
    // when a child is given, else through the node's next link) by a silent run of
    // context's graph on context's state set within budget (-999 unlimited; the budget left
    // is written back). True without selected types; false without a context, a loadable
    // graph or a node.
    bool Evaluate(const Ptr<DlgContext>& context, int32_t& budget, DlgNode* node, DlgChild* child) const;

    // The silent run: whether a node meeting criteria is met on a run of evaluation that
    // starts at start. The evaluations of the dialog runtime put theirs in.
    using Run = bool (*)(const Ptr<DlgContext>& evaluation, const DlgObjID& start, const DlgNodeCriteria& criteria);
    static void SetRun(Run run);

    Flags mNodeTypeFlags;
    int32_t mMaxNumNodeEvals = -999;

    GE_META_CLASS("DlgDownstreamVisibilityConditions", 0);
};

class DlgVisibilityConditions : public WeakPointerID {
public:
    // mFlags bit: a rule is present.
    static constexpr uint32_t kFlagHasRule = 1;

    DlgVisibilityConditions() = default;
    // The copy owns a copy of the rule and a weak-pointer identity of its own.
    DlgVisibilityConditions(const DlgVisibilityConditions& other);
    DlgVisibilityConditions& operator=(const DlgVisibilityConditions& other);
    ~DlgVisibilityConditions() override;

    // The rule, made on first use: bound to the game-logic set, rule flag 2 cleared and 4
    // set, and flag 1 of mFlags set.
    Rule* GetRule();
    // The rule if made, else null.
    Rule* PeekRule() const { return mpRule; }
    // Flag 1; with requireContent also a rule that exists and is not empty.
    bool HasRule(bool requireContent) const;

    // Members, then the rule when flag 1 is set; an empty rule is written as absent.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    static int MetaOperation_ObjectCrc(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    bool mbDiesOff = false;
    Flags mFlags;
    DlgDownstreamVisibilityConditions mDownstreamVisCond;
    String mScriptVisCond;

    GE_META_CLASS("DlgVisibilityConditions", 8);

private:
    Rule* mpRule = nullptr;
};

class DlgVisibilityConditionsOwner {
public:
    DlgVisibilityConditions mVisCond;

    GE_META_CLASS("DlgVisibilityConditionsOwner", 8);
};
