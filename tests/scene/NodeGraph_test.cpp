// The node hierarchy: creation from the node pool, attaching and detaching with and
// without keeping the world transform, invalidation and listeners, facing, searching,
// destruction and the refusal of cycles.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/BlockPool.h"
#include "meta/IntrinsicTypes.h"
#include "scene/Node.h"
#include "scene/NodeListener.h"

namespace {

const float kHalfSqrt2 = std::sqrt(0.5f);
const Quaternion kQuarterTurnZ(0, 0, kHalfSqrt2, kHalfSqrt2);
const Quaternion kQuarterTurnY(0, kHalfSqrt2, 0, kHalfSqrt2);

void ExpectNear(const Transform& a, const Transform& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.mRot.x, b.mRot.x, eps);
    EXPECT_NEAR(a.mRot.y, b.mRot.y, eps);
    EXPECT_NEAR(a.mRot.z, b.mRot.z, eps);
    EXPECT_NEAR(a.mRot.w, b.mRot.w, eps);
    EXPECT_NEAR(a.mTrans.x, b.mTrans.x, eps);
    EXPECT_NEAR(a.mTrans.y, b.mTrans.y, eps);
    EXPECT_NEAR(a.mTrans.z, b.mTrans.z, eps);
}

struct CountingListener : NodeListener {
    int mCalls = 0;
    bool mLeaveWhenTold = false;
    std::vector<int>* mpOrder = nullptr;
    int mId = 0;
    void NodeInvalidated() override {
        ++mCalls;
        if (mpOrder) mpOrder->push_back(mId);
        if (mLeaveWhenTold) Detach();
    }
};

// An attachment that records the order in which attachments die.
std::vector<int> gDied;
struct Module {
    int mId = 0;
    ~Module() { gDied.push_back(mId); }
    GE_META_CLASS("SceneTest::NodeModule", 0) { (void)d; }
};

