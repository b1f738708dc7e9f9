#include "scene/LogicGroup.h"

#include "core/EngineHeap.h"
#include "meta/Meta.h"
#include "meta/MetaOperation.h"
#include "scene/Agent.h"

const String kGameLogicItemName("Game Logic");

namespace {

// The code a negated key tests with.
int32_t NegatedComparison(int32_t code) {
    switch (code) {
    case LogicGroup::eCmp_Less: return LogicGroup::eCmp_GreaterEqual;
    case LogicGroup::eCmp_Greater: return LogicGroup::eCmp_LessEqual;
    case LogicGroup::eCmp_LessEqual: return LogicGroup::eCmp_Greater;
    case LogicGroup::eCmp_GreaterEqual: return LogicGroup::eCmp_Less;
    default: return code;
    }
}

// The set an item reads and writes. A missing agent is told apart from an agent (or a
// logic set) that cannot be loaded: actions count only the first as a failure.
struct ItemTarget {
    PropertySet* mpSet = nullptr;
    Handle<PropertySet> mhHeld; // keeps an agent's set referenced while it is used
    bool mbMissingAgent = false;
};

ItemTarget FindTarget(const String& name, const Handle<PropertySet>& logicProps) {
    ItemTarget target;
    if (name == kGameLogicItemName) {
        if (!logicProps.IsEmpty()) target.mpSet = logicProps.GetObject();
        return target;
    }
    Agent* agent = Agent::FindByName(Symbol(name));
    if (!agent) {
        target.mbMissingAgent = true;
        return target;
    }
    target.mpSet = agent->GetProperties(target.mhHeld).GetObject();
    return target;
}

bool Equivalent(void* value, MetaClassDescription* desc, const void* other) {
    MetaEquivalenceArgs args;
    args.mpOther = other;
    Meta::PerformOperation(value, desc, nullptr, MetaOperation_Equivalence, &args);
    return args.mbEqual;
}

bool CompareWith(void* target, MetaClassDescription* desc, const void* item, int32_t code) {
    MetaComparisonArgs args;
    args.mpOther = item;
    Meta::PerformOperation(target, desc, nullptr, MetaOperation_Comparison, &args);
    switch (code) {
    case LogicGroup::eCmp_Less: return args.mbLess;
    case LogicGroup::eCmp_Greater: return args.mbGreater;
    case LogicGroup::eCmp_LessEqual: return args.mbEqual || args.mbLess;
    case LogicGroup::eCmp_GreaterEqual: return args.mbEqual || args.mbGreater;
    default: return false;
    }
}

bool StopsAfter(bool result, int32_t op) {
    return (result && op == LogicGroup::eOp_Any) || (!result && op == LogicGroup::eOp_All);
}

} // namespace

// ---------------------------------------------------------------- LogicItem

LogicGroup::LogicItem::LogicItem() { mPropertyFlags |= eLogicItem; }

LogicGroup::LogicItem::LogicItem(const String& name) : mName(name) { mPropertyFlags |= eLogicItem; }

LogicGroup::LogicItem& LogicGroup::LogicItem::operator=(const LogicItem& other) {
    if (this == &other) return *this;
    // Assignment copies: keys and parents this item had before do not survive it.
    ClearKeys(false);
    ClearParents();
    MergeFrom(const_cast<LogicItem&>(other), false, true, nullptr, eMerge_SkipKeysInReference);
    mName = other.mName;
    mKeyNegateList = other.mKeyNegateList;
    mKeyComparisonList = other.mKeyComparisonList;
    mKeyActionList = other.mKeyActionList;
    return *this;
}

void* LogicGroup::LogicItem::operator new(size_t size) noexcept { return EngineHeap::Alloc(size, alignof(LogicItem)); }
void LogicGroup::LogicItem::operator delete(void* block) noexcept { EngineHeap::Free(block); }

int32_t LogicGroup::LogicItem::CodeOf(const Map<Symbol, int32_t>& codes, Symbol key) const {
    auto it = codes.find(key);
    return it == codes.end() ? 0 : it->second;
}

bool LogicGroup::LogicItem::IsNegated(Symbol key) const {
    auto it = mKeyNegateList.find(key);
    return it != mKeyNegateList.end() && it->second;
}

