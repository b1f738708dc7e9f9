#pragma once
// Logic groups: the condition and action trees of game rules (scene/Rule.h).
//
// A LogicItem is a property set of expected values (a test) or new values and operands (an
// action), aimed at one target: the logic property set handed to the operation when its
// name is exactly "Game Logic" (letter case counts), else the property set of the agent of
// that name. Only the item's own keys count, visited in ascending Symbol order; a target
// key may come from the target's parents.
//
// Comparison codes (target against item): 0 equal, 1 less, 2 greater, 3 less or equal,
// 4 greater or equal, anything else never. A negated key inverts code 0 and swaps 1<->4,
// 2<->3. Action codes: 0 set, 1 add, 2 subtract; any other code changes nothing. A key
// without an entry in the code maps uses 0 and is not negated.
//
// Values of different types never meet: a test of an item value against a target value of
// another type is false, and an action writes nothing for that key and answers false.
//
// A LogicGroup uses its items (ascending name order) or, only when it has none, its
// sub-groups (array order); see docs/game-logic.md. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/String.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/MetaClass.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

// The target name of the logic property set.
extern const String kGameLogicItemName; // "Game Logic"

class LogicGroup {
public:
    enum Operator : int32_t { eOp_All = 1, eOp_Any = 2 };
    enum Type : int32_t { eType_Conditions = 1, eType_Actions = 2 };
    enum Comparison : int32_t { eCmp_Equal = 0, eCmp_Less = 1, eCmp_Greater = 2, eCmp_LessEqual = 3, eCmp_GreaterEqual = 4 };
    enum Action : int32_t { eAction_Set = 0, eAction_Add = 1, eAction_Subtract = 2 };

    class LogicItem : public PropertySet {
    public:
        // An empty set flagged eLogicItem, named name, with empty code maps.
        LogicItem();
        explicit LogicItem(const String& name);
        LogicItem(const LogicItem& other) = default;
        // Keys, values and parents of other (in place of this item's own), the name and
        // the three maps.
        LogicItem& operator=(const LogicItem& other);

        // An item is larger than a pooled PropertySet block: it takes a heap block.
        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block) noexcept;
        static void* operator new(size_t, void* place) noexcept { return place; }
        static void operator delete(void*, void*) noexcept {}

        // The test against the target; op 1 stops at the first false key, 2 at the first
        // true one. A key the target lacks fails the item at once. False for an item
        // without keys and when there is no loadable target.
        bool Evaluate(const Handle<PropertySet>& logicProps, int32_t op);
        // Writes the new values into the target (values equal to the target's are not
        // written, so no callback fires). False when the agent is missing, a target key is
        // missing, or a value could not be made; a "Game Logic" item with an unloadable
        // handle skips its keys and answers true.
        bool PerformAction(const Handle<PropertySet>& logicProps);
        // Merges source's keys, values and parents in, then gives every own key of source
        // the entries (not negated, comparison 0, action 0).
        void SetFromProperties(PropertySet& source);

        String mName;
        Map<Symbol, bool> mKeyNegateList;
        Map<Symbol, int32_t> mKeyComparisonList;
        Map<Symbol, int32_t> mKeyActionList;

        GE_META_CLASS("LogicGroup::LogicItem", 0);
        // Not a resource of its own, whatever its base is.
        static constexpr const char* kMetaExtension = nullptr;

    private:
        int32_t CodeOf(const Map<Symbol, int32_t>& codes, Symbol key) const;
        bool IsNegated(Symbol key) const;
    };

    using ItemMap = Map<String, LogicItem>;

    // Operators 1, type 1, name "0".
    LogicGroup();
    LogicGroup(int32_t op, int32_t type);

    // Operators and type back to 1; every item and sub-group goes. The name stays.
    void Reset();
    // No items and every sub-group empty (recursively).
    bool IsEmpty() const;
    // False for an empty or unloadable handle; true when empty; else Evaluate.
    bool Test(const Handle<PropertySet>& logicProps);
    // The last item's (or sub-group's) answer under the early-stop rule; false with
    // neither items nor sub-groups.
    bool Evaluate(const Handle<PropertySet>& logicProps);
    // Every item (else every sub-group) runs; the AND of their answers; true when empty.
    bool PerformActions(const Handle<PropertySet>& logicProps);

    // The "Game Logic" item takes h as its only parent (nothing added for an empty h);
    // without such an item the sub-groups are bound. Unbind only clears the parents.
    void BindGameLogic(const Handle<PropertySet>& h);
    void UnbindGameLogic();
    // Recursively: a group with items and sub-groups loses its sub-groups; changed is set
    // when any went.
    void DropSubGroupsBesideItems(bool& changed);

    LogicItem* FindItem(const String& name);
    // An empty name means "Game Logic"; a missing item is made when create is set.
    LogicItem* GetItem(const String& name, bool create);
    // Nothing when source has no own keys; else the item of name (empty: "Game Logic"),
    // found or made, takes source's keys (LogicItem::SetFromProperties).
    void AddItemFromProperties(PropertySet& source, const String& name);
    // Whether h's set (with its parents) holds every own key of every "Game Logic" item
    // (with items), or the AND over the sub-groups. False for an empty or unloadable h.
    bool HasAllGameLogicKeys(const Handle<PropertySet>& h);

    int32_t mOperator = eOp_All;
    ItemMap mItems;
    DCArray<LogicGroup> mLogicGroups;
    int32_t mGroupOperator = eOp_All;
    int32_t mType = eType_Conditions;
    String mName;

    GE_META_CLASS("LogicGroup", 0);

private:
    bool HasAllKeysIn(PropertySet& set);
    void Bind(const Handle<PropertySet>* h);
};
