#include "resource/PropertySet.h"

#include <algorithm>

#include "core/BlockPool.h"
#include "meta/Meta.h"
#include "meta/MetaHooks.h"
#include "meta/MetaOperation.h"

namespace {

BlockPool& SetPool() {
    static BlockPool* pool = new BlockPool(false, "PropertySet", sizeof(PropertySet), 64, 64, -2);
    return *pool;
}

BlockPool& KeyInfoPool() {
    static BlockPool* pool =
        new BlockPool(false, "PropertySet::KeyInfo", sizeof(PropertySet::KeyInfo), 256, 256, -2);
    return *pool;
}

PropertySet::UnbindHook sUnbindHook = nullptr;

bool ValuesEqual(const PropertyValue& value, const void* other, MetaClassDescription* otherDesc) {
    if (value.GetDescription() != otherDesc || !value.HasValue() || !other) return false;
    MetaEquivalenceArgs args;
    args.mpOther = other;
    Meta::PerformOperation(const_cast<void*>(value.GetData()), otherDesc, nullptr, MetaOperation_Equivalence, &args);
    return args.mbEqual;
}

} // namespace

void* PropertySet::operator new(size_t size) noexcept { return SetPool().Alloc(size, "PropertySet"); }
void PropertySet::operator delete(void* block) noexcept { SetPool().Free(block); }
void* PropertySet::KeyInfo::operator new(size_t size) noexcept {
    return KeyInfoPool().Alloc(size, "PropertySet::KeyInfo");
}
void PropertySet::KeyInfo::operator delete(void* block) noexcept { KeyInfoPool().Free(block); }

void PropertySet::SetUnbindHook(UnbindHook hook) { sUnbindHook = hook; }

// ---------------------------------------------------------------- KeyInfo

void PropertySet::KeyInfo::SetValue(PropertySet* owner, const void* value, MetaClassDescription* desc) {
    if (!value && desc) {
        // The type's default, compared like any other value.
        PropertyValue fallback;
        if (!fallback.SetValue(desc, nullptr)) return;
        SetValue(owner, fallback.GetData(), desc);
        return;
    }
    if (!desc) {
        if (!mValue.HasValue()) return;
        mValue.Clear();
    } else {
        if (ValuesEqual(mValue, value, desc) && !Meta::GetEnableCallbacksForUnchangedKeys()) return;
        if (!mValue.SetValue(desc, value)) return;
    }
    if (owner) owner->PropagateChange(eChange_Value, owner, this);
}

void PropertySet::KeyInfo::TakeValue(PropertySet* owner, PropertyValue& value) {
    MetaClassDescription* desc = value.GetDescription();
    if (!desc) {
        SetValue(owner, nullptr, nullptr);
        return;
    }
    if (ValuesEqual(mValue, value.GetData(), desc) && !Meta::GetEnableCallbacksForUnchangedKeys()) return;
    mValue.TakeFrom(value);
    if (owner) owner->PropagateChange(eChange_Value, owner, this);
}

// ---------------------------------------------------------------- life

PropertySet::PropertySet() = default;

PropertySet::PropertySet(const PropertySet& other) { CopyFrom(other); }

PropertySet& PropertySet::operator=(const PropertySet& other) {
    if (this == &other) return *this;
    DeleteAllKeys();
    ClearParents();
    CopyFrom(other);
    return *this;
}

PropertySet::~PropertySet() {
    if (sUnbindHook) sUnbindHook(this);
    DropQueuedChanges();
    ClearCallbacks();
    DeleteAllKeys();
    DetachFromFamily();
    ReleaseOwnRecord();
}

void PropertySet::Clear() {
    if (sUnbindHook) sUnbindHook(this);
    DropQueuedChanges();
    ClearCallbacks();
    DeleteAllKeys();
    DetachFromFamily();
}

void PropertySet::CopyFrom(const PropertySet& other) {
    mPropVersion = other.mPropVersion;
    mPropertyFlags = other.mPropertyFlags & ~kRuntimeOnlyFlags;
    for (const auto& [key, info] : other.mKeyMap) {
        KeyInfo* copy = CreateOwn(key);
        copy->mValue = info->mValue;
        copy->mFlags = info->mFlags;
    }
    CopyParentsFrom(other);
}

