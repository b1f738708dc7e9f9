#include "resource/ObjCacheMgr.h"
#include "resource/ResourceNameClass.h"

#include <algorithm>
#include <vector>

#include "core/BlockPool.h"
#include "core/FunctionBase.h"
#include "meta/Set.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "resource/Handle.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/ResourceRuntimeHooks.h"

ObjCacheMgr* ObjCacheMgr::spInstance = nullptr;

namespace {

// Least recently used first; within one frame the largest first.
struct PurgeOrder {
    bool secondary;
    bool operator()(const HandleObjectInfo* a, const HandleObjectInfo* b) const {
        if (a->mLastUseFrame != b->mLastUseFrame) return a->mLastUseFrame < b->mLastUseFrame;
        return secondary ? a->mSecondarySizeKB > b->mSecondarySizeKB : a->mSizeKB > b->mSizeKB;
    }
};

// Moves records to the head of the record list in the given order.
void MoveToHead(const std::vector<HandleObjectInfo*>& records) {
    HandleObjectInfo::RecordList& list = HandleObjectInfo::GetRecordList();
    for (auto it = records.rbegin(); it != records.rend(); ++it) {
        list.Remove(*it);
        list.PushFront(*it);
    }
}

} // namespace

ObjCacheMgr::ObjCacheMgr() {
    spInstance = this;
    mpEmptyRecord = HandleObjectInfo::Create(ResourceAddress(), nullptr, nullptr);
    if (mpEmptyRecord) {
        mpEmptyRecord->ModifyRefCount(1);
        mpEmptyRecord->SetFlag(HandleObjectInfo::KeepLoaded | HandleObjectInfo::LoadFailed, true);
    }
}

ObjCacheMgr::~ObjCacheMgr() {
    HandleObjectInfo::AdvanceRenderPass();
    if (mpEmptyRecord) {
        mpEmptyRecord->SetKeepLoaded(false);
        mpEmptyRecord->ModifyRefCount(-1);
    }
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (r->HasFlags(HandleObjectInfo::InCache) && r->HasFlags(HandleObjectInfo::LoadFailed) &&
            !r->HasFlags(HandleObjectInfo::KeepLoaded))
            ReleaseHandleObjectInfo(r);
    HandleObjectInfo::AdvanceRenderPass();
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        r->SetKeepLoaded(false);
    Flush();
    // A record still locked keeps its object through the flush; nothing would free it
    // once the cache is gone.
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (r->HasFlags(HandleObjectInfo::InCache) && r->GetLockCount() > 0) r->DropObjectAtShutdown();
    // Records still held by handles outlive the cache: they leave the list and the set
    // and are no longer found, but stay valid for their holders; the last one to let go
    // destroys the record.
    HandleObjectInfo::RecordList& list = HandleObjectInfo::GetRecordList();
    for (HandleObjectInfo* r = list.GetHead(); r; r = HandleObjectInfo::RecordList::Next(r)) ReleaseHandleObjectInfo(r);
    HandleObjectInfo::DestroyUnreferenced();
    while (HandleObjectInfo* r = list.GetHead()) {
        list.Remove(r);
        r->SetInCache(false);
        r->mpLocation = nullptr; // locations go before the last holders may let go
    }
    mNameSet.clear();
    mFirstByName.Clear();
    mpEmptyRecord = nullptr;
    spInstance = nullptr;
}

HandleObjectInfo* ObjCacheMgr::FindRecordInSet(const ResourceAddress& address) {
    Symbol name = address.GetResourceName();
    int32_t kind = address.GetKind();
    if (name.IsEmpty() || kind == kAddressEmpty) return mpEmptyRecord;
    const ResourceAddress* resolved = nullptr;
    const uint64_t crc = name.GetCRC();
    HandleObjectInfo* first = mFirstByName.Find(crc);
    if (!first) return mpEmptyRecord;
    for (auto it = mNameSet.iterator_to(*first); it != mNameSet.end() && it->mObjectName.GetCRC() == crc; ++it) {
        HandleObjectInfo& record = *it;
        if (kind == kAddressCache) {
            if (record.HasFlags(HandleObjectInfo::CacheOnly)) return &record;
        } else if (kind == kAddressLocator) {
            if (record.HasFlags(HandleObjectInfo::LocateBySearch)) return &record;
        } else {
            if (!resolved) resolved = address.GetResolvedLocation();
            if (resolved && !resolved->IsEmpty() && record.GetLocationAddress() == *resolved) return &record;
        }
    }
    return mpEmptyRecord;
}

