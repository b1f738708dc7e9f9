#pragma once
// ObjCacheMgr: owns every named resource record (HandleObjectInfo). Finds records by
// resource address, creates, renames, copies and deletes resources, keeps the engine in
// its memory budgets (once per frame: when too little of the engine heap, or of the
// render device's memory when it grants a budget, is free, unlocked objects are unloaded
// least recently used first), releases records nothing references any more, and tells
// load-activity callbacks when loading goes on for long stretches.
//
// One instance, made at engine start-up and destroyed at shutdown; GetInstance is null
// before and after. Lookups never answer null: they give the shared empty record (no
// class, no object, KeepLoaded|LoadFailed, not InCache), so callers compare against
// GetEmptyRecord. Main thread only.
#include <cstdint>

#include "core/CallbackList.h"
#include "core/HashIndex.h"
#include "core/IntrusiveSet.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "resource/HandleObjectInfo.h"
#include "stream/ResourceAddress.h"

class HandleBase;
class MetaClassDescription;

class ObjCacheMgr {
public:
    // Budget check: the heap purge runs when free < 5 % of the budget and aims at 20 %
    // free; the device purge at 10 % and 30 %. Each purges at most once per 5 s, with at
    // most 30 attempts.
    static constexpr double kHeapLowMark = 0.05;
    static constexpr double kHeapTarget = 0.2;
    static constexpr double kSecondaryLowMark = 0.1;
    static constexpr double kSecondaryTarget = 0.3;
    static constexpr double kPurgeInterval = 5.0;
    static constexpr int kMaxPurgeAttempts = 30;

    ObjCacheMgr();
    ~ObjCacheMgr();
    ObjCacheMgr(const ObjCacheMgr&) = delete;
    ObjCacheMgr& operator=(const ObjCacheMgr&) = delete;

    static ObjCacheMgr* GetInstance() { return spInstance; }
    HandleObjectInfo* GetEmptyRecord() const { return mpEmptyRecord; }

    // Lookup and creation. An empty name (or kind 0) gives the empty record. Records of
    // the name are examined in set order: kind 5 takes the first CacheOnly one, kind 1
    // the first LocateBySearch one, other kinds the first whose location address is the
    // address's resolved location.
    Ptr<HandleObjectInfo> FindHandleObjectInfo(const ResourceAddress& address) { return FindRecord(address); }
    bool HasHandleObjectInfo(const ResourceAddress& address) { return FindRecord(address) != mpEmptyRecord; }
    // The same record without taking a reference: for a caller that compares it, or hands it
    // to a handle (which takes its own), at once. It stays valid while the cache holds it,
    // which a release or the end of the frame may end.
    HandleObjectInfo* FindRecord(const ResourceAddress& address) {
        // Most look-ups are by name alone and most names have one record: a locator address
        // names its resource itself, and is answered inline from the line of the record the
        // index finds, without the set's walk.
        if (address.GetKind() == kAddressLocator && !address.GetName().IsEmpty()) {
            HandleObjectInfo* first = mFirstByName.Find(address.GetName().GetCRC());
            if (!first) return mpEmptyRecord;
            if (first->HasFlags(HandleObjectInfo::LocateBySearch)) return first;
        }
        return FindRecordInSet(address);
    }
    // A new record for address with object (may be null) and class, inserted into the
    // cache; the empty record for an empty name (or when the pool has no memory).
    Ptr<HandleObjectInfo> CreateHandleObjectInfo(const ResourceAddress& address, void* object,
                                                 MetaClassDescription* desc);
    // Marks record InCache (Loaded and attached with an object, else LoadOnDemand),
    // inserts it after records of the same name and takes the cache's reference.
    Ptr<HandleObjectInfo> InsertHandleObjectInfo(HandleObjectInfo* record);
    // The record found, or a new one without object; the empty record for an empty name
    // or when the record found has another class than desc (when desc is given).
    Ptr<HandleObjectInfo> FindOrCreateHandleObjectInfo(const ResourceAddress& address, MetaClassDescription* desc);
    // The class from the text's file extension; the empty record when none.
    Ptr<HandleObjectInfo> FindOrCreateByName(const String& addressText);
    void RenameHandleObjectInfo(const ResourceAddress& address, Symbol newName);
    // Takes a record that is being destroyed out of the name set.
    void ForgetHandleObjectInfo(HandleObjectInfo& record) { UnlinkName(record); }
    // The name set in order; both give the empty record at the end.
    HandleObjectInfo* BeginWalk();
    HandleObjectInfo* NextWalk();

