#include "resource/ResourceMetaOperations.h"

#include <cstring>
#include <string>
#include <memory>
#include <vector>

#include "core/EngineConsole.h"
#include "core/ConsoleBase.h"
#include "core/EngineHeap.h"
#include "core/LittleEndian.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamBuffer.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourceSiblingFile.h"

namespace {

MetaOperationFn DefaultResourceOperation(int id) {
    switch (id) {
    case MetaOperation_Load: return &RunResourceRequest;
    case MetaOperation_SaveToLocation: return &SaveToLocationDefault;
    case MetaOperation_CopyResource: return &CopyResourceDefault;
    case MetaOperation_DeleteResource: return &DeleteResourceDefault;
    default: return nullptr;
    }
}

// Why a meta stream did not open: the first four bytes tell a stored form (cut short or
// damaged) from anything else.
String WhyNotOpened(const Ptr<DataStream>& stream) {
    if (!stream) return "not found";
    if (stream->GetSize() == 0) return "it is empty";
    uint8_t tag[4];
    if (stream->ReadSome(0, tag, 4) == 4) {
        const uint32_t t = ReadLE32(tag);
        if (t >= MetaStream::kTagVersion1 && t <= MetaStream::kTagVersion5) return "its header is cut short or damaged";
    }
    return "it is not a meta stream";
}

String OverDecodeCap() {
    return "it decodes to more than the load limit of " + std::to_string(MetaStream::GetDecodeCap() >> 20) + " MB";
}

// Serialises obj into the stored form of a meta stream held in memory; null when the
// serialisation does not answer 1 (nothing is written anywhere then).
Ptr<DataStream> SerializeToMemory(void* obj, MetaClassDescription* desc, Symbol name, bool compress) {
    MetaStream meta;
    if (!meta.OpenForWrite(name, compress)) return nullptr;
    if (Meta::PerformOperation(obj, desc, nullptr, MetaOperation_Serialize, &meta) != eMetaOp_Succeed) {
        meta.Close();
        return nullptr;
    }
    return meta.CloseToStream();
}


// A save into a folder: its sibling file is renamed over the resource once the copy
// completes whole; the caller's completion runs afterwards with its own data.
struct SiblingSave {
    AsyncStreamCallbackFunction mpCallback = nullptr;
    void* mpData = nullptr;
    Ptr<ResourceConcreteLocation> mpLocation;
    String mFile;
    String mSibling;
    uint64_t mExpected = 0;
    ResourceSiblingFile::PlaceSync mSync = ResourceSiblingFile::PlaceSync::kFolder;
};

void OnSiblingSaveDone(const AsyncStreamResult& result) {
    auto* save = static_cast<SiblingSave*>(result.mpCallbackData);
    if (!save) return;
    bool placed = false;
    if (result.mStatus == kAsyncStreamDone && result.mBytesDone == save->mExpected)
        placed = ResourceSiblingFile::Place(save->mpLocation, save->mSibling, save->mFile, save->mSync);
    else
        ResourceSiblingFile::Discard(save->mpLocation, save->mSibling);
    if (save->mpCallback) {
        AsyncStreamResult forwarded = result;
        forwarded.mpCallbackData = save->mpData;
        if (!placed && forwarded.mStatus == kAsyncStreamDone) forwarded.mStatus = kAsyncStreamFailed;
        save->mpCallback(forwarded);
    }
    delete save;
}

} // namespace

int PerformResourceOperation(void* obj, MetaClassDescription* desc, int id, void* arg) {
    if (!desc) return eMetaOp_Fail;
    if (MetaOperationFn own = desc->FindOperation(id)) return own(obj, desc, nullptr, arg);
    if (MetaOperationFn fallback = DefaultResourceOperation(id)) return fallback(obj, desc, nullptr, arg);
    return Meta::PerformOperation(obj, desc, nullptr, id, arg);
}

bool OpenMetaStreamForRead(MetaStream& meta, const Ptr<DataStream>& stream) {
    if (!stream) return false;
    if (stream->GetSize() == 0) return false;
    // Opening resets the address: name the stream once it is open.
    if (!meta.Open(stream, MetaStreamInterface::eMode_Read, 0)) return false;
    meta.SetAddressSymbol(stream->mResourceAddress.GetName());
    return true;
}

