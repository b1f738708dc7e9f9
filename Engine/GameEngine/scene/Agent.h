#pragma once
// Agent: a named object of a scene (a character, a prop, a camera, a light). Its root node
// places it and carries its modules; a chain of property sets configures it:
//   agent set "\"N:N\" Agent Properties" (keys made through it land in the runtime set)
//     -> transient set (held inside the agent, never stored)
//       -> runtime set (what a saved game keeps)
//         -> the scene's stored set for the agent (property flag 0x1)
//           -> the agent's class sets (the module property files among them).
//
// Agent::Create makes the agents of scenes: from the "Agent" pool, with a root node of the
// agent's name and a place in the global agent set (one agent per name Symbol; the scene
// refuses a second). Every agent, also one built directly, joins the front of the
// all-agents list and the end of the set-up list; the set-up pass sets it up once its
// scene is active. Weak references to an agent clear when it dies; Ptr<Agent> counts
// nothing (agents are owned by their scene).
//
// Description "Agent": no creation operation and empty construct, copy and destroy (agents
// are made only by Agent::Create); members mName, mNameSymbol, mpNode, mpScene,
// mhAgentProps, mAgentTransientProps, mhRuntimeProps, mbHidden, mbReferenced,
// mScriptLockCount; operations ScriptLock and ScriptUnlock (count and done) and
// GetObjectName ("Agent: " + mName). See docs/scene-agents.md. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/CallbackList.h"
#include "core/IntrusiveList.h"
#include "core/IntrusiveSet.h"
#include "core/ObjectId.h"
#include "core/Ptr.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "core/WeakPointerID.h"
#include "meta/MetaClass.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"

class BlockPool;
class Camera;
class Node;
class Scene;
class ScriptObject;
class SkeletonInstance;

struct TagAgentSet {};

