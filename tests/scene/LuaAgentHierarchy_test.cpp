// The Agents family's hierarchy functions: attaching and detaching with and without the
// world transform kept, walking parents, children and attachments by agent, ancestry,
// and hostile arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scene/support/SceneScriptWorld.h"
#include "script/ScriptValues.h"
#include "support/MathExpect.h"

namespace {

using scenetest::SceneScriptWorld;

const float kHalf = std::sqrt(0.5f);
const Quaternion kQuarterTurnY(0.0f, kHalf, 0.0f, kHalf); // 90 degrees about y

class LuaAgentHierarchyTest : public SceneScriptWorld {
protected:
    void SetUp() override {
        SceneScriptWorld::SetUp();
        StartScripts();
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        mBones.clear(); // bones die before the agents they belong to
        SceneScriptWorld::TearDown();
    }
    Agent* Make(const char* name, Vector3 pos = Vector3(), Quaternion rot = Quaternion()) {
        return mRoom->CreateAgent(name, Handle<PropertySet>(), pos, rot, false);
    }
    // A node of owner's (a skeleton bone, or a plain node when owner is null) under parent.
    Node* Bone(Agent* owner, Node* parent, const char* name) {
        Ptr<Node> node = Node::Create();
        node->mName = Symbol(name);
        node->SetAgent(owner);
        node->AttachToParent(*parent, false);
        mBones.push_back(node);
        return node.get();
    }
    // The names of the agents in the table the expression gives, "-" for an empty index
    // up to the table's highest index; "nil" when it gives nil.
    std::string Names(const std::string& expression) {
        return Eval("(function(t)\n"
                    "  if t == nil then return 'nil' end\n"
                    "  local top = 0\n"
                    "  for k in pairs(t) do if k > top then top = k end end\n"
                    "  local names = {}\n"
                    "  for i = 1, top do names[i] = t[i] and AgentGetName(t[i]) or '-' end\n"
                    "  return table.concat(names, ',')\n"
                    "end)(" +
                    expression + ")");
    }

    // The Symbol AgentGetParentNode gives for the agent; the empty Symbol for nil.
    Symbol ParentNodeOf(const char* agent) {
        Run(std::string("parentNode = AgentGetParentNode('") + agent + "')");
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "parentNode");
        const Symbol name = lua_isnil(L, -1) ? Symbol() : ScriptArgToSymbol(L, -1);
        lua_pop(L, 1);
        return name;
    }

    Scene* mRoom = nullptr;
    std::vector<Ptr<Node>> mBones;
};

TEST_F(LuaAgentHierarchyTest, AttachAndDetachKeepTheWorldPlaceUnlessAskedNotTo) {
    Agent* a = Make("a", Vector3(1, 2, 3));
    Agent* b = Make("b", Vector3(10, 0, 0), kQuarterTurnY);
    const Vector3 world = a->GetWorldPos();

    Run("AgentAttach('a', 'b')");
    EXPECT_EQ(Eval("AgentGetName(AgentGetParent('a'))"), "b");
    ExpectNear(a->GetWorldPos(), world, 1e-4f);
    EXPECT_EQ(Eval("AgentGetName(AgentGetChild('b'))"), "a");
    EXPECT_EQ(Eval("AgentHasChild('b')"), "true");
    EXPECT_EQ(Eval("AgentHasChild('a')"), "false");
    EXPECT_EQ(ParentNodeOf("a"), Symbol("b")) << "the root node is named as its agent";
    Run("AgentDetach('a')");
    EXPECT_EQ(Eval("AgentGetParent('a')"), "nil");
    EXPECT_EQ(Eval("AgentGetParentNode('a')"), "nil");
    ExpectNear(a->GetWorldPos(), world, 1e-4f);

    // Without keeping the world place a keeps its local transform and moves into b's frame.
    Run("AgentAttach('a', 'b', false)");
    ExpectNear(a->mpNode->mLocalXform.mTrans, world, 1e-5f);
    ExpectNear(a->GetWorldPos(), b->GetWorldTransform().TransformPoint(world), 1e-4f);
    // Detached without it, the local transform now counts in world space.
    Run("AgentDetach('a', false)");
    ExpectNear(a->GetWorldPos(), world, 1e-4f);

    // An optional flag passed as nil counts as passed: keep world false.
    Run("AgentAttach('a', 'b', nil)");
    ExpectNear(a->mpNode->mLocalXform.mTrans, world, 1e-5f);
}

