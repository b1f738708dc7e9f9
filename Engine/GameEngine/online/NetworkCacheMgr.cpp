#include "online/NetworkCacheMgr.h"

#include <cstring>
#include <string>
#include <vector>

#include "Platform/Json.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/MetaOperation.h"
#include "meta/MetaStream_JSON.h"
#include "online/HttpAsyncRequest.h"
#include "online/OnlineHost.h"
#include "resource/Handle.h"
#include "resource/ResourceConcreteLocation.h"
#include "stream/DataStream.h"

void NetworkCacheMgr::NetworkDocumentInfo::BuildMetaClass(MetaClassDescription&) {}

namespace {

// The cache and the generation of the newest one; guarded by NetworkCacheGlobalLock so a
// worker's completion never meets a cache being destroyed.
std::mutex& NetworkCacheGlobalLock() {
    static std::mutex lock;
    return lock;
}
NetworkCacheMgr* sNetworkCache = nullptr;
uint64_t sNetworkCacheGeneration = 0;

const char* const kNetworkCacheChannel = "NetworkCache";
const char* const kTempLocationName = "<Temp>/";
const char* const kItemKeyHeader = "X-QMG-itemKey";

void NetworkCacheNote(const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) {
        const String line = text + "\n";
        console->WriteMessage(0, kNetworkCacheChannel, line.c_str());
    }
}

// A download and what its completion needs from the main thread.
class NetworkDownloadRequest : public HttpAsyncRequest {
public:
    NetworkDownloadRequest(const String& url, const HttpHeaderMap* headers, const String& callback,
                           Completion completion, uint64_t generation, Ptr<ResourceConcreteLocation> temp)
        : HttpAsyncRequest(url, eHttpMethod_Get, String(), NetworkCacheMgr::kDownloadTimeout, headers, completion,
                           callback),
          mGeneration(generation), mpTemp(std::move(temp)) {}
    const uint64_t mGeneration;
    const Ptr<ResourceConcreteLocation> mpTemp;
};

// Writes bytes to a new (truncated) file of location in one write; its address, or the
// empty address when it cannot.
ResourceAddress NetworkWriteFile(const Ptr<ResourceConcreteLocation>& location, const String& fileName,
                                 const char* bytes, size_t count) {
    if (!location || count > 0xFFFFFFFFu) return ResourceAddress();
    Ptr<DataStream> file = location->CreateResource(fileName, 2);
    if (!file) return ResourceAddress();
    DataStreamIORequest write;
    write.mpBuffer = const_cast<char*>(bytes);
    write.mSize = uint32_t(count);
    write.mOffset = 0;
    if (!file->Write(write) || write.mBytesDone != count) return ResourceAddress();
    return location->GetAddress().MakeChildAddress(Symbol(fileName));
}

// The whole file as text, up to its first zero byte; false for an empty or unreadable one.
bool NetworkReadWhole(const Ptr<DataStream>& file, String& out) {
    const uint64_t size = file ? file->GetSize() : 0;
    if (size == 0 || size > 0xFFFFFFFEu) return false;
    std::vector<char> buffer(size_t(size) + 1, '\0');
    if (!file->ReadExact(0, buffer.data(), uint32_t(size))) return false;
    out.assign(buffer.data(), std::strlen(buffer.data()));
    return true;
}

String NetworkJsonString(const String& text) {
    plat::JsonValue value;
    value.mType = plat::JsonValue::eString;
    value.mText.assign(text.data(), text.size());
    std::string out;
    if (!plat::JsonWrite(value, &out)) return "\"\"";
    return String(out.data(), out.size());
}

} // namespace

bool NetworkCacheMgr::NetworkStorageLess::operator()(const NetworkDocumentInfo& a, const NetworkDocumentInfo& b) const {
    const int byName = std::string_view(a.mName).compare(std::string_view(b.mName));
    if (byName != 0) return byName < 0;
    if (a.mType != b.mType) return a.mType < b.mType;
    if (a.mAddress == b.mAddress) return false;
    return a.mAddress < b.mAddress;
}

void NetworkCacheMgr::Initialize(OnlineHost* host) {
    std::lock_guard<std::mutex> lock(NetworkCacheGlobalLock());
    if (!sNetworkCache) sNetworkCache = new NetworkCacheMgr(host, ++sNetworkCacheGeneration);
}

void NetworkCacheMgr::Shutdown() {
    std::lock_guard<std::mutex> lock(NetworkCacheGlobalLock());
    delete sNetworkCache;
    sNetworkCache = nullptr;
}

NetworkCacheMgr* NetworkCacheMgr::Get() { return sNetworkCache; }

