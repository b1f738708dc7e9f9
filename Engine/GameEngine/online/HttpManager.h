#pragma once
// The one web-request manager: made at engine initialisation, destroyed at shutdown, and
// the count of requests in flight that shutdown waits on. Shutdown never waits forever: after
// a grace period (10 s) it asks every running transfer to stop (each transfer's progress
// callback reads IsAborting) and waits for them to end.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

#include "core/Ptr.h"
#include "online/HttpRequest.h"

class OnlineHost;
class ResourceConcreteLocation;

namespace plat {
class HttpEasyHandle;
}

class HttpManager {
public:
    // Makes the manager when there is none; host (may be null) gives the default header
    // values and the preferences. Main thread.
    static void Create(OnlineHost* host = nullptr);
    // Waits for the requests in flight (polling every 10 ms), aborting them after the grace
    // period, then destroys the manager. Nothing without a manager. Main thread.
    static void Shutdown();
    // Null before Create and after Shutdown.
    static HttpManager* Get();

    // A request counts itself from its start to its end.
    static void BeginRequest();
    static void EndRequest();
    static int32_t GetInFlightCount();

    // How long Shutdown waits before it aborts the transfers still running (tests shorten it).
    static void SetShutdownGrace(std::chrono::milliseconds grace);
    // True while Shutdown is aborting: a running transfer stops, a new one fails at once.
    static bool IsAborting();

    // The whole response into response.mBody; true exactly when it was stored. Errors:
    // "FetchString Curl Error Code: N", "FetchString Empty Result", "Bad Server Response: "
    // and the body. Redirects are followed here: at most 10, http and https only; 303 (and
    // 301/302 after a POST) continues as a GET; a hop to another origin drops the identity
    // and credential headers. A timeout of 0 means 3600 s.
    bool FetchString(const String& url, int method, const String& body, int timeout, const HttpHeaderMap& headers,
                     HttpResponse& response);

    // The response into fileName of location, resuming a shorter file present when a size is
    // expected; true exactly when response.mBody holds the MD5 (hex) of a complete file.
    // Errors: "ErrorFile" (no location or name, or the file could not be written or grew past
    // its limit), "ErrorConnection" (a status outside 2xx, or nothing in the file),
    // "Curl Error Code: N". Redirects as for FetchString; the handle is always discarded.
    bool DownloadFile(const String& url, const Ptr<ResourceConcreteLocation>& location, const String& fileName,
                      int64_t expectedSize, const HttpHeaderMap& headers, HttpResponse& response);

    // Main thread: copies the host's preference values ("Project Name", "Http Extra CA File")
    // into the manager. Every request made on the main thread does it, so a worker's
    // transfer uses the values of the time its request was made.
    void CaptureHostPreferences();
    // Any thread: the default header values, the project name from the last capture.
    HttpDefaultHeaderValues GetDefaultHeaderValues();
    // Any thread: the extra CA file of the last capture; empty for none.
    String GetExtraCaFile();

    // The handle pool: an idle handle (reset) unless fresh, else a new one.
    plat::HttpEasyHandle* AcquireHandle(bool fresh);
    // Gives a handle back idle, or destroys it with discard; unknown handles are ignored.
    void ReleaseHandle(plat::HttpEasyHandle* handle, bool discard);
    size_t GetPoolSize();

private:
    explicit HttpManager(OnlineHost* host);
    ~HttpManager();

    OnlineHost* const mHost;
    std::mutex mHostLock; // guards the captured preference values
    String mProjectName;
    String mExtraCaFile;
    std::mutex mPoolLock;
    std::map<plat::HttpEasyHandle*, bool> mPool; // handle to in-use flag
};

// Called as a request is made: on the main thread it copies the host's preference values
// into the manager; on another thread, or without a manager, it does nothing.
void HttpNoteRequestMade();

// The batch of downloads that progress reports belong to: each running download posts to
// callbackName (empty: none) the fraction (bytesDone + the bytes of its body so far) / total
// as "%f" text, whenever that text changes. A total of 0 or less posts nothing.
void HttpSetDownloadProgress(const String& callbackName, double bytesDone, double total);

// A stop condition for the transfers of the calling thread: while set, every transfer this
// thread runs stops (through its progress callback) once check(context) is true, and a new
// one fails at once. A null check clears it.
void HttpSetThreadAbortCheck(bool (*check)(void*), void* context);

// The limits of a string transfer given timeout seconds: the whole transfer takes at most
// timeout (0 or less: 3600), connecting at most half of it but at least 1 s (0 or less: no
// connect limit of its own).
struct HttpTransferTimeouts {
    long total = 0;
    long connect = 0;
};
HttpTransferTimeouts HttpStringTransferTimeouts(int timeout);

// The scheme, host and port of an http or https URL ("http://a:80"), lower-cased, with the
// default port filled in; empty for any other URL.
String HttpUrlOrigin(const String& url);
