#pragma once
// Posted script calls: code on another thread describes the call it wants (a global
// function name and copies of typed argument values) and posts it; the script manager
// makes every queued call on the main thread at its next update, in posting order, each
// as a new script thread. Any thread may post.
#include <vector>

#include "core/String.h"

struct lua_State;
class MetaClassDescription;

class LuaCallback {
public:
    LuaCallback() = default;
    explicit LuaCallback(const String& functionName) : mFunctionName(functionName) {}
    // Destroys and frees the argument copies.
    ~LuaCallback();
    LuaCallback(const LuaCallback&) = delete;
    LuaCallback& operator=(const LuaCallback&) = delete;

    // Appends a copy of value (made through the description's copy constructor); false,
    // nothing appended, for a null value or description or when no copy could be made.
    bool AddArgument(const void* value, MetaClassDescription* description);

    const String& GetFunctionName() const { return mFunctionName; }
    int GetArgumentCount() const { return int(mArguments.size()); }

private:
    friend void RunPostedLuaCallbacks(lua_State* L);
    struct Argument {
        void* mpValue;
        MetaClassDescription* mpDescription;
    };
    String mFunctionName;
    std::vector<Argument> mArguments;
};

// Queues callback; the queue owns it from now on. Null is ignored.
void PostLuaCallback(LuaCallback* callback);
// Main thread: calls every queued callback (including those posted by the calls
// themselves), then destroys them all. A name that is not a global function is
// reported and skipped; an empty name is destroyed without a call.
void RunPostedLuaCallbacks(lua_State* L);
// Destroys every queued callback without calling it.
void ClearPostedLuaCallbacks();
int GetPostedLuaCallbackCount();