class Agent : public WeakPointerID,
              public ListNode<Agent, 0>,
              public ListNode<Agent, 1>,
              public IntrusiveSetHook<TagAgentSet> {
public:
    struct NameOf {
        using type = Symbol;
        const Symbol& operator()(const Agent& agent) const { return agent.mNameSymbol; }
    };
    using AllList = IntrusiveList<Agent, 0>;
    using SetupList = IntrusiveList<Agent, 1>;
    using NameSet = IntrusiveSet<Agent, NameOf, TagAgentSet>;

    // Joins the front of the all-agents list and the end of the set-up list; the transient
    // set gets eAgentTransient.
    Agent();
    explicit Agent(String name);
    Agent(const Agent&) = delete;
    Agent& operator=(const Agent&) = delete;
    // Deletes the root node's attachments (a node the agent owns), leaves both lists and
    // the agent set, drops the handles' locks and the node. While scripts hold the agent
    // its script proxy is detached from it, so a script never reaches a dead agent.
    ~Agent() override;

    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static BlockPool& GetPool();

    // ---- creation and destruction

    // A new agent of that name in scene with a root node named Symbol(name) (owned by the
    // agent) in the global agent set; null when the pool or the node cannot be had, or
    // when another agent holds the name (names are unique: a second one would share the
    // first one's agent property set).
    static Agent* Create(const String& name, Scene* scene);
    // The agent property set "\"N:N\" Agent Properties" (runtime address kind 5): the
    // cached set when loaded, else a new one; flags 0x28280, emptied, kept loaded.
    static Handle<PropertySet> CreateAgentPropertySet(const String& name);
    // Stores both handles (one lock each, moved from the old records) and makes the agent
    // set forward new keys to the runtime set.
    void SetPropertySets(const Handle<PropertySet>& agentProps, const Handle<PropertySet>& runtimeProps);
    // Re-hangs attached agents, calls the destroy callbacks, deletes the modules, the proxy
    // while script-locked, empties and releases the agent set, then deletes the agent.
    // agent is null afterwards.
    static void Destroy(Ptr<Agent>& agent);

    // ---- set-up

    // The set-up pass: agents whose scene is active are set up, then attached to the
    // agent node their scene properties name; the others wait. A re-entrant call returns.
    static void ProcessPendingSetups();
    void Setup();
    // Stores "Runtime: Visible" in the runtime set when the chain lacks it: the value of
    // "Scene: Start Visibility" when present, else true.
    void EnsureRuntimeVisibleKey();
    void ResetModules();
    // The modules' attach operations in their fixed order (docs/scene-agents.md).
    static void AttachModules(Agent* agent);

    // ---- queries

    // The agent whose name Symbol equals name (all 64 bits), or null.
    static Agent* FindByName(Symbol name);
    static const AllList& GetAllAgents();
    static const SetupList& GetWaitingAgents();
    // A node of the agent: the skeleton's node of that name when the root carries a
    // skeleton that has one, else the node of that name among the root and the nodes
    // below it (never a node of an agent the root's siblings belong to).
    Node* FindNode(Symbol name);
    Transform GetWorldTransform();
    Vector3 GetWorldPos();
    Quaternion GetWorldQuat();
    Camera* GetActiveCamera() const;
    // out := a new handle on the record of mhAgentProps (one reference taken); returns out.
    Handle<PropertySet>& GetProperties(Handle<PropertySet>& out) const;
    Handle<PropertySet> GetRuntimeProperties() const { return mhRuntimeProps; }
    // out := the handle of the record that holds the embedded transient property set
    // (made on first need); returns out.
    Handle<PropertySet>& GetTransientProperties(Handle<PropertySet>& out);
    // The first (in name order) direct parent of the runtime set; empty when none.
    Handle<PropertySet> GetSceneProperties() const;
    // The direct parents of the scene set without the eBuiltInMemory ones.
    Set<Handle<PropertySet>> GetClassProperties() const;
    // Breadth first from the runtime set over loaded parents: the last set met with
    // property flag 0x1; empty when none.
    Handle<PropertySet> FindFlaggedPropertySet() const;
    Ptr<ScriptObject> GetScriptObject();

    // ---- changes

    void SetVisible(bool visible);
    void SetHidden(bool hidden) { SetVisible(!hidden); }
    // Shows or hides the agents attached under the agent's nodes (from start, or the root
    // when null), and theirs; the agent itself is left as it is.
    void SetHiddenWithAttached(bool hidden, Node* start);
    // The scene's own agent renames the scene; another agent renames its scene record
    // (which renames the agent). False, nothing changed, when another agent holds name.
    bool SetName(const String& name);
    // New name, Symbol and root-node name, re-keyed in the agent set; the agents attached
    // to the root get their attach keys rewritten to the new name.
    void Rename(const String& name);
    // Attached agents stay where they are in the world, re-hung under the root's parent
    // when it has one; then the root leaves its parent, also keeping its world place.
    void DetachHierarchy();

    CallbackList mOnDestroyCallbacks;
    // Substituted for "<AGENT>" in mapping function names and reported as "agentName".
    String mName;
    Symbol mNameSymbol;
    // The root node; null for an agent without one. Owned through mNodeRef when the agent
    // made it.
    Node* mpNode = nullptr;
    // The scene the agent belongs to; not owned.
    Scene* mpScene = nullptr;
    Handle<PropertySet> mhAgentProps;
    PropertySet mTransientProps;
    Handle<PropertySet> mhRuntimeProps;
    bool mbHidden = false;
    bool mbReferenced = false;
    int32_t mScriptLockCount = 0;
    // What sort keys and parameter hashes take for this agent (never its address).
    ObjectId mObjectId;

    GE_META_CLASS("Agent", 0);

private:
    Ptr<Node> mNodeRef;
};

// What the agent code needs of the folders above scene; each unset entry does nothing.
struct AgentHooks {
    // SkeletonInstance::FindNode: the skeleton's node of that name, or null.
    Node* (*skeletonFindNode)(SkeletonInstance* skeleton, Symbol name) = nullptr;
    // The agent's hidden state changed: its root's WalkAnimator, when it carries one, is
    // told.
    void (*walkAnimatorSetHidden)(Agent* agent, bool hidden) = nullptr;
};
// Copies the hooks; null removes them all.
void SetAgentHooks(const AgentHooks* hooks);
const AgentHooks& GetAgentHooks();