Ptr<HandleObjectInfo> ObjCacheMgr::CreateHandleObjectInfo(const ResourceAddress& address, void* object,
                                                          MetaClassDescription* desc) {
    if (address.GetResourceName().IsEmpty()) return mpEmptyRecord;
    HandleObjectInfo* record = HandleObjectInfo::Create(address, desc, nullptr);
    if (!record) return mpEmptyRecord;
    record->mpObject = object;
    return InsertHandleObjectInfo(record);
}

Ptr<HandleObjectInfo> ObjCacheMgr::InsertHandleObjectInfo(HandleObjectInfo* record) {
    if (!record || record == mpEmptyRecord) return mpEmptyRecord;
    record->SetInCache(true);
    if (record->mpObject) {
        record->SetFlag(HandleObjectInfo::Loaded, true);
        if (record->mpObjectDescription)
            Meta::PerformOperation(record->mpObject, record->mpObjectDescription, nullptr,
                                   MetaOperation_AttachToHandle, record);
    } else {
        record->SetFlag(HandleObjectInfo::LoadOnDemand, true);
    }
    LinkName(*record);
    record->ModifyRefCount(1);
    return record;
}

Ptr<HandleObjectInfo> ObjCacheMgr::FindOrCreateHandleObjectInfo(const ResourceAddress& address,
                                                               MetaClassDescription* desc) {
    if (address.GetResourceName().IsEmpty()) return mpEmptyRecord;
    Ptr<HandleObjectInfo> found = FindHandleObjectInfo(address);
    if (found != mpEmptyRecord) {
        if (desc && found->mpObjectDescription != desc) {
            const MetaClassDescription* held = found->mpObjectDescription;
            ReportFailedLoad(found->GetObjectName(), "it is a " + (held ? held->GetTypeName() : String("resource of no class")) +
                                                         ", asked for as a " + desc->GetTypeName());
            return mpEmptyRecord;
        }
        return found;
    }
    return CreateHandleObjectInfo(address, nullptr, desc);
}

Ptr<HandleObjectInfo> ObjCacheMgr::FindOrCreateByName(const String& addressText) {
    MetaClassDescription* desc = ClassOfResourceName(addressText);
    if (!desc) return mpEmptyRecord;
    return FindOrCreateHandleObjectInfo(ResourceAddress(addressText), desc);
}

void ObjCacheMgr::RenameHandleObjectInfo(const ResourceAddress& address, Symbol newName) {
    Ptr<HandleObjectInfo> record = FindHandleObjectInfo(address);
    if (record == mpEmptyRecord) return;
    UnlinkName(*record);
    record->SetInCache(false);
    record->SetObjectName(newName);
    record->SetInCache(true);
    LinkName(*record);
}

void ObjCacheMgr::LinkName(HandleObjectInfo& record) {
    if (!mNameSet.Insert(record)) return;
    // Equal names go after those present, so a name's first record stays first.
    mFirstByName.Insert(&record);
}

void ObjCacheMgr::UnlinkName(HandleObjectInfo& record) {
    if (!record.is_linked()) return;
    const uint64_t crc = record.mObjectName.GetCRC();
    if (mFirstByName.Find(crc) == &record) {
        auto next = std::next(mNameSet.iterator_to(record));
        if (next != mNameSet.end() && next->mObjectName.GetCRC() == crc) mFirstByName.Replace(&*next);
        else mFirstByName.Erase(crc);
    }
    NameSet::UnlinkNode(record);
}

