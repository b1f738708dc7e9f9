#pragma once
// NodeListener: an object that hears when a scene-graph node's world transform goes stale.
// A node keeps its listeners in a singly linked list through mpNextListener; a listener
// listens to one node at most.
class Node;

class NodeListener {
public:
    NodeListener() = default;
    // A copy listens to nothing: the source's place in its node's list is the source's.
    NodeListener(const NodeListener&) {}
    NodeListener& operator=(const NodeListener&) { return *this; }
    // Leaves the node it listens to.
    virtual ~NodeListener();

    // Called when the listened node's world transform becomes stale (not when the node
    // dies). The listener may leave the node's list meanwhile. Base: nothing.
    virtual void NodeInvalidated() {}

    // Listens to node (null: to none), leaving the node listened to before; the listener
    // goes to the front of node's list.
    void SetNode(Node* node);
    // Leaves the node listened to, if any.
    void Detach() { SetNode(nullptr); }
    Node* GetNode() const { return mpListenedNode; }

    Node* mpListenedNode = nullptr;
    NodeListener* mpNextListener = nullptr;
};