void* ReadObjectFromStream(MetaClassDescription* desc, const Ptr<DataStream>& stream, int* result,
                           uint64_t* bytesRead, String* why) {
    *result = eMetaOp_NotApplicable;
    *bytesRead = 0;
    MetaStream meta;
    if (!desc) return nullptr;
    if (!OpenMetaStreamForRead(meta, stream)) {
        if (why) *why = meta.IsOverBudget() ? OverDecodeCap() : WhyNotOpened(stream);
        return nullptr;
    }
    uint64_t before = meta.GetPos();
    void* object = desc->NewObject();
    if (!object) {
        if (why) *why = "its class " + desc->GetTypeName() + " cannot make objects";
        return nullptr;
    }
    *result = Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &meta);
    *bytesRead = meta.GetPos() - before;
    if (why && *result != eMetaOp_Succeed) {
        if (MetaClassDescription* mismatch = meta.GetVersionMismatch())
            *why = "wrong version of " + mismatch->GetTypeName();
        else if (meta.IsOverBudget())
            *why = "it holds more elements than its decoded bytes allow memory for";
        else if (meta.HasFailed())
            *why = "it is cut short or damaged";
        else
            *why = "its data did not read as a " + desc->GetTypeName();
    }
    meta.Close();
    return object;
}

void ReportFailedLoad(Symbol name, const String& why, ResourceConcreteLocation* location) {
    if (ConsoleBase* console = GetEngineConsole()) {
        if (location) location->RememberNameText(name);
        console->WriteErrorLine("ResourceLocation", "Failed to load resource " + name.DisplayText() + ": " + why);
    }
}

uint64_t MetaStreamStoredSize(const uint8_t* bytes, uint64_t count) {
    if (!bytes || count < 4) return 0;
    uint32_t tag = ReadLE32(bytes);
    uint32_t sections;
    if (tag == MetaStream::kTagVersion5) sections = 3;
    else if (tag >= MetaStream::kTagVersion1 && tag < MetaStream::kTagVersion5) sections = 1;
    else return 0;
    uint64_t header = 4 + 4 * uint64_t(sections) + 4;
    if (count < header) return 0;
    uint64_t total = header;
    for (uint32_t i = 0; i < sections; ++i) total += ReadLE32(bytes + 4 + 4 * i) & ~MetaStream::kSectionCompressedBit;
    uint32_t records = ReadLE32(bytes + 4 + 4 * sections);
    return total + uint64_t(records) * 12;
}

bool MetaStreamHeaderIsCut(const uint8_t* bytes, uint64_t count) {
    if (!bytes || count < 4) return true;
    const uint32_t tag = ReadLE32(bytes);
    if (tag == MetaStream::kTagVersion5) return count < 4 + 4 * 3 + 4;
    if (tag >= MetaStream::kTagVersion1 && tag < MetaStream::kTagVersion5) return count < 4 + 4 + 4;
    return false;
}

int RunResourceRequest(void*, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceRequest*>(arg);
    if (!request) return eMetaOp_Fail;
    request->mpObject = nullptr;
    if (!request->mpLocation) request->mpLocation = FindResourceLocation(request->mName);
    if (request->mpLocation) {
        if (request->mKind == ResourceRequest::eRequestLoad || request->mKind == ResourceRequest::eRequestOpen) {
            request->mpStream = request->mpLocation->OpenResource(request->mName, 1, 0);
            request->mbResult = request->mpStream != nullptr;
        } else if (request->mKind == ResourceRequest::eRequestExists) {
            request->mbResult = request->mpLocation->HasResource(request->mName);
        }
    }
    switch (request->mKind) {
    case ResourceRequest::eRequestLocate: return request->mpLocation ? eMetaOp_Succeed : eMetaOp_Fail;
    case ResourceRequest::eRequestExists: return eMetaOp_Succeed;
    case ResourceRequest::eRequestOpen: return request->mpStream ? eMetaOp_Succeed : eMetaOp_Fail;
    case ResourceRequest::eRequestLoad: {
        Ptr<DataStream> stream = std::move(request->mpStream);
        int result = eMetaOp_NotApplicable;
        String why;
        request->mpObject = ReadObjectFromStream(desc, stream, &result, &request->mBytesRead, &why);
        if (result == eMetaOp_Succeed) return eMetaOp_Succeed;
        ReportFailedLoad(request->mName, why, request->mpLocation.get());
        return eMetaOp_Fail;
    }
    default: return eMetaOp_Fail;
    }
}