bool LogicGroup::LogicItem::Evaluate(const Handle<PropertySet>& logicProps, int32_t op) {
    ItemTarget target = FindTarget(mName, logicProps);
    // Without a target every key is skipped, which leaves the answer false.
    if (!target.mpSet) return false;
    Set<Symbol> keys;
    GetKeys(keys, false);
    bool result = false;
    for (const Symbol& key : keys) {
        MetaClassDescription* targetDesc = target.mpSet->GetKeyMetaClassDescription(key);
        void* targetValue = target.mpSet->GetKeyValuePtr(key, true);
        if (!targetDesc || !targetValue) return false;
        KeyInfo* own = GetKeyInfo(key, eKeyMode_Own);
        void* itemValue = own ? own->mValue.GetData() : nullptr;
        if (!itemValue || own->mValue.GetDescription() != targetDesc) {
            result = false;
        } else {
            int32_t code = CodeOf(mKeyComparisonList, key);
            const bool negate = IsNegated(key);
            if (code != eCmp_Equal) {
                if (negate) code = NegatedComparison(code);
                result = CompareWith(targetValue, targetDesc, itemValue, code);
            } else {
                result = Equivalent(itemValue, targetDesc, targetValue) != negate;
            }
        }
        if (StopsAfter(result, op)) break;
    }
    return result;
}

bool LogicGroup::LogicItem::PerformAction(const Handle<PropertySet>& logicProps) {
    ItemTarget target = FindTarget(mName, logicProps);
    Set<Symbol> keys;
    GetKeys(keys, false);
    if (target.mbMissingAgent) return keys.empty();
    if (!target.mpSet) return true;
    bool ok = true;
    for (const Symbol& key : keys) {
        KeyInfo* own = GetKeyInfo(key, eKeyMode_Own);
        MetaClassDescription* desc = own ? own->mValue.GetDescription() : nullptr;
        void* itemValue = own ? own->mValue.GetData() : nullptr;
        void* targetValue = target.mpSet->GetKeyValuePtr(key, true);
        if (!targetValue || !itemValue || target.mpSet->GetKeyMetaClassDescription(key) != desc) {
            ok = false;
            continue;
        }
        const int32_t code = CodeOf(mKeyActionList, key);
        if (code != eAction_Set && code != eAction_Add && code != eAction_Subtract) continue;
        void* newValue = itemValue;
        void* made = nullptr;
        if (code != eAction_Set) {
            made = desc->NewObject();
            MetaArithmeticArgs args;
            args.mMode = code == eAction_Add ? 0 : 1;
            args.mpOther = itemValue;
            args.mpResult = made;
            // A type without arithmetic leaves its default in the result: never store that.
            if (!made || Meta::PerformOperation(targetValue, desc, nullptr, MetaOperation_Arithmetic, &args) ==
                             eMetaOp_Fail) {
                desc->DeleteObject(made);
                ok = false;
                continue;
            }
            newValue = made;
        }
        if (!Equivalent(targetValue, desc, newValue)) {
            PropertySet* owner = nullptr;
            if (KeyInfo* info = target.mpSet->GetKeyInfo(key, eKeyMode_Create, &owner))
                info->SetValue(owner ? owner : target.mpSet, newValue, desc);
            else
                ok = false;
        }
        desc->DeleteObject(made);
    }
    return ok;
}

void LogicGroup::LogicItem::SetFromProperties(PropertySet& source) {
    MergeFrom(source, false, true, nullptr, eMerge_SkipKeysInReference);
    Set<Symbol> keys;
    source.GetKeys(keys, false);
    for (const Symbol& key : keys) {
        mKeyNegateList[key] = false;
        mKeyComparisonList[key] = 0;
        mKeyActionList[key] = 0;
    }
}

void LogicGroup::LogicItem::BuildMetaClass(MetaClassDescription& d) {
    GE_META_BASE(d, LogicItem, PropertySet);
    GE_META_MEMBER(d, LogicItem, mName, 0);
    GE_META_MEMBER(d, LogicItem, mKeyNegateList, 0);
    GE_META_MEMBER(d, LogicItem, mKeyComparisonList, 0);
    GE_META_MEMBER(d, LogicItem, mKeyActionList, 0);
}

// ---------------------------------------------------------------- LogicGroup

LogicGroup::LogicGroup() : mName("0") { Reset(); }

