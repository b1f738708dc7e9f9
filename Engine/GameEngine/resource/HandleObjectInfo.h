#pragma once
// HandleObjectInfo: the cache record of one named resource (or of a named object made in
// memory). It knows the name, class, concrete location, the object once loaded, state
// flags, reference and lock counts, the frame of its last use and the memory its object
// takes. It loads on demand through the class's load operation, preloads through the
// asynchronous stream manager, unloads when the cache asks and saves back.
//
// Records come from the block pool "HandleObjectInfo" and sit in one global record list
// from creation until DestroyUnreferenced finds their reference count at 0. Main thread
// only; the counts and flags are plain integers.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/IntrusiveSet.h"
#include "core/Ptr.h"
#include "core/Symbol.h"
#include "meta/BinaryBuffer.h"
#include "stream/AsyncStreamParams.h"
#include "stream/ResourceAddress.h"
#include "resource/ResourceConcreteLocation.h"

class MetaClassDescription;

// Tag of the hook that links a record into the cache's name set.
struct HandleObjectInfoCacheTag {};

class HandleObjectInfo : public ListNode<HandleObjectInfo, 0>, public IntrusiveSetHook<HandleObjectInfoCacheTag> {
public:
    enum Flag : uint32_t {
        KeepLoaded = 0x1,         // never unloaded by the budget, the flush or a class purge
        InCache = 0x2,            // names a resource and sits in the cache's name set
        LoadOnDemand = 0x1000,    // no object yet; the first use loads it
        LoadFailed = 0x2000,      // loads are refused until ResetLoadState
        Loaded = 0x4000,          // mpObject holds a loaded or attached object
        Unloaded = 0x8000,        // unloaded (or a preload continues); the next use reloads
        Loading = 0x10000,        // a load or a preload completion is running
        Preloading = 0x80000,     // an asynchronous read is outstanding
        LocateBySearch = 0x200000, // the location is found by searching every location
        CacheOnly = 0x400000,     // made for a "qmcache:" address; never located
        DeferUnload = 0x800000,   // heap purges treat the object as recently used
    };
    static constexpr uint32_t kMaskMustLoad = LoadOnDemand | Unloaded;               // 0x9000
    static constexpr uint32_t kMaskHasOutcome = LoadFailed | Loaded;                 // 0x6000
    static constexpr uint32_t kMaskBusyOrKept = Loading | KeepLoaded;                // 0x10001
    static constexpr uint32_t kMaskNotIdle = Preloading | Loaded | KeepLoaded;       // 0x84001
    static constexpr uint32_t kMaskNoUnload = LoadFailed | LoadOnDemand | KeepLoaded; // 0x3001
    // Bytes a preload reads first when the location names no preload size.
    static constexpr uint32_t kDefaultPreloadSize = 16384;

    HandleObjectInfo(const HandleObjectInfo&) = delete;
    HandleObjectInfo& operator=(const HandleObjectInfo&) = delete;

    // A record from the pool for address, with class and object (either may be null),
    // appended to the global record list; its flags and location follow the address kind
    // (5: CacheOnly|LocateBySearch; 1: LocateBySearch; 0: none; others: the resolved
    // location, LocateBySearch when a search by name finds the same one). Null only when
    // the pool has no memory.
    static HandleObjectInfo* Create(const ResourceAddress& address, MetaClassDescription* desc, void* object);
    // Destroys every record whose reference count is 0 (only when a count reached 0 since
    // the last call); answers how many.
    static int32_t DestroyUnreferenced();
    // Releases from the cache every InCache record that only the cache holds and that has
    // none of Preloading, Loaded, KeepLoaded (only when such a release happened since the
    // last call); answers how many.
    static int32_t ReleaseIdle();

    // Adds delta to the reference count; the new count. Inline: every handle copy and every
    // lookup's answer pays it, and only a fall or a count of 0 has anything to note.
    int32_t ModifyRefCount(int32_t delta) {
        mHandleCount += delta;
        const int32_t count = mHandleCount;
        if (delta < 0 || count == 0) NoteCountChange(delta); // may destroy this record
        return count;
    }
    // Adds delta to the lock count; the attached object gets Lock on the rise from 0 and
    // Unlock on the fall to exactly 0. The new count.
    int32_t ModifyLockCount(int32_t delta);
    // Script locks hold a reference too.
    int32_t ModifyScriptLockCount(int32_t delta);

    void SetObjectName(Symbol name) { mObjectName = name; }
    // A new non-null object drops the load state and becomes Loaded (attached to this
    // record when InCache, and locked when the record is). Null is stored as is.
    void SetObject(void* object);
    void ResetLoadState();
    // Stores (bytes + 1023) >> 10, saturating at 0xFFFF.
    void SetObjectSizeKB(uint64_t bytes) { mSizeKB = ToKilobytes(bytes); }
    void SetSecondarySizeKB(uint64_t bytes) { mSecondarySizeKB = ToKilobytes(bytes); }
    static uint16_t ToKilobytes(uint64_t bytes);
    void SetKeepLoaded(bool on) { SetFlag(KeepLoaded, on); }
    void SetInCache(bool on) { SetFlag(InCache, on); }
    void SetDeferUnload(bool on) { SetFlag(DeferUnload, on); }
    // A LocateBySearch record forgets the location it found, so the next GetLocation
    // searches again.
    void ForgetLocation();

    // The location, searched for by name first when unknown and LocateBySearch (not
    // CacheOnly); null when none holds the resource.
    Ptr<ResourceConcreteLocation> GetLocation();
    // GetLocation's own address, or the empty address.
    ResourceAddress GetLocationAddress();
    // CacheOnly: "qmcache:" name; LocateBySearch without resolve: "locator:" name; else
    // the name under GetLocation's address (empty without a location).
    ResourceAddress GetAddress(bool resolve);
    // Whether the resource exists where the record says (or anywhere, before located).
    bool ResourceExists();

