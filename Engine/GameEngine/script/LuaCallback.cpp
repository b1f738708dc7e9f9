#include "script/LuaCallback.h"

#include <deque>

extern "C" {
#include <lua.h>
}

#include "core/CriticalSection.h"
#include "core/EngineHeap.h"
#include "meta/MetaClassDescription.h"
#include "script/ScriptLoader.h"
#include "script/ScriptObject.h"
#include "script/ScriptValues.h"

namespace {

CriticalSection& QueueLock() {
    static CriticalSection sLock;
    return sLock;
}
std::deque<LuaCallback*>& Queue() {
    static std::deque<LuaCallback*> sQueue;
    return sQueue;
}

} // namespace

LuaCallback::~LuaCallback() {
    for (Argument& a : mArguments) {
        a.mpDescription->DestroyObject(a.mpValue);
        EngineHeap::Free(a.mpValue);
    }
}

bool LuaCallback::AddArgument(const void* value, MetaClassDescription* description) {
    if (!value || !description || description->mClassSize == 0 || !description->mLifecycle.mpCopyConstruct)
        return false;
    void* copy = EngineHeap::Alloc(description->mClassSize, description->GetBlockAlignment(16));
    if (!copy) return false;
    description->CopyConstructObject(copy, value);
    mArguments.push_back({copy, description});
    return true;
}

void PostLuaCallback(LuaCallback* callback) {
    if (!callback) return;
    CriticalSectionLock lock(QueueLock());
    Queue().push_back(callback);
}

void RunPostedLuaCallbacks(lua_State* L) {
    CriticalSectionLock lock(QueueLock());
    std::deque<LuaCallback*>& queue = Queue();
    // By index: a call may post more, which join this run.
    for (size_t i = 0; i < queue.size(); ++i) {
        LuaCallback* c = queue[i];
        if (!L || c->mFunctionName.empty()) continue;
        int index = 0;
        if (!ScriptGetGlobalFunction(L, c->mFunctionName, index)) continue;
        for (const LuaCallback::Argument& a : c->mArguments) ScriptPushValue(L, a.mpValue, a.mpDescription);
        ScriptCallAsThread(L, index);
    }
    for (LuaCallback* c : queue) delete c;
    queue.clear();
}

void ClearPostedLuaCallbacks() {
    CriticalSectionLock lock(QueueLock());
    for (LuaCallback* c : Queue()) delete c;
    Queue().clear();
}

int GetPostedLuaCallbackCount() {
    CriticalSectionLock lock(QueueLock());
    return int(Queue().size());
}
