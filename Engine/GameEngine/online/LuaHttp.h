#pragma once
// The HTTP family of script functions: plain and "signed" GET and POST requests, each either
// asynchronous (the body goes to a named script function later) or waiting (the calling
// script thread sleeps on an HttpGetSleepHandler until the transfer has ended). The signed
// forms sign nothing: they are the plain ones without the header table. Main thread only.
#include "core/CompletionEvent.h"
#include "online/HttpRequest.h"
#include "script/ScriptSleepHandler.h"

struct lua_State;

// A sleep handler whose operation runs as one job on the default thread pool. Done once the
// job has ended; the job only touches the handler until it signals that.
class ScriptSleepHandlerThreaded : public ScriptSleepHandler {
public:
    // Waits for a job still running: it refers to the handler.
    ~ScriptSleepHandlerThreaded() override { WaitForJob(); }
    void Poll() override;
    void PushResults(lua_State*) override {}
    // Queues the job; false (the handler then done at once) without a pool.
    virtual bool Start();

protected:
    // The operation, on a worker.
    virtual void Run() = 0;
    // A derived destructor calls it before its members go: the job may still use them.
    void WaitForJob() { mEvent.Wait(); }

private:
    static void Job(void* context);
    CompletionEvent mEvent;
};

// One web request run by a waiting script function.
class HttpGetSleepHandler : public ScriptSleepHandlerThreaded {
public:
    HttpGetSleepHandler(const String& url, int method, const String& body, int timeout, const HttpHeaderMap& headers);
    ~HttpGetSleepHandler() override { WaitForJob(); }
    // Counts the request in flight (shutdown waits for it), then queues it.
    bool Start() override;
    // The body on success; else nil, the response code and the error text.
    void PushResults(lua_State* L) override;

    HttpRequest mRequest;

protected:
    void Run() override;
};

// Reads a request from the script's arguments (slot 0: absent) and clears the stack; an
// async request is queued with its callback name, a waiting one is attached to the calling
// script thread. False, doing nothing, without a url slot. function names the script
// function in reports.
bool ScriptHttpRequest(lua_State* L, int method, int urlSlot, int callbackSlot, int timeoutSlot, int bodySlot,
                       int headerSlot, bool async, const char* function);

// Adds the family's functions (for the program's family table).
void AddHttpScriptFunctions();