    // Release, unload, delete.
    // Unloads (when Loaded or not InCache, and not LoadFailed), takes the record out of
    // the cache and drops the cache's reference; it is destroyed by the next
    // DestroyUnreferenced that finds it unreferenced. True.
    bool ReleaseHandleObjectInfo(HandleObjectInfo* record);
    void ReleaseHandle(HandleBase& handle);
    bool UnloadHandleObjectInfo(HandleObjectInfo* record) { return record && record->Unload(); }
    // InCache, no object or unlocked-loaded, and only the cache holds it.
    bool IsDiscardable(const HandleObjectInfo* record) const;
    // InCache, not Loading or KeepLoaded, not locked, with an object, not drawn in the
    // current render pass.
    bool IsUnlockedLoaded(const HandleObjectInfo* record) const;
    int32_t UnloadAllUnlocked();
    int32_t UnloadByLocation(const ResourceAddress& locationAddress);
    int32_t UnloadAllOfClass(MetaClassDescription* desc);
    // Loads again, in place, every Loaded record of the class (a setting that changes how
    // such objects load); answers how many were reloaded.
    int32_t ReloadAllOfClass(MetaClassDescription* desc);
    // Every LoadFailed record with a class is reset to load on demand.
    void ResetFailedRecords();
    void ClearAllKeepLoaded();
    // Deletes the resource through its class (when the record has a location), then
    // unloads the record and releases it when discardable. False when the delete failed
    // (the record and its object are untouched).
    bool DeleteHandleObjectInfo(HandleObjectInfo* record);
    // Empties the handle first; false for an empty handle.
    bool DeleteResource(HandleBase& handle);
    // Copies the resource of source to the destination address (a "qmcache:" copy lives
    // only in memory and is KeepLoaded). False without a source location, without a
    // destination location (other than "qmcache:"), or when the copy fails.
    bool CopyResource(HandleObjectInfo* source, const String& destAddressText);
    bool CopyResourceByAddress(const ResourceAddress& source, const String& destAddressText);

    // Memory.
    void MakeRoom();
    // Purges unlocked objects, least recently used (then largest) first, until amount
    // bytes are freed; true when used fell below the target. heapTag is not used (one
    // engine heap); classFilter (may be null) limits the candidates.
    bool FreeHeapMemory(uint32_t amount, int heapTag, MetaClassDescription* classFilter, bool includeRecent);
    bool FreeSecondaryMemory(uint32_t amount, bool includeRecent);
    bool TrimHeapTo(uint32_t target, int heapTag, MetaClassDescription* classFilter);
    bool TrimSecondaryTo(uint32_t target);
    uint32_t GetHeapBudget() const;
    uint32_t GetHeapUsed() const;
    uint32_t GetHeapFree() const;
    uint32_t GetSecondaryBudget() const;
    uint32_t GetSecondaryUsed() const;
    uint32_t GetSecondaryFree() const;
    // Unloads everything unlocked and releases every unreferenced unloaded record;
    // answers how many records were released.
    int32_t Flush();
    // End of frame: MakeRoom, then destroy unreferenced records.
    void UpdateFrame();

    // Activity and the loading call.
    // Callbacks are called (argument null) when loading has gone on for 3 s, or at once
    // when forced; the list owns them. Then the loading call in force runs as a script
    // string (through the script collector hook), never within kLoadingCallInterval of
    // its last run or of the last SetLoadingCall, nor inside its own run; the frame skip
    // is held at 0 while it runs and raised to at least 4 afterwards.
    static constexpr double kLoadingCallInterval = 0.15;
    CallbackList& GetLoadActivityCallbacks() { return mLoadActivityCallbacks; }
    void NotifyLoadActivity(bool force);
    // A text replaces the one in force at once (while a change waits, it becomes the
    // waiting one) and raises the frame skip to at least 4; an empty text replacing one
    // in force waits for PromoteLoadingCall (the next rendered frame).
    void SetLoadingCall(const String& name);
    void PromoteLoadingCall();
    String GetLoadingCall() const { return mLoadingCall; }
    void ClearLoadingCall();

private:
    struct NameKey {
        using type = uint64_t;
        type operator()(const HandleObjectInfo& r) const { return r.mObjectName.GetCRC(); }
    };
    using NameSet = IntrusiveMultiSet<HandleObjectInfo, NameKey, HandleObjectInfoCacheTag>;


    // FindRecord for any address: the name's records in set order.
    HandleObjectInfo* FindRecordInSet(const ResourceAddress& address);

    // The name set and its hashed index move together: the set keeps the order (walks,
    // records of one name), the index finds a name's first record without a tree descent.
    void LinkName(HandleObjectInfo& record);
    void UnlinkName(HandleObjectInfo& record);

    // Moves candidates (sorted) to the head of the record list; answers their number.
    int32_t OrderHeapCandidates(MetaClassDescription* classFilter, bool includeRecent);
    int32_t OrderSecondaryCandidates(bool includeRecent);
    void UnloadAndMaybeRelease(HandleObjectInfo* record);

    static ObjCacheMgr* spInstance;

    CallbackList mLoadActivityCallbacks;
    NameSet mNameSet;
    // Name CRC to the first record of that name in mNameSet.
    HashIndex<HandleObjectInfo, NameKey> mFirstByName;
    HandleObjectInfo* mpEmptyRecord = nullptr;
    HandleObjectInfo* mpWalk = nullptr;

    int32_t mMakeRoomDepth = 0;
    bool mbPurgeClockStarted = false;
    double mLastHeapPurge = 0.0;
    double mLastSecondaryPurge = 0.0;

    bool mbLoadActive = false;
    bool mbActivityStarted = false;
    int32_t mLastActivityFrame = 0;
    double mLastActivityTime = 0.0;
    double mActivityStart = 0.0;

    double mLoadingCallTime = 0.0;
    String mLoadingCall;
    String mPendingLoadingCall;
    bool mbLoadingCallPending = false;
    bool mbRunningLoadingCall = false;
};