HandleObjectInfo* ObjCacheMgr::BeginWalk() {
    mpWalk = mNameSet.empty() ? nullptr : &*mNameSet.begin();
    return mpWalk ? mpWalk : mpEmptyRecord;
}

HandleObjectInfo* ObjCacheMgr::NextWalk() {
    if (!mpWalk || !mpWalk->is_linked()) {
        mpWalk = nullptr;
        return mpEmptyRecord;
    }
    auto it = mNameSet.iterator_to(*mpWalk);
    ++it;
    mpWalk = it == mNameSet.end() ? nullptr : &*it;
    return mpWalk ? mpWalk : mpEmptyRecord;
}

bool ObjCacheMgr::ReleaseHandleObjectInfo(HandleObjectInfo* record) {
    // A record already out of the cache holds no cache reference to drop.
    if (!record || record == mpEmptyRecord || !record->HasFlags(HandleObjectInfo::InCache)) return true;
    if (record->HasFlags(HandleObjectInfo::Loaded) && !record->HasFlags(HandleObjectInfo::LoadFailed)) record->Unload();
    record->SetInCache(false);
    if (mpWalk == record) mpWalk = nullptr;
    UnlinkName(*record);
    record->ModifyRefCount(-1);
    return true;
}

void ObjCacheMgr::ReleaseHandle(HandleBase& handle) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    handle.Clear();
    ReleaseHandleObjectInfo(record);
}

bool ObjCacheMgr::IsUnlockedLoaded(const HandleObjectInfo* r) const {
    return r->HasFlags(HandleObjectInfo::InCache) && !r->HasFlags(HandleObjectInfo::kMaskBusyOrKept) &&
           r->mLockCount <= 0 && r->mpObject && !r->IsRenderProtected();
}

bool ObjCacheMgr::IsDiscardable(const HandleObjectInfo* r) const {
    return r && r->HasFlags(HandleObjectInfo::InCache) && (!r->mpObject || IsUnlockedLoaded(r)) &&
           r->mHandleCount == 1;
}

void ObjCacheMgr::UnloadAndMaybeRelease(HandleObjectInfo* record) {
    record->Unload();
    if (IsDiscardable(record)) ReleaseHandleObjectInfo(record);
}

int32_t ObjCacheMgr::UnloadAllUnlocked() {
    int32_t count = 0;
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r)) {
        if (!IsUnlockedLoaded(r)) continue;
        ++count;
        if (r->mHandleCount == 1) ReleaseHandleObjectInfo(r);
        else r->Unload();
    }
    return count;
}

int32_t ObjCacheMgr::UnloadByLocation(const ResourceAddress& locationAddress) {
    int32_t count = 0;
    for (;;) {
        HandleObjectInfo* hit = nullptr;
        for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r;
             r = HandleObjectInfo::RecordList::Next(r))
            if (IsUnlockedLoaded(r) && r->GetLocationAddress() == locationAddress) {
                hit = r;
                break;
            }
        if (!hit) return count;
        UnloadAndMaybeRelease(hit);
        ++count;
    }
}

int32_t ObjCacheMgr::ReloadAllOfClass(MetaClassDescription* desc) {
    // Collected first: a reload may add records to the list.
    std::vector<Ptr<HandleObjectInfo>> loaded;
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (desc && r->mpObjectDescription == desc && r->HasFlags(HandleObjectInfo::Loaded)) loaded.emplace_back(r);
    for (const Ptr<HandleObjectInfo>& r : loaded) r->Reload();
    return int32_t(loaded.size());
}

int32_t ObjCacheMgr::UnloadAllOfClass(MetaClassDescription* desc) {
    Set<HandleObjectInfo*> scratch;
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (r->mpObjectDescription == desc) scratch.insert(r);
    int32_t count = 0;
    for (bool handled = true; handled;) {
        handled = false;
        for (auto it = scratch.begin(); it != scratch.end();) {
            HandleObjectInfo* r = *it;
            if (!IsUnlockedLoaded(r)) {
                ++it;
                continue;
            }
            it = scratch.erase(it);
            ++count;
            handled = true;
            if (r->mHandleCount == 1) ReleaseHandleObjectInfo(r);
            else r->Unload();
        }
    }
    return count;
}