LogicGroup::LogicGroup(int32_t op, int32_t type) : mOperator(op), mGroupOperator(op), mType(type), mName("0") {}

void LogicGroup::Reset() {
    mOperator = eOp_All;
    mGroupOperator = eOp_All;
    mType = eType_Conditions;
    mItems.clear();
    mLogicGroups.ClearElements();
}

bool LogicGroup::IsEmpty() const {
    if (!mItems.empty()) return false;
    for (const LogicGroup& group : mLogicGroups)
        if (!group.IsEmpty()) return false;
    return true;
}

bool LogicGroup::Test(const Handle<PropertySet>& logicProps) {
    if (logicProps.IsEmpty() || !logicProps.GetObject()) return false;
    if (IsEmpty()) return true;
    return Evaluate(logicProps);
}

bool LogicGroup::Evaluate(const Handle<PropertySet>& logicProps) {
    bool result = false;
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems) {
            result = item.Evaluate(logicProps, mOperator);
            if (StopsAfter(result, mOperator)) break;
        }
        return result;
    }
    for (LogicGroup& group : mLogicGroups) {
        result = group.Evaluate(logicProps);
        if (StopsAfter(result, mGroupOperator)) break;
    }
    return result;
}

bool LogicGroup::PerformActions(const Handle<PropertySet>& logicProps) {
    bool ok = true;
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems) ok &= item.PerformAction(logicProps);
        return ok;
    }
    for (LogicGroup& group : mLogicGroups) ok &= group.PerformActions(logicProps);
    return ok;
}

void LogicGroup::Bind(const Handle<PropertySet>* h) {
    if (LogicItem* item = FindItem(kGameLogicItemName)) {
        item->ClearParents();
        if (h && !h->IsEmpty()) item->AddParent(*h, false);
        return;
    }
    for (LogicGroup& group : mLogicGroups) group.Bind(h);
}

void LogicGroup::BindGameLogic(const Handle<PropertySet>& h) { Bind(&h); }

void LogicGroup::UnbindGameLogic() { Bind(nullptr); }

void LogicGroup::DropSubGroupsBesideItems(bool& changed) {
    for (LogicGroup& group : mLogicGroups) group.DropSubGroupsBesideItems(changed);
    if (!mItems.empty() && !mLogicGroups.IsEmpty()) {
        mLogicGroups.ClearElements();
        changed = true;
    }
}

LogicGroup::LogicItem* LogicGroup::FindItem(const String& name) {
    auto it = mItems.find(name);
    return it == mItems.end() ? nullptr : &it->second;
}

LogicGroup::LogicItem* LogicGroup::GetItem(const String& name, bool create) {
    const String& key = name.empty() ? kGameLogicItemName : name;
    if (LogicItem* item = FindItem(key)) return item;
    if (!create) return nullptr;
    return &mItems.try_emplace(key, key).first->second;
}

void LogicGroup::AddItemFromProperties(PropertySet& source, const String& name) {
    if (source.GetNumKeys(false) == 0) return;
    if (LogicItem* item = GetItem(name, true)) item->SetFromProperties(source);
}

bool LogicGroup::HasAllKeysIn(PropertySet& set) {
    if (!mItems.empty()) {
        for (auto& [name, item] : mItems) {
            if (name != kGameLogicItemName) continue;
            Set<Symbol> keys;
            item.GetKeys(keys, false);
            for (const Symbol& key : keys)
                if (!set.HasKey(key, true)) return false;
        }
        return true;
    }
    for (LogicGroup& group : mLogicGroups)
        if (!group.HasAllKeysIn(set)) return false;
    return true;
}

bool LogicGroup::HasAllGameLogicKeys(const Handle<PropertySet>& h) {
    PropertySet* set = h.IsEmpty() ? nullptr : h.GetObject();
    return set && HasAllKeysIn(*set);
}

void LogicGroup::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, LogicGroup, mOperator, 0);
    GE_META_MEMBER(d, LogicGroup, mItems, 0);
    GE_META_MEMBER(d, LogicGroup, mLogicGroups, 0);
    GE_META_MEMBER(d, LogicGroup, mGroupOperator, 0);
    GE_META_MEMBER(d, LogicGroup, mType, 0);
    GE_META_MEMBER(d, LogicGroup, mName, 0);
}
