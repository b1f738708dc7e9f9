#pragma once
// PropertySet: typed keys (Symbol -> PropertyValue) with parents, change callbacks and a
// stored form (".prop"). Property sets belong to the main thread and take no locks.
//
// Look-up order: the set's own keys first, then parent 1 and its parents depth first,
// then parent 2, and so on; an upper set's key hides the same key further down. Parents
// are handles and are loaded on access when their records ask for it.
//
// Changes: storing a value queues change code 8 for the key. Callbacks registered for a
// key run with the key's current value only when the queue is drained
// (ProcessPendingChanges, or the outermost change batch closing), never inside the call
// that changed the value. A change is passed on to child sets that see the key through
// this set. See docs/property-sets.md.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "core/Ptr.h"
#include "meta/Set.h"
#include "core/StdAllocator.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/MetaClass.h"
#include "stream/DataStream.h"
#include "resource/Handle.h"
#include "resource/PropertyValue.h"

class CallbackList;
class FunctionBase;
class MetaStreamInterface;

class PropertySet {
public:
    enum PropertyFlags : uint32_t {
        eSceneAgentProps = 0x1,
        eHandOverParents = 0x2,     // as class properties, gives its parents instead of itself
        eRuntimeSet = 0x10,         // runtime set under "qmcache:", kept loaded
        eLogicItem = 0x20,
        eActorAgentMapper = 0x40,
        eAgentMark = 0x80,
        eChangedAtRuntime = 0x100,
        eNotInSavedGames = 0x200,
        eBuiltInMemory = 0x10000,   // owns its handle; excluded from imports and class sets
        eAgentTransient = 0x80000,
        eScriptKeyCallbacks = 0x200000,
    };
    // Bits that describe this object in this run only: never stored or copied, kept when
    // a set is read. (A set written from memory and loaded again does not own a handle.)
    static constexpr uint32_t kRuntimeOnlyFlags = eScriptKeyCallbacks | eBuiltInMemory;
    static constexpr uint32_t kStoredVersion = 1;

    enum KeyMode : int {
        eKeyMode_Own = 1,           // own keys only
        eKeyMode_Create = 2,        // own keys, else the forwarding target's, made there when missing
        eKeyMode_WithParents = 4,   // own keys, then the parents depth first (loading them)
    };
    enum ChangeCode : int {
        eChange_Value = 8,
        eChange_ParentAdded = 16,
        eChange_ParentRemoved = 32,
    };
    enum MergeFilter : int {
        eMerge_KeepKeysInReference,  // copy only the keys the reference set (with parents) holds
        eMerge_SkipKeysInReference,  // copy only the keys the reference set (with parents) lacks
    };

    // A value passes a ProcessPendingChanges at most this many times in one drain; a
    // callback that keeps changing its own key is cut off there.
    static constexpr int kMaxChangeRounds = 150;
    // Parent chains deeper than this (a loop between stored sets) are not followed.
    static constexpr int kMaxParentDepth = 64;
    // The most levels of sets (a set, a set held as its key value, ...) one read takes.
    static constexpr int kMaxNestedSets = 16;

    struct KeyInfo {
        enum : uint32_t { eFlag_ScriptContainer = 0x8 }; // handed to a script as a container

        Symbol mKeyName;
        PropertyValue mValue;
        uint32_t mFlags = 0;

        // Stores a copy of value typed by desc into this key of owner and queues change
        // code 8. An equal value of the same type changes nothing unless the preference
        // "Enable Callbacks For Unchanged Key Sets" is on. A null value stores desc's
        // default; a null value and a null desc leave the key without a value.
        void SetValue(PropertySet* owner, const void* value, MetaClassDescription* desc);
        // The same, taking value's contents instead of copying them (value is left empty
        // when it changed the key, untouched otherwise).
        void TakeValue(PropertySet* owner, PropertyValue& value);

        static void* operator new(size_t size) noexcept;
        static void operator delete(void* block) noexcept;
    };

    // Receives every set that is cleared or destroyed, so script bindings on it can be
    // dropped. Null restores the no-op.
    using UnbindHook = void (*)(PropertySet* set);
    static void SetUnbindHook(UnbindHook hook);

    PropertySet();
    // Copies keys, values, flags (not the run-time-only ones) and parents; not callbacks,
    // children or the owner handle.
    PropertySet(const PropertySet& other);
    PropertySet& operator=(const PropertySet& other);
    ~PropertySet();

    // Sets live in the "PropertySet" pool.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}

    // ---- keys

