#include "scene/LuaAgentHierarchy.h"

#include <iterator>
#include <unordered_set>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"

namespace {

// keep world: true unless passed and false.
bool KeepWorldArg(lua_State* L, int n, int index) {
    return !ScriptArgPassed(n, index) || lua_toboolean(L, index) != 0;
}

// The agent that owns the parent node of agent's root; null without either.
Agent* ParentAgentOf(Agent* agent) {
    Node* root = agent ? agent->mpNode : nullptr;
    Node* parent = root ? root->GetParent() : nullptr;
    return parent ? parent->mpAgent : nullptr;
}

// ---- attaching and detaching

int luaAgentAttach(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> parent = ScriptArgToAgent(L, 2);
    const bool keepWorld = KeepWorldArg(L, n, 3);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    Node* under = ScriptAgentNode(parent);
    // A parent below the agent would make a cycle: AttachToParent refuses it.
    if (root && under) root->AttachToParent(*under, keepWorld);
    return 0;
}

int luaAgentAttachToNode(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> parent = ScriptArgToAgent(L, 2);
    const Symbol nodeName = ScriptArgToSymbol(L, 3);
    const bool keepWorld = KeepWorldArg(L, n, 4);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    Node* under = root && parent ? parent->FindNode(nodeName) : nullptr;
    if (under) root->AttachToParent(*under, keepWorld);
    return 0;
}

int luaAgentDetach(lua_State* L) {
    const int n = ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool keepWorld = KeepWorldArg(L, n, 2);
    lua_settop(L, 0);
    if (Node* root = ScriptAgentNode(agent)) root->Detach(keepWorld);
    return 0;
}

// ---- walking the tree

int luaAgentGetParent(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    Node* parent = root ? root->GetParent() : nullptr;
    if (!parent) return ScriptReturnNil(L);
    // A parent node of no agent gives no result at all, not nil.
    if (!parent->mpAgent) return 0;
    return ScriptPushAgent(L, parent->mpAgent);
}

int luaAgentGetParentNode(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    Node* parent = root ? root->GetParent() : nullptr;
    if (!parent) return ScriptReturnNil(L);
    ScriptPushSymbol(L, parent->mName);
    return 1;
}

int luaAgentHasChild(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    if (!agent) return ScriptReturnNil(L);
    Node* root = agent->mpNode;
    lua_pushboolean(L, root && root->GetFirstChild());
    return 1;
}

int luaAgentGetChild(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    Node* child = root ? root->GetFirstChild() : nullptr;
    return ScriptPushAgent(L, child ? child->mpAgent : nullptr);
}

// Every child node's agent at its own index; a child of no agent leaves its index empty.
// Nil when the first child has no agent.
int luaAgentGetChildren(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    Node* first = root ? root->GetFirstChild() : nullptr;
    if (!first || !first->mpAgent) return ScriptReturnNil(L);
    ScriptPushEmptyTable(L);
    int position = 0;
    for (Node* child = first; child; child = child->GetNextSibling()) {
        ++position;
        if (child->mpAgent) ScriptAppendAgent(L, -1, position, child->mpAgent);
    }
    return 1;
}

// Breadth first over the agent's own nodes: another agent met is listed and not walked
// into; a node of no agent is passed over with its subtree.
int luaAgentGetAttachments(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    Node* root = ScriptAgentNode(agent);
    if (!root) return ScriptReturnNil(L);
    std::vector<Node*> work{root};
    std::vector<Agent*> found;
    for (size_t i = 0; i < work.size(); ++i) {
        Agent* owner = work[i]->mpAgent;
        if (owner == agent.get()) {
            for (Node* child = work[i]->GetFirstChild(); child; child = child->GetNextSibling())
                work.push_back(child);
        } else if (owner) {
            found.push_back(owner);
        }
    }
    return ScriptPushAgentTable(L, found);
}

int luaAgentIsAncestor(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<Agent> other = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (!agent || !other) return ScriptReturnNil(L);
    // The walk goes from agent to agent; a node owned by an agent that hangs outside that
    // agent's own tree could lead it round in a circle, so each agent is met once.
    std::unordered_set<Agent*> met;
    Agent* r = ParentAgentOf(agent.get());
    while (r && r != other.get() && met.insert(r).second) r = ParentAgentOf(r);
    lua_pushboolean(L, r == other.get());
    return 1;
}

constexpr ScriptFunctionEntry kAgentHierarchyFunctions[] = {
    {"AgentAttach", &luaAgentAttach},
    {"AgentAttachToNode", &luaAgentAttachToNode},
    {"AgentDetach", &luaAgentDetach},
    {"AgentGetParent", &luaAgentGetParent},
    {"AgentGetParentNode", &luaAgentGetParentNode},
    {"AgentHasChild", &luaAgentHasChild},
    {"AgentGetChild", &luaAgentGetChild},
    {"AgentGetChildren", &luaAgentGetChildren},
    {"AgentGetAttachments", &luaAgentGetAttachments},
    {"AgentIsAncestor", &luaAgentIsAncestor},
};

} // namespace

void AddAgentHierarchyScriptFunctions() {
    AddScriptFunctions(kFamilyAgents, kAgentHierarchyFunctions, std::size(kAgentHierarchyFunctions));
}
