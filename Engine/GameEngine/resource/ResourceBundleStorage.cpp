#include "resource/ResourceBundleStorage.h"

#include <atomic>
#include <cstring>

#include "core/EngineHeap.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamBuffer.h"
#include "stream/DataStreamCached.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceBundle.h"
#include "resource/ResourceMetaOperations.h"
#include "resource/ResourceSiblingFile.h"

namespace {

std::atomic<int32_t> sRequestsInFlight{0};
BundleStorage::StorageAccessHook sStorageAccess = nullptr;

void BeginStorageAccess() {
    if (sStorageAccess) sStorageAccess();
}

void OnSaveCopyDone(const AsyncStreamResult& result);
void OnCopyReadDone(const AsyncStreamResult& result);

// Queues the transfer's request again after a failure: true when it is in flight again.
bool Retry(BundleTransfer& transfer) {
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (!manager || transfer.mRetries >= BundleStorage::kMaxTransferRetries) return false;
    ++transfer.mRetries;
    BeginStorageAccess();
    const AsyncStreamHandle handle = transfer.mKind == BundleTransfer::eSaveCopy ? manager->QueueCopy(transfer.mParams)
                                                                                  : manager->QueueRead(transfer.mParams);
    if (!handle) return false;
    transfer.mpBundle->SetPendingRequest(handle);
    sRequestsInFlight.fetch_add(1);
    return true;
}

// Takes the transfer named by a completion away from its bundle; null when the bundle no
// longer owns it.
std::unique_ptr<BundleTransfer> Claim(const AsyncStreamResult& result) {
    auto* transfer = static_cast<BundleTransfer*>(result.mpCallbackData);
    if (!transfer || !transfer->mpBundle || transfer->mpBundle->mpTransfer.get() != transfer) return nullptr;
    transfer->mpBundle->SetPendingRequest(0);
    sRequestsInFlight.fetch_sub(1);
    return std::move(transfer->mpBundle->mpTransfer);
}

bool Completed(const AsyncStreamResult& result, const BundleTransfer& transfer) {
    return result.mStatus == kAsyncStreamDone && result.mBytesDone == transfer.mExpectedBytes;
}

void OnSaveCopyDone(const AsyncStreamResult& result) {
    std::unique_ptr<BundleTransfer> transfer = Claim(result);
    if (!transfer) return;
    ResourceBundle& bundle = *transfer->mpBundle;
    if (result.mStatus != kAsyncStreamCancelled && !Completed(result, *transfer)) {
        if (Retry(*transfer)) {
            bundle.mpTransfer = std::move(transfer);
            return;
        }
    }
    // A cancelled or given-up copy leaves the old file as it was and the bundle reading
    // from its in-memory image.
    if (!Completed(result, *transfer)) {
        if (!transfer->mSibling.empty()) ResourceSiblingFile::Discard(transfer->mpLocation, transfer->mSibling);
        return;
    }
    Ptr<DataStream> written = transfer->mParams.mpStream;
    if (!transfer->mSibling.empty()) {
        written = nullptr;
        if (ResourceSiblingFile::Place(transfer->mpLocation, transfer->mSibling, transfer->mFileName))
            written = transfer->mpLocation->OpenResource(transfer->mName, 1, 0);
    }
    // The entries now read from the file, served from the image while it lives.
    if (written) bundle.ReloadFromStream(transfer->mParams.mpCopySource, written);
}

void OnCopyReadDone(const AsyncStreamResult& result) {
    std::unique_ptr<BundleTransfer> transfer = Claim(result);
    if (!transfer) return;
    ResourceBundle& copy = *transfer->mpBundle;
    if (result.mStatus == kAsyncStreamCancelled) return; // a partial buffer must not be saved
    if (!Completed(result, *transfer)) {
        if (Retry(*transfer)) copy.mpTransfer = std::move(transfer);
        return;
    }
    // The copy stops sharing the source's data.
    copy.mpDataStream = nullptr;
    if (result.mBytesDone && result.mpBuffer) {
        void* bytes = EngineHeap::Alloc(result.mBytesDone);
        if (!bytes) return;
        std::memcpy(bytes, result.mpBuffer, result.mBytesDone);
        copy.mpDataStream = new DataStreamBuffer(result.mpStream->mResourceAddress, bytes, result.mBytesDone, true);
    }
    HandleObjectInfo* record = copy.mpHandleInfo.get();
    if (!record) return;
    ResourceSaveRequest save;
    save.mName = Symbol(copy.mName);
    save.mpLocation = record->GetLocation();
    BundleStorage::SaveToLocation(&copy, GetMetaClassDescription<ResourceBundle>(), nullptr, &save);
    for (const char* kept : ResourceBundle::kKeptResourceNames)
        if (ResourceBundle::ResourceInfo* entry = copy.FindResourceInfo(Symbol(kept))) {
            HandleBase handle = copy.GetEntryHandle(*entry);
            if (HandleObjectInfo* keptRecord = handle.GetHandleObjectInfo()) keptRecord->Load();
        }
}

// The stream the save copies its image into: in a folder the sibling (transfer's file and
// sibling names are set), else the resource itself opened for reading and writing. As
// opening the resource would, it needs a resource that exists and may be written.
Ptr<DataStream> OpenSaveTarget(BundleTransfer& transfer) {
    const Ptr<ResourceConcreteLocation>& location = transfer.mpLocation;
    if (!ResourceSiblingFile::IsSupported(location)) return location->OpenResource(transfer.mName, 3, 1);
    if (location->GetResourceAccess(transfer.mName) != 3) return nullptr;
    const String file = location->GetResourceName(transfer.mName);
    Ptr<DataStream> stream = ResourceSiblingFile::Create(location, ResourceSiblingFile::NameFor(file));
    if (stream) {
        transfer.mFileName = file;
        transfer.mSibling = ResourceSiblingFile::NameFor(file);
    }
    return stream;
}

} // namespace

