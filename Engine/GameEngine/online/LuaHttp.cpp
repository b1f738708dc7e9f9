#include "online/LuaHttp.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "core/ThreadPool.h"
#include "core/ThreadScratch.h"
#include "online/HttpAsyncRequest.h"
#include "online/HttpManager.h"
#include "online/HttpRequest.h"
#include "online/LuaNetworkCache.h"
#include "online/ScriptJson.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"
#include "script/ScriptValues.h"

void ScriptSleepHandlerThreaded::Poll() { mbDone = mEvent.GetPendingCount() == 0; }

bool ScriptSleepHandlerThreaded::Start() {
    mEvent.BeginPending();
    ThreadPool* pool = GetDefaultThreadPool();
    if (pool && pool->QueueJob(&ScriptSleepHandlerThreaded::Job, this))
        return true;
    mEvent.EndPending(false);
    return false;
}

void ScriptSleepHandlerThreaded::Job(void* context) {
    auto* handler = static_cast<ScriptSleepHandlerThreaded*>(context);
    handler->Run();
    handler->mEvent.EndPending(true); // the last touch of the handler
}

HttpGetSleepHandler::HttpGetSleepHandler(const String& url, int method, const String& body, int timeout,
                                         const HttpHeaderMap& headers)
    : mRequest(url, method, body, timeout, &headers) {}

bool HttpGetSleepHandler::Start() {
    HttpManager::BeginRequest();
    if (ScriptSleepHandlerThreaded::Start())
        return true;
    HttpManager::EndRequest();
    mRequest.mResponse.mError = "FetchString Curl Error Code: 2"; // could not start
    return false;
}

void HttpGetSleepHandler::Run() {
    HttpPerformRequest(mRequest);
    HttpManager::EndRequest();
}

void HttpGetSleepHandler::PushResults(lua_State* L) {
    lua_checkstack(L, 3);
    const HttpResponse& response = mRequest.mResponse;
    if (!response.mBody.empty()) {
        lua_pushlstring(L, response.mBody.data(), response.mBody.size());
        return;
    }
    lua_pushnil(L);
    lua_pushnumber(L, lua_Number(response.mResponseCode));
    lua_pushlstring(L, response.mError.data(), response.mError.size());
}

namespace {

// The text of a string or number argument; empty for an absent slot or any other value.
String HttpArgText(lua_State* L, int slot) {
    if (slot <= 0 || slot > lua_gettop(L) || !lua_isstring(L, slot))
        return String();
    size_t n = 0;
    const char* text = lua_tolstring(L, slot, &n);
    return String(text, n);
}

// A key or value of a header table as text, without converting the value in place (a
// number key converted by lua_tolstring would confuse lua_next).
String HttpHeaderText(lua_State* L, int index) {
    if (lua_type(L, index) == LUA_TSTRING) {
        size_t n = 0;
        const char* text = lua_tolstring(L, index, &n);
        return String(text, n);
    }
    if (lua_type(L, index) != LUA_TNUMBER)
        return String();
    lua_pushvalue(L, index);
    size_t n = 0;
    const char* text = lua_tolstring(L, -1, &n);
    String out(text, n);
    lua_pop(L, 1);
    return out;
}

// A header name as a report shows it: its line breaks and NULs written out.
String HttpHeaderShown(const String& name) {
    String shown;
    for (char c : name) {
        if (c == '\r') shown += "\\r";
        else if (c == '\n') shown += "\\n";
        else if (c == '\0') shown += "\\0";
        else shown += c;
    }
    return ScriptQuotedName(shown);
}

// The header table argument of function: text keys and values, others dropped. A header
// that could end its line early is refused and reported; the request goes out without it.
void HttpReadHeaderTable(lua_State* L, int slot, HttpHeaderMap& headers, const char* function) {
    lua_pushnil(L);
    while (lua_next(L, slot)) {
        String value = HttpHeaderText(L, -1);
        String name = HttpHeaderText(L, -2);
        if (HttpHeaderIsSafe(name, value))
            headers[name] = value;
        else
            ReportScriptError(String(function) + ": header " + HttpHeaderShown(name) +
                              " holds a line break or NUL in its name or value; not sent");
        lua_pop(L, 1);
    }
}

} // namespace

bool ScriptHttpRequest(lua_State* L, int method, int urlSlot, int callbackSlot, int timeoutSlot, int bodySlot,
                       int headerSlot, bool async, const char* function) {
    if (urlSlot == 0)
        return false;
    lua_checkstack(L, 4);
    const String url = HttpArgText(L, urlSlot);
    int timeout = 30;
    if (timeoutSlot > 0) {
        // A table or other non-number reads 0: no limit of our own. Negative means none too.
        const int32_t t = ScriptNumberToIntClamped(lua_tonumber(L, timeoutSlot));
        timeout = t > 0 ? t : 0;
    }
    const String callback = HttpArgText(L, callbackSlot);
    const String body = HttpArgText(L, bodySlot);
    HttpHeaderMap headers;
    if (headerSlot > 0 && headerSlot <= lua_gettop(L) && lua_istable(L, headerSlot))
        HttpReadHeaderTable(L, headerSlot, headers, function);
    lua_settop(L, 0);
    if (async) {
        HttpAsyncRequest::Start(new HttpAsyncRequest(url, method, body, timeout, &headers, nullptr, callback));
        return true;
    }
    auto* handler = new HttpGetSleepHandler(url, method, body, timeout, headers);
    handler->Start(); // a handler that could not start is done with its error
    ScriptThreadSleepOnHandler(ScriptThreadCalling(L), handler);
    return true;
}