TEST(NodeGraph, CreateTakesAPoolBlockThatGoesBackAtCountZero) {
    BlockPool& pool = Node::GetPool();
    EXPECT_STREQ(pool.GetLabel(), "Node");
    EXPECT_GE(pool.GetBlockSize(), sizeof(Node));
    const size_t before = pool.GetBytesInUse();
    Ptr<Node> node = Node::Create();
    ASSERT_TRUE(node);
    EXPECT_GE(pool.GetSize(), 2048 * pool.GetBlockSize()); // the first chunk
    EXPECT_EQ(pool.GetBytesInUse(), before + pool.GetBlockSize());
    EXPECT_EQ(node->mRefCount, 1);
    EXPECT_EQ(node->mFlags, 0u);
    EXPECT_TRUE(node->mName.IsEmpty());
    EXPECT_EQ(node->mLocalXform, Transform());
    EXPECT_EQ(node->mGlobalXform, Transform());
    EXPECT_EQ(node->mLocalXform.mRot, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(node->GetFirstChild(), nullptr);
    EXPECT_EQ(node->GetFirstListener(), nullptr);
    EXPECT_EQ(node->GetObjDataCount(), 0);
    {
        Ptr<Node> second = node;
        EXPECT_EQ(node->mRefCount, 2);
    }
    node = nullptr; // count 0: destroyed and its block returned (ASan sees a leak otherwise)
    EXPECT_EQ(pool.GetBytesInUse(), before);
}

TEST(NodeGraph, TransformsThroughAttachAndDetach) {
    const Transform parentPlace(kQuarterTurnZ, Vector3(5, 6, 7));
    const Transform childLocal(kQuarterTurnY, Vector3(1, 0, 0));
    // The child placed by the parent: translation 5 + (0, 1, 0), rotation parent x local.
    const Transform childWorld(kQuarterTurnZ * kQuarterTurnY, Vector3(5, 7, 7));
    struct Row {
        const char* what;
        bool attach;    // attach to the parent (else: start attached, then detach)
        bool keepWorld;
        Transform local;  // the child's local transform afterwards
        Transform world;  // and its world transform
    };
    const Row rows[] = {
        {"attach keeping the world transform", true, true, Transform(kQuarterTurnZ.Conjugate() * kQuarterTurnY, Vector3(-6, 4, -7)), childLocal},
        {"attach keeping the local transform", true, false, childLocal, childWorld},
        {"detach keeping the world transform", false, true, childWorld, childWorld},
        {"detach keeping the local transform", false, false, childLocal, childLocal},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Ptr<Node> parent = Node::Create(), child = Node::Create();
        parent->mLocalXform = parentPlace;
        child->mLocalXform = childLocal;
        // A root's world transform is its local one.
        EXPECT_EQ(child->GetWorldTransform(), childLocal);
        if (row.attach) {
            EXPECT_TRUE(child->AttachToParent(*parent, row.keepWorld));
            EXPECT_EQ(child->GetParent(), parent.get());
        } else {
            ASSERT_TRUE(child->AttachToParent(*parent, false));
            child->GetWorldTransform();
            child->Detach(row.keepWorld);
            EXPECT_EQ(child->GetParent(), nullptr);
            EXPECT_EQ(parent->GetFirstChild(), nullptr);
        }
        EXPECT_FALSE(child->mFlags & Node::eWorldTransformValid);
        ExpectNear(child->mLocalXform, row.local);
        ExpectNear(child->GetWorldTransform(), row.world);
    }
}

TEST(NodeGraph, ChildrenAreLinkedMostRecentFirstAndMoveWithTheirParent) {
    Ptr<Node> parent = Node::Create(), a = Node::Create(), b = Node::Create(), c = Node::Create();
    a->AttachToParent(*parent, false);
    b->AttachToParent(*parent, false);
    c->AttachToParent(*parent, false);
    EXPECT_EQ(parent->GetFirstChild(), c.get());
    EXPECT_EQ(c->GetNextSibling(), b.get());
    EXPECT_EQ(b->GetNextSibling(), a.get());
    EXPECT_EQ(a->GetPrevSibling(), b.get());
    // Re-attaching to the same parent makes the node first again.
    a->AttachToParent(*parent, false);
    EXPECT_EQ(parent->GetFirstChild(), a.get());
    EXPECT_EQ(a->GetNextSibling(), c.get());
    EXPECT_EQ(b->GetNextSibling(), nullptr);
    // The middle one leaves: its neighbours link up.
    c->Detach(false);
    EXPECT_EQ(a->GetNextSibling(), b.get());
    EXPECT_EQ(b->GetPrevSibling(), a.get());

    b->mLocalXform.mTrans = Vector3(0, 0, 1);
    EXPECT_EQ(b->GetWorldTransform().mTrans, Vector3(0, 0, 1));
    parent->mLocalXform.mTrans = Vector3(10, 0, 0);
    parent->InvalidateWorldTransform();
    EXPECT_EQ(b->GetWorldTransform().mTrans, Vector3(10, 0, 1));
}

TEST(NodeGraph, InvalidationTellsListenersOncePerStaleness) {
    Ptr<Node> parent = Node::Create(), child = Node::Create();
    child->AttachToParent(*parent, false);
    std::vector<int> order;
    CountingListener first, leaver, last, onChild;
    first.mId = 1, leaver.mId = 2, last.mId = 3;
    first.mpOrder = leaver.mpOrder = last.mpOrder = &order;
    leaver.mLeaveWhenTold = true;
    parent->AddListener(&last);
    parent->AddListener(&leaver);
    parent->AddListener(&first); // the list is first, leaver, last
    child->AddListener(&onChild);

    child->GetWorldTransform(); // validates the parent too
    parent->InvalidateWorldTransform();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3})); // the leaver left without breaking the walk
    EXPECT_EQ(leaver.GetNode(), nullptr);
    EXPECT_EQ(onChild.mCalls, 1);
    EXPECT_EQ(first.GetNode(), parent.get());
    EXPECT_EQ(first.mpNextListener, &last);

    // Already stale: nobody is told again.
    parent->InvalidateWorldTransform();
    child->InvalidateWorldTransform();
    EXPECT_EQ(first.mCalls, 1);
    EXPECT_EQ(onChild.mCalls, 1);

    // Adding a listener to another node moves it there.
    child->AddListener(&first);
    EXPECT_EQ(first.GetNode(), child.get());
    EXPECT_EQ(parent->GetFirstListener(), &last);
    EXPECT_EQ(child->GetFirstListener(), &first);
    parent->RemoveListener(&onChild); // not in that list: nothing changes
    EXPECT_EQ(onChild.GetNode(), child.get());
    EXPECT_EQ(first.mpNextListener, &onChild);
}

TEST(NodeGraph, FacingAPosition) {
    Ptr<Node> node = Node::Create();
    node->mLocalXform.mRot = kQuarterTurnZ;
    node->mLocalXform.mTrans = Vector3(1, 2, 3);
    node->FaceWorldPos(Vector3(1, 2, 3)); // its own position: the identity
    EXPECT_EQ(node->mLocalXform.mRot, Quaternion(0, 0, 0, 1));

    Ptr<Node> origin = Node::Create();
    origin->FaceWorldPos(Vector3(1, 0, 0));
    const Vector3 forward = QuaternionRotateVector(Vector3(0, 0, 1), origin->GetWorldTransform().mRot);
    EXPECT_NEAR(forward.x, 1.0f, 1e-6f);
    EXPECT_NEAR(forward.y, 0.0f, 1e-6f);
    EXPECT_NEAR(forward.z, 0.0f, 1e-6f);

    // Under a turned, moved parent the target is taken in the parent's frame.
    Ptr<Node> parent = Node::Create(), child = Node::Create();
    parent->mLocalXform = Transform(kQuarterTurnY, Vector3(0, 0, 5));
    child->AttachToParent(*parent, false);
    child->FaceWorldPos(Vector3(0, 10, 5));
    const Vector3 up = QuaternionRotateVector(Vector3(0, 0, 1), child->GetWorldTransform().mRot);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
}

