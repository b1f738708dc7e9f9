#include "resource/HandleObjectInfo.h"

#include <cstring>
#include <new>
#include <utility>

#include "core/BlockPool.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamBuffer.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLocationInfo.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/ResourceRuntimeHooks.h"

HandleObjectInfo::RecordList HandleObjectInfo::sRecordList;
int32_t HandleObjectInfo::sZeroRefCount = 0;
int32_t HandleObjectInfo::sIdleRefCount = 0;
int32_t HandleObjectInfo::sCacheFrame = 0;
int32_t HandleObjectInfo::sRenderPass = 0;
int32_t HandleObjectInfo::sLiveRecords = 0;

namespace {

BlockPool& RecordPool() {
    static BlockPool sPool(false, "HandleObjectInfo", sizeof(HandleObjectInfo), 8192, 2048, -2);
    return sPool;
}

// A record's report; its location, when known, names it by the text it spells.
void Report(const char* what, Symbol name, ResourceConcreteLocation* location) {
    if (ConsoleBase* console = GetEngineConsole()) {
        if (location) location->RememberNameText(name);
        String text = String(what) + " " + name.DisplayText() + "\n";
        console->WriteMessage(3, "Cache", text.c_str());
    }
}

// An event frame open for the lifetime of the scope.
class ScopedEventFrame {
public:
    ScopedEventFrame(const char* item, Symbol name) { ResourceRuntimeHooks::EventRecorder().OpenFrame(item, name, 10, 0); }
    ~ScopedEventFrame() { ResourceRuntimeHooks::EventRecorder().CloseFrame(); }
    ScopedEventFrame(const ScopedEventFrame&) = delete;
    ScopedEventFrame& operator=(const ScopedEventFrame&) = delete;
};

// A freshly loaded object takes its resource name (operation 22) when its class installs
// one: the text the location spells, else the name's decimal digits.
void NameLoadedObject(void* object, MetaClassDescription* desc, ResourceConcreteLocation* location, Symbol name) {
    if (!object || !desc || !desc->FindOperation(MetaOperation_SetObjectName)) return;
    String text = location ? location->GetResourceName(name) : String();
    if (text.empty()) text = name.AsString();
    Meta::PerformOperation(object, desc, nullptr, MetaOperation_SetObjectName, &text);
}

} // namespace

HandleObjectInfo::HandleObjectInfo(const ResourceAddress& address, MetaClassDescription* desc, void* object)
    : mObjectName(address.GetResourceName()), mpObject(object), mpObjectDescription(desc) {
    switch (address.GetKind()) {
    case kAddressCache: mFlags |= CacheOnly | LocateBySearch; break;
    case kAddressLocator: mFlags |= LocateBySearch; break;
    case kAddressEmpty: break;
    default: {
        const ResourceAddress* where = address.GetResolvedLocation();
        if (where) mpLocation = ResourceConcreteLocation::FindByAddress(*where);
        ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
        bool cached = cache && cache->HasHandleObjectInfo(ResourceAddress(mObjectName, kAddressCache));
        if (mpLocation && !cached) {
            if (Ptr<ResourceConcreteLocation> found = FindResourceLocation(mObjectName))
                SetFlag(LocateBySearch, found->GetAddress() == mpLocation->GetAddress());
        }
        break;
    }
    }
}

HandleObjectInfo* HandleObjectInfo::Create(const ResourceAddress& address, MetaClassDescription* desc, void* object) {
    void* block = RecordPool().Alloc(sizeof(HandleObjectInfo), "HandleObjectInfo");
    if (!block) return nullptr;
    auto* record = new (block) HandleObjectInfo(address, desc, object);
    sRecordList.PushBack(record);
    ++sLiveRecords;
    return record;
}

void HandleObjectInfo::Destroy(HandleObjectInfo* record) {
    // The read's completion names this record: it must not outlive it.
    if (record->mAsyncRequest)
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(record->mAsyncRequest);
    if (sRecordList.IsLinked(record)) sRecordList.Remove(record);
    record->mPreloadBuffer.Free();
    record->mpLocation = nullptr;
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ForgetHandleObjectInfo(*record);
    IntrusiveSetUnlinkNode<HandleObjectInfoCacheTag>(*record);
    record->~HandleObjectInfo();
    RecordPool().Free(record);
    --sLiveRecords;
}

int32_t HandleObjectInfo::DestroyUnreferenced() {
    if (sZeroRefCount <= 0) return 0;
    sZeroRefCount = 0;
    int32_t destroyed = 0;
    for (HandleObjectInfo* record = sRecordList.GetHead(); record;) {
        HandleObjectInfo* next = RecordList::Next(record);
        if (record->mHandleCount == 0) {
            Destroy(record);
            ++destroyed;
        }
        record = next;
    }
    return destroyed;
}