const char* NetworkCacheMgr::DefaultResourceURL() { return "https://resources.quillmark.invalid:4443/1/bulkresource"; }

Ptr<ResourceConcreteLocation> NetworkCacheMgr::GetTempLocation() {
    if (!mpTempLocation) mpTempLocation = ResourceConcreteLocation::FindByName(Symbol(kTempLocationName));
    return mpTempLocation;
}

String NetworkCacheMgr::GetResourceURL() {
    String url = mpHost ? mpHost->GetResourceURL() : String();
    return url.empty() ? String(DefaultResourceURL()) : url;
}

bool NetworkCacheMgr::IsValidDocumentName(const String& name) { return !name.empty() && name[0] >= 'a' && name[0] <= 'z'; }

bool NetworkCacheMgr::IsSafeFileName(const String& name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name)
        if (c == '/' || c == '\\' || c == '\0') return false;
    return true;
}

// Downloaded documents.

bool NetworkCacheMgr::FindDownloadedLocked(const String& name, NetworkDocumentInfo& out) {
    for (const NetworkDocumentInfo& record : mDownloadedDocuments) {
        if (record.mName == name) {
            out = record;
            return true;
        }
    }
    return false;
}

void NetworkCacheMgr::EraseDownloaded(const NetworkDocumentInfo& record) {
    std::lock_guard<std::mutex> lock(mLock);
    mDownloadedDocuments.erase(record);
}

bool NetworkCacheMgr::HasDownloadedDocument(const String& name) {
    std::lock_guard<std::mutex> lock(mLock);
    NetworkDocumentInfo found;
    return FindDownloadedLocked(name, found);
}

bool NetworkCacheMgr::GetDownloadedDocumentAddress(ResourceAddress& out, const String& name) {
    NetworkDocumentInfo found;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!FindDownloadedLocked(name, found)) {
            NetworkCacheNote("No downloaded document " + name);
            return false;
        }
    }
    out = found.mAddress;
    return true;
}

Ptr<DataStream> NetworkCacheMgr::OpenDocumentFile(const NetworkDocumentInfo& record) {
    Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindHolderOf(record.mAddress);
    if (!location) {
        NetworkCacheNote("No location holds the document " + record.mName);
        return nullptr;
    }
    Ptr<DataStream> file = location->OpenResource(record.mAddress.GetResourceName(), 1, 0);
    if (!file) NetworkCacheNote("The file of the document " + record.mName + " does not open");
    return file;
}

bool NetworkCacheMgr::RetrieveDownloadedDocument(const String& name, String& out) {
    NetworkDocumentInfo record;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!FindDownloadedLocked(name, record)) {
            NetworkCacheNote("No downloaded document " + name);
            return false;
        }
    }
    Ptr<DataStream> file = OpenDocumentFile(record);
    String text;
    if (!file) return false;
    if (!NetworkReadWhole(file, text)) {
        NetworkCacheNote("The downloaded document " + name + " is empty or does not read");
        return false;
    }
    out = std::move(text.TrimTrailingNewlines());
    EraseDownloaded(record);
    return true;
}

bool NetworkCacheMgr::SerializeDownloadedObject(const HandleBase& resource, const String& name) {
    NetworkDocumentInfo record;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!FindDownloadedLocked(name, record)) {
            NetworkCacheNote("No downloaded document " + name);
            return false;
        }
    }
    if (record.mType != eNetworkDoc_Object) {
        NetworkCacheNote("The downloaded document " + name + " holds no object");
        return false;
    }
    Ptr<DataStream> file = OpenDocumentFile(record);
    if (!file) return false;
    void* object = resource.GetObject();
    MetaClassDescription* desc = resource.GetObjectClass();
    if (!object || !desc) {
        NetworkCacheNote("The resource for the document " + name + " does not load");
        return false;
    }
    MetaStream_JSON stream(1);
    if (!stream.Open(file, 1, 0)) {
        NetworkCacheNote("The downloaded document " + name + " is no object text");
        return false;
    }
    const bool read = Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &stream) != eMetaOp_Fail;
    stream.Close();
    if (!read) {
        NetworkCacheNote("The downloaded document " + name + " did not read into its object");
        return false;
    }
    EraseDownloaded(record);
    return true;
}

bool NetworkCacheMgr::CopyDownloadedDocument(const Ptr<DataStream>& destination, const String& name) {
    NetworkDocumentInfo record;
    {
        std::lock_guard<std::mutex> lock(mLock);
        if (!FindDownloadedLocked(name, record)) {
            NetworkCacheNote("No downloaded document " + name);
            return false;
        }
    }
    Ptr<DataStream> file = OpenDocumentFile(record);
    if (!file) return false;
    const uint64_t size = file->GetSize();
    if (size == 0 || !destination || file->CopyToStream(destination, 0, 0, size) != size) {
        NetworkCacheNote("The downloaded document " + name + " did not copy");
        return false;
    }
    EraseDownloaded(record);
    return true;
}

