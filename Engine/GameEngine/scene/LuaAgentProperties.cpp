#include "scene/LuaAgentProperties.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "meta/Map.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

const char* const kLightingGroupsKey = "Render Lighting Groups";

void Fail(const char* function, const String& why) {
    ReportScriptError(String::Format("%s: %s", function, why.c_str()));
}

String SetText(const Handle<PropertySet>& handle) {
    return handle.GetObjectName().DisplayText();
}

int PushBool(lua_State* L, bool value) {
    lua_pushboolean(L, value);
    return 1;
}

// The agent property set of agent (null without agent or when it cannot be loaded).
PropertySet* AgentSet(const Ptr<Agent>& agent, Handle<PropertySet>& handle) {
    if (!agent) return nullptr;
    return agent->GetProperties(handle).GetObject();
}

// --- The sets as script objects.

int PushAgentSet(lua_State* L, Handle<PropertySet> (*which)(Agent&)) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return ScriptReturnNil(L);
    ScriptPushHandle(L, which(*agent));
    return 1;
}

Handle<PropertySet> AgentProps(Agent& a) {
    Handle<PropertySet> h;
    return a.GetProperties(h);
}
Handle<PropertySet> TransientProps(Agent& a) {
    Handle<PropertySet> h;
    return a.GetTransientProperties(h);
}
Handle<PropertySet> RuntimeProps(Agent& a) {
    return a.GetRuntimeProperties();
}
Handle<PropertySet> SceneProps(Agent& a) {
    return a.GetSceneProperties();
}

int luaAgentGetProperties(lua_State* L) {
    return PushAgentSet(L, &AgentProps);
}
int luaAgentGetTransientProperties(lua_State* L) {
    return PushAgentSet(L, &TransientProps);
}
int luaAgentGetRuntimeProperties(lua_State* L) {
    return PushAgentSet(L, &RuntimeProps);
}
int luaAgentGetSceneProperties(lua_State* L) {
    return PushAgentSet(L, &SceneProps);
}

// One result per class set, the last in set order first; none without class sets.
int luaAgentGetClassProperties(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return ScriptReturnNil(L);
    const Set<Handle<PropertySet>> classes = agent->GetClassProperties();
    if (!lua_checkstack(L, int(classes.size()) + 1)) return 0;
    for (auto it = classes.rbegin(); it != classes.rend(); ++it)
        ScriptPushHandle(L, *it);
    return lua_gettop(L);
}

// --- Keys of the agent set.

int luaAgentGetProperty(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Symbol key = ScriptArgToSymbol(L, 2);
    const bool warn = ScriptArgPassed(n, 3) ? ScriptArgToBool(L, 3) : true;
    lua_settop(L, 0);
    if (!agent) return ScriptReturnNil(L);
    Handle<PropertySet> props;
    ScriptPushPropertyValueFromHandle(L, agent->GetProperties(props), key, warn);
    return 1;
}

int luaAgentHasProperty(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Symbol key = ScriptArgToSymbol(L, 2);
    lua_settop(L, 0);
    Handle<PropertySet> props;
    PropertySet* set = AgentSet(agent, props);
    return PushBool(L, set && set->HasKey(key, true));
}

// (agent, key, value) into the set which picks: the value is read before the stack is
// emptied; a nil or missing value changes nothing (and a missing key is then not reported).
int SetKeyFromArg(lua_State* L, Handle<PropertySet> (*which)(Agent&)) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Symbol key = ScriptArgToSymbol(L, 2);
    if (agent && !lua_isnoneornil(L, 3)) ScriptArgToTypedValueFromHandle(which(*agent), key, L, 3);
    lua_settop(L, 0);
    return 0;
}

int luaAgentSetProperty(lua_State* L) {
    return SetKeyFromArg(L, &AgentProps);
}
int luaAgentSetSceneProperty(lua_State* L) {
    return SetKeyFromArg(L, &SceneProps);
}

// --- Copying and removing groups of keys.

enum class KeyCopy { Import, Remove };

// (agent, source set, [key set]): the key set is argument 3 only with exactly three
// arguments. An unrelated key set is reported and still used; the agent's own set as the
// source is refused.
int CopyOrRemoveKeys(lua_State* L, KeyCopy what, const char* function) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Handle<PropertySet> sourceHandle = ScriptArgToHandle<PropertySet>(L, 2);
    const Handle<PropertySet> keyHandle =
        n == 3 ? ScriptArgToHandle<PropertySet>(L, 3) : sourceHandle;
    lua_settop(L, 0);
    Handle<PropertySet> props;
    PropertySet* target = AgentSet(agent, props);
    PropertySet* source = sourceHandle.GetObject();
    PropertySet* keySet = keyHandle.GetObject();
    if (!target || !source || !keySet) return 0;
    if (!source->IsParentOrSelf(keyHandle, true))
        Fail(function, "\"" + SetText(keyHandle) + "\" is not \"" + SetText(sourceHandle) +
                           "\" or one of its parents");
    Set<Symbol> keys;
    keySet->GetKeys(keys, true);
    if (target == source) {
        Fail(function, "the agent's own properties cannot be the source");
        return 0;
    }
    for (const Symbol& key : keys) {
        const void* value = source->GetKeyValuePtr(key, true);
        if (!value) continue;
        if (what == KeyCopy::Remove)
            target->RemoveKey(key);
        else
            target->SetKeyValue(key, value, source->GetKeyMetaClassDescription(key), true);
    }
    return 0;
}