TEST_F(LuaAgentHierarchyTest, AttachToNodeFindsANodeOfTheParentAgent) {
    Agent* a = Make("a", Vector3(0, 0, 4));
    Agent* hero = Make("hero", Vector3(5, 0, 0));
    Node* hand = Bone(hero, hero->mpNode, "hand");
    hand->mLocalXform.mTrans = Vector3(0, 1, 0);
    hand->InvalidateWorldTransform();

    Run("AgentAttachToNode('a', 'hero', 'nosuchnode')");
    EXPECT_EQ(a->mpNode->GetParent(), nullptr);
    Run("AgentAttachToNode('a', 'hero', 'hand')");
    EXPECT_EQ(a->mpNode->GetParent(), hand);
    ExpectNear(a->GetWorldPos(), Vector3(0, 0, 4), 1e-5f);
    EXPECT_EQ(Eval("AgentGetName(AgentGetParent('a'))"), "hero") << "the bone belongs to hero";
    EXPECT_EQ(ParentNodeOf("a"), Symbol("hand"));
    // Without keeping the world place the local transform (0, 0, 4) counts under the hand.
    Run("AgentDetach('a')");
    Run("AgentAttachToNode('a', 'hero', 'hand', false)");
    ExpectNear(a->GetWorldPos(), Vector3(5, 1, 4), 1e-5f);

    // Refused cycles change nothing: hero under its own attachment.
    Run("AgentAttach('hero', 'a')");
    EXPECT_EQ(hero->mpNode->GetParent(), nullptr);
    EXPECT_EQ(Eval("AgentIsAncestor('hero', 'hero')"), "false");
}

TEST_F(LuaAgentHierarchyTest, ParentsAndChildrenThatBelongToNoAgent) {
    Agent* a = Make("a");
    Agent* b = Make("b");
    Agent* c = Make("c");
    Make("d");
    // a's root under a node of no agent: no result at all, but a parent node.
    Node* loose = Bone(nullptr, b->mpNode, "loose");
    a->mpNode->AttachToParent(*loose, true);
    EXPECT_EQ(Eval("AgentGetParent('a')"), "none");
    EXPECT_EQ(ParentNodeOf("a"), Symbol("loose"));

    // b's children, newest first: plain (no agent), c, loose: the first child decides.
    c->mpNode->AttachToParent(*b->mpNode, true);
    Bone(nullptr, b->mpNode, "plain");
    EXPECT_EQ(Names("AgentGetChildren('b')"), "nil");
    EXPECT_EQ(Eval("AgentGetChild('b')"), "nil");
    EXPECT_EQ(Eval("AgentHasChild('b')"), "true");

    // With an agent first, a child of no agent leaves its index empty.
    Run("AgentAttach('d', 'b')");
    EXPECT_EQ(Names("AgentGetChildren('b')"), "d,-,c"); // loose's index stays empty too
    EXPECT_EQ(Names("AgentGetChildren('c')"), "nil");
}

TEST_F(LuaAgentHierarchyTest, AttachmentsStopAtTheFirstOtherAgent) {
    Agent* hero = Make("hero");
    Agent* sword = Make("sword");
    Make("gem");
    Make("hat");
    Make("cloak");
    Node* arm = Bone(hero, hero->mpNode, "arm");
    Node* hand = Bone(hero, arm, "hand");
    Node* loose = Bone(nullptr, hero->mpNode, "loose");
    sword->mpNode->AttachToParent(*hand, true);
    Run("AgentAttach('gem', 'sword')");
    Run("AgentAttach('hat', 'hero')");
    Agent* cloak = Agent::FindByName(Symbol("cloak"));
    cloak->mpNode->AttachToParent(*loose, true); // under a node of no agent: not walked

    // Breadth first: hat (a child of the root) before the sword on the hand bone; the gem
    // hangs on the sword and is not listed.
    EXPECT_EQ(Names("AgentGetAttachments('hero')"), "hat,sword");
    EXPECT_EQ(Names("AgentGetAttachments('sword')"), "gem");
    EXPECT_EQ(Names("AgentGetAttachments('gem')"), "");
    EXPECT_EQ(Eval("type(AgentGetAttachments('gem'))"), "table");
    EXPECT_EQ(Names("AgentGetAttachments('nobody')"), "nil");
}