void ObjCacheMgr::ResetFailedRecords() {
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (r->HasFlags(HandleObjectInfo::LoadFailed) && r->mpObjectDescription) r->ResetLoadState();
}

void ObjCacheMgr::ClearAllKeepLoaded() {
    HandleObjectInfo::AdvanceRenderPass();
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (r->HasFlags(HandleObjectInfo::InCache)) r->SetKeepLoaded(false);
}

bool ObjCacheMgr::DeleteHandleObjectInfo(HandleObjectInfo* record) {
    if (!record || record == mpEmptyRecord) return false;
    bool result = true;
    if (Ptr<ResourceConcreteLocation> location = record->GetLocation()) {
        ResourceDeleteRequest request;
        request.mpInfo = record;
        request.mName = record->mObjectName;
        request.mpLocation = location;
        result = PerformResourceOperation(nullptr, record->mpObjectDescription, MetaOperation_DeleteResource,
                                          &request) == eMetaOp_Succeed;
    }
    if (result) {
        ResourceRuntimeHooks::ScriptCollector().ReleaseScriptObject(record);
        record->SetKeepLoaded(false);
        record->Unload();
        if (IsDiscardable(record)) ReleaseHandleObjectInfo(record);
    }
    NotifyLoadActivity(false);
    return result;
}

bool ObjCacheMgr::DeleteResource(HandleBase& handle) {
    HandleObjectInfo* record = handle.GetHandleObjectInfo();
    if (!record) return false;
    handle.Clear();
    return DeleteHandleObjectInfo(record);
}

bool ObjCacheMgr::CopyResource(HandleObjectInfo* source, const String& destAddressText) {
    if (!source || source == mpEmptyRecord) return false;
    Ptr<ResourceConcreteLocation> sourceLocation = source->GetLocation();
    ResourceAddress dest(destAddressText);
    ResourceAddressString destText(destAddressText);
    Ptr<ResourceConcreteLocation> destLocation;
    if (const ResourceAddress* where = dest.GetResolvedLocation(); where && !where->IsEmpty())
        destLocation = ResourceConcreteLocation::FindByAddress(*where);
    bool toCache = dest.GetKind() == kAddressCache;
    if (!sourceLocation || (!destLocation && !toCache) || dest.GetResourceName().IsEmpty()) return false;
    MetaClassDescription* desc = source->mpObjectDescription;

    Ptr<HandleObjectInfo> existing = FindHandleObjectInfo(dest);
    if (existing == mpEmptyRecord) existing = nullptr;
    if (existing) {
        if (toCache) existing->SetKeepLoaded(false); // it is marked again below
        existing->Unload();
        // An object still held (locked or drawn) cannot be replaced under its users.
        if (existing->mpObject) {
            NotifyLoadActivity(false);
            return false;
        }
    }

    bool result = false;
    if (toCache) {
        void* object = desc ? desc->NewObject() : nullptr;
        int code = eMetaOp_Fail;
        if (object) {
            Ptr<DataStream> stream = sourceLocation->OpenResource(source->mObjectName, 1, 0);
            MetaStream meta;
            if (OpenMetaStreamForRead(meta, stream)) {
                code = Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &meta);
                meta.Close();
            }
        }
        // A copy whose source could not be read is a failure, not an empty object.
        if (object && code != eMetaOp_Fail) {
            String destName = destText.GetResourceName();
            Meta::PerformOperation(object, desc, nullptr, MetaOperation_SetObjectName, &destName);
            Ptr<HandleObjectInfo> record = existing;
            if (record) record->SetObject(object);
            else record = CreateHandleObjectInfo(dest, object, desc);
            if (record != mpEmptyRecord) {
                record->SetKeepLoaded(true);
                result = true;
            } else {
                desc->DeleteObject(object);
            }
        } else if (object) {
            desc->DeleteObject(object);
        }
    } else {
        ResourceCopyRequest request;
        request.mpSourceInfo = source;
        request.mName = source->mObjectName;
        request.mDestName = destText.GetResourceName();
        request.mpSourceLocation = sourceLocation;
        request.mpDestLocation = destLocation;
        int code = PerformResourceOperation(nullptr, desc, MetaOperation_CopyResource, &request);
        if (code == eMetaOp_Succeed && request.mpObject) {
            Ptr<HandleObjectInfo> record = existing ? existing : CreateHandleObjectInfo(dest, request.mpObject, desc);
            if (existing) existing->SetObject(request.mpObject);
            else if (record == mpEmptyRecord) desc->DeleteObject(request.mpObject);
            result = true;
        } else if (request.mpObject && desc) {
            desc->DeleteObject(request.mpObject);
        }
    }
    NotifyLoadActivity(false);
    return result;
}