namespace {

int HttpReturnAll(lua_State* L) { return lua_gettop(L); }

// The waiting form: the thread sleeps until the transfer has ended. Without a scratch
// buffer, outside an engine script thread (which could not yield; reported) or without
// arguments, nil follows the arguments.
int HttpWait(lua_State* L, const char* function, int method, int urlSlot, int timeoutSlot, int bodySlot,
             int headerSlot) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    auto slot = [n](int s) { return s <= n ? s : 0; };
    const bool inThread = ScriptThreadCalling(L) != nullptr;
    if (n > 0 && !inThread) ReportScriptCannotWait(function);
    if (ThreadScratch::Exists() && n > 0 && inThread &&
        ScriptHttpRequest(L, method, slot(urlSlot), 0, slot(timeoutSlot), slot(bodySlot), slot(headerSlot), false,
                          function))
        return ScriptYield(L);
    lua_pushnil(L);
    return lua_gettop(L);
}

int HttpAsync(lua_State* L, const char* function, int method, int urlSlot, int callbackSlot, int timeoutSlot,
              int bodySlot, int headerSlot) {
    lua_checkstack(L, 2);
    const int n = lua_gettop(L);
    auto slot = [n](int s) { return s <= n ? s : 0; };
    ScriptHttpRequest(L, method, slot(urlSlot), slot(callbackSlot), slot(timeoutSlot), slot(bodySlot),
                      slot(headerSlot), true, function);
    return HttpReturnAll(L);
}

int luaHttpGetAsync(lua_State* L) { return HttpAsync(L, "HttpGetAsync", eHttpMethod_Get, 1, 2, 3, 0, 4); }
int luaHttpPostAsync(lua_State* L) { return HttpAsync(L, "HttpPostAsync", eHttpMethod_Post, 1, 2, 3, 4, 5); }
int luaHttpGetAndWait(lua_State* L) { return HttpWait(L, "HttpGetAndWait", eHttpMethod_Get, 1, 2, 0, 3); }
int luaHttpPostAndWait(lua_State* L) { return HttpWait(L, "HttpPostAndWait", eHttpMethod_Post, 1, 3, 2, 4); }
int luaHttpSignedGetAsync(lua_State* L) { return HttpAsync(L, "HttpSignedGetAsync", eHttpMethod_Get, 1, 2, 3, 0, 0); }
int luaHttpSignedPostAsync(lua_State* L) {
    return HttpAsync(L, "HttpSignedPostAsync", eHttpMethod_Post, 1, 2, 3, 4, 0);
}
int luaHttpSignedGetAndWait(lua_State* L) { return HttpWait(L, "HttpSignedGetAndWait", eHttpMethod_Get, 1, 2, 0, 0); }
int luaHttpSignedPostAndWait(lua_State* L) {
    return HttpWait(L, "HttpSignedPostAndWait", eHttpMethod_Post, 1, 3, 2, 0);
}

// Errors come back with the results of the waiting functions; nothing records a last one.
int luaHttpGetLastError(lua_State* L) {
    lua_settop(L, 0);
    lua_pushstring(L, "");
    return 1;
}

const ScriptFunctionEntry kHttpFunctions[] = {
    {"HttpGetAsync", luaHttpGetAsync},
    {"HttpPostAsync", luaHttpPostAsync},
    {"HttpGetAndWait", luaHttpGetAndWait},
    {"HttpPostAndWait", luaHttpPostAndWait},
    {"HttpSignedGetAsync", luaHttpSignedGetAsync},
    {"HttpSignedPostAsync", luaHttpSignedPostAsync},
    {"HttpSignedGetAndWait", luaHttpSignedGetAndWait},
    {"HttpSignedPostAndWait", luaHttpSignedPostAndWait},
    {"HttpGetLastError", luaHttpGetLastError},
    {"HttpToJson", luaHttpToJson},
    {"HttpParseJson", luaHttpParseJson},
    {"DownloadDocumentsFromServer", luaDownloadDocumentsFromServer},
    {"DownloadDocumentRetrieve", luaDownloadDocumentRetrieve},
    {"SerializeDownloadedObject", luaSerializeDownloadedObject},
    {"SaveDownloadedDocumentAsPropertySet", luaSaveDownloadedDocumentAsPropertySet},
    {"UploadCachedObjectToServer", luaUploadCachedObjectToServer},
    {"UploadPendingObjectsToServer", luaUploadPendingObjectsToServer},
};

} // namespace

void AddHttpScriptFunctions() { AddScriptFunctions(kFamilyHttp, kHttpFunctions, std::size(kHttpFunctions)); }
