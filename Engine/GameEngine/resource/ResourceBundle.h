#pragma once
// ResourceBundle: a resource ("bundle") that holds other resources inline, each under its
// own name, in one file. Saved games are bundles. Each attached bundle serves its contents
// through its own concrete location (ResourceConcreteLocation_Bundle), so a resource inside
// a bundle loads, caches and unloads through a handle like any other.
//
// Stored form (a binary meta stream of type "bundle"; docs/resource-bundles.md):
//   main section   i32 mVersion (1), u32 entry count, then per entry u32 offset, u32 size,
//                  16 name-label bytes, name Symbol, type-name Symbol (0 when no type)
//   async section  every entry's complete nested meta stream, back to back in entry order
//
// Entries are loaded lazily: the stored data section stays a stream and entries are served
// as windows onto it. Entries never loaded are carried over byte for byte when the bundle
// is written again. Saving, copying and deleting bundle files are in
// ResourceBundleStorage.h. Main thread only; the global list takes no lock.
#include <atomic>
#include <cstdint>
#include <memory>

#include "core/IntrusiveList.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "meta/DCArray.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "stream/AsyncStreamParams.h"
#include "stream/DataStream.h"
#include "resource/Handle.h"
#include "resource/ResourceConcreteLocation.h"

class MetaStream;
class MetaStreamInterface;
struct BundleTransfer;

class ResourceBundle : public ListNode<ResourceBundle, 0> {
public:
    enum ResourceState : int32_t {
        eResource_None = 0,       // freshly constructed or read, not yet attached
        eResource_Stored = 1,     // the bytes are in mpDataStream at mStreamOffset
        eResource_Referenced = 2, // a resource elsewhere (mhResource); written from it
        eResource_Created = 3,    // made inside the bundle; lives in memory until written
    };

    // One entry. Construction zeroes every field; a copy counts the handle again.
    struct ResourceInfo {
        int32_t mState = eResource_None;
        // The first 15 characters of the name and a zero byte (all zero when unknown): the
        // only name text the bundle keeps.
        char mNameLabel[16] = {};
        Symbol mResNameSymbol;
        uint32_t mStreamOffset = 0; // from the start of the data section
        uint32_t mStreamSize = 0;
        HandleBase mhResource;      // the entry's record; empty until first asked for
        MetaClassDescription* mpType = nullptr; // null when unknown

        // Back to the constructed state (the handle is released).
        void Reset();
        // mNameLabel := the first 15 characters of text, zero-filled.
        void SetLabel(std::string_view text);
        String GetLabel() const;

        GE_META_CLASS("ResourceBundle::ResourceInfo", 0);
    };

    // Names always kept resident when they are in a bundle (their records get
    // DeferUnload, only they are preloaded, and a finished copy loads them).
    static constexpr int kKeptResourceCount = 6;
    static const char* const kKeptResourceNames[kKeptResourceCount];
    static bool IsKeptResourceName(Symbol name);

    // Links the bundle at the end of the global list.
    ResourceBundle();
    // A detached duplicate: version, name, entries (handles counted again) and the data
    // stream; no location, record or request. It joins the global list.
    ResourceBundle(const ResourceBundle& other);
    ResourceBundle& operator=(const ResourceBundle&) = delete;
    // Waits for the pending request (a bounded number of retries), releases every entry
    // and leaves the global list.
    ~ResourceBundle();

    // ---- Entries (first match in array order wins everywhere) ----
    ResourceInfo* FindResourceInfo(Symbol name);
    // The entry's mhResource; when empty and the bundle has a location, first the record
    // of the name in that location (made when missing) with the entry's type, DeferUnload
    // for a kept name. The empty handle without a location.
    HandleBase GetEntryHandle(ResourceInfo& entry);
    // GetEntryHandle of the first entry with name; the empty handle when none.
    HandleBase GetResourceHandle(Symbol name);
    // Puts a resource that lives elsewhere into the bundle as a Referenced entry, reusing
    // (after releasing) the entry of the same name at its index. Nothing for an empty
    // handle or one without a name.
    void AddResource(const HandleBase& handle);
    // The existing entry's handle; else a new Created entry holding a new object of type,
    // named through the type's SetObjectName, whose record is KeepLoaded. The empty handle,
    // adding nothing, without a location or type, when the type cannot make objects, or
    // when the name's record in the location still holds an object that cannot be
    // unloaded (locked or kept).
    HandleBase GetOrCreateResource(const String& name, MetaClassDescription* type);
    // The same for a name known by its Symbol; name is the label and the object's name.
    HandleBase GetOrCreateResource(Symbol symbol, const String& name, MetaClassDescription* type);
    // Releases and removes every entry with name; true when any was removed.
    bool RemoveResource(Symbol name);
    // For a Stored entry of a bundle with a data stream: a window of exactly the entry's
    // bytes, addressed as the name inside the kind-7 address on the data stream's address
    // (a null stream for 0 bytes); null otherwise.
    Ptr<DataStream> OpenResourceStream(Symbol name);
    // The same window addressed as address (the bundle location's child address).
    Ptr<DataStream> OpenResourceStream(Symbol name, const ResourceAddress& address);
    // Adds every entry's name (of type only, when type is given).
    void GetResourceNames(Set<Symbol>& names, MetaClassDescription* type);
    // The first entry's label text (at most 15 characters); empty when none.
    String GetResourceName(Symbol name);
    MetaClassDescription* GetResourceType(Symbol name);
    // Stored bytes behind the entry's range (the container's estimate for a compressed
    // data section, else the entry's size); 0 when there is no such entry.
    uint64_t GetStoredSize(Symbol name);
    // Before an entry is removed or replaced: unless Referenced, a Created entry's record
    // stops being KeepLoaded, a nested bundle releases its data streams, and the record is
    // unloaded when the cache could unload it. Then the entry is reset.
    void ReleaseEntry(ResourceInfo& entry);
    // Drops mpDataStream here and in every loaded nested bundle.
    void ReleaseDataStreams();
    // Stores id here and in every loaded nested bundle.
    void SetPendingRequest(AsyncStreamHandle id);