// Downloads.

bool NetworkCacheMgr::DownloadDocuments(const String& callback, const Set<String>* names) {
    String joined;
    if (names) {
        for (const String& name : *names) {
            if (!joined.empty()) joined += ",";
            joined += name;
        }
    }
    HttpHeaderMap headers;
    if (!joined.empty()) headers[String("X-QMG-includeOnly")] = joined;
    HttpAsyncRequest::Start(new NetworkDownloadRequest(GetResourceURL(), &headers, callback,
                                                       &NetworkCacheMgr::OnDownloadComplete, mGeneration,
                                                       GetTempLocation()));
    return true;
}

void NetworkCacheMgr::OnDownloadComplete(HttpAsyncRequest& request) {
    auto& download = static_cast<NetworkDownloadRequest&>(request);
    const HttpResponse& response = request.mResponse;
    if (!response.mError.empty()) return;
    auto key = response.mHeaders.find(String(kItemKeyHeader));
    if (key == response.mHeaders.end()) return;
    // The header that closes the reply carries the blank line's CR LF.
    String itemKey = key->second;
    while (!itemKey.empty() && (itemKey.back() == '\r' || itemKey.back() == '\n' || itemKey.back() == ' '))
        itemKey.pop_back();
    std::lock_guard<std::mutex> lock(NetworkCacheGlobalLock());
    if (!sNetworkCache || sNetworkCache->mGeneration != download.mGeneration) return; // its cache is gone
    sNetworkCache->StoreBulkResponse(response.mBody, itemKey, download.mpTemp);
}

bool NetworkCacheMgr::StoreBulkResponse(const String& body, const String& itemKey,
                                        const Ptr<ResourceConcreteLocation>& location) {
    const std::string_view text(body), key(itemKey), envelope(kBulkEnvelope);
    if (text.substr(0, envelope.size()) != envelope) return true;
    size_t p = envelope.size();
    for (;;) {
        if (text.compare(p, key.size(), key) != 0) NetworkCacheNote("A document key lacks the item key " + itemKey);
        p += key.size();
        if (p > text.size()) return false;
        const size_t q = text.find('"', p);
        if (q == std::string_view::npos || q == p) return false;
        const String name(text.substr(p, q - p));
        const size_t start = q + 2;
        const size_t next = start <= text.size() ? text.find(key, start) : std::string_view::npos;
        const bool last = next == std::string_view::npos;
        const size_t end = last ? text.size() - 2 : next - 2;
        if (start > text.size() || end <= start || end > text.size()) return false;
        // A name is pasted into a file name: one that could leave "<Temp>/" is not stored.
        if (!IsSafeFileName(name)) {
            NetworkCacheNote("A downloaded document name cannot be a file name: " + name);
            return false;
        }
        NetworkDocumentInfo record;
        record.mName = name;
        record.mType = eNetworkDoc_Object;
        record.mAddress = NetworkWriteFile(location, "IN_" + name, text.data() + start, end - start);
        if (record.mAddress.IsEmpty()) return false;
        {
            std::lock_guard<std::mutex> lock(mLock);
            mDownloadedDocuments.insert(record);
        }
        if (last) return true;
        p = next;
    }
}

// Uploads.

Ptr<DataStream> NetworkCacheMgr::CreateUploadFile(const String& name, int32_t type, NetworkDocumentInfo& record) {
    if (!IsValidDocumentName(name)) return nullptr;
    if (!IsSafeFileName(name)) {
        NetworkCacheNote("The document name cannot be a file name: " + name);
        return nullptr;
    }
    const String fileName = "OUT_" + name;
    Ptr<ResourceConcreteLocation> temp = GetTempLocation();
    record.mName = name;
    record.mType = type;
    if (!temp) return nullptr;
    record.mAddress = temp->GetAddress().MakeChildAddress(Symbol(fileName));
    return temp->CreateResource(fileName, 2);
}

bool NetworkCacheMgr::FinishUploadRecord(const NetworkDocumentInfo& record, bool defer) {
    if (!defer) return UploadDocument(record);
    std::lock_guard<std::mutex> lock(mLock);
    mPendingUploads.insert(record);
    return true;
}

