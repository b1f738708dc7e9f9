#pragma once
// CallbackList: the callbacks of one event, called in the order they were added.
// A circular singly linked list through FunctionBase::mpNext, kept by its last element
// (whose successor is the first). The list owns its callbacks: whatever leaves it is
// deleted. Not locked: a list belongs to the main thread.
//
// Changes during a walk (CallAll and friends, also from nested walks):
//   - a removed callback is not called any more in the walk; it is unlinked and deleted
//     only when the outermost walk ends, so a callback may remove itself, the next one
//     or any other, and may clear the list;
//   - a callback appended while an element other than the last is being called is
//     called in the same walk; one appended while the last is being called is not.
// Destroying the list itself from inside one of its callbacks is not supported: the
// list's owner must outlive the walk.
#include <cstdint>

class FunctionBase;
class MetaClassDescription;
class String;

class CallbackList {
public:
    CallbackList() = default;
    CallbackList(const CallbackList&) = delete;
    CallbackList& operator=(const CallbackList&) = delete;
    ~CallbackList();  // deletes every callback without calling it

    // Appends callback and takes it over. False (nothing kept) for null.
    bool Add(FunctionBase* callback);

    // Appends a script callback, made by the installed ScriptCallbackMaker: the script
    // function name names (looked up each time it runs), or the value at stackIndex of the
    // main script state. False (nothing added) before a script manager has started.
    bool AddScriptFunction(const String& name);
    bool AddScriptFunctionAt(int stackIndex);

    // Callbacks in the list, not counting those removed during a running walk.
    int Count() const;
    // True when some element Equals callback.
    bool Contains(const FunctionBase& callback) const;

    // Deletes the first element (from the first) that Equals callback; false when none
    // does. callback itself is only compared: the caller still owns it.
    bool Remove(const FunctionBase& callback);
    // Deletes every element bound to object; answers how many.
    int RemoveForObject(const void* object);
    // Deletes every element, first to last, without calling it. Clear is the same.
    void DeleteAll();
    void Clear() { DeleteAll(); }

    // Calls Call1 (value, description) on every element, first to last; answers how many
    // were called.
    int CallAll(void* value, const MetaClassDescription* description);
    // The same for the elements bound to object.
    int CallAllForObject(const void* object, void* value, const MetaClassDescription* description);
    // The same for the elements whose bound object, as an integer key, is in keys (an
    // ordered set of integer keys with find/end, e.g. std::set<uintptr_t>).
    template <class KeySet>
    int CallAllForObjectsIn(const KeySet& keys, void* value, const MetaClassDescription* description) {
        return CallAllMatching(
            [](const void* target, const void* ctx) {
                const KeySet& set = *static_cast<const KeySet*>(ctx);
                using Key = typename KeySet::key_type;
                return set.find(static_cast<Key>(reinterpret_cast<uintptr_t>(target))) != set.end();
            },
            &keys, value, description);
    }

private:
    using Match = bool (*)(const void* target, const void* ctx);
    int CallAllMatching(Match match, const void* ctx, void* value, const MetaClassDescription* description);
    // Takes the live elements matching pred out of the list (at most one when firstOnly):
    // deleted now, or marked and deleted when the outermost walk ends. Answers how many.
    using Pred = bool (*)(const FunctionBase& element, const void* ctx);
    int Discard(Pred pred, const void* ctx, bool firstOnly);
    // Unlinks and deletes every element matching pred, first to last.
    void DeleteWhere(Pred pred, const void* ctx);

    FunctionBase* mpLast = nullptr;
    int mWalkDepth = 0;
    bool mbHasRemoved = false;
};
