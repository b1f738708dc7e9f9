// The Agents family: its registration, and the functions that create, duplicate, find,
// name, hide, restore and destroy agents. Each follows the calling pattern of
// ScriptAgentCalls.h.
#include "scene/LuaAgents.h"

#include <cstdio>
#include <iterator>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/WeakPtr.h"
#include "meta/Meta.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/LuaAgentHierarchy.h"
#include "scene/LuaAgentPicking.h"
#include "scene/LuaAgentControllers.h"
#include "scene/LuaAgentProperties.h"
#include "scene/LuaAgentScreen.h"
#include "scene/LuaAgentTransforms.h"
#include "scene/LuaAgentWorld.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneAgentKeys.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/LUAFunction.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

constexpr uint32_t kEverything = 0x0FFFFFFF;
constexpr uint32_t kVisibility = 0x2;

// ---- creation

int luaAgentCreate(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Vector3 position;
    Quaternion rotation;
    Scene* scene = nullptr;
    bool hidden = false;
    bool transient = true;
    // The optional arguments are read only for 3 to 7 arguments, last first.
    if (n >= 3 && n <= 7) {
        if (n >= 7) transient = lua_toboolean(L, 7) != 0;
        if (n >= 6) hidden = lua_toboolean(L, 6) != 0;
        if (n >= 5) scene = ScriptArgToScene(L, 5);
        if (n >= 4 && lua_istable(L, 4)) rotation = ScriptEulerDegreesToQuaternion(ScriptArgToVectorIfTable(L, 4, Vector3()));
        position = ScriptArgToVectorIfTable(L, 3, Vector3());
    }
    String name;
    ScriptArgToName(L, 1, name);
    Handle<PropertySet> props = ScriptArgToHandle<PropertySet>(L, 2);
    lua_settop(L, 0);

    if (!scene) scene = GetFirstVisibleScene();
    if (!scene) {
        ReportScriptError("AgentCreate: no scene to create \"" + name + "\" in");
        lua_pushnil(L);
        return 1;
    }
    if (!props.GetObject()) {
        ReportScriptError("AgentCreate: the class properties of \"" + name + "\" do not load");
        lua_pushnil(L);
        return 1;
    }
    Agent* agent = scene->CreateAgent(name, props, position, rotation, transient);
    if (!agent) {
        ReportScriptError("AgentCreate: \"" + name + "\" was not made");
        lua_pushnil(L);
        return 1;
    }
    if (hidden) {
        agent->SetHidden(true);
        scene->CaptureAgentInfo(agent, kVisibility);
    }
    return ScriptPushAgent(L, agent);
}

int luaAgentDuplicate(lua_State* L) {
    const int n = ScriptBeginCall(L);
    String name;
    const bool named = ScriptArgToName(L, 1, name);
    // An unknown name has been reported by the reader.
    const bool sourceNamed = lua_isstring(L, 2);
    Ptr<Agent> source = ScriptArgToAgent(L, 2);
    const bool deep = ScriptArgPassed(n, 3) && lua_toboolean(L, 3);
    lua_settop(L, 0);

    if (!source || !source->mpScene) {
        if (source || !sourceNamed) ReportScriptError("AgentDuplicate: no agent to duplicate");
        lua_pushnil(L);
        return 1;
    }
    Agent* duplicate = nullptr;
    if (deep) {
        const String made = DuplicateAgentDeep(source.get(), named ? &name : nullptr, true);
        if (!made.empty()) duplicate = Agent::FindByName(Symbol(made));
    } else {
        const Set<Handle<PropertySet>> classes = source->GetClassProperties();
        Handle<PropertySet> first = classes.empty() ? Handle<PropertySet>() : *classes.begin();
        if (!first.GetObject()) {
            ReportScriptError("AgentDuplicate: the class properties of \"" + source->mName + "\" do not load");
            lua_pushnil(L);
            return 1;
        }
        // Unnamed, a free name as the deep path takes: the empty name would hand every later
        // call back the first copy.
        duplicate = source->mpScene->CreateAgent(named ? name : MakeUniqueAgentName(source->mName), first,
                                                 source->GetWorldPos(), source->GetWorldQuat(), true);
    }
    if (!duplicate) {
        ReportScriptError("AgentDuplicate: \"" + source->mName + "\" was not duplicated");
        lua_pushnil(L);
        return 1;
    }
    return ScriptPushAgent(L, duplicate);
}

int luaAgentDestroy(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (agent && agent->mpScene) agent->mpScene->QueueAgentDelete(agent.get());
    return 0;
}

// ---- lookup and names