bool ObjCacheMgr::CopyResourceByAddress(const ResourceAddress& source, const String& destAddressText) {
    Ptr<HandleObjectInfo> record = FindHandleObjectInfo(source);
    if (record == mpEmptyRecord) return false;
    return CopyResource(record.get(), destAddressText);
}

uint32_t ObjCacheMgr::GetHeapBudget() const { return ResourceRuntimeHooks::HeapGauge().GetBudget(); }

uint32_t ObjCacheMgr::GetHeapUsed() const {
    uint64_t used = ResourceRuntimeHooks::HeapGauge().GetBytesInUse();
    if (GetSecondaryBudget() == 0) used += ResourceRuntimeHooks::DeviceMemory().GetSecondaryBytesInUse();
    return uint32_t(std::min<uint64_t>(used, 0xFFFFFFFFu));
}

uint32_t ObjCacheMgr::GetHeapFree() const {
    uint32_t used = GetHeapUsed();
    return std::max(GetHeapBudget(), used) - used;
}

uint32_t ObjCacheMgr::GetSecondaryBudget() const {
    return ResourceRuntimeHooks::DeviceMemory().GetSecondaryBudget();
}

uint32_t ObjCacheMgr::GetSecondaryUsed() const {
    return GetSecondaryBudget() ? ResourceRuntimeHooks::DeviceMemory().GetSecondaryBytesInUse() : 0;
}

uint32_t ObjCacheMgr::GetSecondaryFree() const {
    uint32_t used = GetSecondaryUsed();
    return std::max(GetSecondaryBudget(), used) - used;
}

void ObjCacheMgr::MakeRoom() {
    if (++mMakeRoomDepth > 1) {
        --mMakeRoomDepth;
        return;
    }
    double now = ResourceRuntimeHooks::Now();
    if (!mbPurgeClockStarted) {
        mbPurgeClockStarted = true;
        mLastHeapPurge = now;
        mLastSecondaryPurge = now;
    }
    uint32_t heapBudget = GetHeapBudget();
    uint32_t heapLow = uint32_t(heapBudget * kHeapLowMark);
    uint32_t heapTarget = uint32_t(heapBudget * kHeapTarget);
    uint32_t secBudget = GetSecondaryBudget();
    uint32_t secLow = uint32_t(secBudget * kSecondaryLowMark);
    uint32_t secTarget = uint32_t(secBudget * kSecondaryTarget);

    if (GetHeapFree() < heapLow && now - mLastHeapPurge > kPurgeInterval) {
        ResourceRuntimeHooks::ScriptCollector().CollectGarbage();
        for (int attempt = 0; attempt < kMaxPurgeAttempts; ++attempt) {
            uint32_t used = GetHeapUsed();
            if (FreeHeapMemory(std::min(used, heapTarget), -1, nullptr, false)) break;
            if (GetHeapUsed() == used) break;
            if (GetHeapFree() >= heapTarget) break;
        }
        mLastHeapPurge = now;
    }
    if (secBudget != 0 && GetSecondaryFree() < secLow && now - mLastSecondaryPurge > kPurgeInterval) {
        for (int attempt = 0; attempt < kMaxPurgeAttempts; ++attempt) {
            uint32_t used = GetSecondaryUsed();
            if (FreeSecondaryMemory(std::min(used, secTarget), false)) break;
            if (GetSecondaryUsed() == used) break;
            if (GetSecondaryFree() >= secTarget) break;
        }
        mLastSecondaryPurge = now;
    }
    HandleObjectInfo::ReleaseIdle();
    --mMakeRoomDepth;
}

