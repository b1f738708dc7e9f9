#include "scene/Node.h"

#include <cmath>
#include <new>

#include "core/BlockPool.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "scene/NodeListener.h"

BlockPool& Node::GetPool() {
    // Reached from static initialisers of other files (skeletons make nodes), so built on
    // first use.
    static BlockPool pool(false, "Node", sizeof(Node), 2048, 512, -3);
    return pool;
}

void* Node::operator new(size_t size) noexcept { return GetPool().Alloc(size, "Node"); }

void Node::operator delete(void* block) noexcept { GetPool().Free(block); }

Ptr<Node> Node::Create() { return Ptr<Node>(new Node); }

Node::~Node() {
    Detach(false);
    // Children survive as roots; their local transforms now count in world space.
    while (Node* child = mpFirstChild) child->Detach(false);
    // Listeners are told nothing: the node they would ask is going.
    while (NodeListener* l = mpFirstListener) {
        mpFirstListener = l->mpNextListener;
        l->mpListenedNode = nullptr;
        l->mpNextListener = nullptr;
    }
    mpAgent = nullptr;
}

int32_t Node::AdjustRefCount(int32_t delta) {
    mRefCount += delta;
    if (mRefCount > 0) return mRefCount;
    delete this;
    return 0;
}

void Node::UpdateWorldTransform() {
    if (mpParent) {
        if (!(mpParent->mFlags & eWorldTransformValid)) mpParent->UpdateWorldTransform();
        const Transform& parent = mpParent->mGlobalXform;
        mGlobalXform.mTrans = parent.mTrans + QuaternionRotateVector(mLocalXform.mTrans, parent.mRot);
        mGlobalXform.mRot = parent.mRot * mLocalXform.mRot;
    } else {
        mGlobalXform = mLocalXform;
    }
    mFlags |= eWorldTransformValid;
}

const Transform& Node::GetWorldTransform() {
    if (!(mFlags & eWorldTransformValid)) UpdateWorldTransform();
    return mGlobalXform;
}

void Node::InvalidateWorldTransform() {
    if (!(mFlags & eWorldTransformValid)) return;
    mFlags &= ~uint32_t(eWorldTransformValid);
    // The successor is read first: a listener may leave the list while it is told.
    for (NodeListener* l = mpFirstListener; l;) {
        NodeListener* next = l->mpNextListener;
        l->NodeInvalidated();
        l = next;
    }
    for (Node* child = mpFirstChild; child; child = child->mpNextSibling) child->InvalidateWorldTransform();
}

void Node::Unlink() {
    if (mpPrevSibling) mpPrevSibling->mpNextSibling = mpNextSibling;
    else if (mpParent->mpFirstChild == this) mpParent->mpFirstChild = mpNextSibling;
    if (mpNextSibling) mpNextSibling->mpPrevSibling = mpPrevSibling;
    mpPrevSibling = mpNextSibling = nullptr;
    mpParent = nullptr;
}

void Node::Detach(bool keepWorld) {
    if (!mpParent) return;
    if (keepWorld) {
        const Transform world = GetWorldTransform();
        Unlink();
        mLocalXform = world;
    } else {
        Unlink();
    }
    InvalidateWorldTransform();
}

bool Node::AttachToParent(Node& parent, bool keepWorld) {
    // Below itself or a descendant the tree would become a cycle, which every walk (world
    // transforms, invalidation, searches, destruction) would follow for ever.
    for (const Node* n = &parent; n; n = n->mpParent)
        if (n == this) return false;
    Detach(keepWorld);
    Transform world;
    if (keepWorld) world = GetWorldTransform();
    mpParent = &parent;
    mpNextSibling = parent.mpFirstChild;
    if (mpNextSibling) mpNextSibling->mpPrevSibling = this;
    parent.mpFirstChild = this;
    InvalidateWorldTransform();
    if (!keepWorld) return true;
    const Transform& p = parent.GetWorldTransform();
    const Quaternion inverse = p.mRot.Conjugate();
    mLocalXform.mTrans = QuaternionRotateVector(world.mTrans - p.mTrans, inverse);
    InvalidateWorldTransform();
    mLocalXform.mRot = inverse * world.mRot;
    InvalidateWorldTransform();
    return true;
}

void Node::FaceWorldPos(const Vector3& worldPos) {
    Vector3 target = worldPos;
    if (mpParent) target = mpParent->GetWorldTransform().InverseTransformPoint(worldPos);
    Vector3 d = target - mLocalXform.mTrans;
    const float lengthSquared = d.LengthSquared();
    if (lengthSquared - 1e-20f >= 0.0f) d *= 1.0f / std::sqrt(lengthSquared);
    Quaternion rot;
    rot.SetDirection(d); // leaves the identity unless d has unit length
    mLocalXform.mRot = rot;
    InvalidateWorldTransform();
}

void Node::SetWorldRot(const Quaternion& rot) {
    mLocalXform.mRot = mpParent ? mpParent->GetWorldTransform().mRot.Conjugate() * rot : rot;
    InvalidateWorldTransform();
}

void Node::SetWorldPos(const Vector3& pos) {
    mLocalXform.mTrans = mpParent ? mpParent->GetWorldTransform().InverseTransformPoint(pos) : pos;
    InvalidateWorldTransform();
}

Node* Node::FindByName(Symbol name) {
    // Pre-order over the subtree, then along the sibling chain; each level of siblings is
    // a loop, so only the depth of the tree recurses.
    for (Node* n = this; n; n = n->mpNextSibling) {
        if (n->mName == name) return n;
        if (n->mpFirstChild)
            if (Node* found = n->mpFirstChild->FindByName(name)) return found;
    }
    return nullptr;
}

bool Node::Contains(const Node& other) const {
    for (const Node* n = this; n; n = n->mpNextSibling) {
        if (n == &other) return true;
        if (n->mpFirstChild && n->mpFirstChild->Contains(other)) return true;
    }
    return false;
}

Ptr<Agent>& Node::GetAgent(Ptr<Agent>& out) const {
    out = mpAgent;
    return out;
}

void Node::AddListener(NodeListener* listener) {
    if (!listener) return;
    if (listener->mpListenedNode) listener->mpListenedNode->RemoveListener(listener);
    listener->mpListenedNode = this;
    listener->mpNextListener = mpFirstListener;
    mpFirstListener = listener;
}

void Node::RemoveListener(NodeListener* listener) {
    if (!listener) return;
    for (NodeListener** link = &mpFirstListener; *link; link = &(*link)->mpNextListener) {
        if (*link != listener) continue;
        *link = listener->mpNextListener;
        listener->mpListenedNode = nullptr;
        listener->mpNextListener = nullptr;
        return;
    }
}

void Node::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Node, mName, 0);
    GE_META_MEMBER_AS(d, Node, mFlags, MetaULong, 0);
    GE_META_MEMBER(d, Node, mLocalXform, 0);
    GE_META_MEMBER(d, Node, mGlobalXform, 0);
    // Nodes live and die by their reference count, never by their description.
    d.mLifecycle.mpNew = nullptr;
    d.mLifecycle.mpDelete = &MetaLifecycle::DoNothing;
    d.mLifecycle.mpConstruct = &MetaLifecycle::DoNothing;
    d.mLifecycle.mpCopyConstruct = &MetaLifecycle::DoNothingCopy;
    d.mLifecycle.mpDestroy = &MetaLifecycle::DoNothing;
}