// ---------------------------------------------------------------- own keys

PropertySet::KeyInfo* PropertySet::FindOwn(Symbol key) const {
    auto it = mKeyMap.find(key);
    return it == mKeyMap.end() ? nullptr : it->second;
}

PropertySet::KeyInfo* PropertySet::CreateOwn(Symbol key) {
    if (KeyInfo* info = FindOwn(key)) return info;
    KeyInfo* info = new KeyInfo();
    if (!info) return nullptr;
    info->mKeyName = key;
    mKeyMap.emplace(key, info);
    return info;
}

void PropertySet::DeleteAllKeys() {
    KeyMap keys;
    keys.swap(mKeyMap);
    for (auto& [key, info] : keys) delete info;
}

// ---------------------------------------------------------------- look-up

bool PropertySet::Walk::Enter(PropertySet* set) {
    if (std::find(mEntered.begin(), mEntered.end(), set) != mEntered.end()) return false;
    mEntered.push_back(set);
    return true;
}

void PropertySet::Walk::HoldEntered(int32_t delta) {
    for (PropertySet* set : mEntered)
        if (HandleObjectInfo* record = set->LiveOwnRecord()) record->ModifyLockCount(delta);
}

PropertySet::KeyInfo* PropertySet::FindWithParents(Symbol key, PropertySet** outOwner) {
    Walk walk;
    return FindWithParentsAt(key, outOwner, walk, 0);
}

PropertySet::KeyInfo* PropertySet::FindWithParentsAt(Symbol key, PropertySet** outOwner, Walk& walk, int depth) {
    if (!walk.Enter(this)) return nullptr; // searched already on another path
    if (KeyInfo* info = FindOwn(key)) {
        if (outOwner) *outOwner = this;
        return info;
    }
    if (depth >= kMaxParentDepth) return nullptr;
    for (size_t i = 0; i < ParentCount(); ++i) {
        PropertySet* parent = ParentAt(i, true, &walk);
        if (!parent) continue;
        if (KeyInfo* info = parent->FindWithParentsAt(key, outOwner, walk, depth + 1)) return info;
    }
    return nullptr;
}

PropertySet::KeyInfo* PropertySet::GetKeyInfo(Symbol key, int mode, PropertySet** outOwner) {
    if (outOwner) *outOwner = nullptr;
    switch (mode) {
    case eKeyMode_Own:
        if (KeyInfo* info = FindOwn(key)) {
            if (outOwner) *outOwner = this;
            return info;
        }
        return nullptr;
    case eKeyMode_WithParents:
        return FindWithParents(key, outOwner);
    case eKeyMode_Create: {
        if (KeyInfo* info = FindOwn(key)) {
            if (outOwner) *outOwner = this;
            return info;
        }
        PropertySet* target = ForwardTarget();
        KeyInfo* info = target->CreateOwn(key);
        if (info && outOwner) *outOwner = target;
        return info;
    }
    default:
        return nullptr;
    }
}

bool PropertySet::HasKey(Symbol key, bool searchParents) {
    return GetKeyInfo(key, searchParents ? eKeyMode_WithParents : eKeyMode_Own) != nullptr;
}

MetaClassDescription* PropertySet::GetKeyMetaClassDescription(Symbol key) {
    KeyInfo* info = GetKeyInfo(key, eKeyMode_WithParents);
    return info ? info->mValue.GetDescription() : nullptr;
}

void* PropertySet::FindTypedInParents(Symbol key, MetaClassDescription* desc, Walk& walk, int depth) {
    if (depth >= kMaxParentDepth) return nullptr;
    for (size_t i = 0; i < ParentCount(); ++i) {
        PropertySet* parent = ParentAt(i, true, &walk);
        if (!parent) continue;
        if (void* value = parent->GetKeyValuePtrAt(key, desc, walk, depth + 1)) return value;
    }
    return nullptr;
}

