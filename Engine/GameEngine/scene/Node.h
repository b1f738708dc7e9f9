#pragma once
// Node: the scene-graph node of an agent or a skeleton bone. It is an ObjOwner (the agent's
// module objects hang on it), holds a local transform relative to its parent and caches
// its world transform, valid while bit 0x1 of mFlags is set.
//
// Nodes form a tree: a parent's children are linked most recent first (a node attached to
// a parent becomes its first child). A valid node has a valid parent, so invalidation stops
// at the first node already stale. Listeners hear every invalidation of the node.
//
// Description "Node": members mName (Symbol), mFlags (unsigned long), mLocalXform,
// mGlobalXform (Transform) in that stored order, flags 0, no operations. Nodes are made
// only by the scene graph, never through the description: its New answers null and its
// other lifecycle entries do nothing. Main thread only.
#include <cstddef>
#include <cstdint>

#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "meta/ObjOwner.h"

class Agent;
class BlockPool;
class NodeListener;

class Node : public ObjOwner {
public:
    enum Flag : uint32_t {
        eWorldTransformValid = 0x1, // mGlobalXform is up to date
    };

    // Identity transforms, flags 0, reference count 0, no parent, child, agent or listener.
    Node() = default;
    Node(const Node&) = delete;
    Node& operator=(const Node&) = delete;
    // Leaves its parent; its children become roots that keep their local transforms (and
    // their listeners); its own listeners listen to nothing afterwards and are not called;
    // then its attachments die, newest first.
    ~Node() override;

    // A new node from the "Node" pool holding the only reference (count 1); null when the
    // pool cannot grow.
    static Ptr<Node> Create();
    // Nodes made with `new` come from the "Node" pool (blocks of sizeof(Node), 2048 at
    // first, 512 more at a time); a node embedded in another record does not.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* operator new(size_t, void* place) noexcept { return place; }
    static void operator delete(void*, void*) noexcept {}
    static BlockPool& GetPool();

    // Adds delta to the counted references; at 0 the node is deleted (it must come from
    // `new`). Answers the new count (0 once deleted).
    int32_t AdjustRefCount(int32_t delta);

    // Recomputes mGlobalXform from the parent's world transform (brought up to date first
    // when stale, so a chain of stale ancestors updates from the root down) and the local
    // transform: translation = parent translation + parent rotation applied to the local
    // translation, rotation = parent rotation x local rotation (parent on the left, not
    // renormalised); a root copies its local transform. Sets eWorldTransformValid. Does not
    // look at the node's own valid bit and touches no child or listener.
    void UpdateWorldTransform();
    // The world transform, updated first when stale.
    const Transform& GetWorldTransform();
    // Marks the world transform stale and tells the listeners, then the children; nothing
    // when it is stale already (so is everything below it). Follow every change of
    // mLocalXform with it.
    void InvalidateWorldTransform();

    // Makes this node the first child of parent (leaving a former parent first). With
    // keepWorld the world transform stays where it was (the local one is re-expressed in the
    // parent's frame); without it the local transform is kept and the node moves with its
    // parent. A parent that is this node or one of its descendants would make a cycle: it is
    // refused, nothing changes, and the answer is false.
    bool AttachToParent(Node& parent, bool keepWorld);
    // Leaves the parent (nothing for a root). With keepWorld the former world transform
    // becomes the local one; without it the local transform now counts in world space.
    void Detach(bool keepWorld);

    // Turns the node (no roll) so that +z points at worldPos; a target at the node's own
    // position gives the identity rotation.
    void FaceWorldPos(const Vector3& worldPos);
    // The same turn under the name the path functions use: the local rotation faces from
    // the local position toward worldPoint taken into the parent's frame (yaw and pitch,
    // the identity for a zero direction); the position is kept.
    void LookAtWorldPoint(const Vector3& worldPoint) { FaceWorldPos(worldPoint); }
    // Place the node in world space whatever it hangs under, then InvalidateWorldTransform.
    // SetWorldRot: local rotation := conjugate(parent world rotation) x rot (rot as given,
    // not normalised); the local translation stays. SetWorldPos: local translation := the
    // point in the parent's frame; the local rotation stays. Parents carry no scale.
    void SetWorldRot(const Quaternion& rot);
    void SetWorldPos(const Vector3& pos);

    // Depth first, pre-order, from this node over its subtree and then over its later
    // siblings and their subtrees. Null when none is named so.
    Node* FindByName(Symbol name);
    // Whether other is met by the same walk as FindByName.
    bool Contains(const Node& other) const;

    void SetAgent(Agent* agent) { mpAgent = agent; }
    // out := the owning agent (no count taken); returns out.
    Ptr<Agent>& GetAgent(Ptr<Agent>& out) const;

    // The listener list (front first). AddListener moves a listener from the node it
    // listened to before and puts it at the front; RemoveListener of a listener that is not
    // in the list changes nothing.
    void AddListener(NodeListener* listener);
    void RemoveListener(NodeListener* listener);
    NodeListener* GetFirstListener() const { return mpFirstListener; }

    Node* GetParent() const { return mpParent; }
    Node* GetFirstChild() const { return mpFirstChild; }
    Node* GetPrevSibling() const { return mpPrevSibling; }
    Node* GetNextSibling() const { return mpNextSibling; }

    // The fields come in two groups. The first, with the owner header, is what only set-up,
    // look-ups and unlinking read: 64 bytes, one cache line. The second is what posing and
    // the transform walks read every frame, so a joint array that starts each node on a
    // line never loads the first line in a frame.
    Symbol mName;
    Agent* mpAgent = nullptr; // the owning agent, not counted
private:
    Node* mpPrevSibling = nullptr;
public:
    int32_t mRefCount = 0;

    Node* mpParent = nullptr; // not counted; set only by AttachToParent and Detach
private:
    Node* mpFirstChild = nullptr;
    Node* mpNextSibling = nullptr;
    NodeListener* mpFirstListener = nullptr;
public:
    uint32_t mFlags = 0;
    Transform mLocalXform;
    Transform mGlobalXform;

    GE_META_CLASS("Node", 0);

private:
    // Unlinks from the parent's child list; clears the sibling links and mpParent.
    void Unlink();
};

// Ptr<Node> counts through the node's reference count (the node dies at 0).
inline void PtrModifyRefCount(Node* node, int delta) { node->AdjustRefCount(delta); }