    // Loads the object; true when loaded or nothing to load (an unnamed record). False
    // while a load of this record is already running, after a failed load, and without
    // location or search.
    bool Load();
    // ResetLoadState, then Load; true.
    bool Reload();
    // Deletes the object and marks the record to reload on its next use. False (nothing
    // changes) without object, when locked, drawn in the current render pass, or any of
    // LoadFailed, LoadOnDemand, KeepLoaded is set.
    bool Unload();
    // The cache is closing while this record is still locked: reports it on "Cache" and
    // frees its object anyway, so nothing the cache loaded outlives it.
    void DropObjectAtShutdown();
    // The object, owned elsewhere (a record inside another object), is going away with its
    // owner: the record lets go of it without deleting it and loads again on its next use.
    void ForgetObject();
    // Starts an asynchronous read of the resource's first preload-size bytes, due within
    // deadline seconds. True when started, already loaded or preloading, loading, or not
    // a resource; false when failed before or when the resource cannot be opened.
    bool Preload(float deadline);
    // Completion of a preload read (on the main thread).
    static void OnPreloadComplete(const AsyncStreamResult& result);
    // Saves the object to its location (loading it first when needed); the preferences
    // record through the preferences writer. False without object or on failure.
    bool Save();

    // Whether the record was drawn in the current render pass (the purges spare it).
    bool IsRenderProtected() const { return mRenderStamp == sRenderPass; }
    bool HasFlags(uint32_t mask) const { return (mFlags & mask) != 0; }
    uint32_t GetFlags() const { return mFlags; }
    void SetFlag(uint32_t mask, bool on) { mFlags = on ? (mFlags | mask) : (mFlags & ~mask); }

    Symbol GetObjectName() const { return mObjectName; }
    void* GetObject() const { return mpObject; }
    MetaClassDescription* GetObjectDescription() const { return mpObjectDescription; }
    int32_t GetHandleCount() const { return mHandleCount; }
    int32_t GetLockCount() const { return mLockCount; }
    int32_t GetScriptLockCount() const { return mScriptLockCount; }
    int32_t GetLastUseFrame() const { return mLastUseFrame; }
    void StampLastUse() { mLastUseFrame = sCacheFrame; }
    void SetLastUseFrame(int32_t frame) { mLastUseFrame = frame; }
    int32_t GetRenderStamp() const { return mRenderStamp; }
    // The renderer stamps records it draws with the current render pass number.
    void StampRendered() { mRenderStamp = sRenderPass; }
    uint16_t GetSizeKB() const { return mSizeKB; }
    uint16_t GetSecondarySizeKB() const { return mSecondarySizeKB; }
    AsyncStreamHandle GetAsyncRequest() const { return mAsyncRequest; }

    // The cache frame number, advanced once per frame by the frame loop; the render pass
    // number, advanced once per rendered frame (and by the cache at shutdown).
    static int32_t GetCacheFrame() { return sCacheFrame; }
    static void AdvanceCacheFrame() { ++sCacheFrame; }
    static int32_t GetRenderPass() { return sRenderPass; }
    static void AdvanceRenderPass() { ++sRenderPass; }

    using RecordList = IntrusiveList<HandleObjectInfo, 0>;
    // The global record list, oldest first unless a purge reordered it.
    static RecordList& GetRecordList() { return sRecordList; }
    static int32_t GetRecordCount() { return sRecordList.GetCount(); }
    // Records alive, listed or not (a record still held when the cache was destroyed
    // has left the list; it is destroyed when its last holder lets go).
    static int32_t GetLiveRecordCount() { return sLiveRecords; }

    // A lookup by address reads the name and flags and raises the handle count: the three
    // sit together, bytes 40-56 of the record, in one cache line whether the pool places the
    // record on a 64-byte boundary or 32 bytes past one.
    Symbol mObjectName;
    uint32_t mFlags = 0;
    int32_t mHandleCount = 0;
    void* mpObject = nullptr;
    Ptr<ResourceConcreteLocation> mpLocation;
    MetaClassDescription* mpObjectDescription = nullptr;
    int32_t mLastUseFrame = -1;
    int32_t mRenderStamp = -1;
    int32_t mLockCount = 0;
    uint16_t mSizeKB = 0;
    uint16_t mSecondarySizeKB = 0;
    int32_t mScriptLockCount = 0;
    AsyncStreamHandle mAsyncRequest = 0;
    BinaryBuffer mPreloadBuffer;

    GE_META_CLASS("HandleObjectInfo", 0);

private:
    HandleObjectInfo(const ResourceAddress& address, MetaClassDescription* desc, void* object);
    ~HandleObjectInfo() = default;

    // Counts a fall to 1 (idle) or to 0 (unreferenced) for the passes above.
    void NoteCountChange(int32_t delta);
    // Unlinks, releases what the record holds and returns it to the pool.
    static void Destroy(HandleObjectInfo* record);
    // Deletes the object through the class and clears the pointer.
    void DeleteObject();
    // The preload continues or ends with the bytes present (in a continuation: all of
    // mPreloadBuffer).
    void FinishPreload(const AsyncStreamResult& result, const uint8_t* bytes, uint64_t count, bool continuation);

    static RecordList sRecordList;
    static int32_t sZeroRefCount;
    static int32_t sIdleRefCount;
    static int32_t sCacheFrame;
    static int32_t sRenderPass;
    static int32_t sLiveRecords;
};