void* PropertySet::GetKeyValuePtrAt(Symbol key, MetaClassDescription* desc, Walk& walk, int depth) {
    if (!walk.Enter(this)) return nullptr;
    if (KeyInfo* info = FindOwn(key))
        return info->mValue.GetDescription() == desc ? info->mValue.GetData() : nullptr;
    return FindTypedInParents(key, desc, walk, depth);
}

void* PropertySet::GetKeyValuePtr(Symbol key, MetaClassDescription* desc, bool searchParents) {
    if (!desc) return nullptr;
    if (KeyInfo* info = FindOwn(key))
        return info->mValue.GetDescription() == desc ? info->mValue.GetData() : nullptr;
    if (!searchParents) return nullptr;
    Walk walk;
    walk.Enter(this);
    return FindTypedInParents(key, desc, walk, 0);
}

void* PropertySet::GetKeyValuePtr(Symbol key, bool searchParents) {
    KeyInfo* info = GetKeyInfo(key, searchParents ? eKeyMode_WithParents : eKeyMode_Own);
    return info ? info->mValue.GetData() : nullptr;
}

const void* PropertySet::FindTypedValue(Symbol key, MetaClassDescription* desc, bool searchParents) {
    KeyInfo* info = GetKeyInfo(key, searchParents ? eKeyMode_WithParents : eKeyMode_Own);
    if (!info || info->mValue.GetDescription() != desc) return nullptr;
    return info->mValue.GetData();
}

// ---------------------------------------------------------------- key changes

void PropertySet::SetKeyValue(Symbol key, const void* value, MetaClassDescription* desc, bool force) {
    if (!force && HasKey(key, true)) return;
    PropertySet* owner = nullptr;
    if (KeyInfo* info = GetKeyInfo(key, eKeyMode_Create, &owner)) info->SetValue(owner, value, desc);
}

PropertySet::KeyInfo* PropertySet::AddKey(Symbol key, MetaClassDescription* desc) {
    if (!desc) return nullptr;
    PropertySet* owner = nullptr;
    KeyInfo* info = GetKeyInfo(key, eKeyMode_Create, &owner);
    if (info) info->SetValue(owner, nullptr, desc);
    return info;
}

bool PropertySet::RemoveKey(Symbol key) {
    PropertySet* target = ForwardTarget();
    auto it = target->mKeyMap.find(key);
    if (it == target->mKeyMap.end()) return false;
    KeyInfo* info = it->second;
    target->mKeyMap.erase(it);
    delete info;
    return true;
}

PropertySet::KeyInfo* PropertySet::MakeKeyLocal(Symbol key) {
    if (KeyInfo* own = FindOwn(key)) return own;
    KeyInfo* inherited = FindWithParents(key, nullptr);
    if (!inherited) return nullptr;
    // Copy before creating: the new node cannot move the parent's record, but keep the
    // order obvious.
    PropertyValue value(inherited->mValue);
    const uint32_t flags = inherited->mFlags;
    KeyInfo* own = CreateOwn(key);
    if (!own) return nullptr;
    own->mValue = value;
    own->mFlags = flags;
    return own;
}

void PropertySet::ClearKeys(bool clearCallbacks) {
    PropertySet* target = ForwardTarget();
    if (clearCallbacks) target->ClearCallbacks();
    target->DeleteAllKeys();
}

void PropertySet::CollectKeys(Set<Symbol>& out, Walk& walk, int depth) {
    if (!walk.Enter(this)) return;
    for (const auto& entry : mKeyMap) out.insert(entry.first);
    if (depth >= kMaxParentDepth) return;
    for (size_t i = 0; i < ParentCount(); ++i)
        if (PropertySet* parent = ParentAt(i, false)) parent->CollectKeys(out, walk, depth + 1);
}

void PropertySet::GetKeys(Set<Symbol>& out, bool withParents) {
    if (withParents) {
        Walk walk;
        CollectKeys(out, walk, 0);
        return;
    }
    for (const auto& entry : mKeyMap) out.insert(entry.first);
}