int32_t HandleObjectInfo::ReleaseIdle() {
    if (sIdleRefCount <= 0) return 0;
    sIdleRefCount = 0;
    ObjCacheMgr* cache = ObjCacheMgr::GetInstance();
    if (!cache) return 0;
    int32_t released = 0;
    for (HandleObjectInfo* record = sRecordList.GetHead(); record; record = RecordList::Next(record)) {
        if (record->HasFlags(InCache) && !record->HasFlags(kMaskNotIdle) && record->mHandleCount == 1) {
            cache->ReleaseHandleObjectInfo(record);
            ++released;
        }
    }
    return released;
}

void HandleObjectInfo::NoteCountChange(int32_t delta) {
    if (delta < 0 && mHandleCount == 1 && HasFlags(InCache) && !HasFlags(Loaded | KeepLoaded)) ++sIdleRefCount;
    if (mHandleCount != 0) return;
    ++sZeroRefCount;
    // Outliving the cache, the record left the list: nothing would ever destroy it.
    if (!ObjCacheMgr::GetInstance() && !sRecordList.IsLinked(this)) Destroy(this);
}

int32_t HandleObjectInfo::ModifyScriptLockCount(int32_t delta) {
    mScriptLockCount += delta;
    return ModifyRefCount(delta);
}

int32_t HandleObjectInfo::ModifyLockCount(int32_t delta) {
    int32_t before = mLockCount;
    mLockCount += delta;
    if (mpObject && mpObjectDescription) {
        if (before <= 0 && mLockCount > 0)
            Meta::PerformOperation(mpObject, mpObjectDescription, nullptr, MetaOperation_Lock, this);
        else if (before > 0 && mLockCount == 0)
            Meta::PerformOperation(mpObject, mpObjectDescription, nullptr, MetaOperation_Unlock, this);
    }
    return mLockCount;
}

void HandleObjectInfo::SetObject(void* object) {
    if (object == mpObject) return;
    if (object) {
        mFlags = (mFlags & ~(LoadFailed | LoadOnDemand | Unloaded)) | Loaded;
        mpObject = object;
        if (HasFlags(InCache) && mpObjectDescription) {
            Meta::PerformOperation(object, mpObjectDescription, nullptr, MetaOperation_AttachToHandle, this);
            if (mLockCount > 0) Meta::PerformOperation(object, mpObjectDescription, nullptr, MetaOperation_Lock, this);
        }
        return;
    }
    mpObject = nullptr;
}

void HandleObjectInfo::ResetLoadState() { mFlags = (mFlags & ~0xf000u) | LoadOnDemand; }

uint16_t HandleObjectInfo::ToKilobytes(uint64_t bytes) {
    uint64_t kb = (bytes + 1023) >> 10;
    return kb >= 0xFFFF ? uint16_t(0xFFFF) : uint16_t(kb);
}

void HandleObjectInfo::ForgetLocation() {
    if (HasFlags(LocateBySearch)) mpLocation = nullptr;
}

Ptr<ResourceConcreteLocation> HandleObjectInfo::GetLocation() {
    if (!mpLocation && HasFlags(LocateBySearch) && !HasFlags(CacheOnly)) {
        ResourceRequest request;
        request.mKind = ResourceRequest::eRequestLocate;
        request.mName = mObjectName;
        PerformResourceOperation(nullptr, mpObjectDescription, MetaOperation_Load, &request);
        mpLocation = request.mpLocation;
    }
    return mpLocation;
}

ResourceAddress HandleObjectInfo::GetLocationAddress() {
    Ptr<ResourceConcreteLocation> location = GetLocation();
    return location ? location->GetAddress() : ResourceAddress();
}

ResourceAddress HandleObjectInfo::GetAddress(bool resolve) {
    if (HasFlags(CacheOnly)) return ResourceAddress(mObjectName, kAddressCache);
    if (HasFlags(LocateBySearch) && !resolve) return ResourceAddress(mObjectName, kAddressLocator);
    Ptr<ResourceConcreteLocation> location = GetLocation();
    return location ? location->GetAddress().MakeChildAddress(mObjectName) : ResourceAddress();
}

bool HandleObjectInfo::ResourceExists() {
    if (mObjectName.IsEmpty()) return false;
    ResourceRequest request;
    request.mKind = ResourceRequest::eRequestExists;
    request.mName = mObjectName;
    request.mpLocation = mpLocation;
    return PerformResourceOperation(nullptr, mpObjectDescription, MetaOperation_Load, &request) == eMetaOp_Succeed &&
           request.mbResult;
}