namespace BundleStorage {

void SetStorageAccessHook(StorageAccessHook hook) { sStorageAccess = hook; }

int SaveToLocation(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* bundle = static_cast<ResourceBundle*>(obj);
    auto* request = static_cast<ResourceSaveRequest*>(arg);
    if (!bundle || !request || !request->mpLocation) return eMetaOp_Fail;
    bundle->CancelPendingRequest();

    MetaStream meta;
    if (!meta.OpenForWrite(request->mName, request->mbCompress)) return eMetaOp_Fail;
    bool rewritten = false;
    const int result = bundle->SerializeBundle(meta, &rewritten);
    Ptr<DataStream> image = meta.CloseToStream();
    // Once the tables name offsets in the new image, the bundle must read from it.
    if (rewritten && image) bundle->ReloadFromStream(nullptr, image);
    if (result != eMetaOp_Succeed || !image) return eMetaOp_Fail;

    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (!manager) return eMetaOp_Fail;
    auto transfer = std::make_unique<BundleTransfer>();
    transfer->mKind = BundleTransfer::eSaveCopy;
    transfer->mpBundle = bundle;
    transfer->mpLocation = request->mpLocation;
    transfer->mName = request->mName;
    Ptr<DataStream> target = OpenSaveTarget(*transfer);
    if (!target) return eMetaOp_Fail;
    transfer->mExpectedBytes = image->GetSize();
    transfer->mParams.mpStream = target;
    transfer->mParams.mpCopySource = image;
    transfer->mParams.mCompletionMode = kAsyncCompleteOnPoll;
    transfer->mParams.mpCallback = &OnSaveCopyDone;
    transfer->mParams.mpCallbackData = transfer.get();
    const AsyncStreamHandle handle = manager->QueueCopy(transfer->mParams);
    if (!handle) {
        if (!transfer->mSibling.empty()) ResourceSiblingFile::Discard(request->mpLocation, transfer->mSibling);
        return eMetaOp_Fail;
    }
    bundle->mpTransfer = std::move(transfer);
    bundle->SetPendingRequest(handle);
    sRequestsInFlight.fetch_add(1);
    return eMetaOp_Succeed;
}

int CopyResource(void*, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceCopyRequest*>(arg);
    if (!request || !request->mpSourceInfo || !request->mpDestLocation) return eMetaOp_Fail;
    HandleObjectInfo* sourceRecord = request->mpSourceInfo;
    sourceRecord->StampLastUse();
    if (sourceRecord->HasFlags(HandleObjectInfo::kMaskMustLoad)) sourceRecord->Load();
    auto* source = static_cast<ResourceBundle*>(sourceRecord->GetObject());
    if (!source || sourceRecord->GetObjectDescription() != GetMetaClassDescription<ResourceBundle>())
        return eMetaOp_Fail;
    // An existing target keeps its bytes until the copy's own save replaces it.
    if (!request->mpDestLocation->HasResource(Symbol(request->mDestName)) &&
        !request->mpDestLocation->CreateResource(request->mDestName, 2))
        return eMetaOp_Fail;

    MetaClassDescription* bundleClass = desc ? desc : GetMetaClassDescription<ResourceBundle>();
    auto* copy = static_cast<ResourceBundle*>(bundleClass->NewObject());
    if (!copy) return eMetaOp_Fail;
    copy->mVersion = 1;
    copy->mName = request->mDestName;
    copy->mResourceInfo.Reserve(source->mResourceInfo.GetCapacity());
    for (const ResourceBundle::ResourceInfo& entry : source->mResourceInfo) {
        ResourceBundle::ResourceInfo* added = copy->mResourceInfo.PushBack(entry);
        if (added) added->mhResource.Clear();
    }
    copy->mpDataStream = source->mpDataStream;
    request->mpObject = copy;

    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (!manager || !copy->mpDataStream) return eMetaOp_Fail;
    auto transfer = std::make_unique<BundleTransfer>();
    transfer->mKind = BundleTransfer::eCopyRead;
    transfer->mpBundle = copy;
    transfer->mExpectedBytes = copy->mpDataStream->GetSize();
    transfer->mParams.mpStream = copy->mpDataStream;
    transfer->mParams.mCompletionMode = kAsyncCompleteOnPoll;
    transfer->mParams.mpCallback = &OnCopyReadDone;
    transfer->mParams.mpCallbackData = transfer.get();
    const AsyncStreamHandle handle = manager->QueueRead(transfer->mParams);
    if (!handle) return eMetaOp_Fail;
    copy->mpTransfer = std::move(transfer);
    copy->SetPendingRequest(handle);
    sRequestsInFlight.fetch_add(1);
    return eMetaOp_Succeed;
}

int DeleteResource(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceDeleteRequest*>(arg);
    if (!request || !request->mpLocation) return eMetaOp_Fail;
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance())
        cache->UnloadByLocation(
            request->mpLocation->GetAddress().MakeChildAddress(request->mName).MakeContainerAddress(kAddressBundle));
    HandleObjectInfo* record = request->mpInfo;
    if (record && record->GetObject() && record->GetObjectDescription() == GetMetaClassDescription<ResourceBundle>())
        static_cast<ResourceBundle*>(record->GetObject())->CancelPendingRequest();
    return request->mpLocation->DeleteResource(request->mName) ? eMetaOp_Succeed : eMetaOp_Fail;
}

} // namespace BundleStorage

