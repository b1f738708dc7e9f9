// Key callbacks, change propagation and the deferred change queue.
#include <algorithm>
#include <deque>
#include <map>

#include "core/BlockPool.h"
#include "core/CallbackList.h"
#include "core/FunctionBase.h"
#include "resource/PropertySet.h"

struct PropertySet::KeyCallbacks {
    Symbol mKey;
    CallbackList mCallbacks;
    bool mbQueued = false;

    static BlockPool& Pool();
    static void* operator new(size_t size) noexcept { return Pool().Alloc(size, "KeyCallbacks"); }
    static void operator delete(void* block) noexcept { Pool().Free(block); }
};

BlockPool& PropertySet::KeyCallbacks::Pool() {
    static BlockPool* pool = new BlockPool(false, "KeyCallbacks", sizeof(KeyCallbacks), 64, 64, -2);
    return *pool;
}

// The one queue of every set's pending changes (main thread only).
struct PropertySetQueue {
    struct Entry {
        PropertySet* mpSet;
        Symbol mKey;
    };
    static std::deque<Entry>& Entries() {
        static std::deque<Entry>* entries = new std::deque<Entry>();
        return *entries;
    }
    static inline int sBatchDepth = 0;
    static inline bool sDraining = false;
};

// ---------------------------------------------------------------- records

PropertySet::KeyCallbacks* PropertySet::FindCallbacks(Symbol key) const {
    for (KeyCallbacks* record : mKeyCallbacks)
        if (record->mKey == key) return record;
    return nullptr;
}

void PropertySet::FreeEmptyCallbackRecords() {
    if (mCallbackWalks > 0) return;
    auto empty = [](KeyCallbacks* record) {
        if (record->mCallbacks.Count() != 0) return false;
        delete record;
        return true;
    };
    mKeyCallbacks.erase(std::remove_if(mKeyCallbacks.begin(), mKeyCallbacks.end(), empty), mKeyCallbacks.end());
}

bool PropertySet::AddKeyCallback(Symbol key, FunctionBase* callback) {
    if (!callback) return false;
    KeyCallbacks* record = FindCallbacks(key);
    if (!record) {
        record = new KeyCallbacks();
        if (!record) {
            delete callback;
            return false;
        }
        record->mKey = key;
        mKeyCallbacks.push_back(record);
    }
    return record->mCallbacks.Add(callback);
}

bool PropertySet::RemoveKeyCallback(Symbol key, const FunctionBase& callback) {
    KeyCallbacks* record = FindCallbacks(key);
    if (!record || !record->mCallbacks.Remove(callback)) return false;
    FreeEmptyCallbackRecords();
    return true;
}

bool PropertySet::HasKeyCallback(Symbol key, const FunctionBase* callback) const {
    KeyCallbacks* record = FindCallbacks(key);
    if (!record || record->mCallbacks.Count() == 0) return false;
    return !callback || record->mCallbacks.Contains(*callback);
}

bool PropertySet::RemoveAllCallbacks(const void* target) {
    int removed = 0;
    for (KeyCallbacks* record : mKeyCallbacks) removed += record->mCallbacks.RemoveForObject(target);
    FreeEmptyCallbackRecords();
    return removed > 0;
}

void PropertySet::ClearCallbacks() {
    for (KeyCallbacks* record : mKeyCallbacks) record->mCallbacks.DeleteAll();
    FreeEmptyCallbackRecords();
}

// ---------------------------------------------------------------- calling

void PropertySet::CallRecord(KeyCallbacks* record, const void* target, bool allTargets) {
    KeyInfo* info = GetKeyInfo(record->mKey, eKeyMode_WithParents);
    if (!info) return;
    // A callback may store into the key: the others still get the value it had.
    PropertyValue value(info->mValue);
    ++mCallbackWalks;
    if (allTargets) record->mCallbacks.CallAll(value.GetData(), value.GetDescription());
    else record->mCallbacks.CallAllForObject(target, value.GetData(), value.GetDescription());
    --mCallbackWalks;
    FreeEmptyCallbackRecords();
}