void HandleObjectInfo::DeleteObject() {
    if (mpObject && mpObjectDescription) mpObjectDescription->DeleteObject(mpObject);
    mpObject = nullptr;
}

bool HandleObjectInfo::Load() {
    if (HasFlags(Loading)) return false;
    if (!HasFlags(InCache)) return true;
    if (!HasFlags(kMaskHasOutcome))
        if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->MakeRoom();
    if (HasFlags(LoadFailed)) return false;
    mLastUseFrame = sCacheFrame;
    while (mAsyncRequest) {
        AsyncStreamHandle pending = mAsyncRequest;
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->WaitForRequest(pending);
        // A request the manager no longer knows never completes: stop waiting for it.
        if (mAsyncRequest == pending) {
            mAsyncRequest = 0;
            mFlags = (mFlags & ~Preloading) | Unloaded;
        }
    }
    if (HasFlags(Loaded)) return true;
    if (HasFlags(LoadFailed)) return false;

    ScopedEventFrame frame("Loading Handle", mObjectName);
    mFlags |= Loading;
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->NotifyLoadActivity(false);
    mFlags &= ~0x8f000u;
    DeleteObject();

    Ptr<ResourceConcreteLocation> location = mpLocation;
    if (!location && !HasFlags(LocateBySearch)) {
        mFlags |= LoadFailed;
    } else {
        ResourceRequest request;
        request.mKind = ResourceRequest::eRequestLoad;
        request.mName = mObjectName;
        request.mpLocation = location;
        int result = PerformResourceOperation(nullptr, mpObjectDescription, MetaOperation_Load, &request);
        if (result == eMetaOp_Succeed && request.mpObject) {
            NameLoadedObject(request.mpObject, mpObjectDescription, request.mpLocation.get(), mObjectName);
            mFlags |= Loaded;
            mpLocation = request.mpLocation;
            SetObjectSizeKB(request.mBytesRead);
            SetSecondarySizeKB(0);
            SetObject(request.mpObject);
        } else {
            mFlags |= LoadFailed;
            if (request.mpObject && mpObjectDescription) mpObjectDescription->DeleteObject(request.mpObject);
        }
    }
    Report(HasFlags(LoadFailed) ? "Load failed:" : "Loaded:", mObjectName, mpLocation.get());
    mFlags &= ~Loading;
    return !HasFlags(LoadFailed);
}

bool HandleObjectInfo::Reload() {
    ResetLoadState();
    Load();
    return true;
}

bool HandleObjectInfo::Unload() {
    // The event log's own storage is not logged: unloading it would log into itself.
    static const Symbol kEventStorage("EventStorage");
    if (!mpObjectDescription || mpObjectDescription->GetNameSymbol() != kEventStorage) {
        ScopedEventFrame frame("Unloading Handle", mObjectName);
    }
    if (!mpObject || mLockCount > 0 || IsRenderProtected() || HasFlags(kMaskNoUnload)) return false;
    if (mAsyncRequest) {
        AsyncStreamHandle pending = mAsyncRequest;
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(pending);
        mAsyncRequest = 0;
    }
    mPreloadBuffer.Free();
    mFlags = (mFlags & ~(Preloading | Loaded)) | kMaskMustLoad;
    mLastUseFrame = sCacheFrame;
    DeleteObject();
    return true;
}

void HandleObjectInfo::DropObjectAtShutdown() {
    if (!mpObject) return;
    if (ConsoleBase* console = GetEngineConsole()) {
        const String text = "Still locked when the cache closed: " + mObjectName.DisplayText() + "\n";
        console->WriteMessage(0, "Cache", text.c_str());
    }
    if (mAsyncRequest) {
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(mAsyncRequest);
        mAsyncRequest = 0;
    }
    mPreloadBuffer.Free();
    mFlags = (mFlags & ~(Preloading | Loaded)) | kMaskMustLoad;
    DeleteObject();
}

void HandleObjectInfo::ForgetObject() {
    if (!mpObject) return;
    mFlags = (mFlags & ~(Preloading | Loaded)) | kMaskMustLoad;
    mpObject = nullptr;
}

