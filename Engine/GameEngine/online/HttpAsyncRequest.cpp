#include "online/HttpAsyncRequest.h"

#include "core/ThreadPool.h"
#include "meta/IntrinsicTypes.h"
#include "meta/MetaClass.h"
#include "online/HttpManager.h"
#include "resource/ResourceConcreteLocation.h"
#include "script/LuaCallback.h"

namespace {

// The manager's default header values; all empty without a manager.
HttpDefaultHeaderValues HttpAsyncDefaultValues(HttpManager* manager) {
    return manager ? manager->GetDefaultHeaderValues() : HttpDefaultHeaderValues();
}

} // namespace

bool HttpPerformRequest(HttpRequest& request) {
    HttpManager* manager = HttpManager::Get();
    HttpAddDefaultHeaders(request.mHeaders, HttpAsyncDefaultValues(manager));
    if (!manager)
        return false;
    return manager->FetchString(request.mUrl, request.mMethod, request.mBody, request.mTimeout, request.mHeaders,
                                request.mResponse);
}

bool HttpPerformDownload(const String& url, Ptr<ResourceConcreteLocation> location, const String& fileName,
                         int64_t expectedSize, HttpHeaderMap& headers, HttpResponse& response) {
    HttpNoteRequestMade();
    HttpManager* manager = HttpManager::Get();
    HttpAddDefaultHeaders(headers, HttpAsyncDefaultValues(manager));
    if (!manager)
        return false;
    return manager->DownloadFile(url, location, fileName, expectedSize, headers, response);
}

HttpAsyncRequest::HttpAsyncRequest(const String& url, int method, const String& body, int timeout,
                                   const HttpHeaderMap* headers, Completion completion, const String& scriptFunction)
    : HttpRequest(url, method, body, timeout, headers), mCompletion(completion), mScriptFunction(scriptFunction) {
    HttpManager::BeginRequest();
}

HttpAsyncRequest::~HttpAsyncRequest() {
    HttpManager::EndRequest();
}

void HttpAsyncRequest::Run(void* context) {
    auto* request = static_cast<HttpAsyncRequest*>(context);
    HttpPerformRequest(*request);
    if (request->mCompletion)
        request->mCompletion(*request);
    if (!request->mScriptFunction.empty()) {
        auto* call = new LuaCallback(request->mScriptFunction);
        const String body = request->mResponse.mError.empty() ? request->mResponse.mBody : String();
        if (call->AddArgument(&body, GetMetaClassDescription<String>()))
            PostLuaCallback(call);
        else
            delete call;
    }
    delete request;
}

bool HttpAsyncRequest::Start(HttpAsyncRequest* request) {
    if (!request)
        return false;
    ThreadPool* pool = GetDefaultThreadPool();
    if (pool && pool->QueueJob(&HttpAsyncRequest::Run, request))
        return true;
    delete request;
    return false;
}
