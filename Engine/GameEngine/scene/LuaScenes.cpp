// The Scenes family: requests to open, add and remove scenes, scene-wide values and
// queries, and the functions on a scene's agent records. Each follows the calling pattern
// of ScriptAgentCalls.h.
#include "scene/LuaScenes.h"

#include <cstdio>
#include <iterator>

extern "C" {
#include <lua.h>
}

#include "meta/IntrinsicTypes.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneAgentKeys.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "scene/WalkBoxes.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptObject.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"
#include "stream/ResourceAddress.h"

namespace {

constexpr uint32_t kEverything = 0x0FFFFFFF;

CollectGameSelectables gCollectSelectables = nullptr;

// The scene file name argument with the scene extension.
String SceneFileName(lua_State* L, int index) {
    String name = ScriptArgToString(L, index);
    name.SetExtension(Scene::kMetaExtension);
    return name;
}

String ResourceNameOf(const String& fileName) { return ResourceAddressString(fileName).GetResourceName(); }

// The scene agent's own property set, or null.
PropertySet* SceneAgentProps(Scene* scene, Handle<PropertySet>& holder) {
    Agent* agent = scene ? scene->GetSceneAgent() : nullptr;
    return agent ? agent->GetProperties(holder).GetObject() : nullptr;
}

// ---- requests

int luaSceneOpen(lua_State* L) {
    const int n = ScriptBeginCall(L);
    const String fileName = SceneFileName(L, 1);
    const String script = BuildSceneStartScript(L, n, fileName, true);
    lua_settop(L, 0);
    Scene::CallPreOpenCallback(ResourceNameOf(fileName));
    Scene::RequestOpen(ResourceAddress(fileName), script);
    return 0;
}

int luaSceneAdd(lua_State* L) {
    const int n = ScriptBeginCall(L);
    const String fileName = SceneFileName(L, 1);
    const String script = BuildSceneStartScript(L, n, fileName, false);
    lua_settop(L, 0);
    Scene::RequestAdd(ResourceAddress(fileName), script);
    return 0;
}

int luaSceneRemove(lua_State* L) {
    ScriptBeginCall(L);
    const String fileName = SceneFileName(L, 1);
    lua_settop(L, 0);
    Scene::RequestRemove(Symbol(fileName));
    return 0;
}

int luaSceneRemoveAll(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    Scene::RemoveAll();
    return 0;
}

int luaScenePrepareToRender(lua_State* L) {
    ScriptBeginCall(L);
    const String fileName = SceneFileName(L, 1);
    lua_settop(L, 0);
    if (Scene* scene = Scene::FindByName(Symbol(fileName))) scene->PrepareRenderObjects();
    return 0;
}

// ---- scene-wide values and queries

int luaSceneHide(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const bool hidden = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    if (scene) scene->SetHidden(hidden);
    return 0;
}

int luaSceneIsHidden(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    if (scene) lua_pushboolean(L, scene->mbHidden);
    else lua_pushnil(L);
    return 1;
}

int luaSceneIsActive(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, scene && Scene::IsNameActive(scene->mName));
    return 1;
}

int luaSceneIsActiveByName(lua_State* L) {
    ScriptBeginCall(L);
    const String name = ScriptArgToString(L, 1);
    lua_settop(L, 0);
    lua_pushboolean(L, Scene::IsNameActive(name));
    return 1;
}

int luaSceneFind(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    return ScriptPushScene(L, scene);
}

int luaSceneGetBottomScene(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    return ScriptPushScene(L, Scene::GetFirstVisible());
}

int luaSceneGetActiveSceneNames(lua_State* L) {
    const int n = ScriptBeginCall(L);
    const bool ownNames = ScriptArgPassed(n, 1) && lua_toboolean(L, 1);
    lua_settop(L, 0);
    lua_newtable(L);
    int position = 0;
    for (Scene* s = Scene::GetSceneList().GetHead(); s; s = Scene::SceneList::Next(s)) {
        ScriptPushString(L, ownNames ? s->mName : Scene::GetFrontSceneName());
        lua_rawseti(L, 1, ++position);
    }
    return 1;
}

