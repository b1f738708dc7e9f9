#pragma once
// Running a request: the default headers added, then the manager's transfer; and the
// asynchronous job that runs a request on the default thread pool and hands its result to a
// completion function (on the worker) and to a script function (posted to the main thread).
#include <cstdint>

#include "core/Ptr.h"
#include "online/HttpRequest.h"

class ResourceConcreteLocation;

// Adds the default headers to the request's headers, then fetches it as a string. Without a
// manager: false, the response untouched.
bool HttpPerformRequest(HttpRequest& request);

// Adds the default headers to headers, then downloads url into fileName of location
// (HttpManager::DownloadFile). Without a manager: false, the response untouched.
bool HttpPerformDownload(const String& url, Ptr<ResourceConcreteLocation> location, const String& fileName,
                         int64_t expectedSize, HttpHeaderMap& headers, HttpResponse& response);

// A request run by a thread-pool job. It counts itself in flight from construction to
// destruction, so shutdown waits for it (and aborts its transfer after the grace period).
class HttpAsyncRequest : public HttpRequest {
public:
    using Completion = void (*)(HttpAsyncRequest& request);

    // completion may be null, scriptFunction empty.
    HttpAsyncRequest(const String& url, int method, const String& body, int timeout, const HttpHeaderMap* headers,
                     Completion completion, const String& scriptFunction);
    // Virtual: a caller may queue a request of its own kind that carries more.
    virtual ~HttpAsyncRequest();
    HttpAsyncRequest(const HttpAsyncRequest&) = delete;
    HttpAsyncRequest& operator=(const HttpAsyncRequest&) = delete;

    // The job: HttpPerformRequest; the completion function, on the worker; then, with a
    // script function, a posted call of it with the response body ("" after a failure);
    // last the request is deleted. context is a request made with new.
    static void Run(void* context);
    // Queues Run for request (made with new) on the default pool; the caller never touches
    // it again. Without a pool, or when it cannot be queued, the request is deleted
    // unrun and the answer is false.
    static bool Start(HttpAsyncRequest* request);

    Completion mCompletion = nullptr;
    String mScriptFunction;
};
