#include "resource/ResourceBundle.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamNull.h"
#include "stream/DataStream_Container.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceBundleStorage.h"
#include "resource/ResourceConcreteLocation_Bundle.h"

namespace {

// Bytes one stored table entry takes: offset, size, label, name, type.
constexpr uint64_t kStoredEntrySize = 4 + 4 + 16 + 8 + 8;
// Nested bundles are followed at most this deep (a bundle that refers to itself through
// its entries would otherwise recurse for ever).
constexpr int kMaxNestedDepth = 32;

MetaClassDescription* BundleClass() { return GetMetaClassDescription<ResourceBundle>(); }

bool IsRealRecord(HandleObjectInfo* record) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    return record && (!cache || record != cache->GetEmptyRecord());
}

// Calls fn on every loaded nested bundle of bundle, depth first, bundle included.
template <class Fn> void ForBundleTree(ResourceBundle& bundle, Fn&& fn, int depth = 0) {
    fn(bundle);
    if (depth >= kMaxNestedDepth) return;
    for (ResourceBundle::ResourceInfo& entry : bundle.mResourceInfo)
        if (ResourceBundle* nested = bundle.GetLoadedNestedBundle(entry)) ForBundleTree(*nested, fn, depth + 1);
}

// What one entry is written from: its live object, or its old stored bytes.
struct EntrySource {
    void* mpObject = nullptr;
    MetaClassDescription* mpClass = nullptr;
    HandleObjectInfo* mpRecord = nullptr;
    std::vector<uint8_t> mOldBytes;
};

// Writing: the asynchronous section. The old bytes of every entry written without an
// object are read first, so that a range outside the data section or a short read fails
// the write before any table field changes. *rewritten: whether the tables changed.
// *entryFailed: an object's own serialisation answered 0 (its entry keeps its state).
bool WriteEntryData(ResourceBundle& bundle, MetaStreamInterface& stream, bool* rewritten, bool* entryFailed) {
    if (!stream.BeginAsyncSection()) return true; // a stream without sections: the table only
    const int32_t count = bundle.mResourceInfo.GetSize();
    std::vector<EntrySource> sources(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        ResourceBundle::ResourceInfo& entry = bundle.mResourceInfo[i];
        EntrySource& source = sources[size_t(i)];
        HandleObjectInfo* record = bundle.FindEntryRecord(entry);
        if (IsRealRecord(record) && record->HasFlags(HandleObjectInfo::Loaded) && record->GetObject() &&
            record->GetObjectDescription()) {
            source.mpObject = record->GetObject();
            source.mpClass = record->GetObjectDescription();
            source.mpRecord = record;
        } else if (entry.mState == ResourceBundle::eResource_Referenced) {
            HandleBase handle = bundle.GetEntryHandle(entry);
            if (void* object = handle.GetObject(); object && handle.GetObjectClass()) {
                source.mpObject = object;
                source.mpClass = handle.GetObjectClass();
                source.mpRecord = handle.GetHandleObjectInfo();
            }
        }
    }
    const uint64_t dataSize = bundle.mpDataStream ? bundle.mpDataStream->GetSize() : 0;
    for (int32_t i = 0; i < count; ++i) {
        const ResourceBundle::ResourceInfo& entry = bundle.mResourceInfo[i];
        EntrySource& source = sources[size_t(i)];
        if (source.mpObject || entry.mStreamSize == 0) continue;
        const uint64_t end = uint64_t(entry.mStreamOffset) + entry.mStreamSize;
        source.mOldBytes.resize(entry.mStreamSize);
        if (!bundle.mpDataStream || end > dataSize ||
            !bundle.mpDataStream->ReadExact(entry.mStreamOffset, source.mOldBytes.data(), entry.mStreamSize)) {
            stream.EndAsyncSection();
            return false;
        }
    }
    *rewritten = true;
    bundle.mVersion = 1;
    for (int32_t i = 0; i < count; ++i) {
        ResourceBundle::ResourceInfo& entry = bundle.mResourceInfo[i];
        EntrySource& source = sources[size_t(i)];
        const uint64_t start = stream.GetPos();
        if (source.mpObject) {
            bool written = stream.BeginNestedStream();
            if (written)
                written = Meta::PerformOperation(source.mpObject, source.mpClass, nullptr, MetaOperation_Serialize,
                                                 &stream) != eMetaOp_Fail;
            if (!stream.EndNestedStream()) written = false;
            if (!written) {
                *entryFailed = true;
            } else if (bundle.mpLocation) {
                if (entry.mState == ResourceBundle::eResource_Created && IsRealRecord(source.mpRecord)) {
                    source.mpRecord->SetKeepLoaded(false);
                } else if (entry.mState == ResourceBundle::eResource_Referenced) {
                    // From now on the entry refers to the bundle's own copy.
                    entry.mhResource.Clear();
                    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) {
                        Ptr<HandleObjectInfo> own = cache->FindOrCreateHandleObjectInfo(
                            bundle.GetEntryAddress(entry.mResNameSymbol), entry.mpType);
                        if (IsRealRecord(own.get())) entry.mhResource.SetObjectInfo(own.get());
                    }
                }
                entry.mState = ResourceBundle::eResource_Stored;
            }
        } else if (!source.mOldBytes.empty()) {
            stream.WriteData(source.mOldBytes.data(), source.mOldBytes.size());
        }
        entry.mStreamOffset = uint32_t(start);
        entry.mStreamSize = uint32_t(stream.GetPos() - start);
    }
    stream.EndAsyncSection();
    return true;
}