int luaSceneSetRenderPriority(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const int32_t priority = ScriptArgToInt(L, 2);
    lua_settop(L, 0);
    Handle<PropertySet> holder;
    if (PropertySet* props = SceneAgentProps(scene, holder)) props->SetKeyValue(Symbol("Scene Render Priority"), priority, true);
    return 0;
}

int luaSceneSetWalkBoxes(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    Handle<WalkBoxes> boxes = ScriptArgToHandle<WalkBoxes>(L, 2);
    lua_settop(L, 0);
    Handle<PropertySet> holder;
    PropertySet* props = SceneAgentProps(scene, holder);
    if (props && boxes.GetObject()) props->SetKeyValue(Symbol("Walk Boxes"), boxes, true);
    return 0;
}

int luaSceneGetCamera(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    Camera* camera = scene ? scene->GetActiveCamera() : nullptr;
    Ptr<Agent> agent;
    if (camera) camera->GetAgent(agent);
    return ScriptPushAgent(L, agent.get());
}

int luaSceneGetSceneAgent(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    return ScriptPushAgent(L, scene ? scene->GetSceneAgent() : nullptr);
}

int luaSceneAddOnCameraChangeCallback(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const String function = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (scene) scene->AddCameraChangeCallback(function);
    return 0;
}

int luaSceneAddReference(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    Handle<Scene> referenced = ScriptArgToHandle<Scene>(L, 2);
    lua_settop(L, 0);
    if (scene && referenced.GetObject() && !scene->AddReferencedScene(referenced))
        ReportScriptError("SceneAddReference: '" + referenced.GetObject()->mName + "' would reference '" +
                          scene->mName + "' in a loop");
    return 0;
}

int luaSceneGetReferencedScene(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const int32_t index = ScriptArgPassed(n, 2) ? ScriptArgToInt(L, 2) : 0;
    lua_settop(L, 0);
    Scene* referenced = nullptr;
    if (scene && index >= 0 && index < int32_t(scene->mReferencedScenes.GetSize()))
        referenced = scene->mReferencedScenes[index].GetObject();
    Ptr<ScriptObject> proxy =
        referenced ? ScriptObject::FindOrCreate(referenced, GetMetaClassDescription<Scene>()) : Ptr<ScriptObject>();
    if (proxy) proxy->Push(L, false);
    else lua_pushnil(L);
    return 1;
}

// ---- agent records

// The record argument: an agent name, or the proxy of an agent (or of a record holding one).
Scene::AgentInfo* ScriptArgToAgentRecord(lua_State* L, int index, Scene* scene) {
    if (!scene) return nullptr;
    String name;
    if (ScriptArgToName(L, index, name)) return scene->FindAgentEntry(Symbol(name));
    Ptr<Agent> agent = ScriptArgToAgent(L, index);
    return agent ? scene->FindAgentEntry(agent->mNameSymbol) : nullptr;
}

int luaSceneAddAgent(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const String name = ScriptArgToString(L, 2);
    Handle<PropertySet> props = ScriptArgToHandle<PropertySet>(L, 3);
    lua_settop(L, 0);
    if (scene && props.GetObject()) scene->AddAgentInfo(name, props, Vector3(), Quaternion(), false);
    return 0;
}

int luaSceneDeleteAgent(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const String name = ScriptArgToString(L, 2);
    lua_settop(L, 0);
    if (scene) scene->DeleteAgentInfo(Symbol(name));
    return 0;
}

int luaSceneSetAgentStartPosition(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const String name = ScriptArgToString(L, 2);
    const Vector3 position(ScriptArgToFloat(L, 3), ScriptArgToFloat(L, 4), ScriptArgToFloat(L, 5));
    lua_settop(L, 0);
    Scene::AgentInfo* info = scene ? scene->FindAgentEntry(Symbol(name)) : nullptr;
    if (info) info->mAgentSceneProps.SetKeyValue(SceneAgentKeys::kStartPosition, position, true);
    return 0;
}