    // The key's record and (in *outOwner, may be null) the set that holds it; null when
    // absent. See KeyMode.
    KeyInfo* GetKeyInfo(Symbol key, int mode, PropertySet** outOwner = nullptr);
    // Whether the set (or, asked, a parent) holds the key.
    bool HasKey(Symbol key, bool searchParents);
    // The description of the key's value (own keys, then parents), or null.
    MetaClassDescription* GetKeyMetaClassDescription(Symbol key);
    // Gives the key desc's default value: the set's own key when it has one, else the key
    // at the end of the forwarding chain, made when missing. Null when desc is null.
    KeyInfo* AddKey(Symbol key, MetaClassDescription* desc);
    // Removes the key from the own keys at the end of the forwarding chain; whether it
    // was there. Its callbacks stay.
    bool RemoveKey(Symbol key);
    // This set's own record of the key, first copying an inherited value into a new own
    // key (no change is reported: the value seen does not change). Null when neither the
    // set nor a parent has the key.
    KeyInfo* MakeKeyLocal(Symbol key);
    // Removes every own key at the end of the forwarding chain, first the callbacks when
    // asked.
    void ClearKeys(bool clearCallbacks);
    // Inserts the own keys and, asked, those of every loaded parent (recursively).
    void GetKeys(Set<Symbol>& out, bool withParents);
    // The own key count, plus the own count of every distinct loaded parent when asked.
    int GetNumKeys(bool withParents);
    // Removes every own key (not flagged eFlag_ScriptContainer) whose value equals, by the
    // equivalence operation, the value the parents give for it.
    void RemoveKeysEqualToParents();

    // ---- typed values

    // Stores value (typed by desc) under key. Without force a key that the set or a
    // parent already holds keeps its value; otherwise the key is found or made (mode 2)
    // and KeyInfo::SetValue runs.
    void SetKeyValue(Symbol key, const void* value, MetaClassDescription* desc, bool force);
    template <class T> void SetKeyValue(Symbol key, const T& value, bool force) {
        SetKeyValue(key, &value, ::GetMetaClassDescription<T>(), force);
    }

    // The key's value when it exists (own keys, then the parents when asked) and its
    // type is exactly desc; null otherwise. A key of another type in the set itself
    // answers null without searching the parents; in a parent, the next parent is tried.
    void* GetKeyValuePtr(Symbol key, MetaClassDescription* desc, bool searchParents);
    // The first holder's value of any type, or null.
    void* GetKeyValuePtr(Symbol key, bool searchParents);
    template <class T> T* GetKeyValuePtr(Symbol key, bool searchParents) {
        return static_cast<T*>(GetKeyValuePtr(key, ::GetMetaClassDescription<T>(), searchParents));
    }
    // True and *out copied when the first holder of key (own keys, then the parents when
    // asked) has a value of exactly type T; false and *out untouched otherwise.
    template <class T> bool GetKeyValue(Symbol key, T& out, bool searchParents) {
        const void* value = FindTypedValue(key, ::GetMetaClassDescription<T>(), searchParents);
        if (!value) return false;
        out = *static_cast<const T*>(value);
        return true;
    }
    bool GetKeyValueBool(Symbol key, bool& out, bool searchParents) { return GetKeyValue(key, out, searchParents); }

    // ---- merging

    // Copies every own key of source (overwriting) into this set. With a reference set,
    // filter says whether keys the reference holds (itself or through its parents) are
    // the ones kept or the ones skipped. With mergeParents each parent of source is
    // merged the same way (depth first); with addParents each parent of source becomes a
    // parent of this set (no callbacks fired) unless it already is one or is the
    // reference. A source or parent flagged eBuiltInMemory gives no keys and is not
    // added.
    void MergeFrom(PropertySet& source, bool mergeParents, bool addParents, PropertySet* reference,
                   MergeFilter filter);
    // Adds the keys of defaults this set (with parents) lacks, and replaces keys held
    // with another type by the converted value (ConvertFrom, else the default); keys of
    // the right type stay; parents of defaults it lacks are added. Whether anything changed.
    bool MergeDefaults(PropertySet& defaults);

    // ---- callbacks

    // Appends callback (owned by the set from now, also on failure) to the key's record,
    // made at the end of the record list when missing. False for a null callback.
    bool AddKeyCallback(Symbol key, FunctionBase* callback);
    // Deletes the key's first callback that equals callback (the caller keeps callback)
    // and the record when it empties; false when none matched.
    bool RemoveKeyCallback(Symbol key, const FunctionBase& callback);
    // Whether the key has a callback record (holding a callback equal to callback when
    // one is given).
    bool HasKeyCallback(Symbol key, const FunctionBase* callback = nullptr) const;
    // Deletes every callback bound to target (null: the plain-function callbacks); true
    // when any was removed.
    bool RemoveAllCallbacks(const void* target);
    // Deletes every callback of every key.
    void ClearCallbacks();
    // At once: for each record in list order whose key the set or a parent holds, calls
    // its callbacks bound to target (null: plain functions) with the key's current value.
    void CallAllKeyCallbacksForTarget(const void* target);
    // Reports the key as changed (code 8): its callbacks and those of children that see
    // it through this set are queued.
    void NotifyValueChanged(Symbol key);
    // Queues the callbacks of key (when a record is given and this set sees it from
    // source) and passes the change to the child sets that see the key through this set.
    // A value change (8) without a key queues the callbacks of every key each set sees from
    // source; codes 16 and 32 (no key) only travel down the children.
    void PropagateChange(int code, PropertySet* source, KeyInfo* keyInfo);