// One table entry: offset, size, name label, name and type Symbols.
bool SerializeBundleEntry(ResourceBundle::ResourceInfo& entry, MetaStreamInterface& stream) {
    Symbol type = entry.mpType ? entry.mpType->GetNameSymbol() : Symbol();
    if (!stream.Serialize4Bytes(&entry.mStreamOffset) || !stream.Serialize4Bytes(&entry.mStreamSize) ||
        !stream.SerializeBytes(entry.mNameLabel, sizeof entry.mNameLabel) ||
        !stream.SerializeSymbol(&entry.mResNameSymbol) || !stream.SerializeSymbol(&type))
        return false;
    if (stream.IsRead()) {
        entry.mNameLabel[sizeof entry.mNameLabel - 1] = '\0';
        entry.mpType = type.IsEmpty() ? nullptr : MetaClassDescription::FindBySymbol(type);
    }
    return true;
}

bool SerializeTable(ResourceBundle& bundle, MetaStreamInterface& stream) {
    uint32_t count = uint32_t(bundle.mResourceInfo.GetSize());
    if (!stream.Serialize4Bytes(&count)) return false;
    if (stream.IsRead()) {
        // Checked before anything is made: every entry takes kStoredEntrySize bytes.
        if (count > stream.GetBytesLeft() / kStoredEntrySize) return false;
        for (ResourceBundle::ResourceInfo& entry : bundle.mResourceInfo) bundle.ReleaseEntry(entry);
        bundle.mResourceInfo.ClearElements();
        // The bytes left of a compressed section are a promise until inflated: the table
        // grows entry by entry as they arrive.
        for (uint32_t i = 0; i < count; ++i) {
            ResourceBundle::ResourceInfo* entry = bundle.mResourceInfo.PushBack(ResourceBundle::ResourceInfo());
            if (!entry || !SerializeBundleEntry(*entry, stream)) return false;
        }
        return true;
    }
    for (ResourceBundle::ResourceInfo& entry : bundle.mResourceInfo)
        if (!SerializeBundleEntry(entry, stream)) return false;
    return true;
}

int BundleSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* bundle = static_cast<ResourceBundle*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!bundle || !stream) return eMetaOp_Fail;
    return bundle->SerializeBundle(*stream, nullptr);
}

