#include "dialog/DlgCallbacks.h"

extern "C" {
#include <lua.h>
}

#include "dialog/Dlg.h"
#include "meta/MetaClass.h"
#include "script/ScriptGlobals.h"
#include "script/ScriptManager.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptThread.h"

namespace {

struct DlgCallbackRegistry {
    CallbackList mChoicesAvailable;
    CallbackList mChoicesChanged;
    CallbackList mDialogBegin;
    CallbackList mDialogEnd;
    Map<int32_t, String> mNodeBegin;
    Map<int32_t, String> mNodeEnd;
};

DlgCallbackRegistry& DlgCallbackState() {
    static DlgCallbackRegistry registry;
    return registry;
}

void DlgCallbackRun(const String& function, const Handle<Dlg>& dlg, const DlgObjID& node, int32_t instanceID,
                    int32_t count) {
    lua_State* L = ScriptManager::GetCurrentCoroutine();
    if (!L) L = ScriptManager::GetState();
    if (!L) return;
    const int m = lua_gettop(L);
    lua_checkstack(L, 8);
    if (!ScriptPushNamePath(L, function)) {
        ReportScriptOutput(String::Format("cannot compile: %s", function.c_str()));
        lua_settop(L, m);
        return;
    }
    if (!lua_isfunction(L, -1)) {
        ReportScriptOutput(String::Format("%s is not a script function", function.c_str()));
        lua_settop(L, m);
        return;
    }
    const Dlg* graph = dlg.GetObject();
    const String name = graph ? String(graph->mName) : String();
    lua_pushlstring(L, name.data(), name.size());
    const String tagged = String::Format("dlg_id: %llu", static_cast<unsigned long long>(node.Value()));
    lua_pushlstring(L, tagged.data(), tagged.size());
    lua_pushnumber(L, instanceID);
    lua_pushnumber(L, count);
    Ptr<ScriptObject> thread = ScriptThreadStart(L, m + 1);
    // Results are not wanted; a thread that gave some back is done.
    if (thread && lua_gettop(L) > m) thread->SetThreadState(ThreadData::kDead);
    lua_settop(L, m);
}

void DlgCallbackFire(const Map<int32_t, String>& map, int32_t typeCode, const Handle<Dlg>& dlg,
                     const DlgObjID& node, int32_t instanceID, int32_t count) {
    // Copies: a called function may change the map.
    auto own = map.find(typeCode);
    const String first = own == map.end() ? String() : own->second;
    String every;
    if (typeCode != DlgCallbacks::kChoicesChild && typeCode != DlgCallbacks::kConditionalChild) {
        auto all = map.find(DlgCallbacks::kEveryNode);
        if (all != map.end()) every = all->second;
    }
    if (own != map.end()) DlgCallbackRun(first, dlg, node, instanceID, count);
    if (!every.empty()) DlgCallbackRun(every, dlg, node, instanceID, count);
}

} // namespace

namespace DlgCallbacks {

CallbackList& ChoicesAvailable() { return DlgCallbackState().mChoicesAvailable; }
CallbackList& ChoicesChanged() { return DlgCallbackState().mChoicesChanged; }
CallbackList& DialogBegin() { return DlgCallbackState().mDialogBegin; }
CallbackList& DialogEnd() { return DlgCallbackState().mDialogEnd; }

int CallWithInstance(CallbackList& list, int32_t instanceID) {
    int32_t id = instanceID;
    return list.CallAll(&id, ::GetMetaClassDescription<int32_t>());
}

void SetNodeBegin(int32_t typeCode, const String& function) { DlgCallbackState().mNodeBegin[typeCode] = function; }
void SetNodeEnd(int32_t typeCode, const String& function) { DlgCallbackState().mNodeEnd[typeCode] = function; }
const Map<int32_t, String>& GetNodeBeginMap() { return DlgCallbackState().mNodeBegin; }
const Map<int32_t, String>& GetNodeEndMap() { return DlgCallbackState().mNodeEnd; }

void FireNodeBegin(int32_t typeCode, const Handle<Dlg>& dlg, const DlgObjID& node, int32_t instanceID,
                   int32_t count) {
    DlgCallbackFire(DlgCallbackState().mNodeBegin, typeCode, dlg, node, instanceID, count);
}

void FireNodeEnd(int32_t typeCode, const Handle<Dlg>& dlg, const DlgObjID& node, int32_t instanceID, int32_t count) {
    DlgCallbackFire(DlgCallbackState().mNodeEnd, typeCode, dlg, node, instanceID, count);
}

void ClearAll() {
    DlgCallbackRegistry& r = DlgCallbackState();
    r.mChoicesAvailable.DeleteAll();
    r.mChoicesChanged.DeleteAll();
    r.mDialogBegin.DeleteAll();
    r.mDialogEnd.DeleteAll();
    r.mNodeBegin.clear();
    r.mNodeEnd.clear();
}

} // namespace DlgCallbacks