// ---- The storage side of ResourceBundle ----

int32_t ResourceBundle::GetRequestsInFlight() { return sRequestsInFlight.load(); }

void ResourceBundle::ReloadFromStream(const Ptr<DataStream>& cacheHolder, const Ptr<DataStream>& source) {
    if (!source) return;
    Ptr<DataStream> stream = cacheHolder ? DataStreamCached::Create(WeakPtr<DataStream>(cacheHolder.get()), source)
                                         : source;
    MetaStream meta;
    if (!OpenMetaStreamForRead(meta, stream)) return;
    BindDataSection(meta);
    meta.Close();
}

void ResourceBundle::BindDataSection(MetaStream& meta) {
    if (!meta.BeginAsyncSection()) return;
    mpDataStream = meta.ReadSubStream(meta.GetSectionSize());
    for (ResourceInfo& entry : mResourceInfo) {
        ResourceBundle* nested = GetLoadedNestedBundle(entry);
        if (!nested) continue;
        meta.SetPos(entry.mStreamOffset);
        if (!meta.BeginNestedStream()) continue;
        nested->BindDataSection(meta);
        meta.EndNestedStream();
    }
    meta.EndAsyncSection();
}

void ResourceBundle::ReleaseAllDataStreams() {
    for (ResourceBundle* bundle = GetBundleList().GetHead(); bundle; bundle = BundleList::Next(bundle)) {
        bundle->CancelPendingRequest();
        bundle->ReleaseDataStreams();
    }
}

void ResourceBundle::ReloadAllDataStreams() {
    for (ResourceBundle* bundle = GetBundleList().GetHead(); bundle; bundle = BundleList::Next(bundle)) {
        HandleObjectInfo* record = bundle->mpHandleInfo.get();
        Ptr<ResourceConcreteLocation> at = record ? record->GetLocation() : nullptr;
        if (!at) continue;
        if (Ptr<DataStream> stream = at->OpenResource(record->GetObjectName(), 1, 0))
            bundle->ReloadFromStream(nullptr, stream);
    }
}

void ResourceBundle::CancelPendingRequest() {
    while (mPendingRequest) {
        const AsyncStreamHandle pending = mPendingRequest;
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->CancelRequest(pending);
        if (mPendingRequest == pending) AbandonPendingRequest();
    }
}

void ResourceBundle::WaitForPendingRequest() {
    while (mPendingRequest) {
        const AsyncStreamHandle pending = mPendingRequest;
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->WaitForRequest(pending);
        if (mPendingRequest == pending) AbandonPendingRequest();
    }
}

void ResourceBundle::AbandonPendingRequest() {
    // The stream manager no longer knows the request: its completion will never run.
    if (mpTransfer) {
        if (!mpTransfer->mSibling.empty()) ResourceSiblingFile::Discard(mpTransfer->mpLocation, mpTransfer->mSibling);
        mpTransfer.reset();
        sRequestsInFlight.fetch_sub(1);
        SetPendingRequest(0);
    } else {
        mPendingRequest = 0;
    }
}