int BundleAttach(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* bundle = static_cast<ResourceBundle*>(obj);
    auto* record = static_cast<HandleObjectInfo*>(arg);
    if (!bundle || !record) return eMetaOp_Fail;
    record->SetDeferUnload(true);
    bundle->mpHandleInfo = record;
    Symbol name;
    if (Ptr<ResourceConcreteLocation> at = record->GetLocation()) {
        bundle->mName = at->GetResourceName(record->GetObjectName());
        // A file not made yet has no spelling in its folder; without this every such
        // bundle of one folder would share the location named "<folder>/".
        if (bundle->mName.empty()) bundle->mName = record->GetObjectName().AsString();
        name = at->GetName();
    } else {
        char number[32];
        std::snprintf(number, sizeof number, "%" PRIuPTR, reinterpret_cast<uintptr_t>(bundle));
        bundle->mName = number;
        name = Symbol("<Cache>/");
    }
    name.Concat(std::string_view(bundle->mName));
    name.Concat("/");
    bundle->mpLocation = ResourceConcreteLocation_Bundle::FindOrCreate(name, record->GetAddress(true));
    for (ResourceBundle::ResourceInfo& entry : bundle->mResourceInfo) entry.mState = ResourceBundle::eResource_Stored;
    return eMetaOp_Succeed;
}

// The name is taken at attachment.
int BundleSetObjectName(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Succeed; }

int BundlePreloadDependants(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* bundle = static_cast<ResourceBundle*>(obj);
    if (!bundle) return eMetaOp_Fail;
    const float deadline = arg ? *static_cast<const float*>(arg) : 0.0f;
    for (const char* kept : ResourceBundle::kKeptResourceNames) {
        ResourceBundle::ResourceInfo* entry = bundle->FindResourceInfo(Symbol(kept));
        if (!entry) continue;
        HandleBase handle = bundle->GetEntryHandle(*entry);
        if (HandleObjectInfo* record = handle.GetHandleObjectInfo(); IsRealRecord(record)) record->Preload(deadline);
    }
    return eMetaOp_Succeed;
}

} // namespace

int ResourceBundle::SerializeBundle(MetaStreamInterface& stream, bool* rewritten) {
    bool tablesRewritten = false;
    bool entryFailed = false;
    if (rewritten) *rewritten = false;
    if (stream.IsWrite()) {
        if (!WriteEntryData(*this, stream, &tablesRewritten, &entryFailed)) return eMetaOp_Fail;
        mVersion = 1;
        if (rewritten) *rewritten = tablesRewritten;
    }
    if (Meta::MetaOperation_Serialize(this, BundleClass(), nullptr, &stream) == eMetaOp_Fail) return eMetaOp_Fail;
    if (mVersion >= 1 && !SerializeTable(*this, stream)) return eMetaOp_Fail;
    if (stream.IsRead()) {
        uint64_t sectionSize = 0;
        if (stream.BeginAsyncSection()) {
            sectionSize = stream.GetSectionSize();
            mpDataStream = stream.ReadSubStream(sectionSize);
            stream.EndAsyncSection();
        }
        // An entry outside the data section could never be read nor saved again.
        for (const ResourceInfo& entry : mResourceInfo)
            if (uint64_t(entry.mStreamOffset) + entry.mStreamSize > sectionSize) return eMetaOp_Fail;
    }
    return entryFailed ? eMetaOp_Fail : eMetaOp_Succeed;
}

// ---- ResourceInfo ----

void ResourceBundle::ResourceInfo::Reset() { *this = ResourceInfo(); }

void ResourceBundle::ResourceInfo::SetLabel(std::string_view text) {
    std::memset(mNameLabel, 0, sizeof mNameLabel);
    if (!text.empty()) std::memcpy(mNameLabel, text.data(), std::min(text.size(), sizeof mNameLabel - 1));
}

