#pragma once
// The network document cache: named JSON documents moving between the game and the
// resource server through files in "<Temp>/". Uploads are written as "OUT_<name>" and
// posted at once or later in one batch; a download reply is split into "IN_<name>" files
// that scripts read as text, into live objects or into property sets.
//
// Threads: everything runs on the main thread except a download's completion, which stores
// the reply on the worker that made the transfer. One lock guards both record sets, and a
// download carries the generation of the cache that queued it: a completion whose cache is
// gone (shut down, or replaced at a restart) stores nothing. The "<Temp>/" location a
// download writes into is found on the main thread when it is queued.
#include <cstdint>
#include <mutex>

#include "core/Ptr.h"
#include "core/String.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "stream/ResourceAddress.h"

class DataStream;
class HandleBase;
class HttpAsyncRequest;
class OnlineHost;
class ResourceConcreteLocation;

class NetworkCacheMgr {
public:
    enum DocumentType : int32_t { eNetworkDoc_Object = 1, eNetworkDoc_Data = 2 };

    struct NetworkDocumentInfo {
        String mName; // as the server knows it, without "IN_" or "OUT_"
        int32_t mType = 0;
        ResourceAddress mAddress; // the file holding the text
        GE_META_CLASS("NetworkCacheMgr::NetworkDocumentInfo", 0);
    };
    // Name (byte-wise), then type, then address.
    struct NetworkStorageLess {
        bool operator()(const NetworkDocumentInfo& a, const NetworkDocumentInfo& b) const;
    };
    using DocumentSet = Set<NetworkDocumentInfo, NetworkStorageLess>;

    // The server's reply envelope, before the first item key.
    static constexpr const char* kBulkEnvelope = "{\"status\":\"OK\",\"payload\":{\"";
    static constexpr int kDownloadTimeout = 600;
    static constexpr int kUploadTimeout = 60;

    // Makes the cache when there is none; host gives the preferences (may be null: the
    // built-in URL). Shutdown destroys it; no file is deleted.
    static void Initialize(OnlineHost* host);
    static void Shutdown();
    static NetworkCacheMgr* Get();
    OnlineHost* GetHost() const { return mpHost; }

    // "<Temp>/", found on first use and kept; null when there is none.
    Ptr<ResourceConcreteLocation> GetTempLocation();
    // The preference "Quillmark Resource URL", else the built-in address.
    String GetResourceURL();
    // Non-empty and starting with 'a' to 'z'.
    static bool IsValidDocumentName(const String& name);
    // Whether name can be pasted after "IN_" or "OUT_" as a file of "<Temp>/": no '/', '\'
    // or NUL, and neither "." nor "..".
    static bool IsSafeFileName(const String& name);
    // The file of the built-in URL's host never resolves.
    static const char* DefaultResourceURL();

    // Downloaded documents (the first record of that name, whatever its type).
    bool HasDownloadedDocument(const String& name);
    bool GetDownloadedDocumentAddress(ResourceAddress& out, const String& name);
    // The file's text, trailing CR and LF removed; the record is consumed.
    bool RetrieveDownloadedDocument(const String& name, String& out);
    // Reads an object document into the handle's object; the record is consumed.
    bool SerializeDownloadedObject(const HandleBase& resource, const String& name);
    bool CopyDownloadedDocument(const Ptr<DataStream>& destination, const String& name);

    // Queues one GET of the named documents (sorted, no duplicates; null counts as
    // empty); callback, when not empty, is the script function given the reply body.
    bool DownloadDocuments(const String& callback, const Set<String>* names);
    // Splits a reply into "IN_" files of location and records them; false at the first
    // document that cannot be stored (those before stay).
    bool StoreBulkResponse(const String& body, const String& itemKey, const Ptr<ResourceConcreteLocation>& location);

    // Uploads.
    bool UploadCachedObject(const HandleBase& resource, const String& name, bool defer);
    bool UploadStream(const Ptr<DataStream>& source, const String& name, bool defer);
    bool QueueUpload(const ResourceAddress& file, const String& name, int32_t type, bool defer);
    bool UploadDocument(const NetworkDocumentInfo& record);
    bool UploadPending();
    bool PostUpload(const String& body);

    // Appends "\"<name>\":" and the file's text (the name as an escaped JSON string).
    bool AppendDocumentMember(const NetworkDocumentInfo& record, String& out);
    void DeleteDocumentFile(const NetworkDocumentInfo& record);

    // Copies of the sets, for tests and reports.
    DocumentSet GetPendingUploads();
    DocumentSet GetDownloadedDocuments();

private:
    explicit NetworkCacheMgr(OnlineHost* host, uint64_t generation) : mpHost(host), mGeneration(generation) {}
    static void OnDownloadComplete(HttpAsyncRequest& request);
    // The first downloaded record named name; false when none. Under mLock.
    bool FindDownloadedLocked(const String& name, NetworkDocumentInfo& out);
    void EraseDownloaded(const NetworkDocumentInfo& record);
    // Opens the record's file for reading; null (with a diagnostic) when it cannot.
    Ptr<DataStream> OpenDocumentFile(const NetworkDocumentInfo& record);
    // Checks name and creates "OUT_<name>" in "<Temp>/" for writing, filling record; null
    // with record's name left empty when the name is refused, null with it set when the
    // file cannot be made.
    Ptr<DataStream> CreateUploadFile(const String& name, int32_t type, NetworkDocumentInfo& record);
    // Sends a written record on (at once or pending).
    bool FinishUploadRecord(const NetworkDocumentInfo& record, bool defer);

    OnlineHost* mpHost;
    const uint64_t mGeneration;
    Ptr<ResourceConcreteLocation> mpTempLocation;
    std::mutex mLock; // both sets
    DocumentSet mPendingUploads;
    DocumentSet mDownloadedDocuments;
};