    // Delivers the queued changes of every set, in queue order; a change queued while
    // draining is delivered in the same drain, each key at most kMaxChangeRounds times.
    // Does nothing inside a change batch or a running drain.
    static void ProcessPendingChanges();
    // Change batches nest; closing the outermost delivers the queue.
    static void BeginChangeBatch();
    static void EndChangeBatch();
    struct ChangeBatch {
        ChangeBatch() { BeginChangeBatch(); }
        ~ChangeBatch() { EndChangeBatch(); }
        ChangeBatch(const ChangeBatch&) = delete;
        ChangeBatch& operator=(const ChangeBatch&) = delete;
    };
    // Number of queued changes (for diagnostics).
    static size_t GetPendingChangeCount();

    // ---- parents and handles

    // Appends parent unless it already is one (or is this set, or inherits from this set,
    // which would make look-ups go round), registers this set as its child and reports
    // change code 16; with fireCallbacks the callbacks of the keys the parent holds run at
    // once. Whether it was added.
    bool AddParent(const Handle<PropertySet>& parent, bool fireCallbacks);
    // Unlinks parent (code 32). Mode 1 (2 counts as 1) also removes the own keys whose
    // first defining parent it was. False when it is not a parent.
    bool RemoveParent(const Handle<PropertySet>& parent, int mode);
    // Removes this set from every loaded parent's children and empties the parent list
    // (change code 32).
    void ClearParents();
    // Moves a loaded direct parent to the front; false otherwise.
    bool MoveParentToFront(const Handle<PropertySet>& parent);
    // True for this set itself or a direct parent (any ancestor when recursive).
    bool IsParentOrSelf(const Handle<PropertySet>& handle, bool recursive);
    // Inserts the handles of the loaded parents (and theirs when recursive), ordered by name.
    void GetParents(Set<Handle<PropertySet>>& out, bool recursive);
    const std::vector<Handle<PropertySet>>& GetParentList() const { return mParentList; }

    // The handle of the record that holds this set. A set no record holds (built in
    // memory) gets a record of its own on first need and flag eBuiltInMemory.
    Handle<PropertySet> GetOwnerHandle();
    // The set that holds the key (this one, else the first parent depth first); empty
    // when none.
    Handle<PropertySet> GetKeyOwnerHandle(Symbol key);
    // The deepest set along the first parents that hold the key, else this set when it
    // holds it, else empty.
    Handle<PropertySet> GetKeyDefiningHandle(Symbol key);
    // Keys made through this set (AddKey, mode 2, RemoveKey, ClearKeys) go to the end of
    // this chain while its sets are loaded.
    void SetForwardingHandle(const Handle<PropertySet>& target);
    const Handle<PropertySet>& GetForwardingHandle() const { return mhForward; }
    // Operation 0: the cache record that holds this set.
    void AttachToRecord(HandleObjectInfo* record);

    // ---- whole set

    // Empties parents, children, keys and callbacks, and drops the set's queued changes.
    void Clear();

    // The stored form (operation 20); see docs/property-sets.md. Reading adds the stored
    // parents and keys (a stored key overwrites one present); a caller that wants the
    // stored set alone clears the set first.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);
    // Fills the set from one JSON object (see docs/property-sets.md); false for an empty
    // or unreadable stream (or one over kMaxJSONSize), a parse error, or a document that
    // is not an object.
    static constexpr uint64_t kMaxJSONSize = 64u << 20;
    bool ReadJSON(const Ptr<DataStream>& stream);
    bool ReadJSONText(const char* text, size_t n);

    // Same own keys with equal values (equivalence operation) and the same parents.
    bool IsEquivalentTo(const PropertySet& other) const;

    // For the stored form: the parent count and handles; the own record of a key, made
    // when missing (never in the forwarding target).
    bool SerializeParents(MetaStreamInterface* stream);
    KeyInfo* CreateOwnKey(Symbol key);
    // Operation 54: loads the parents and runs the operation on every value.
    void PreloadDependants(void* arg);

    uint32_t mPropVersion = kStoredVersion;
    uint32_t mPropertyFlags = 0;

