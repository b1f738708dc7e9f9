#include "script/ScriptFunctionList.h"

#include <deque>
#include <mutex>
#include <set>
#include <string>

extern "C" {
#include <lua.h>
}

#include "script/ScriptFamilies.h"
#include "script/ScriptReport.h"

namespace {

ScriptFunctionList gLists[kScriptFunctionFamilyCount];
std::deque<ScriptFunctionNode>& Nodes() {
    static std::deque<ScriptFunctionNode> sNodes;
    return sNodes;
}
std::set<std::string>& Reported() {
    static std::set<std::string> sReported;
    return sReported;
}

const ScriptFamilyAdder kScriptManagerFamilies[] = {&AddScriptManagerFamilies};
const ScriptFamilyAdder* gpAdders = kScriptManagerFamilies;
size_t gAdderCount = 1;

void BuildLists() {
    static std::once_flag sOnce;
    std::call_once(sOnce, [] {
        for (size_t i = 0; i < gAdderCount; ++i) gpAdders[i]();
    });
}

int gQuietDepth = 0;

// Stands for a function whose subsystem is not built: says its name once, returns nothing.
int ScriptFunctionStub(lua_State* L) {
    const char* name = lua_tostring(L, lua_upvalueindex(1));
    if (name && gQuietDepth == 0 && Reported().insert(name).second)
        ReportScriptError(String::Format("%s: not built yet", name));
    lua_settop(L, 0);
    return 0;
}

} // namespace

void RegisterScriptFunction(ScriptFunctionNode& node, ScriptFunctionList& list, lua_CFunction function,
                            const char* name) {
    node.mpName = name;
    node.mpFunction = function;
    node.mpNext = list.mpFirst;
    list.mpFirst = &node;
}

void RegisterScriptFunctionList(lua_State* L, const ScriptFunctionList& list) {
    if (!L) return;
    for (const ScriptFunctionNode* n = list.mpFirst; n; n = n->mpNext) {
        if (n->mbStub) {
            lua_pushstring(L, n->mpName);
            lua_pushcclosure(L, &ScriptFunctionStub, 1);
        } else {
            lua_pushcclosure(L, n->mpFunction, 0);
        }
        lua_setfield(L, LUA_GLOBALSINDEX, n->mpName);
    }
}

void RegisterAllScriptFunctionLists(lua_State* L) {
    BuildLists();
    for (const ScriptFunctionList& list : gLists) RegisterScriptFunctionList(L, list);
}

const ScriptFunctionList* GetScriptFunctionList(int family) {
    if (family < 0 || family >= kScriptFunctionFamilyCount) return nullptr;
    BuildLists();
    return &gLists[family];
}

QuietScriptStubs::QuietScriptStubs() { ++gQuietDepth; }
QuietScriptStubs::~QuietScriptStubs() { --gQuietDepth; }

void SetScriptFamilyAdders(const ScriptFamilyAdder* adders, size_t count) {
    gpAdders = adders ? adders : kScriptManagerFamilies;
    gAdderCount = adders ? count : 1;
}

void AddScriptManagerFamilies() {
    AddThreadScriptFunctions();
    AddEngineControlScriptFunctions();
    AddContainerScriptFunctions();
    AddResourceScriptFunctions();
    AddEngineQueryScriptFunctions();
    AddResourceAddressScriptFunctions();
    AddResourceSetScriptFunctions();
    AddPerfRandomScriptFunctions();
    AddMathScriptFunctions();
    AddScriptUtilityScriptFunctions();
    AddPropertyScriptFunctions();
    AddFileScriptFunctions();
    AddStringScriptFunctions();
}

void AddScriptFunctions(int family, const ScriptFunctionEntry* entries, size_t count) {
    if (family < 0 || family >= kScriptFunctionFamilyCount || !entries) return;
    for (size_t i = 0; i < count; ++i) {
        ScriptFunctionNode& node = Nodes().emplace_back();
        RegisterScriptFunction(node, gLists[family], entries[i].mpFunction, entries[i].mpName);
        node.mbStub = entries[i].mpFunction == nullptr;
    }
}

bool ScriptStubHasReported(const char* name) { return name && Reported().count(name) != 0; }