int luaSceneSetAgentStartQuaternion(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    const String name = ScriptArgToString(L, 2);
    Quaternion rotation;
    rotation.x = ScriptArgToFloat(L, 3);
    rotation.y = ScriptArgToFloat(L, 4);
    rotation.z = ScriptArgToFloat(L, 5);
    rotation.w = ScriptArgToFloat(L, 6);
    lua_settop(L, 0);
    Scene::AgentInfo* info = scene ? scene->FindAgentEntry(Symbol(name)) : nullptr;
    if (info) info->mAgentSceneProps.SetKeyValue(SceneAgentKeys::kStartQuaternion, rotation, true);
    return 0;
}

int luaSceneCaptureAgentInfo(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    Ptr<Agent> agent = ScriptArgToAgent(L, 2);
    uint32_t flags = kEverything;
    if (ScriptArgPassed(n, 3)) {
        const int32_t what = ScriptArgToInt(L, 3);
        if (what == 1 || what == 2) flags = uint32_t(what);
    }
    lua_settop(L, 0);
    if (scene && agent) scene->CaptureAgentInfo(agent.get(), flags);
    return 0;
}

int luaSceneRestoreAllAgents(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    if (scene) scene->RestoreAllAgents(kEverything);
    return 0;
}

int luaSceneGetAgentSceneProps(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    Scene::AgentInfo* info = ScriptArgToAgentRecord(L, 2, scene);
    lua_settop(L, 0);
    Handle<PropertySet> props;
    if (info) props = scene->GetAgentSceneProps(info->mAgentName);
    ScriptPushHandle(L, props);
    return 1;
}

int luaSceneGetAgentScenePropNames(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    Scene::AgentInfo* info = ScriptArgToAgentRecord(L, 2, scene);
    lua_settop(L, 0);
    if (!info) {
        lua_pushnil(L);
        return 1;
    }
    Handle<PropertySet> props = scene->GetAgentSceneProps(info->mAgentName);
    PropertySet* set = props.GetObject();
    if (!set) return 0;
    Set<Handle<PropertySet>> parents;
    set->GetParents(parents, false);
    int pushed = 0;
    for (const Handle<PropertySet>& parent : parents) {
        HandleObjectInfo* record = parent.GetHandleObjectInfo();
        if (!record || !parent.GetObjectIfPresent()) continue;
        char digits[32];
        std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(record->GetObjectName().GetCRC()));
        lua_checkstack(L, 1);
        lua_pushstring(L, digits);
        ++pushed;
    }
    return pushed;
}

int luaSceneGetAgentNames(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    if (!scene) return 0;
    Set<String> names;
    scene->GetAgentNames(names);
    lua_newtable(L);
    int position = 0;
    for (const String& name : names) {
        ScriptPushString(L, name);
        lua_rawseti(L, 1, ++position);
    }
    return 1;
}

int luaSceneGetAgents(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    std::vector<Agent*> agents;
    if (scene)
        for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
            if (info->mpAgent) agents.push_back(info->mpAgent.get());
    return ScriptPushAgentTable(L, agents);
}

std::vector<SceneSelectableEntry> GameSelectablesOf(Scene* scene) {
    std::vector<SceneSelectableEntry> all;
    if (scene && gCollectSelectables) gCollectSelectables(all);
    std::vector<SceneSelectableEntry> out;
    for (const SceneSelectableEntry& e : all)
        if (e.mpAgent && e.mpAgent->mpScene == scene) out.push_back(e);
    return out;
}

int luaSceneGetSelectableAgents(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    lua_settop(L, 0);
    std::vector<Agent*> agents;
    for (const SceneSelectableEntry& e : GameSelectablesOf(scene)) agents.push_back(e.mpAgent);
    return ScriptPushAgentTable(L, agents);
}