bool HandleObjectInfo::Preload(float deadline) {
    if (HasFlags(Loading) || !HasFlags(InCache)) return true;
    if (HasFlags(LoadFailed)) return false;
    mLastUseFrame = sCacheFrame;
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (HasFlags(Loaded | Preloading)) {
        if (mAsyncRequest && manager) manager->SetRequestDeadline(mAsyncRequest, deadline);
        if (mpObject && mpObjectDescription)
            Meta::PerformOperation(mpObject, mpObjectDescription, nullptr, MetaOperation_PreloadDependantResources,
                                   &deadline);
        return true;
    }
    Report("Preloading:", mObjectName, mpLocation.get());
    if (!manager) return false;
    ResourceRequest request;
    request.mKind = ResourceRequest::eRequestOpen;
    request.mName = mObjectName;
    request.mpLocation = mpLocation;
    if (PerformResourceOperation(nullptr, mpObjectDescription, MetaOperation_Load, &request) != eMetaOp_Succeed ||
        !request.mpStream)
        return false;
    mpLocation = request.mpLocation;
    ResourceLocationInfo info;
    uint64_t preloadSize = 0;
    if (mpLocation && mpLocation->GetResourceInfo(mObjectName, info)) preloadSize = info.mPreloadSize;
    if (preloadSize == 0) preloadSize = kDefaultPreloadSize;
    AsyncStreamParams params;
    params.mpStream = request.mpStream;
    params.mOffset = 0;
    params.mSize = uint32_t(std::min<uint64_t>(preloadSize, 0x7FFFFFFF));
    params.mDeadline = deadline;
    params.mPriorityClass = 0;
    params.mCompletionMode = kAsyncCompleteOnPoll;
    params.mpCallback = &HandleObjectInfo::OnPreloadComplete;
    params.mpCallbackData = this;
    AsyncStreamHandle handle = manager->QueueRead(params);
    if (!handle) return false;
    mAsyncRequest = handle;
    mFlags |= Preloading;
    return true;
}

void HandleObjectInfo::OnPreloadComplete(const AsyncStreamResult& result) {
    auto* record = static_cast<HandleObjectInfo*>(result.mpCallbackData);
    if (!record) return;
    record->mAsyncRequest = 0;
    bool continuation = record->mPreloadBuffer.GetSize() > 0;
    // A read called off (the record going away, the cache closing) says nothing about the
    // resource: the next use simply loads it.
    if (result.mStatus == kAsyncStreamCancelled) {
        Report("Preload cancelled:", record->mObjectName, record->mpLocation.get());
        record->mPreloadBuffer.Free();
        record->mFlags &= ~Preloading;
        return;
    }
    if (result.mStatus != kAsyncStreamDone) {
        Report("Preload failed:", record->mObjectName, record->mpLocation.get());
        record->mPreloadBuffer.Free();
        record->mFlags = (record->mFlags & ~0x9d000u) | LoadFailed;
        return;
    }
    if (continuation) {
        record->FinishPreload(result, record->mPreloadBuffer.GetData(), uint64_t(record->mPreloadBuffer.GetSize()), true);
    } else {
        record->FinishPreload(result, static_cast<const uint8_t*>(result.mpBuffer), result.mBytesDone, false);
    }
}

