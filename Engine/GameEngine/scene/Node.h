#pragma once
// Node: the scene-graph node of an agent or a skeleton bone. It is an ObjOwner (the agent's
// module objects hang on it), holds a local transform relative to its parent and caches
// its world transform, valid while bit 0x1 of mFlags is set.
//
// Description "Node": members mName (Symbol), mFlags (unsigned long), mLocalXform,
// mGlobalXform (Transform) in that stored order, flags 0, no operations. Nodes are made
// only by the scene graph, never through the description: its New answers null and its
// other lifecycle entries do nothing. Main thread only.
#include <cstdint>

#include "core/Ptr.h"
#include "core/Symbol.h"
#include "core/Transform.h"
#include "meta/ObjOwner.h"

class Agent;
class NodeListener;

class Node : public ObjOwner {
public:
    enum Flag : uint32_t {
        eWorldTransformValid = 0x1, // mGlobalXform is up to date
    };

    // Identity transforms, flags 0, reference count 0, no parent, agent or listener.
    Node() = default;
    // Its listeners stay alive and listen to nothing afterwards.
    ~Node() override;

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

    // out := the owning agent (no count taken); returns out.
    Ptr<Agent>& GetAgent(Ptr<Agent>& out) const;

    // The listener list (front first); NodeListener::SetNode is the public way in.
    void AddListener(NodeListener* listener);
    void RemoveListener(NodeListener* listener);
    NodeListener* GetFirstListener() const { return mpFirstListener; }

    Symbol mName;
    uint32_t mFlags = 0;
    Transform mLocalXform;
    Transform mGlobalXform;
    Node* mpParent = nullptr; // not counted
    Agent* mpAgent = nullptr; // the owning agent, not counted
    int32_t mRefCount = 0;

    GE_META_CLASS("Node", 0);

private:
    NodeListener* mpFirstListener = nullptr;
};