String ResourceBundle::ResourceInfo::GetLabel() const { return String(mNameLabel, strnlen(mNameLabel, sizeof mNameLabel)); }

void ResourceBundle::ResourceInfo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ResourceInfo, mResNameSymbol, 0);
    GE_META_MEMBER(d, ResourceInfo, mStreamOffset, 0);
    GE_META_MEMBER(d, ResourceInfo, mStreamSize, 0);
}

// ---- The bundle ----

const char* const ResourceBundle::kKeptResourceNames[kKeptResourceCount] = {
    "metadata_slot.prop", "metadata_save.prop", "achievement_status.prop",
    "thornwoodpedia.prop", "choicestats.prop", "viewed_entries.prop",
};

bool ResourceBundle::IsKeptResourceName(Symbol name) {
    static const Symbol kKept[kKeptResourceCount] = {
        Symbol(kKeptResourceNames[0]), Symbol(kKeptResourceNames[1]), Symbol(kKeptResourceNames[2]),
        Symbol(kKeptResourceNames[3]), Symbol(kKeptResourceNames[4]), Symbol(kKeptResourceNames[5]),
    };
    for (const Symbol& kept : kKept)
        if (kept == name) return true;
    return false;
}

ResourceBundle::BundleList& ResourceBundle::GetBundleList() {
    static BundleList sList;
    return sList;
}

ResourceBundle::ResourceBundle() { GetBundleList().PushBack(this); }

ResourceBundle::ResourceBundle(const ResourceBundle& other)
    : ListNode<ResourceBundle, 0>(), mVersion(other.mVersion), mName(other.mName), mResourceInfo(other.mResourceInfo),
      mpDataStream(other.mpDataStream) {
    // A detached duplicate must not release (unload) the records of its source's entries.
    for (ResourceInfo& entry : mResourceInfo) entry.mhResource.Clear();
    GetBundleList().PushBack(this);
}

ResourceBundle::~ResourceBundle() {
    WaitForPendingRequest();
    for (ResourceInfo& entry : mResourceInfo) ReleaseEntry(entry);
    GetBundleList().Remove(this);
}

ResourceBundle::ResourceInfo* ResourceBundle::FindResourceInfo(Symbol name) {
    for (ResourceInfo& entry : mResourceInfo)
        if (entry.mResNameSymbol == name) return &entry;
    return nullptr;
}

ResourceAddress ResourceBundle::GetEntryAddress(Symbol name) {
    return mpLocation ? mpLocation->GetAddress().MakeChildAddress(name) : ResourceAddress();
}

HandleObjectInfo* ResourceBundle::FindEntryRecord(ResourceInfo& entry) {
    if (HandleObjectInfo* record = entry.mhResource.GetHandleObjectInfo()) return record;
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache || !mpLocation) return nullptr;
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(GetEntryAddress(entry.mResNameSymbol));
    return record == cache->GetEmptyRecord() ? nullptr : record.get();
}

ResourceBundle* ResourceBundle::GetLoadedNestedBundle(ResourceInfo& entry) {
    // A referenced bundle lives elsewhere: it is not stored in this one's data.
    if (entry.mState == eResource_Referenced || entry.mpType != BundleClass()) return nullptr;
    HandleObjectInfo* record = FindEntryRecord(entry);
    if (!IsRealRecord(record) || record->GetObjectDescription() != BundleClass()) return nullptr;
    auto* nested = static_cast<ResourceBundle*>(record->GetObject());
    return nested == this ? nullptr : nested;
}

HandleBase ResourceBundle::GetEntryHandle(ResourceInfo& entry) {
    if (entry.mhResource.IsEmpty() && mpLocation) {
        if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) {
            Ptr<HandleObjectInfo> record =
                cache->FindOrCreateHandleObjectInfo(GetEntryAddress(entry.mResNameSymbol), entry.mpType);
            if (IsRealRecord(record.get())) {
                if (IsKeptResourceName(entry.mResNameSymbol)) record->SetDeferUnload(true);
                entry.mhResource.SetObjectInfo(record.get());
            }
        }
    }
    return entry.mhResource;
}