int luaSceneGetSelectableAgentsInCamera(lua_State* L) {
    ScriptBeginCall(L);
    Scene* scene = ScriptArgToScene(L, 1);
    Ptr<Agent> cameraAgent = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    std::vector<Agent*> agents;
    Camera* camera = cameraAgent && cameraAgent->mpNode ? cameraAgent->mpNode->GetObjData<Camera>(Symbol(), false) : nullptr;
    if (camera) {
        for (const SceneSelectableEntry& e : GameSelectablesOf(scene)) {
            if (e.mpAgent->mbHidden || !e.mpAgent->mpNode) continue;
            const Transform& world = e.mpAgent->mpNode->GetWorldTransform();
            if (camera->IsBoxVisible(e.mBoundingBox, world.mRot, world.mTrans, Vector3(1.0f, 1.0f, 1.0f)))
                agents.push_back(e.mpAgent);
        }
    }
    return ScriptPushAgentTable(L, agents);
}

const ScriptFunctionEntry kSceneFunctions[] = {
    {"SceneOpen", &luaSceneOpen},
    {"SceneAdd", &luaSceneAdd},
    {"SceneRemove", &luaSceneRemove},
    {"SceneRemoveAll", &luaSceneRemoveAll},
    {"ScenePrepareToRender", &luaScenePrepareToRender},
    {"SceneHide", &luaSceneHide},
    {"SceneIsHidden", &luaSceneIsHidden},
    {"SceneIsActive", &luaSceneIsActive},
    {"SceneIsActiveByName", &luaSceneIsActiveByName},
    {"SceneFind", &luaSceneFind},
    {"SceneGetBottomScene", &luaSceneGetBottomScene},
    {"SceneGetActiveSceneNames", &luaSceneGetActiveSceneNames},
    {"SceneSetRenderPriority", &luaSceneSetRenderPriority},
    {"SceneSetWalkBoxes", &luaSceneSetWalkBoxes},
    {"SceneGetCamera", &luaSceneGetCamera},
    {"SceneGetSceneAgent", &luaSceneGetSceneAgent},
    {"SceneAddOnCameraChangeCallback", &luaSceneAddOnCameraChangeCallback},
    {"SceneAddReference", &luaSceneAddReference},
    {"SceneGetReferencedScene", &luaSceneGetReferencedScene},
    {"SceneAddAgent", &luaSceneAddAgent},
    {"SceneDeleteAgent", &luaSceneDeleteAgent},
    {"SceneSetAgentStartPosition", &luaSceneSetAgentStartPosition},
    {"SceneSetAgentStartQuaternion", &luaSceneSetAgentStartQuaternion},
    {"SceneCaptureAgentInfo", &luaSceneCaptureAgentInfo},
    {"SceneRestoreAllAgents", &luaSceneRestoreAllAgents},
    {"SceneGetAgentSceneProps", &luaSceneGetAgentSceneProps},
    {"SceneGetAgentScenePropNames", &luaSceneGetAgentScenePropNames},
    {"SceneGetAgentNames", &luaSceneGetAgentNames},
    {"SceneGetAgents", &luaSceneGetAgents},
    {"SceneGetSelectableAgents", &luaSceneGetSelectableAgents},
    {"SceneGetSelectableAgentsInCamera", &luaSceneGetSelectableAgentsInCamera},
};

} // namespace

String QuoteLuaString(const String& text) {
    String out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 0x20 || c == 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\%03u", unsigned(c)); // three digits: a digit after it stays itself
            out += escape;
        } else {
            out += char(c);
        }
    }
    out += '"';
    return out;
}

String BuildSceneStartScript(lua_State* L, int n, const String& fileName, bool open) {
    if (n <= 1) {
        if (!open) return String();
        String script = fileName;
        const size_t dot = script.rfind('.');
        if (dot != String::npos) script.resize(dot);
        return script + "()";
    }
    if (!lua_isstring(L, 2)) return String();
    String script = ScriptToString(L, 2);
    if (n >= 3 && lua_isstring(L, 3)) return script + "(" + QuoteLuaString(ScriptToString(L, 3)) + ")";
    if (script.find('(') == String::npos) script += "()";
    return script;
}

void SetCollectGameSelectables(CollectGameSelectables collect) { gCollectSelectables = collect; }

void AddSceneScriptFunctions() { AddScriptFunctions(kFamilyScenes, kSceneFunctions, std::size(kSceneFunctions)); }
