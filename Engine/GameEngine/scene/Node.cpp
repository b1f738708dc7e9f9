#include "scene/Node.h"

#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"
#include "scene/NodeListener.h"

Node::~Node() {
    while (NodeListener* l = mpFirstListener) RemoveListener(l);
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

Ptr<Agent>& Node::GetAgent(Ptr<Agent>& out) const {
    out = mpAgent;
    return out;
}

void Node::AddListener(NodeListener* listener) {
    if (!listener || listener->mpListenedNode == this) return;
    if (listener->mpListenedNode) listener->mpListenedNode->RemoveListener(listener);
    listener->mpListenedNode = this;
    listener->mpNextListener = mpFirstListener;
    mpFirstListener = listener;
}

void Node::RemoveListener(NodeListener* listener) {
    if (!listener || listener->mpListenedNode != this) return;
    for (NodeListener** link = &mpFirstListener; *link; link = &(*link)->mpNextListener) {
        if (*link != listener) continue;
        *link = listener->mpNextListener;
        break;
    }
    listener->mpListenedNode = nullptr;
    listener->mpNextListener = nullptr;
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