HandleBase ResourceBundle::GetResourceHandle(Symbol name) {
    ResourceInfo* entry = FindResourceInfo(name);
    return entry ? GetEntryHandle(*entry) : HandleBase();
}

void ResourceBundle::AddResource(const HandleBase& handle) {
    const HandleBase resource(handle); // the entry released below may hold handle's record
    const Symbol name = resource.GetObjectName();
    if (resource.IsEmpty() || name.IsEmpty()) return;
    ResourceInfo* entry = FindResourceInfo(name);
    if (entry) ReleaseEntry(*entry);
    else entry = mResourceInfo.EmplaceBack();
    if (!entry) return;
    entry->mState = eResource_Referenced;
    entry->mResNameSymbol = name;
    entry->mpType = resource.GetObjectClass();
    entry->mhResource = resource;
    Ptr<ResourceConcreteLocation> at = resource.GetLocation();
    entry->SetLabel(at ? std::string_view(at->GetResourceName(name)) : std::string_view());
}

HandleBase ResourceBundle::GetOrCreateResource(const String& name, MetaClassDescription* type) {
    return GetOrCreateResource(Symbol(name), name, type);
}

HandleBase ResourceBundle::GetOrCreateResource(Symbol symbol, const String& name, MetaClassDescription* type) {
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!mpLocation || !cache) return HandleBase();
    if (ResourceInfo* existing = FindResourceInfo(symbol)) return GetEntryHandle(*existing);
    if (!type) return HandleBase();

    const ResourceAddress address = GetEntryAddress(symbol);
    Ptr<HandleObjectInfo> record = cache->FindHandleObjectInfo(address);
    if (record == cache->GetEmptyRecord()) record = nullptr;
    if (record) {
        if (!record->HasFlags(HandleObjectInfo::LoadFailed) &&
            (!record->HasFlags(HandleObjectInfo::InCache) || record->HasFlags(HandleObjectInfo::Loaded)))
            cache->UnloadHandleObjectInfo(record.get());
        // Replacing an object still held (locked or kept) would leave its holders with a
        // deleted object, or leak it.
        if (record->GetObject()) return HandleBase();
    }
    void* object = type->NewObject();
    if (!object) return HandleBase();
    String objectName = name;
    Meta::PerformOperation(object, type, nullptr, MetaOperation_SetObjectName, &objectName);
    if (record) {
        record->ResetLoadState();
        record->SetFlag(HandleObjectInfo::LoadOnDemand, false);
        record->SetFlag(HandleObjectInfo::Loaded, true);
        record->mpObjectDescription = type; // the name may have held another type before
        record->SetObject(object);
    } else {
        record = cache->CreateHandleObjectInfo(address, object, type);
        if (!IsRealRecord(record.get())) {
            type->DeleteObject(object);
            return HandleBase();
        }
    }
    record->SetKeepLoaded(true);
    ResourceInfo* entry = mResourceInfo.EmplaceBack();
    if (!entry) {
        record->SetKeepLoaded(false);
        record->Unload();
        return HandleBase();
    }
    entry->mState = eResource_Created;
    entry->mResNameSymbol = symbol;
    entry->mpType = type;
    entry->SetLabel(name);
    entry->mhResource.SetObjectInfo(record.get());
    return entry->mhResource;
}

bool ResourceBundle::RemoveResource(Symbol name) {
    bool removed = false;
    for (int32_t i = 0; i < mResourceInfo.GetSize();) {
        if (mResourceInfo[i].mResNameSymbol != name) {
            ++i;
            continue;
        }
        ReleaseEntry(mResourceInfo[i]);
        mResourceInfo.RemoveElement(i);
        removed = true;
    }
    return removed;
}