int luaAgentFind(lua_State* L) {
    ScriptBeginCall(L);
    String name;
    const bool isName = ScriptArgToName(L, 1, name);
    lua_settop(L, 0);
    if (!isName) {
        ReportScriptFailure("AgentFind: the name is no string");
        lua_pushnil(L);
        return 1;
    }
    Agent* agent = FindAgentByName(Symbol(name));
    if (!agent) ReportScriptError("AgentFind: no agent \"" + name + "\"");
    return ScriptPushAgent(L, agent);
}

int luaAgentExists(lua_State* L) {
    ScriptBeginCall(L);
    String name;
    const bool isName = ScriptArgToName(L, 1, name);
    lua_settop(L, 0);
    if (!isName) ReportScriptError("AgentExists: the name is no string");
    lua_pushboolean(L, isName && FindAgentByName(Symbol(name)) != nullptr);
    return 1;
}

int luaAgentIsValid(lua_State* L) {
    ScriptBeginCall(L);
    // Asking whether a name is an agent is no fault.
    Ptr<Agent> agent = ScriptArgToAgent(L, 1, true);
    lua_settop(L, 0);
    if (agent) lua_pushboolean(L, 1);
    else lua_pushnil(L);
    return 1;
}

int luaAgentIsReferenced(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (agent) lua_pushboolean(L, agent->mbReferenced);
    else lua_pushnil(L);
    return 1;
}

int luaAgentGetName(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    ScriptPushString(L, agent ? agent->mName : String());
    return 1;
}

int luaAgentSetName(lua_State* L) {
    ScriptBeginCall(L);
    // An unknown name has been reported by the reader.
    const bool named = lua_isstring(L, 1);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    String name;
    ScriptArgToName(L, 2, name);
    lua_settop(L, 0);
    if (!agent) {
        if (!named) ReportScriptError("AgentSetName: no agent to name \"" + name + "\"");
        return 0;
    }
    if (!agent->SetName(name)) ReportScriptError("AgentSetName: the name \"" + name + "\" is already in use");
    return 0;
}

int luaAgentGetScene(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    return ScriptPushScene(L, agent ? agent->mpScene : nullptr);
}

// ---- hiding and restoring

int luaAgentHide(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool hide = lua_toboolean(L, 2) != 0;
    const bool withAttached = ScriptArgPassed(n, 3) && lua_toboolean(L, 3);
    lua_settop(L, 0);
    if (!agent) return 0;
    // Held weakly: the key's callbacks may destroy the agent.
    WeakPtr<Agent> alive(agent.get());
    if (agent->mbHidden != hide) {
        agent->SetHidden(hide);
        if (PropertySet* runtime = alive.Get() ? agent->mhRuntimeProps.GetObject() : nullptr)
            runtime->SetKeyValue(SceneAgentKeys::kRuntimeVisible, !hide, true);
    }
    if (withAttached && alive.Get()) alive.Get()->SetHiddenWithAttached(hide, nullptr);
    return 0;
}

int luaAgentIsHidden(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (agent) lua_pushboolean(L, agent->mbHidden);
    else lua_pushnil(L);
    return 1;
}

int luaAgentRestore(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    uint32_t flags = kEverything;
    if (ScriptArgPassed(n, 2)) {
        const int32_t what = ScriptArgToInt(L, 2);
        flags = uint32_t(what < 1 ? 1 : what > 2 ? 2 : what);
    }
    lua_settop(L, 0);
    if (agent && agent->mpScene) agent->mpScene->RestoreAgent(agent.get(), flags);
    return 0;
}

// ---- order, preloading and destroy callbacks

int luaAgentInsert(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> before = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (agent && before && before->mpScene) before->mpScene->MoveAgentInfoBefore(agent->mName, before->mName);
    return 0;
}

int luaAgentPreLoad(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Node* root = agent ? agent->mpNode : nullptr;
    if (!root) return 0;
    float parameter = 0.0f;
    for (const ObjOwner::ObjData* d = root->GetOldestObjData(); d; d = d->mpNewer)
        Meta::PerformOperation(d->mpObject, d->mpType, nullptr, MetaOperation_PreloadDependantResources, &parameter);
    return 0;
}

int luaAgentAddOnDestroyCallback(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    // Anything else is refused: stored, it could only fail again when the agent dies.
    const bool callable = lua_isfunction(L, 2);
    if (!callable) ReportScriptArgument(L, 2, "expected a function, got " + ScriptDescribeArgument(L, 2));
    // Made before the stack is emptied; a script thread's value moves to the main state,
    // so the callback runs there.
    if (agent && callable) agent->mOnDestroyCallbacks.Add(new LUAFunction(L, 2));
    lua_settop(L, 0);
    return 0;
}