void PropertySet::CallAllKeyCallbacksForTarget(const void* target) {
    // Records are not freed while callbacks of this set run, so the copy stays valid.
    ++mCallbackWalks;
    std::vector<KeyCallbacks*> records(mKeyCallbacks);
    for (KeyCallbacks* record : records) CallRecord(record, target, false);
    --mCallbackWalks;
    FreeEmptyCallbackRecords();
}

// ---------------------------------------------------------------- changes

void PropertySet::Queue(KeyCallbacks* record) {
    if (record->mbQueued || record->mCallbacks.Count() == 0) return;
    record->mbQueued = true;
    PropertySetQueue::Entries().push_back({this, record->mKey});
}

void PropertySet::DropQueuedChanges() {
    auto& entries = PropertySetQueue::Entries();
    entries.erase(std::remove_if(entries.begin(), entries.end(), [this](const auto& e) { return e.mpSet == this; }),
                  entries.end());
    for (KeyCallbacks* record : mKeyCallbacks) record->mbQueued = false;
}

void PropertySet::PropagateChange(int code, PropertySet* source, KeyInfo* keyInfo) {
    Walk walk;
    PropagateChangeAt(code, source, keyInfo, walk, 0);
}

void PropertySet::PropagateChangeAt(int code, PropertySet* source, KeyInfo* keyInfo, Walk& walk, int depth) {
    if (!walk.Enter(this)) return;
    if (keyInfo) {
        if (KeyCallbacks* record = FindCallbacks(keyInfo->mKeyName)) Queue(record);
    } else if (code == eChange_Value) {
        // A value change without a key: every key seen from the changed set may have changed.
        for (KeyCallbacks* record : mKeyCallbacks) {
            PropertySet* holder = nullptr;
            if (GetKeyInfo(record->mKey, eKeyMode_WithParents, &holder) && holder == source) Queue(record);
        }
    }
    if (depth >= kMaxParentDepth) return;
    std::vector<PropertySet*> children(mChildren);
    for (PropertySet* child : children) {
        if (keyInfo) {
            // Only children that see the key from the changed set hear of it.
            PropertySet* holder = nullptr;
            if (!child->GetKeyInfo(keyInfo->mKeyName, eKeyMode_WithParents, &holder) || holder != source) continue;
        }
        child->PropagateChangeAt(code, source, keyInfo, walk, depth + 1);
    }
}

void PropertySet::NotifyValueChanged(Symbol key) {
    PropertySet* holder = nullptr;
    if (KeyInfo* info = GetKeyInfo(key, eKeyMode_WithParents, &holder)) {
        Walk walk;
        PropagateChangeAt(eChange_Value, holder, info, walk, 0);
        return;
    }
    if (KeyCallbacks* record = FindCallbacks(key)) Queue(record);
}

void PropertySet::ProcessPendingChanges() {
    if (PropertySetQueue::sBatchDepth > 0 || PropertySetQueue::sDraining) return;
    PropertySetQueue::sDraining = true;
    auto& entries = PropertySetQueue::Entries();
    std::map<std::pair<PropertySet*, uint64_t>, int> rounds;
    while (!entries.empty()) {
        const PropertySetQueue::Entry entry = entries.front();
        entries.pop_front();
        KeyCallbacks* record = entry.mpSet->FindCallbacks(entry.mKey);
        if (!record || !record->mbQueued) continue;
        record->mbQueued = false;
        if (++rounds[{entry.mpSet, entry.mKey.GetCRC()}] > kMaxChangeRounds) continue;
        entry.mpSet->CallRecord(record, nullptr, true);
    }
    PropertySetQueue::sDraining = false;
}

void PropertySet::BeginChangeBatch() { ++PropertySetQueue::sBatchDepth; }

void PropertySet::EndChangeBatch() {
    if (PropertySetQueue::sBatchDepth == 0) return;
    if (--PropertySetQueue::sBatchDepth == 0) ProcessPendingChanges();
}

size_t PropertySet::GetPendingChangeCount() { return PropertySetQueue::Entries().size(); }

void PropertySet::CallCallbacksForKeysOf(PropertySet* parent) {
    ++mCallbackWalks;
    std::vector<KeyCallbacks*> records(mKeyCallbacks);
    for (KeyCallbacks* record : records)
        if (parent->HasKey(record->mKey, true)) CallRecord(record, nullptr, true);
    --mCallbackWalks;
    FreeEmptyCallbackRecords();
}