TEST_F(LuaAgentHierarchyTest, AncestryJumpsFromAgentToAgent) {
    Agent* grandparent = Make("grandparent");
    Make("parent");
    Make("child");
    Make("stranger");
    Node* bone = Bone(grandparent, grandparent->mpNode, "bone");
    Agent::FindByName(Symbol("parent"))->mpNode->AttachToParent(*bone, true);
    Run("AgentAttach('child', 'parent')");
    const struct {
        const char* call;
        const char* result;
    } cases[] = {
        {"AgentIsAncestor('child', 'grandparent')", "true"},
        {"AgentIsAncestor('child', 'parent')", "true"},
        {"AgentIsAncestor('parent', 'grandparent')", "true"}, // through a bone of its skeleton
        {"AgentIsAncestor('grandparent', 'child')", "false"},
        {"AgentIsAncestor('child', 'child')", "false"},
        {"AgentIsAncestor('grandparent', 'grandparent')", "false"},
        {"AgentIsAncestor('child', 'stranger')", "false"},
        {"AgentIsAncestor('child', 'nobody')", "nil"},
        {"AgentIsAncestor(nil, 'child')", "nil"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.call), c.result) << c.call;
}

TEST_F(LuaAgentHierarchyTest, MissingAgentsAndHostileArgumentsRaiseNoLuaError) {
    Make("a");
    Make("b");
    const struct {
        const char* call;
        const char* result; // tostring of the first result, "none" for no result
    } missing[] = {
        {"AgentAttach('nobody', 'a')", "none"},    {"AgentAttach('a', 'nobody')", "none"},
        {"AgentAttachToNode('a', nil, 'x')", "none"}, {"AgentDetach('nobody')", "none"},
        {"AgentGetParent('nobody')", "nil"},       {"AgentGetParent('a')", "nil"},
        {"AgentGetParentNode('nobody')", "nil"},   {"AgentHasChild('nobody')", "nil"},
        {"AgentGetChild('nobody')", "nil"},        {"AgentGetChildren('nobody')", "nil"},
        {"AgentGetChildren('a')", "nil"},          {"AgentGetAttachments('nobody')", "nil"},
        {"AgentIsAncestor('a', 'nobody')", "nil"},
    };
    for (const auto& c : missing) {
        const std::vector<std::string> r = Exec(std::string("return ") + c.call);
        EXPECT_EQ(r.empty() ? "none" : r[0], c.result) << c.call;
    }

    // Every function, every hostile value in every position up to four, beside a real
    // agent: none raises an error.
    const std::string failures = Eval(
        "(function()\n"
        "  local functions = {'AgentAttach', 'AgentAttachToNode', 'AgentDetach', 'AgentGetParent',\n"
        "    'AgentGetParentNode', 'AgentHasChild', 'AgentGetChild', 'AgentGetChildren',\n"
        "    'AgentGetAttachments', 'AgentIsAncestor'}\n"
        "  local values = {[1] = nil, [2] = false, [3] = true, [4] = 0, [5] = -1, [6] = 1e30, [7] = 0/0,\n"
        "    [8] = '', [9] = 'nobody', [10] = {}, [11] = {x = 'a', y = {}}, [12] = function() end,\n"
        "    [13] = coroutine.create(function() end), [14] = 'a', [15] = 1/0}\n"
        "  local failures = {}\n"
        "  for _, name in ipairs(functions) do\n"
        "    for i = 1, 15 do\n"
        "      local v = values[i]\n"
        "      for _, args in ipairs({{v}, {v, v}, {'a', v}, {v, 'a'}, {'a', 'b', v}, {'a', 'b', v, v}}) do\n"
        "        local ok, e = pcall(_G[name], unpack(args, 1, 4))\n"
        "        if not ok then failures[#failures + 1] = name .. ': ' .. tostring(e) end\n"
        "      end\n"
        "    end\n"
        "  end\n"
        "  return table.concat(failures, '; ')\n"
        "end)()");
    EXPECT_EQ(failures, "");
}

} // namespace