int32_t ObjCacheMgr::OrderHeapCandidates(MetaClassDescription* classFilter, bool includeRecent) {
    std::vector<HandleObjectInfo*> older;
    std::vector<HandleObjectInfo*> recent;
    int32_t frame = HandleObjectInfo::GetCacheFrame();
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r)) {
        if (classFilter && r->mpObjectDescription != classFilter) continue;
        if (!IsUnlockedLoaded(r)) continue;
        bool isRecent = r->HasFlags(HandleObjectInfo::DeferUnload) || frame - r->mLastUseFrame <= 1;
        (isRecent ? recent : older).push_back(r);
    }
    std::sort(older.begin(), older.end(), PurgeOrder{false});
    if (includeRecent) {
        std::sort(recent.begin(), recent.end(), PurgeOrder{false});
        MoveToHead(recent);
    }
    MoveToHead(older);
    return int32_t(older.size() + (includeRecent ? recent.size() : 0));
}

int32_t ObjCacheMgr::OrderSecondaryCandidates(bool includeRecent) {
    std::vector<HandleObjectInfo*> candidates;
    int32_t frame = HandleObjectInfo::GetCacheFrame();
    for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r; r = HandleObjectInfo::RecordList::Next(r))
        if (r->mSecondarySizeKB != 0 && IsUnlockedLoaded(r) && (includeRecent || frame - r->mLastUseFrame > 1))
            candidates.push_back(r);
    std::sort(candidates.begin(), candidates.end(), PurgeOrder{true});
    MoveToHead(candidates);
    return int32_t(candidates.size());
}

bool ObjCacheMgr::FreeHeapMemory(uint32_t amount, int, MetaClassDescription* classFilter, bool includeRecent) {
    BlockPool::TrimAll();
    if (GetSecondaryBudget() == 0) ResourceRuntimeHooks::DeviceMemory().ReleaseSpareBuffers(amount);
    uint32_t used = GetHeapUsed();
    uint32_t target = used - std::min(amount, used);
    int32_t n = OrderHeapCandidates(classFilter, includeRecent);
    HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead();
    for (int32_t i = 0; i < n && r && GetHeapUsed() > target; ++i) {
        HandleObjectInfo* next = HandleObjectInfo::RecordList::Next(r);
        UnloadAndMaybeRelease(r);
        r = next;
    }
    HandleObjectInfo::ReleaseIdle();
    HandleObjectInfo::DestroyUnreferenced();
    return GetHeapUsed() < target;
}

bool ObjCacheMgr::FreeSecondaryMemory(uint32_t amount, bool includeRecent) {
    uint32_t used = GetSecondaryUsed();
    uint32_t target = used - std::min(amount, used);
    int32_t n = OrderSecondaryCandidates(includeRecent);
    ResourceRuntimeHooks::DeviceMemory().ReleaseSpareBuffers(amount);
    HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead();
    for (int32_t i = 0; i < n && r; ++i) {
        if (GetSecondaryBudget() == 0 || ResourceRuntimeHooks::DeviceMemory().GetSecondaryBytesInUse() <= target) break;
        HandleObjectInfo* next = HandleObjectInfo::RecordList::Next(r);
        UnloadAndMaybeRelease(r);
        r = next;
    }
    HandleObjectInfo::ReleaseIdle();
    HandleObjectInfo::DestroyUnreferenced();
    return GetSecondaryUsed() < target;
}