void HandleObjectInfo::FinishPreload(const AsyncStreamResult& result, const uint8_t* bytes, uint64_t count,
                                     bool continuation) {
    mFlags |= Loading;
    mFlags &= ~0x8f000u;
    uint64_t needed = MetaStreamStoredSize(bytes, count);
    uint64_t available = result.mpStream ? result.mpStream->GetSize() : 0;
    // A head too short to show the stored size: read on to the resource's end.
    if (needed == 0 && !continuation && count < available && MetaStreamHeaderIsCut(bytes, count)) needed = available;
    bool failed = false;
    uint64_t consumed = 0;
    if (needed == 0 || needed > available || (continuation && needed > count)) {
        // No meta stream, one announcing more than the resource holds, or a continuation
        // that still came back short: a second continuation would never end.
        failed = true;
    } else if (needed > count) {
        uint64_t missing = needed - count;
        BinaryBuffer whole;
        if (needed > 0x7FFFFFFF || !whole.Resize(int32_t(needed))) {
            failed = true;
        } else {
            std::memcpy(whole.GetData(), bytes, count);
            mPreloadBuffer.Swap(whole);
            AsyncStreamParams params;
            params.mpStream = result.mpStream;
            params.mOffset = count;
            params.mSize = uint32_t(missing);
            params.mpBuffer = mPreloadBuffer.GetData() + count;
            params.mBufferSize = uint32_t(missing);
            params.mDeadline = result.mDeadline;
            params.mPriorityClass = 0;
            params.mCompletionMode = kAsyncCompleteOnPoll;
            params.mpCallback = &HandleObjectInfo::OnPreloadComplete;
            params.mpCallbackData = this;
            AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
            mAsyncRequest = manager ? manager->QueueRead(params) : 0;
            if (mAsyncRequest) {
                mFlags |= Preloading | Unloaded;
            } else {
                mPreloadBuffer.Free();
                mFlags |= LoadFailed;
            }
            mFlags &= ~Loading;
            return;
        }
    } else {
        // The object may keep windows onto its bytes, so the stream it reads owns them: the
        // record's buffer is handed over, the manager's (freed when this returns) copied.
        void* owned = nullptr;
        if (continuation) {
            owned = std::exchange(mPreloadBuffer.mpData, nullptr);
            mPreloadBuffer.mDataSize = 0;
        } else if ((owned = EngineHeap::Alloc(size_t(needed), BinaryBuffer::kAlignment))) {
            std::memcpy(owned, bytes, size_t(needed));
        }
        const ResourceAddress address = result.mpStream ? result.mpStream->mResourceAddress : ResourceAddress(mObjectName);
        Ptr<DataStream> stream;
        if (owned) {
            stream = new DataStreamBuffer(address, owned, needed, true);
            if (!stream) EngineHeap::Free(owned);
        }
        int code = eMetaOp_NotApplicable;
        String why;
        void* object = stream ? ReadObjectFromStream(mpObjectDescription, stream, &code, &consumed, &why) : nullptr;
        stream = nullptr;
        mPreloadBuffer.Free();
        if (code != eMetaOp_Succeed) ReportFailedLoad(mObjectName, why.empty() ? String("no memory for its bytes") : why, mpLocation.get());
        if (code == eMetaOp_Succeed && object) {
            NameLoadedObject(object, mpObjectDescription, mpLocation.get(), mObjectName);
            mFlags |= Loaded;
            SetObject(object);
            float deadline = result.mDeadline;
            Meta::PerformOperation(object, mpObjectDescription, nullptr, MetaOperation_PreloadDependantResources,
                                   &deadline);
        } else {
            failed = true;
            if (object && mpObjectDescription) mpObjectDescription->DeleteObject(object);
        }
    }
    if (failed) {
        mPreloadBuffer.Free();
        mFlags |= LoadFailed;
    } else {
        mSizeKB = ToKilobytes(consumed);
    }
    Report(failed ? "Preload failed:" : "Preloaded:", mObjectName, mpLocation.get());
    mFlags &= ~Loading;
}

bool HandleObjectInfo::Save() {
    mLastUseFrame = sCacheFrame;
    if (!mpObject && !mObjectName.IsEmpty() && HasFlags(kMaskMustLoad)) Load();
    if (!mpObject) return false;
    ResourcePreferencesWriter& prefs = ResourceRuntimeHooks::PreferencesWriter();
    if (prefs.IsPreferences(this)) return prefs.SavePrefs();
    ResourceSaveRequest request;
    request.mName = mObjectName;
    request.mpLocation = GetLocation();
    request.mbCompress = false;
    return PerformResourceOperation(mpObject, mpObjectDescription, MetaOperation_SaveToLocation, &request) ==
           eMetaOp_Succeed;
}

namespace {

int HandleObjectInfoScriptLock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    static_cast<HandleObjectInfo*>(obj)->ModifyScriptLockCount(1);
    return eMetaOp_Succeed;
}

int HandleObjectInfoScriptUnlock(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    static_cast<HandleObjectInfo*>(obj)->ModifyScriptLockCount(-1);
    return eMetaOp_Succeed;
}

int HandleObjectInfoToString(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = static_cast<HandleObjectInfo*>(obj)->GetObjectName().AsString();
    return eMetaOp_Succeed;
}

int HandleObjectInfoGetObjectName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    *static_cast<String*>(arg) = "Cached Object: " + static_cast<HandleObjectInfo*>(obj)->GetObjectName().AsString();
    return eMetaOp_Succeed;
}

} // namespace

void HandleObjectInfo::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, HandleObjectInfo, mObjectName, 0);
    GE_META_MEMBER(d, HandleObjectInfo, mFlags, 0);
    GE_META_MEMBER(d, HandleObjectInfo, mHandleCount, 0);
    GE_META_MEMBER(d, HandleObjectInfo, mLockCount, 0);
    d.InstallOperation(MetaOperation_ScriptLock, &HandleObjectInfoScriptLock);
    d.InstallOperation(MetaOperation_ScriptUnlock, &HandleObjectInfoScriptUnlock);
    d.InstallOperation(MetaOperation_ToString, &HandleObjectInfoToString);
    d.InstallOperation(MetaOperation_GetObjectName, &HandleObjectInfoGetObjectName);
}
