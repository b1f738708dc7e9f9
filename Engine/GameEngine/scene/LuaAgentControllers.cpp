#include "scene/LuaAgentControllers.h"

#include <iterator>
#include <limits>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "scene/Agent.h"
#include "scene/AgentAnimationHooks.h"
#include "scene/Camera.h"
#include "renderdevice/D3DMesh.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// An agent that never played anything answers this, not 0.
constexpr int32_t kNoPriority = std::numeric_limits<int32_t>::min();

// The object of type T on the agent's root node under the empty name, or null.
std::vector<AgentControllerEntry> ControllersOf(const Ptr<Agent>& agent) {
    std::vector<AgentControllerEntry> out;
    if (agent && GetAgentAnimationHooks().getControllers) GetAgentAnimationHooks().getControllers(*agent, out);
    return out;
}

int luaAgentGetControllers(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    const std::vector<AgentControllerEntry> controllers = ControllersOf(agent);
    lua_createtable(L, int(controllers.size()), 0);
    int position = 0;
    for (const AgentControllerEntry& c : controllers) {
        ScriptPushValue(L, c.controller, c.description);
        lua_rawseti(L, -2, ++position);
    }
    return 1;
}

int luaAgentGetPriorityOfHighestPriorityController(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    int32_t highest = kNoPriority;
    for (const AgentControllerEntry& c : ControllersOf(agent))
        if (c.priority > highest) highest = c.priority;
    ScriptPushNumber(L, float(highest));
    return 1;
}

int luaAgentResetSkeletonHomogenousInfo(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Handle<Skeleton> skeleton = ScriptArgToHandle<Skeleton>(L, 2);
    lua_settop(L, 0);
    // The proxy of another resource's record gives no skeleton object: nothing loads.
    if (!agent || !skeleton.GetObject()) return 0;
    if (SkeletonInstance* instance = ScriptAgentObject<SkeletonInstance>(agent))
        if (GetAgentAnimationHooks().resetSkeletonHomogenousInfo)
            GetAgentAnimationHooks().resetSkeletonHomogenousInfo(*instance, skeleton);
    if (RenderObject_Mesh* mesh = ScriptAgentObject<RenderObject_Mesh>(agent)) {
        // Off and on again: the render object rebuilds what it made from the mesh.
        const Handle<D3DMesh> current = mesh->GetResourceHandle();
        mesh->SetMesh(Handle<D3DMesh>());
        mesh->SetMesh(current);
    }
    return 0;
}

int luaAgentHasAlphaBlendedTexture(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    bool blended = false;
    if (RenderObject_Mesh* object = ScriptAgentObject<RenderObject_Mesh>(agent)) {
        blended = object->mbForceAsAlpha;
        if (!blended)
            if (D3DMesh* mesh = object->GetResourceHandle().GetObject())
                for (const D3DMesh::TriangleSet& set : mesh->mTriangleSets)
                    if (set.mAlphaMode == D3DMesh::TriangleSet::eBlendModeAlpha) {
                        blended = true;
                        break;
                    }
    }
    lua_pushboolean(L, blended);
    return 1;
}

int luaAgentGetCamera(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Ptr<Agent> carrier;
    if (Camera* camera = agent ? agent->GetActiveCamera() : nullptr) camera->GetAgent(carrier);
    return ScriptPushAgent(L, carrier.get());
}

int luaAgentEnableMover(lua_State* L) {
    ScriptBeginCall(L);
    const bool enable = lua_toboolean(L, 2) != 0;
    // An unknown name has been reported by the reader.
    const bool named = lua_isstring(L, 1);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) {
        if (!named) ReportScriptError(String("AgentEnableMover: no agent"));
        return 0;
    }
    if (GetAgentAnimationHooks().enableMover) GetAgentAnimationHooks().enableMover(*agent, enable);
    return 0;
}

const ScriptFunctionEntry kControllers[] = {
    {"AgentGetControllers", &luaAgentGetControllers},
    {"AgentGetPriorityOfHighestPriorityContoller", &luaAgentGetPriorityOfHighestPriorityController},
    {"AgentResetSkeletonHomogenousInfo", &luaAgentResetSkeletonHomogenousInfo},
    {"AgentHasAlphaBlendedTexture", &luaAgentHasAlphaBlendedTexture},
    {"AgentGetCamera", &luaAgentGetCamera},
    {"AgentEnableMover", &luaAgentEnableMover},
};

} // namespace

void AddAgentControllerScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kControllers, std::size(kControllers));
}
