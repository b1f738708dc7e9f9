#include "online/HttpManager.h"

#include <atomic>
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

#include "Platform/HttpTransfer.h"
#include "core/EventLog.h"
#include "core/MainThread.h"
#include "core/NumberText.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "online/HttpFileSink.h"
#include "online/HttpRequest.h"
#include "online/OnlineHost.h"
#include "resource/ResourceConcreteLocation.h"
#include "script/LuaCallback.h"

namespace {

std::atomic<HttpManager*> gHttpManager{nullptr};
std::atomic<int32_t> gHttpInFlightCount{0};
std::atomic<bool> gHttpAborting{false};
std::atomic<int64_t> gHttpShutdownGraceMs{10000};

// Sleeps 10 ms at a time while requests are in flight, at most until deadline (none: no limit).
void HttpWaitForRequests(const std::chrono::steady_clock::time_point* deadline) {
    while (gHttpInFlightCount.load() > 0) {
        if (deadline && std::chrono::steady_clock::now() >= *deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

} // namespace

void HttpManager::Create(OnlineHost* host) {
    if (!gHttpManager.load())
        gHttpManager.store(new HttpManager(host));
}

void HttpManager::Shutdown() {
    HttpManager* manager = gHttpManager.load();
    if (!manager)
        return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gHttpShutdownGraceMs.load());
    HttpWaitForRequests(&deadline);
    if (gHttpInFlightCount.load() > 0) {
        gHttpAborting.store(true);
        HttpWaitForRequests(nullptr);
    }
    gHttpManager.store(nullptr);
    delete manager;
    gHttpAborting.store(false);
}

HttpManager* HttpManager::Get() {
    return gHttpManager.load();
}

void HttpManager::BeginRequest() {
    gHttpInFlightCount.fetch_add(1);
}

void HttpManager::EndRequest() {
    gHttpInFlightCount.fetch_sub(1);
}

int32_t HttpManager::GetInFlightCount() {
    return gHttpInFlightCount.load();
}

void HttpManager::SetShutdownGrace(std::chrono::milliseconds grace) {
    gHttpShutdownGraceMs.store(grace.count());
}

bool HttpManager::IsAborting() {
    return gHttpAborting.load();
}

// ---- Handle pool and string transfers.

HttpManager::HttpManager(OnlineHost* host) : mHost(host) {
    plat::HttpGlobalAcquire();
}

HttpManager::~HttpManager() {
    {
        std::lock_guard<std::mutex> lock(mPoolLock);
        for (auto& [handle, inUse] : mPool)
            delete handle;
        mPool.clear();
    }
    plat::HttpGlobalRelease();
}

void HttpManager::CaptureHostPreferences() {
    if (!mHost)
        return;
    String projectName = mHost->GetProjectName();
    String extraCaFile = mHost->GetExtraCaFile();
    std::lock_guard<std::mutex> lock(mHostLock);
    mProjectName = std::move(projectName);
    mExtraCaFile = std::move(extraCaFile);
}

HttpDefaultHeaderValues HttpManager::GetDefaultHeaderValues() {
    HttpDefaultHeaderValues values = HttpDefaultHeaderValues::FromPlatform(mHost);
    {
        std::lock_guard<std::mutex> lock(mHostLock);
        values.mGame = mProjectName;
    }
    values.mGame.ToLower();
    return values;
}

String HttpManager::GetExtraCaFile() {
    std::lock_guard<std::mutex> lock(mHostLock);
    return mExtraCaFile;
}

void HttpNoteRequestMade() {
    if (HttpManager* manager = HttpManager::Get(); manager && IsMainThread())
        manager->CaptureHostPreferences();
}

plat::HttpEasyHandle* HttpManager::AcquireHandle(bool fresh) {
    std::lock_guard<std::mutex> lock(mPoolLock);
    if (!fresh) {
        for (auto& [handle, inUse] : mPool) {
            if (!inUse) {
                inUse = true;
                handle->Reset();
                return handle;
            }
        }
    }
    auto* handle = new plat::HttpEasyHandle();
    mPool[handle] = true;
    return handle;
}

void HttpManager::ReleaseHandle(plat::HttpEasyHandle* handle, bool discard) {
    std::lock_guard<std::mutex> lock(mPoolLock);
    auto it = mPool.find(handle);
    if (it == mPool.end())
        return;
    it->second = false;
    if (discard) {
        delete handle;
        mPool.erase(it);
    }
}

size_t HttpManager::GetPoolSize() {
    std::lock_guard<std::mutex> lock(mPoolLock);
    return mPool.size();
}

String HttpUrlOrigin(const String& url) {
    size_t schemeEnd = url.find("://");
    if (schemeEnd == String::npos)
        return String();
    String scheme(url.substr(0, schemeEnd));
    scheme.ToLower();
    if (scheme != "http" && scheme != "https")
        return String();
    size_t start = schemeEnd + 3;
    size_t end = url.find_first_of("/?#", start);
    String authority(url.substr(start, end == String::npos ? String::npos : end - start));
    size_t at = authority.rfind('@');
    if (at != String::npos)
        authority.erase(0, at + 1);
    authority.ToLower();
    size_t colon = authority.rfind(':');
    if (colon == String::npos || authority.find(']', colon) != String::npos)
        authority += scheme == "http" ? ":80" : ":443";
    return scheme + "://" + authority;
}

namespace {

constexpr int kHttpMaxRedirects = 10;
constexpr int kHttpLongestTransferSeconds = 3600;
constexpr int kHttpCurlUnsupportedProtocol = 1;
constexpr int kHttpCurlTooManyRedirects = 47;
constexpr int kHttpCurlAborted = 42;
constexpr int kHttpCurlWriteError = 23;
constexpr int kHttpEventSeverity = 10;

// The download batch progress reports belong to.
struct HttpProgressBatch {
    std::mutex lock;
    String callbackName;
    double bytesDone = 0;
    double total = 0;
} gHttpProgressBatch;

struct HttpThreadAbortCheck {
    bool (*check)(void*) = nullptr;
    void* context = nullptr;
};
thread_local HttpThreadAbortCheck gHttpThreadAbortCheck;

bool HttpAbortRequested(void*) {
    if (HttpManager::IsAborting()) return true;
    const HttpThreadAbortCheck& own = gHttpThreadAbortCheck;
    return own.check && own.check(own.context);
}

bool HttpIsRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// The next hop of a redirect to location: another origin loses the identity and credential
// headers; 303, and 301/302 after a POST, continue as a GET without the body.
void HttpPrepareHop(long status, const String& origin, const String& location, HttpHeaderMap& sent, int& method,
                    String& body) {
    if (HttpUrlOrigin(location) != origin) {
        for (const char* name : {"X-QMG-machineId", "X-QMG-machineUser", "Authorization", "Cookie"})
            sent.erase(String(name));
    }
    if (status == 303 || ((status == 301 || status == 302) && method == eHttpMethod_Post)) {
        method = eHttpMethod_Get;
        body.clear();
    }
}

// A download's callbacks: the header lines go to the response's headers; only the body of a
// 2xx response reaches the file, so neither a redirect's page nor an error page is kept (and
// later resumed from). Progress of a kept body is posted to the batch's script function.
struct HttpDownloadHop {
    HttpHeaderSink* headers;
    HttpFileSink* file;
    bool dropBody = false;
    String lastProgress; // the text posted last, so an unchanged fraction is not posted again

    static void OnProgress(void* context, int64_t, int64_t downloadNow) {
        auto* hop = static_cast<HttpDownloadHop*>(context);
        if (hop->dropBody)
            return;
        String callbackName;
        double done = 0, total = 0;
        {
            std::lock_guard<std::mutex> lock(gHttpProgressBatch.lock);
            callbackName = gHttpProgressBatch.callbackName;
            done = gHttpProgressBatch.bytesDone;
            total = gHttpProgressBatch.total;
        }
        if (callbackName.empty() || !(total > 0))
            return;
        // A server may send more than it listed: the fraction still ends at 1.
        String text = FloatToString(float(std::clamp((done + double(downloadNow)) / total, 0.0, 1.0)));
        if (text == hop->lastProgress)
            return;
        hop->lastProgress = text;
        auto* call = new LuaCallback(callbackName);
        if (call->AddArgument(&text, GetMetaClassDescription<String>()))
            PostLuaCallback(call);
        else
            delete call;
    }

    static size_t OnHeaderLine(const char* data, size_t size, size_t count, void* context) {
        auto* hop = static_cast<HttpDownloadHop*>(context);
        const size_t n = size * count;
        if (n > 12 && std::string_view(data, 5) == "HTTP/") {
            const std::string_view line(data, n);
            const size_t space = line.find(' ');
            const long status = space == std::string_view::npos ? 0 : std::strtol(data + space + 1, nullptr, 10);
            hop->dropBody = status / 100 != 2;
        }
        return HttpHeaderSink::OnHeaderLine(data, size, count, hop->headers);
    }
    static size_t Write(const char* data, size_t size, size_t count, void* context) {
        auto* hop = static_cast<HttpDownloadHop*>(context);
        return hop->dropBody ? size * count : HttpFileSink::Write(data, size, count, hop->file);
    }
};

// The method a transfer sends: none and unknown numbers go out as a GET.
const char* HttpSentMethodName(int method) {
    return method == eHttpMethod_Post ? "POST" : method == eHttpMethod_Put ? "PUT" : "GET";
}

// One event per transfer, its hops included, naming the first url; every item has severity
// 10 so the transfer is always an event. fileName is null for a string transfer, which
// records its method instead.
void HttpRecordTransferEvent(const String& url, int method, const String* fileName,
                             std::chrono::steady_clock::duration elapsed, int code, long status) {
    static const Symbol kUrl("Http URL"), kMethod("Http Method"), kFile("Http File Request"),
        kElapsed("Http Elapsed Time"), kResponseCode("Http Response Code"), kCurlError("Http Curl Error");
    EventFrame::Begin(__FILE__, __LINE__);
    EventLog::AddStringItem(kUrl, url, kHttpEventSeverity, eEventItem_Add);
    if (fileName)
        EventLog::AddStringItem(kFile, *fileName, kHttpEventSeverity, eEventItem_Add);
    else
        EventLog::AddInt64Item(kMethod, method, kHttpEventSeverity, eEventItem_Accumulate);
    const int64_t seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    EventLog::AddInt64Item(kElapsed, seconds, kHttpEventSeverity, eEventItem_Accumulate);
    if (code == 0)
        EventLog::AddInt64Item(kResponseCode, status, kHttpEventSeverity, eEventItem_Accumulate);
    else
        EventLog::AddInt64Item(kCurlError, code, kHttpEventSeverity, eEventItem_Accumulate);
    EventFrame::End();
}

struct HttpHopsOutcome {
    int code = 0;
    long status = 0;
};

// Runs settings from url on handle, following redirects here (libcurl follows none): each
// hop gets the url, method, body and headers HttpPrepareHop leaves, at most kHttpMaxRedirects
// of them. beforeEachRun starts the sinks again before every run.
HttpHopsOutcome HttpRunFollowingRedirects(plat::HttpEasyHandle& handle, plat::HttpTransferSettings& settings,
                                          String url, int method, String body, HttpHeaderMap sent,
                                          const std::function<void()>& beforeEachRun) {
    HttpHopsOutcome outcome;
    for (int hop = 0;; ++hop) {
        const String origin = HttpUrlOrigin(url);
        if (origin.empty()) {
            outcome.code = kHttpCurlUnsupportedProtocol;
            return outcome;
        }
        if (HttpAbortRequested(nullptr)) {
            outcome.code = kHttpCurlAborted;
            return outcome;
        }
        settings.url = url;
        settings.method = HttpSentMethodName(method);
        settings.body = body;
        settings.headerLines.clear();
        for (const auto& [name, value] : sent)
            if (HttpHeaderIsSafe(name, value))
                settings.headerLines.push_back(name + ": " + value);
        settings.shouldAbort = HttpAbortRequested;
        if (hop > 0)
            handle.Reset();
        beforeEachRun();
        plat::HttpTransferResult result = plat::RunHttpTransfer(handle, settings);
        outcome.code = result.code;
        outcome.status = result.responseCode;
        if (outcome.code != 0 || !HttpIsRedirect(outcome.status) || result.redirectUrl.empty())
            return outcome;
        if (hop == kHttpMaxRedirects) {
            outcome.code = kHttpCurlTooManyRedirects;
            return outcome;
        }
        HttpPrepareHop(outcome.status, origin, String(result.redirectUrl), sent, method, body);
        url = String(result.redirectUrl);
    }
}

} // namespace

HttpTransferTimeouts HttpStringTransferTimeouts(int timeout) {
    if (timeout <= 0)
        return {kHttpLongestTransferSeconds, 0};
    return {timeout, std::max(1, timeout / 2)};
}

void HttpSetThreadAbortCheck(bool (*check)(void*), void* context) {
    gHttpThreadAbortCheck.check = check;
    gHttpThreadAbortCheck.context = check ? context : nullptr;
}

void HttpSetDownloadProgress(const String& callbackName, double bytesDone, double total) {
    std::lock_guard<std::mutex> lock(gHttpProgressBatch.lock);
    gHttpProgressBatch.callbackName = callbackName;
    gHttpProgressBatch.bytesDone = bytesDone;
    gHttpProgressBatch.total = total;
}

bool HttpManager::FetchString(const String& url, int method, const String& body, int timeout,
                              const HttpHeaderMap& headers, HttpResponse& response) {
    plat::HttpEasyHandle* handle = AcquireHandle(false);
    HttpStringSink sink;
    HttpHeaderSink headerSink(&response.mHeaders);
    plat::HttpTransferSettings settings;
    const HttpTransferTimeouts limits = HttpStringTransferTimeouts(timeout);
    settings.timeoutSeconds = limits.total;
    settings.connectTimeoutSeconds = limits.connect;
    settings.write = HttpStringSink::Write;
    settings.writeContext = &sink;
    settings.header = HttpHeaderSink::OnHeaderLine;
    settings.headerContext = &headerSink;
    settings.extraCaFile = GetExtraCaFile();
    const auto started = std::chrono::steady_clock::now();
    const HttpHopsOutcome outcome = HttpRunFollowingRedirects(*handle, settings, url, method, body, headers,
                                                              [&] { sink = HttpStringSink(); });
    HttpRecordTransferEvent(url, method, nullptr, std::chrono::steady_clock::now() - started, outcome.code,
                            outcome.status);
    const int code = outcome.code;
    const long status = outcome.status;
    bool stored = false;
    if (code != 0) {
        response.mError = "FetchString Curl Error Code: " + std::to_string(code);
    } else {
        response.mResponseCode = int(status);
        if (sink.mBytesReceived == 0)
            response.mError = "FetchString Empty Result";
        else if (status != 0 && status / 100 != 2)
            response.mError = "Bad Server Response: " + sink.mBody;
        else {
            response.mBody = std::move(sink.mBody);
            stored = true;
        }
    }
    ReleaseHandle(handle, !response.mError.empty());
    return stored;
}

bool HttpManager::DownloadFile(const String& url, const Ptr<ResourceConcreteLocation>& location, const String& fileName,
                               int64_t expectedSize, const HttpHeaderMap& headers, HttpResponse& response) {
    if (!location || fileName.empty()) {
        response.mError = "ErrorFile";
        return false;
    }
    plat::HttpEasyHandle* handle = AcquireHandle(true); // downloads never reuse a handle
    HttpFileSink file(location, fileName, expectedSize);
    int64_t start = 0;
    if (expectedSize != 0 && location->HasResource(Symbol(fileName))) {
        start = int64_t(file.PrepareResume());
        if (start > expectedSize) {
            file.Restart();
            start = 0;
        } else if (start == expectedSize) {
            file.Finish();
            response.mBody = file.mDigest;
            ReleaseHandle(handle, true);
            return true;
        }
    }
    HttpHeaderSink headerSink(&response.mHeaders);
    HttpDownloadHop hop{&headerSink, &file, false, String()};
    plat::HttpTransferSettings settings;
    settings.timeoutSeconds = kHttpLongestTransferSeconds;
    settings.connectTimeoutSeconds = 5;
    settings.lowSpeedLimit = 5;
    settings.lowSpeedTime = 10;
    settings.resumeFrom = start;
    settings.write = HttpDownloadHop::Write;
    settings.writeContext = &hop;
    settings.header = HttpDownloadHop::OnHeaderLine;
    settings.headerContext = &hop;
    settings.onProgress = HttpDownloadHop::OnProgress;
    settings.progressContext = &hop;
    settings.extraCaFile = GetExtraCaFile();
    const auto started = std::chrono::steady_clock::now();
    const HttpHopsOutcome outcome = HttpRunFollowingRedirects(*handle, settings, url, eHttpMethod_Get, String(),
                                                              headers, [&] { hop.dropBody = false; });
    HttpRecordTransferEvent(url, eHttpMethod_Get, &fileName, std::chrono::steady_clock::now() - started,
                            outcome.code, outcome.status);
    const int code = outcome.code;
    const long status = outcome.status;
    bool complete = false;
    if (code == 0) {
        response.mResponseCode = int(status);
        if (status / 100 == 2 && file.mOffset > 0) {
            file.Finish();
            response.mBody = file.mDigest;
            complete = true;
        } else {
            response.mError = "ErrorConnection";
        }
    } else if (code == kHttpCurlWriteError) {
        response.mError = "ErrorFile";
    } else {
        response.mError = "Curl Error Code: " + std::to_string(code);
    }
    ReleaseHandle(handle, true);
    return complete;
}