bool ObjCacheMgr::TrimHeapTo(uint32_t target, int heapTag, MetaClassDescription* classFilter) {
    uint32_t used = GetHeapUsed();
    if (used <= target) return true;
    return FreeHeapMemory(used - target, heapTag, classFilter, false);
}

bool ObjCacheMgr::TrimSecondaryTo(uint32_t target) {
    if (GetSecondaryBudget() == 0) return true;
    uint32_t used = GetSecondaryUsed();
    if (used <= target) return true;
    return FreeSecondaryMemory(used - target, false);
}

int32_t ObjCacheMgr::Flush() {
    while (UnloadAllUnlocked() > 0) {
    }
    // Releasing a record without object changes no other record, so one pass finds
    // what restarting after each release would; passes repeat until one releases nothing.
    for (bool released = true; released;) {
        released = false;
        for (HandleObjectInfo* r = HandleObjectInfo::GetRecordList().GetHead(); r;
             r = HandleObjectInfo::RecordList::Next(r)) {
            NotifyLoadActivity(false);
            bool noObject = r->HasFlags(HandleObjectInfo::LoadFailed) || !r->HasFlags(HandleObjectInfo::Loaded);
            if (r->HasFlags(HandleObjectInfo::InCache) && !r->HasFlags(HandleObjectInfo::KeepLoaded) && noObject &&
                IsDiscardable(r)) {
                ReleaseHandleObjectInfo(r);
                released = true;
            }
        }
    }
    int32_t count = HandleObjectInfo::ReleaseIdle();
    HandleObjectInfo::DestroyUnreferenced();
    return count;
}

void ObjCacheMgr::UpdateFrame() {
    MakeRoom();
    HandleObjectInfo::DestroyUnreferenced();
}

void ObjCacheMgr::NotifyLoadActivity(bool force) {
    if (!ResourceRuntimeHooks::IsDeviceReady()) return;
    double now = ResourceRuntimeHooks::Now();
    int32_t frame = ResourceRuntimeHooks::FrameNumber();
    if (!mbActivityStarted) {
        mbActivityStarted = true;
        mLastActivityTime = now;
        mActivityStart = now;
        mLastActivityFrame = frame;
    }
    if (frame != mLastActivityFrame && now - mLastActivityTime > 0.5) {
        mbLoadActive = false;
        mActivityStart = now;
    }
    if (force) mbLoadActive = true;
    mLastActivityFrame = frame;
    mLastActivityTime = now;
    if (!mbLoadActive && now - mActivityStart < 3.0) return;
    mLoadActivityCallbacks.CallAll(nullptr, nullptr);
    if (mLoadingCall.empty() || mbRunningLoadingCall || now - mLoadingCallTime < kLoadingCallInterval) return;
    mLoadingCallTime = now;
    // A copy: the call may set another text while it runs. Loads it makes come back
    // here, and must not start it again.
    const String call = mLoadingCall;
    mbRunningLoadingCall = true;
    ResourceRuntimeHooks::FrameSkip().SetFrameSkip(0);
    ResourceRuntimeHooks::ScriptCollector().RunLoadingCall(call);
    ResourceRuntimeHooks::FrameSkip().RaiseFrameSkip(4);
    mbRunningLoadingCall = false;
}

void ObjCacheMgr::SetLoadingCall(const String& name) {
    mLoadingCallTime = ResourceRuntimeHooks::Now();
    if (mLoadingCall.empty() || !name.empty()) {
        (mbLoadingCallPending ? mPendingLoadingCall : mLoadingCall) = name;
        ResourceRuntimeHooks::FrameSkip().RaiseFrameSkip(4);
    } else {
        mPendingLoadingCall = name;
        mbLoadingCallPending = true;
    }
}

void ObjCacheMgr::PromoteLoadingCall() {
    if (!mbLoadingCallPending) return;
    mLoadingCall = mPendingLoadingCall;
    mbLoadingCallPending = false;
}

void ObjCacheMgr::ClearLoadingCall() {
    mLoadingCall.clear();
    mPendingLoadingCall.clear();
    mbLoadingCallPending = false;
}