bool NetworkCacheMgr::UploadCachedObject(const HandleBase& resource, const String& name, bool defer) {
    HandleObjectInfo* info = resource.GetHandleObjectInfo();
    void* object = info && info->HasFlags(HandleObjectInfo::InCache) ? resource.GetObject() : nullptr;
    MetaClassDescription* desc = resource.GetObjectClass();
    if (!object || !desc) {
        NetworkCacheNote("The resource " + resource.GetObjectName().DisplayText() + " does not load");
        return false;
    }
    NetworkDocumentInfo record;
    Ptr<DataStream> file = CreateUploadFile(name, eNetworkDoc_Object, record);
    if (!file && record.mName.empty()) return false; // a name refused
    bool written = false;
    if (file) {
        MetaStream_JSON stream(2);
        written = stream.Open(file, 2, 0) &&
                  Meta::PerformOperation(object, desc, nullptr, MetaOperation_Serialize, &stream) != eMetaOp_Fail;
        written = stream.Close() && written;
    }
    if (!written) {
        NetworkCacheNote("The document " + name + " could not be written");
        return false;
    }
    return FinishUploadRecord(record, defer);
}

bool NetworkCacheMgr::UploadStream(const Ptr<DataStream>& source, const String& name, bool defer) {
    const uint64_t size = source ? source->GetSize() : 0;
    if (size == 0) {
        NetworkCacheNote("The document " + name + " is empty");
        return false;
    }
    NetworkDocumentInfo record;
    Ptr<DataStream> file = CreateUploadFile(name, eNetworkDoc_Data, record);
    if (!file && record.mName.empty()) return false; // a name refused
    if (!file || source->CopyToStream(file, 0, 0, size) != size) {
        NetworkCacheNote("The document " + name + " could not be written");
        return false;
    }
    return FinishUploadRecord(record, defer);
}

bool NetworkCacheMgr::QueueUpload(const ResourceAddress& file, const String& name, int32_t type, bool defer) {
    if (!ResourceConcreteLocation::FindHolderOf(file)) {
        NetworkCacheNote("No location holds the document " + name);
        return false;
    }
    if (!IsValidDocumentName(name)) return false;
    NetworkDocumentInfo record;
    record.mName = name;
    record.mType = type;
    record.mAddress = file;
    return FinishUploadRecord(record, defer);
}

bool NetworkCacheMgr::AppendDocumentMember(const NetworkDocumentInfo& record, String& out) {
    Ptr<DataStream> file = OpenDocumentFile(record);
    String text;
    if (!file || !NetworkReadWhole(file, text)) return false;
    out += NetworkJsonString(record.mName);
    out += ":";
    out += text;
    return true;
}

void NetworkCacheMgr::DeleteDocumentFile(const NetworkDocumentInfo& record) {
    if (Ptr<ResourceConcreteLocation> location = ResourceConcreteLocation::FindHolderOf(record.mAddress))
        location->DeleteResource(record.mAddress.GetResourceName());
}

bool NetworkCacheMgr::UploadDocument(const NetworkDocumentInfo& record) {
    String member;
    if (!AppendDocumentMember(record, member)) {
        NetworkCacheNote("The document " + record.mName + " could not be read for its upload");
        return false;
    }
    PostUpload("{" + member + "}");
    DeleteDocumentFile(record);
    return true;
}

bool NetworkCacheMgr::UploadPending() {
    DocumentSet pending;
    {
        std::lock_guard<std::mutex> lock(mLock);
        pending = mPendingUploads;
    }
    if (pending.empty()) return true;
    String body = "[";
    bool first = true;
    for (const NetworkDocumentInfo& record : pending) {
        String member;
        if (!AppendDocumentMember(record, member)) {
            NetworkCacheNote("The pending document " + record.mName + " could not be read; nothing was sent");
            return false;
        }
        if (!first) body += ",";
        body += "{" + member + "}";
        first = false;
    }
    body += "]";
    PostUpload(body);
    for (const NetworkDocumentInfo& record : pending) DeleteDocumentFile(record);
    std::lock_guard<std::mutex> lock(mLock);
    for (const NetworkDocumentInfo& record : pending) mPendingUploads.erase(record);
    return true;
}

bool NetworkCacheMgr::PostUpload(const String& body) {
    HttpAsyncRequest::Start(
        new HttpAsyncRequest(GetResourceURL(), eHttpMethod_Post, body, kUploadTimeout, nullptr, nullptr, String()));
    return true;
}

NetworkCacheMgr::DocumentSet NetworkCacheMgr::GetPendingUploads() {
    std::lock_guard<std::mutex> lock(mLock);
    return mPendingUploads;
}

NetworkCacheMgr::DocumentSet NetworkCacheMgr::GetDownloadedDocuments() {
    std::lock_guard<std::mutex> lock(mLock);
    return mDownloadedDocuments;
}