int luaAgentImportPropertyKeyValues(lua_State* L) {
    return CopyOrRemoveKeys(L, KeyCopy::Import, "AgentImportPropertyKeyValues");
}
int luaAgentRemovePropertyKeyValues(lua_State* L) {
    return CopyOrRemoveKeys(L, KeyCopy::Remove, "AgentRemovePropertyKeyValues");
}

// (agent, source agent, [key set]): every key of the key set (with its parents' keys) takes
// the source agent's value and type; a key the source lacks is stored without a value. No
// parenthood or self test.
int luaAgentImportAgentPropertyKeyValues(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> sourceAgent = ScriptArgToAgent(L, 2);
    Handle<PropertySet> keyHandle;
    if (n == 3)
        keyHandle = ScriptArgToHandle<PropertySet>(L, 3);
    else if (sourceAgent)
        sourceAgent->GetProperties(keyHandle);
    lua_settop(L, 0);
    Handle<PropertySet> targetHandle, sourceHandle;
    PropertySet* target = AgentSet(agent, targetHandle);
    PropertySet* source = AgentSet(sourceAgent, sourceHandle);
    PropertySet* keySet = keyHandle.GetObject();
    if (!target || !source || !keySet) return 0;
    Set<Symbol> keys;
    keySet->GetKeys(keys, true);
    for (const Symbol& key : keys) {
        // A key the source lacks has no value and no type: the key is set without a value.
        const void* value = source->GetKeyValuePtr(key, true);
        target->SetKeyValue(key, value, value ? source->GetKeyMetaClassDescription(key) : nullptr,
                            true);
    }
    return 0;
}

int luaAgentIsParentProperty(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Handle<PropertySet> handle = ScriptArgToHandle<PropertySet>(L, 2);
    lua_settop(L, 0);
    Handle<PropertySet> props;
    PropertySet* set = AgentSet(agent, props);
    return PushBool(L, set && handle.GetObject() && set->IsParentOrSelf(handle, true));
}

// Every texture entry of the agent's "Render Lighting Groups" (read through the parents)
// takes the group; the map is stored in the agent set. A key of another type is left alone.
int luaAgentSetLightingForAllTextures(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    String name;
    ScriptArgToName(L, 2, name);
    lua_settop(L, 0);
    Handle<PropertySet> props;
    PropertySet* set = AgentSet(agent, props);
    const Symbol key(kLightingGroupsKey);
    Map<Symbol, Symbol> groups;
    if (!set || !set->GetKeyValue(key, groups, true)) return 0;
    const Symbol group(name.c_str());
    for (auto& entry : groups)
        entry.second = group;
    set->SetKeyValue(key, groups, true);
    return 0;
}

constexpr ScriptFunctionEntry kAgentPropertyFunctions[] = {
    {"AgentGetProperties", &luaAgentGetProperties},
    {"AgentGetTransientProperties", &luaAgentGetTransientProperties},
    {"AgentGetRuntimeProperties", &luaAgentGetRuntimeProperties},
    {"AgentGetSceneProperties", &luaAgentGetSceneProperties},
    {"AgentGetClassProperties", &luaAgentGetClassProperties},
    {"AgentGetProperty", &luaAgentGetProperty},
    {"AgentHasProperty", &luaAgentHasProperty},
    {"AgentSetProperty", &luaAgentSetProperty},
    {"AgentSetSceneProperty", &luaAgentSetSceneProperty},
    {"AgentRemovePropertyKeyValues", &luaAgentRemovePropertyKeyValues},
    {"AgentImportPropertyKeyValues", &luaAgentImportPropertyKeyValues},
    {"AgentImportAgentPropertyKeyValues", &luaAgentImportAgentPropertyKeyValues},
    {"AgentIsParentProperty", &luaAgentIsParentProperty},
    {"AgentSetLightingForAllTextures", &luaAgentSetLightingForAllTextures},
};

} // namespace

void AddAgentPropertyScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kAgentPropertyFunctions, std::size(kAgentPropertyFunctions));
}