const ScriptFunctionEntry kCreationAndLookup[] = {
    {"AgentCreate", &luaAgentCreate},
    {"AgentDuplicate", &luaAgentDuplicate},
    {"AgentDestroy", &luaAgentDestroy},
    {"AgentFind", &luaAgentFind},
    {"AgentExists", &luaAgentExists},
    {"AgentIsValid", &luaAgentIsValid},
    {"AgentIsReferenced", &luaAgentIsReferenced},
    {"AgentGetName", &luaAgentGetName},
    {"AgentSetName", &luaAgentSetName},
    {"AgentGetScene", &luaAgentGetScene},
    {"AgentHide", &luaAgentHide},
    {"AgentIsHidden", &luaAgentIsHidden},
    {"AgentRestore", &luaAgentRestore},
    {"AgentInsert", &luaAgentInsert},
    {"AgentPreLoad", &luaAgentPreLoad},
    {"AgentAddOnDestroyCallback", &luaAgentAddOnDestroyCallback},
};

// The class set a deep duplicate takes (see DuplicateAgentDeep).
Handle<PropertySet> ChooseDuplicateClass(Agent* source, Set<Handle<PropertySet>> classes) {
    if (classes.empty()) return Handle<PropertySet>();
    if (!source->mbReferenced) return *classes.begin();
    if (PropertySet* first = classes.begin()->GetObject()) {
        Set<Handle<PropertySet>> parents;
        first->GetParents(parents, false);
        for (const Handle<PropertySet>& parent : parents) classes.insert(parent);
    }
    for (const Handle<PropertySet>& candidate : classes) {
        PropertySet* set = candidate.GetObjectIfPresent();
        if (set && !(set->mPropertyFlags & PropertySet::eSceneAgentProps)) return candidate;
    }
    return Handle<PropertySet>();
}

} // namespace

String MakeUniqueAgentName(const String& base) {
    for (int i = 1;; ++i) {
        char digits[16];
        std::snprintf(digits, sizeof digits, "%d", i);
        String candidate = base + digits;
        if (!Agent::FindByName(Symbol(candidate))) return candidate;
    }
}

String DuplicateAgentDeep(Agent* source, const String* given, bool withChildren) {
    if (!source || !source->mpScene) return String();
    const String name = given ? *given : MakeUniqueAgentName(source->mName);
    const Set<Handle<PropertySet>> classes = source->GetClassProperties();
    const Handle<PropertySet> chosen = ChooseDuplicateClass(source, classes);
    if (!chosen.GetObject()) return String();
    Agent* dup = source->mpScene->CreateAgent(name, chosen, source->GetWorldPos(), source->GetWorldQuat(), false);
    if (!dup) return String();
    WeakPtr<Agent> dupAlive(dup);

    PropertySet* sourceScene = source->GetSceneProperties().GetObject();
    const Handle<PropertySet> dupSceneHandle = dup->GetSceneProperties();
    PropertySet* dupScene = dupSceneHandle.GetObject();
    if (sourceScene && dupScene) {
        dupScene->MergeFrom(*sourceScene, false, false, nullptr, PropertySet::eMerge_SkipKeysInReference);
        for (const Handle<PropertySet>& member : classes) {
            PropertySet* set = member.GetObject();
            if (member == chosen || !set || (set->mPropertyFlags & PropertySet::eSceneAgentProps)) continue;
            if (!dupScene->IsParentOrSelf(member, true)) dupScene->AddParent(member, false);
        }
    }
    Node* sourceRoot = source->mpNode;
    if (sourceRoot && dup->mpNode)
        if (Node* parent = sourceRoot->GetParent()) dup->mpNode->AttachToParent(*parent, true);
    if (!withChildren || !sourceRoot) return name;

    // The children are taken first: duplicating one hangs new nodes in the tree.
    std::vector<WeakPtr<Agent>> children;
    for (Node* child = sourceRoot->GetFirstChild(); child; child = child->GetNextSibling())
        if (child->mpAgent && child->mpAgent != source) children.emplace_back(child->mpAgent);
    for (WeakPtr<Agent>& entry : children) {
        Agent* child = entry.Get();
        if (!child) continue;
        const String childName = DuplicateAgentDeep(child, nullptr, true);
        if (childName.empty()) return String();
        Agent* childDup = Agent::FindByName(Symbol(childName));
        Agent* owner = dupAlive.Get();
        if (!childDup || !owner || !childDup->mpNode) continue;
        // Under the duplicate, not the source: the copy is a copy of the whole hierarchy.
        if (Node* under = owner->FindNode(Symbol(owner->mName))) childDup->mpNode->AttachToParent(*under, true);
    }
    return name;
}

void AddAgentCreationScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kCreationAndLookup, std::size(kCreationAndLookup));
}

void AddAgentScriptFunctions() {
    AddAgentCreationScriptFunctions();
    AddAgentPropertyScriptFunctions();
    AddAgentWorldScriptFunctions();
    AddAgentHierarchyScriptFunctions();
    AddAgentPickingScriptFunctions();
    AddAgentControllerScriptFunctions();
    AddAgentScreenScriptFunctions();
    AddAgentTransformScriptFunctions();
}