    GE_META_CLASS("PropertySet", 0);
    static constexpr const char* kMetaExtension = "prop";

private:
    struct KeyCallbacks;
    // The sets one walk over parents or children has entered. Each set is entered once,
    // so stored sets that name each other cost one visit each, not one per path; while a
    // parent loads, every set the walk entered stays locked in the cache.
    class Walk {
    public:
        // False when set was entered before.
        bool Enter(PropertySet* set);
        // Locks (+1) or unlocks (-1) the cache records holding the entered sets.
        void HoldEntered(int32_t delta);

    private:
        std::vector<PropertySet*> mEntered;
    };
    using KeyMap = std::map<Symbol, KeyInfo*, std::less<Symbol>, StdAllocator<std::pair<const Symbol, KeyInfo*>>>;

    // Parents (filled in by the handle layer).
    size_t ParentCount() const;
    // Parent i, loaded on access when its record asks for it; null when not there. While
    // it loads, this set (and every set walk entered) stays locked.
    PropertySet* ParentAt(size_t i, bool load, Walk* walk = nullptr);
    // The record holding this set, when it still holds it.
    HandleObjectInfo* LiveOwnRecord() const;
    // Where created keys land: the end of the forwarding chain when loaded, else this.
    PropertySet* ForwardTarget();

    void CopyParentsFrom(const PropertySet& other);
    void AddChild(PropertySet* child);
    void RemoveChild(PropertySet* child);
    // This set becomes a child of parent: of its set when loaded, else it waits for the
    // parent's record to hold a set again (AttachToRecord adopts the waiting children).
    void JoinParent(const HandleBase& parent);
    // The reverse of JoinParent.
    void LeaveParent(const HandleBase& parent);
    bool HasAncestor(const PropertySet* set, Walk& walk, int depth);
    bool IsHeldBy(const HandleBase& handle) const;
    bool IsParentOrSelfAt(const HandleBase& handle, bool recursive, Walk& walk, int depth);
    void CollectParentHandles(Set<Handle<PropertySet>>& out, bool recursive, Walk& walk, int depth);
    PropertySet* DefiningSet(Symbol key, Walk& walk, int depth);
    void MergeFromAt(PropertySet& source, bool mergeParents, bool addParents, PropertySet* reference,
                     MergeFilter filter, Walk& walk);
    void ReleaseOwnRecord();
    bool SameParents(const PropertySet& other) const;
    static void InstallHandleOperations(MetaClassDescription& d);
    // Leaves every parent and child (destruction and Clear).
    void DetachFromFamily();

    KeyInfo* FindOwn(Symbol key) const;
    KeyInfo* CreateOwn(Symbol key);
    void DeleteAllKeys();
    void CopyFrom(const PropertySet& other);
    KeyInfo* FindWithParents(Symbol key, PropertySet** outOwner);
    KeyInfo* FindWithParentsAt(Symbol key, PropertySet** outOwner, Walk& walk, int depth);
    void* FindTypedInParents(Symbol key, MetaClassDescription* desc, Walk& walk, int depth);
    void* GetKeyValuePtrAt(Symbol key, MetaClassDescription* desc, Walk& walk, int depth);
    const void* FindTypedValue(Symbol key, MetaClassDescription* desc, bool searchParents);
    void CollectParentSets(std::vector<PropertySet*>& out, int depth);
    void CollectKeys(Set<Symbol>& out, Walk& walk, int depth);
    bool KeyIsIn(PropertySet* reference, Symbol key);
    void MergeKeysFrom(PropertySet& source, PropertySet* reference, MergeFilter filter);

    KeyCallbacks* FindCallbacks(Symbol key) const;
    // Deletes records emptied by removals (those not being called right now).
    void FreeEmptyCallbackRecords();
    void Queue(KeyCallbacks* record);
    void DropQueuedChanges();
    void PropagateChangeAt(int code, PropertySet* source, KeyInfo* keyInfo, Walk& walk, int depth);
    // Calls the record's callbacks (all, or those bound to target) with a copy of the
    // key's current value; nothing when the key is gone.
    void CallRecord(KeyCallbacks* record, const void* target, bool allTargets);
    // At once: the callbacks of every key that parent (with its parents) holds.
    void CallCallbacksForKeysOf(PropertySet* parent);

    KeyMap mKeyMap;
    std::vector<KeyCallbacks*> mKeyCallbacks;   // in the order they were made
    std::vector<PropertySet*> mChildren;        // sets that have this one as a parent
    int mCallbackWalks = 0;                     // callbacks of this set running; records stay
    std::vector<Handle<PropertySet>> mParentList;  // in priority order
    Handle<PropertySet> mhForward;
    HandleObjectInfo* mpOwnerRecord = nullptr;  // the record holding this set, if any
    Handle<PropertySet> mhOwnRecord;            // the record made for a set built in memory

    friend struct PropertySetQueue;
};