Ptr<DataStream> ResourceBundle::OpenResourceStream(Symbol name) {
    if (!mpDataStream) return nullptr;
    return OpenResourceStream(name, mpDataStream->mResourceAddress.MakeContainerAddress(kAddressBundle).MakeChildAddress(name));
}

Ptr<DataStream> ResourceBundle::OpenResourceStream(Symbol name, const ResourceAddress& address) {
    ResourceInfo* entry = FindResourceInfo(name);
    if (!entry || entry->mState != eResource_Stored || !mpDataStream) return nullptr;
    // A window of size 0 would reach to the end of the section.
    if (entry->mStreamSize == 0) return DataStreamNull::Create(address);
    DataStreamRange range;
    range.mAddress = address;
    range.mOffset = entry->mStreamOffset;
    range.mSize = entry->mStreamSize;
    Ptr<DataStream> window;
    mpDataStream->GetSubStream(window, range);
    return window;
}

void ResourceBundle::GetResourceNames(Set<Symbol>& names, MetaClassDescription* type) {
    for (const ResourceInfo& entry : mResourceInfo)
        if (!type || entry.mpType == type) names.insert(entry.mResNameSymbol);
}

String ResourceBundle::GetResourceName(Symbol name) {
    ResourceInfo* entry = FindResourceInfo(name);
    return entry ? entry->GetLabel() : String();
}

MetaClassDescription* ResourceBundle::GetResourceType(Symbol name) {
    ResourceInfo* entry = FindResourceInfo(name);
    return entry ? entry->mpType : nullptr;
}

uint64_t ResourceBundle::GetStoredSize(Symbol name) {
    ResourceInfo* entry = FindResourceInfo(name);
    if (!entry) return 0;
    if (!mpDataStream) return entry->mStreamSize;
    return DataStream_Container::EstimateStoredSize(mpDataStream, entry->mStreamOffset, entry->mStreamSize);
}

void ResourceBundle::ReleaseEntry(ResourceInfo& entry) {
    if (entry.mState != eResource_Referenced) {
        HandleObjectInfo* record = FindEntryRecord(entry);
        if (IsRealRecord(record)) {
            if (entry.mState == eResource_Created) record->SetKeepLoaded(false);
            if (ResourceBundle* nested = GetLoadedNestedBundle(entry)) nested->ReleaseDataStreams();
            if (!record->HasFlags(HandleObjectInfo::kMaskBusyOrKept) && record->HasFlags(HandleObjectInfo::InCache) &&
                record->GetLockCount() <= 0 && record->GetObject())
                record->Unload();
        }
    }
    entry.Reset();
}

void ResourceBundle::ReleaseDataStreams() {
    ForBundleTree(*this, [](ResourceBundle& bundle) { bundle.mpDataStream = nullptr; });
}

void ResourceBundle::SetPendingRequest(AsyncStreamHandle id) {
    ForBundleTree(*this, [id](ResourceBundle& bundle) { bundle.mPendingRequest = id; });
}

void ResourceBundle::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, ResourceBundle, mVersion, 0);
    GE_META_MEMBER(d, ResourceBundle, mName, MetaFlag_NotSerialized);
    GE_META_MEMBER(d, ResourceBundle, mResourceInfo, MetaFlag_NotSerialized);
    d.InstallOperation(MetaOperation_SaveToLocation, &BundleStorage::SaveToLocation);
    d.InstallOperation(MetaOperation_CopyResource, &BundleStorage::CopyResource);
    d.InstallOperation(MetaOperation_DeleteResource, &BundleStorage::DeleteResource);
    d.InstallOperation(MetaOperation_Serialize, &BundleSerialize);
    d.InstallOperation(MetaOperation_AttachToHandle, &BundleAttach);
    d.InstallOperation(MetaOperation_SetObjectName, &BundleSetObjectName);
    d.InstallOperation(MetaOperation_PreloadDependantResources, &BundlePreloadDependants);
}