    // The bundle's own serialisation (operation 20). Writing: the entries' data (objects
    // as nested meta streams, never-loaded entries as their old bytes), mVersion := 1, the
    // table. 0, nothing changed, when an old entry's bytes cannot be read back whole; 0
    // after the whole write when an entry's object did not serialise (that entry keeps its
    // state). *rewritten (may be null): whether the table was rewritten. Reading: the
    // table, then mpDataStream := the asynchronous section; 0 for a count beyond the bytes
    // left or an entry outside the data section. Entries read are eResource_None.
    int SerializeBundle(MetaStreamInterface& stream, bool* rewritten);

    // ---- Storage (ResourceBundleStorage.cpp) ----
    // Re-binds the data section (and loaded nested bundles') to the stored image source,
    // read through cacheHolder while it lives when one is given. The tables stay as they
    // are. Nothing changes when source holds no meta stream.
    void ReloadFromStream(const Ptr<DataStream>& cacheHolder, const Ptr<DataStream>& source);
    // meta is open for reading on a stored image of this bundle: mpDataStream := its whole
    // asynchronous section, and every loaded nested bundle binds at its entry's offset.
    void BindDataSection(MetaStream& meta);
    // Over every bundle: cancel its pending request, then release its data streams.
    static void ReleaseAllDataStreams();
    // Over every bundle: reopen its own resource through its record's location and
    // ReloadFromStream from it.
    static void ReloadAllDataStreams();
    // Cancels the pending request until there is none. A request the stream manager no
    // longer knows (its completion will never run) is given up here.
    void CancelPendingRequest();
    // The same, waiting for the request instead of cancelling it.
    void WaitForPendingRequest();
    // Forgets a request whose completion will never run: its transfer (sibling file
    // included) goes and the count of requests in flight drops.
    void AbandonPendingRequest();

    // ---- Global state ----
    using BundleList = IntrusiveList<ResourceBundle, 0>;
    // Every live bundle in creation order.
    static BundleList& GetBundleList();
    // Save copies and copy reads queued and not yet completed (retries included).
    static int32_t GetRequestsInFlight();
    // Whether GetRequestsInFlight is non-zero (the script function IsSaving).
    static bool IsSaving() { return GetRequestsInFlight() != 0; }

    // The loaded object of a nested bundle entry, or null (nothing is loaded here).
    ResourceBundle* GetLoadedNestedBundle(ResourceInfo& entry);
    // The entry's record as it stands: mhResource, else the cache's record of the name in
    // this bundle's location; null when neither exists. Nothing is created or loaded.
    HandleObjectInfo* FindEntryRecord(ResourceInfo& entry);
    // The address of name inside this bundle's location; empty without a location.
    ResourceAddress GetEntryAddress(Symbol name);

    int32_t mVersion = 0;
    String mName;
    Ptr<ResourceConcreteLocation> mpLocation;
    DCArray<ResourceInfo> mResourceInfo;
    Ptr<DataStream> mpDataStream;
    AsyncStreamHandle mPendingRequest = 0;
    Ptr<HandleObjectInfo> mpHandleInfo; // the record holding this bundle (not counted)
    // The save copy or copy read this bundle queued; owned until its last completion.
    std::unique_ptr<BundleTransfer> mpTransfer;

    GE_META_CLASS("ResourceBundle", 0);
    static constexpr const char* kMetaExtension = "bundle";
};