TEST(NodeGraph, SearchesCoverTheFollowingSiblings) {
    // root -> {b, a} (b first), a -> {a1}, b -> {b1}
    Ptr<Node> root = Node::Create(), a = Node::Create(), b = Node::Create(), a1 = Node::Create(), b1 = Node::Create();
    root->mName = Symbol("root"), a->mName = Symbol("a"), b->mName = Symbol("b");
    a1->mName = Symbol("a1"), b1->mName = Symbol("b1");
    a->AttachToParent(*root, false);
    b->AttachToParent(*root, false);
    a1->AttachToParent(*a, false);
    b1->AttachToParent(*b, false);
    EXPECT_EQ(root->FindByName(Symbol("a1")), a1.get());
    EXPECT_EQ(b->FindByName(Symbol("a1")), a1.get()); // in the later sibling's subtree
    EXPECT_EQ(a->FindByName(Symbol("b1")), nullptr);   // b comes before a
    EXPECT_EQ(a->FindByName(Symbol("root")), nullptr);
    EXPECT_EQ(root->FindByName(Symbol("none")), nullptr);
    EXPECT_TRUE(b->Contains(*a1));
    EXPECT_TRUE(b->Contains(*b));
    EXPECT_FALSE(a->Contains(*b1));
    EXPECT_FALSE(a->Contains(*root));
}

TEST(NodeGraph, ADyingParentLeavesRootsAndClearsItsListeners) {
    gDied.clear();
    Ptr<Node> parent = Node::Create(), a = Node::Create(), b = Node::Create();
    a->mLocalXform.mTrans = Vector3(1, 0, 0);
    b->mLocalXform.mTrans = Vector3(0, 1, 0);
    parent->mLocalXform.mTrans = Vector3(5, 5, 5);
    a->AttachToParent(*parent, false);
    b->AttachToParent(*parent, false);
    CountingListener onParent, onA;
    parent->AddListener(&onParent);
    a->AddListener(&onA);
    for (int id = 1; id <= 3; ++id) {
        auto* m = static_cast<Module*>(GetMetaClassDescription<Module>()->NewObject());
        m->mId = id;
        parent->AddObjData(m, Symbol());
    }
    a->GetWorldTransform();
    b->GetWorldTransform();
    parent->GetWorldTransform();

    parent = nullptr;
    EXPECT_EQ(gDied, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(onParent.mCalls, 0);
    EXPECT_EQ(onParent.GetNode(), nullptr);
    EXPECT_EQ(onParent.mpNextListener, nullptr);
    for (Node* n : {a.get(), b.get()}) {
        EXPECT_EQ(n->GetParent(), nullptr);
        EXPECT_EQ(n->GetPrevSibling(), nullptr);
        EXPECT_EQ(n->GetNextSibling(), nullptr);
    }
    EXPECT_EQ(a->mLocalXform.mTrans, Vector3(1, 0, 0));
    EXPECT_EQ(a->GetWorldTransform().mTrans, Vector3(1, 0, 0));
    EXPECT_EQ(b->GetWorldTransform().mTrans, Vector3(0, 1, 0));
    EXPECT_EQ(onA.GetNode(), a.get()); // told of the move, still registered
    EXPECT_EQ(onA.mCalls, 1);
}

TEST(NodeGraph, AttachingBelowItselfIsRefused) {
    Ptr<Node> root = Node::Create(), mid = Node::Create(), leaf = Node::Create(), other = Node::Create();
    mid->AttachToParent(*root, false);
    leaf->AttachToParent(*mid, false);
    root->mLocalXform.mTrans = Vector3(1, 2, 3);
    root->InvalidateWorldTransform();
    for (Node* below : {root.get(), mid.get(), leaf.get()}) {
        EXPECT_FALSE(root->AttachToParent(*below, true));
        EXPECT_FALSE(root->AttachToParent(*below, false));
    }
    EXPECT_FALSE(mid->AttachToParent(*leaf, false));
    EXPECT_EQ(root->GetParent(), nullptr);
    EXPECT_EQ(root->GetFirstChild(), mid.get());
    EXPECT_EQ(mid->GetParent(), root.get());
    EXPECT_EQ(mid->GetFirstChild(), leaf.get());
    EXPECT_EQ(leaf->GetFirstChild(), nullptr);
    EXPECT_EQ(leaf->GetWorldTransform().mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(root->mLocalXform.mTrans, Vector3(1, 2, 3));
    // A node elsewhere in another tree may still take the leaf's subtree.
    EXPECT_TRUE(mid->AttachToParent(*other, false));
    EXPECT_EQ(root->GetFirstChild(), nullptr);
    EXPECT_TRUE(other->Contains(*leaf));
}

} // namespace