void PropertySet::CollectParentSets(std::vector<PropertySet*>& out, int depth) {
    if (depth >= kMaxParentDepth) return;
    for (size_t i = 0; i < ParentCount(); ++i) {
        PropertySet* parent = ParentAt(i, false);
        if (!parent || parent == this || std::find(out.begin(), out.end(), parent) != out.end()) continue;
        out.push_back(parent);
        parent->CollectParentSets(out, depth + 1);
    }
}

int PropertySet::GetNumKeys(bool withParents) {
    int count = int(mKeyMap.size());
    if (!withParents) return count;
    std::vector<PropertySet*> parents;
    CollectParentSets(parents, 0);
    for (PropertySet* parent : parents)
        if (parent != this) count += int(parent->mKeyMap.size());
    return count;
}

void PropertySet::RemoveKeysEqualToParents() {
    std::vector<Symbol> equal;
    for (const auto& [key, info] : mKeyMap) {
        if (info->mFlags & KeyInfo::eFlag_ScriptContainer) continue;
        KeyInfo* inherited = nullptr;
        for (size_t i = 0; i < ParentCount() && !inherited; ++i)
            if (PropertySet* parent = ParentAt(i, true)) inherited = parent->FindWithParents(key, nullptr);
        if (inherited && ValuesEqual(info->mValue, inherited->mValue.GetData(), inherited->mValue.GetDescription()))
            equal.push_back(key);
    }
    for (Symbol key : equal) {
        auto it = mKeyMap.find(key);
        KeyInfo* info = it->second;
        mKeyMap.erase(it);
        delete info;
    }
}

// ---------------------------------------------------------------- merging

bool PropertySet::KeyIsIn(PropertySet* reference, Symbol key) {
    return reference && reference->HasKey(key, true);
}

void PropertySet::MergeKeysFrom(PropertySet& source, PropertySet* reference, MergeFilter filter) {
    if (source.mPropertyFlags & eBuiltInMemory) return;
    // Keys are copied out first: the source may be this set or one of its parents.
    std::vector<std::pair<Symbol, PropertyValue>> copies;
    for (const auto& [key, info] : source.mKeyMap) {
        if (reference) {
            const bool inReference = KeyIsIn(reference, key);
            if (inReference != (filter == eMerge_KeepKeysInReference)) continue;
        }
        copies.emplace_back(key, info->mValue);
    }
    for (auto& [key, value] : copies) {
        PropertySet* owner = nullptr;
        if (KeyInfo* info = GetKeyInfo(key, eKeyMode_Create, &owner))
            info->SetValue(owner, value.GetData(), value.GetDescription());
    }
}

bool PropertySet::MergeDefaults(PropertySet& defaults) {
    bool changed = false;
    for (const Handle<PropertySet>& parent : defaults.mParentList)
        if (!IsParentOrSelf(parent, false) && AddParent(parent, false)) changed = true;
    std::vector<std::pair<Symbol, PropertyValue>> wanted;
    for (const auto& [key, info] : defaults.mKeyMap) wanted.emplace_back(key, info->mValue);
    for (auto& [key, value] : wanted) {
        MetaClassDescription* desc = value.GetDescription();
        if (!desc) continue;
        PropertySet* holder = nullptr;
        KeyInfo* present = GetKeyInfo(key, eKeyMode_WithParents, &holder);
        if (present && present->mValue.GetDescription() == desc) continue;
        PropertyValue next(value);
        if (present && present->mValue.HasValue()) {
            PropertyValue converted;
            if (converted.SetValue(desc, nullptr)) {
                MetaConvertFromArgs args;
                args.mpFromObject = present->mValue.GetData();
                args.mpFromObjDescription = present->mValue.GetDescription();
                if (Meta::PerformOperation(converted.GetData(), desc, nullptr, MetaOperation_ConvertFrom, &args) ==
                    eMetaOp_Succeed)
                    next = converted;
            }
        }
        PropertySet* owner = nullptr;
        if (KeyInfo* info = GetKeyInfo(key, eKeyMode_Create, &owner)) {
            info->SetValue(owner, next.GetData(), desc);
            changed = true;
        }
    }
    return changed;
}