int SaveToLocationDefault(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceSaveRequest*>(arg);
    if (!request || !request->mpLocation || !request->mpLocation->MakeResourceWritable(request->mName))
        return eMetaOp_Fail;
    // Serialised before the file is opened: opening for write empties it, and a failed
    // serialisation must not leave the resource truncated.
    Ptr<DataStream> bytes = SerializeToMemory(obj, desc, request->mName, request->mbCompress);
    if (!bytes) return eMetaOp_Fail;
    Ptr<DataStream> stream = request->mpLocation->OpenResource(request->mName, 2, 1);
    if (!stream) return eMetaOp_Fail;
    uint64_t size = bytes->GetSize();
    return bytes->CopyToStream(stream, 0, 0, size) == size ? eMetaOp_Succeed : eMetaOp_Fail;
}

int CopyResourceDefault(void*, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceCopyRequest*>(arg);
    if (!request || !desc) return eMetaOp_Fail;
    bool success = false;
    bool read = false;
    Ptr<DataStream> source;
    if (request->mpSourceLocation) source = request->mpSourceLocation->OpenResource(request->mName, 1, 0);
    request->mpObject = desc->NewObject();
    MetaStream meta;
    if (request->mpObject && OpenMetaStreamForRead(meta, source)) {
        read = Meta::PerformOperation(request->mpObject, desc, nullptr, MetaOperation_Serialize, &meta) != eMetaOp_Fail;
        success = read;
        meta.Close();
    }
    if (request->mpObject) {
        String destName = request->mDestName;
        Meta::PerformOperation(request->mpObject, desc, nullptr, MetaOperation_SetObjectName, &destName);
    }
    if (read && request->mpDestLocation) {
        bool created = request->mpDestLocation->CreateResource(request->mDestName, 2) != nullptr;
        if (created) {
            ResourceSaveRequest save;
            save.mName = Symbol(request->mDestName);
            save.mpLocation = request->mpDestLocation;
            if (SaveToLocationDefault(request->mpObject, desc, nullptr, &save) == eMetaOp_Succeed) success = true;
        }
    }
    return success ? eMetaOp_Succeed : eMetaOp_Fail;
}

int DeleteResourceDefault(void*, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* request = static_cast<ResourceDeleteRequest*>(arg);
    if (!request || !request->mpLocation) return eMetaOp_Fail;
    return request->mpLocation->DeleteResource(request->mName) ? eMetaOp_Succeed : eMetaOp_Fail;
}

bool SaveObjectAsync(void* obj, MetaClassDescription* desc, const ResourceSaveRequest& request,
                     AsyncStreamHandle* slot, AsyncStreamCallbackFunction callback) {
    if (!request.mpLocation || !slot) return false;
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    if (*slot && manager) manager->CancelRequest(*slot);
    *slot = 0;
    if (!manager || !request.mpLocation->MakeResourceWritable(request.mName)) return false;
    Ptr<DataStream> source = SerializeToMemory(obj, desc, request.mName, request.mbCompress);
    if (!source || source->GetSize() == 0) return false;
    // In a folder the bytes go to a sibling that replaces the file only once complete, so
    // a failed or cancelled save keeps the old file; elsewhere the resource is written in
    // place.
    std::unique_ptr<SiblingSave> sibling;
    Ptr<DataStream> destination;
    if (ResourceSiblingFile::IsSupported(request.mpLocation)) {
        const String file = request.mpLocation->GetResourceName(request.mName);
        if (!file.empty()) {
            sibling = std::make_unique<SiblingSave>();
            sibling->mpCallback = callback;
            sibling->mpData = obj;
            sibling->mpLocation = request.mpLocation;
            sibling->mFile = file;
            sibling->mSibling = ResourceSiblingFile::NameFor(file);
            sibling->mExpected = source->GetSize();
            if (request.mbFolderSyncLater) sibling->mSync = ResourceSiblingFile::PlaceSync::kNone;
            destination = ResourceSiblingFile::Create(request.mpLocation, sibling->mSibling);
            if (!destination) return false;
        }
    }
    if (!destination) destination = request.mpLocation->OpenResource(request.mName, 2, 1);
    if (!destination) return false;
    AsyncStreamParams params;
    params.mpStream = destination;
    params.mpCopySource = source;
    params.mPriorityClass = -1;
    params.mbSyncWhenDone = sibling != nullptr; // the rename must not land before the bytes
    params.mpCallback = sibling ? &OnSiblingSaveDone : callback;
    params.mpCallbackData = sibling ? static_cast<void*>(sibling.get()) : obj;
    *slot = manager->QueueCopy(params);
    if (!*slot) {
        if (sibling) ResourceSiblingFile::Discard(request.mpLocation, sibling->mSibling);
        return false;
    }
    sibling.release(); // the completion owns it now
    return true;
}
