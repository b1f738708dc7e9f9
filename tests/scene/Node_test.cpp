// Nodes' world transforms, the node and enumeration stored forms, and the counted
// accessors of agents and scenes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "scene/Agent.h"
#include "renderdevice/EnumMeshDebugRenderType.h"
#include "scene/Node.h"
#include "scene/NodeListener.h"
#include "scene/Scene.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

const float kHalfSqrt2 = std::sqrt(0.5f);

TEST(Node, StaleAncestorsUpdateFromTheRootDown) {
    Node grandparent, parent, node;
    parent.mpParent = &grandparent;
    node.mpParent = &parent;
    grandparent.mLocalXform.mTrans = Vector3(1, 0, 0);
    parent.mLocalXform.mTrans = Vector3(0, 2, 0);
    node.mLocalXform.mTrans = Vector3(0, 0, 3);
    // Stale caches that would leak into the result if an ancestor were not updated first.
    grandparent.mGlobalXform.mTrans = parent.mGlobalXform.mTrans = Vector3(100, 100, 100);
    node.UpdateWorldTransform();
    for (Node* n : {&grandparent, &parent, &node}) EXPECT_TRUE(n->mFlags & Node::eWorldTransformValid);
    EXPECT_EQ(parent.mGlobalXform.mTrans, Vector3(1, 2, 0));
    EXPECT_EQ(node.mGlobalXform.mTrans, Vector3(1, 2, 3));
}

TEST(Node, ARootTakesItsLocalTransformBitForBit) {
    Node root;
    root.mLocalXform = Transform(Quaternion(0.1f, -0.2f, 0.3f, 0.9f), Vector3(1e-7f, -3.5f, 12345.678f));
    root.UpdateWorldTransform();
    EXPECT_EQ(std::memcmp(&root.mGlobalXform, &root.mLocalXform, sizeof(Transform)), 0);
    EXPECT_EQ(root.mFlags, uint32_t(Node::eWorldTransformValid));
}

TEST(Node, ChildrenArePlacedByTheirParentOnTheLeft) {
    Node parent, child;
    child.mpParent = &parent;
    parent.mLocalXform = Transform(Quaternion(0, 0, kHalfSqrt2, kHalfSqrt2), Vector3(5, 6, 7)); // 90 degrees about z
    child.mLocalXform.mTrans = Vector3(1, 0, 0);
    child.UpdateWorldTransform();
    EXPECT_NEAR(child.mGlobalXform.mTrans.x, 5.0f, 1e-6f);
    EXPECT_NEAR(child.mGlobalXform.mTrans.y, 7.0f, 1e-6f);
    EXPECT_NEAR(child.mGlobalXform.mTrans.z, 7.0f, 1e-6f);

    // x then y, parent on the left: i * j = k (the other order gives -k); lengths multiply.
    Node p2, c2;
    c2.mpParent = &p2;
    p2.mLocalXform.mRot = Quaternion(2, 0, 0, 0);
    c2.mLocalXform.mRot = Quaternion(0, 3, 0, 0);
    c2.UpdateWorldTransform();
    EXPECT_EQ(c2.mGlobalXform.mRot, Quaternion(0, 0, 6, 0));
    // The update trusts its caller: a valid child is recomputed all the same.
    c2.mLocalXform.mRot = Quaternion(0, 0, 0, 1);
    EXPECT_EQ(c2.GetWorldTransform().mRot, Quaternion(0, 0, 6, 0)); // valid: the cache
    c2.UpdateWorldTransform();
    EXPECT_EQ(c2.mGlobalXform.mRot, Quaternion(2, 0, 0, 0));
}

TEST(Node, ListenersLeaveWithEitherSide) {
    auto* node = new Node;
    node->AdjustRefCount(1);
    NodeListener a, b;
    a.SetNode(node);
    b.SetNode(node);
    EXPECT_EQ(node->GetFirstListener(), &b);
    {
        NodeListener copy(a); // listens to nothing
        EXPECT_EQ(copy.GetNode(), nullptr);
    }
    b.SetNode(nullptr);
    EXPECT_EQ(node->GetFirstListener(), &a);
    EXPECT_EQ(node->AdjustRefCount(-1), 0); // deleted; a is cleared
    EXPECT_EQ(a.GetNode(), nullptr);
}

struct NodeHolder {
    Node mNode;
    EnumMeshDebugRenderType mRender;
    GE_META_CLASS("SceneTest::NodeHolder", 0) {
        GE_META_MEMBER(d, NodeHolder, mNode, 0);
        GE_META_MEMBER(d, NodeHolder, mRender, 0);
    }
};

TEST(Node, NodeAndEnumerationMembersAreBlocksOfTheirFields) {
    NodeHolder h;
    h.mNode.mName = Symbol("bone");
    h.mNode.mFlags = 0x5;
    h.mNode.mLocalXform.mTrans = Vector3(1, 2, 3);
    h.mRender.mVal = EnumMeshDebugRenderType::eMeshRender_Wirefame;
    ByteBuilder identity;
    identity.Block(ByteBuilder().Floats({0, 0, 0, 1}).Floats({0, 0, 0}));
    ByteBuilder local;
    local.Block(ByteBuilder().Floats({0, 0, 0, 1}).Floats({1, 2, 3}));
    ByteBuilder node;
    node.Sym("bone").U32(0x5).Bytes(local.Get()).Bytes(identity.Get());
    const std::vector<uint8_t> expected = ByteBuilder().Block(node).Block(ByteBuilder().U32(2)).Get();
    EXPECT_EQ(expected.size(), 4u + 8 + 4 + 32 + 32 + 4 + 4);
    EXPECT_EQ(MainSectionOf(&h, GetMetaClassDescription<NodeHolder>()), expected);

    NodeHolder back;
    EXPECT_EQ(ReadSection(&back, GetMetaClassDescription<NodeHolder>(), expected), eMetaOp_Succeed);
    EXPECT_EQ(back.mNode.mName, Symbol("bone"));
    EXPECT_EQ(back.mNode.mLocalXform, h.mNode.mLocalXform);
    EXPECT_EQ(back.mRender.mVal, 2);
}

TEST(EnumMeshDebugRenderType, NamesAreExactAndUnknownValuesFail) {
    MetaClassDescription* d = GetMetaClassDescription<EnumMeshDebugRenderType>();
    struct Row {
        const char* text;
        int result;
        int32_t value; // after, from 7
    };
    const Row rows[] = {
        {"eMeshRender_Wirefame", eMetaOp_Succeed, 2},
        {"eMeshRender_Solid", eMetaOp_Succeed, 1},
        {"eMeshRender_Wireframe", eMetaOp_Fail, 7},
        {"emeshrender_solid", eMetaOp_Fail, 7},
        {"", eMetaOp_Fail, 7},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EnumMeshDebugRenderType e;
        e.mVal = 7;
        String text(row.text);
        EXPECT_EQ(Meta::PerformOperation(&e, d, nullptr, MetaOperation_FromString, &text), row.result);
        EXPECT_EQ(e.mVal, row.value);
    }
    EnumMeshDebugRenderType e;
    String out("kept");
    e.mVal = 3;
    EXPECT_EQ(Meta::PerformOperation(&e, d, nullptr, MetaOperation_ToString, &out), eMetaOp_Fail);
    EXPECT_EQ(out, "kept");
    e.mVal = 2;
    EXPECT_EQ(Meta::PerformOperation(&e, d, nullptr, MetaOperation_ToString, &out), eMetaOp_Succeed);
    EXPECT_EQ(out, "eMeshRender_Wirefame");
}

class SceneObjects : public SceneFixture {};

TEST_F(SceneObjects, AgentPropertiesAndSceneHandlesTakeOneReference) {
    Agent agent("door");
    agent.mhAgentProps = Handle<PropertySet>(ResourceAddress("door.prop"));
    HandleObjectInfo* props = agent.mhAgentProps.GetHandleObjectInfo();
    const int32_t before = props->GetHandleCount();
    {
        Handle<PropertySet> out;
        EXPECT_EQ(&agent.GetProperties(out), &out);
        EXPECT_EQ(out.GetHandleObjectInfo(), props);
        EXPECT_EQ(props->GetHandleCount(), before + 1);
    }
    EXPECT_EQ(props->GetHandleCount(), before);

    Scene scene;
    Handle<Scene> own(ResourceAddress("room.scene"));
    scene.mpResourceRecord = own.GetHandleObjectInfo();
    const int32_t sceneBefore = own.GetHandleObjectInfo()->GetHandleCount();
    {
        Handle<Scene> out;
        scene.GetHandle(out);
        EXPECT_TRUE(out.IsSameObject(own));
        EXPECT_EQ(own.GetHandleObjectInfo()->GetHandleCount(), sceneBefore + 1);
    }
    EXPECT_EQ(own.GetHandleObjectInfo()->GetHandleCount(), sceneBefore);
    Scene unattached;
    Handle<Scene> none;
    EXPECT_TRUE(unattached.GetHandle(none).IsEmpty());

    // The transient set is reached through a record of its own.
    Handle<PropertySet> transient;
    agent.GetTransientProperties(transient);
    EXPECT_EQ(transient.GetObject(), &agent.mTransientProps);
}

TEST(SceneDefaults, ANewSceneHasItsDefaults) {
    Scene scene;
    EXPECT_EQ(scene.mTimeScale, 1.0f);
    EXPECT_FALSE(scene.mbActive);
    EXPECT_FALSE(scene.mbHidden);
    EXPECT_TRUE(scene.mName.empty());
    EXPECT_FALSE(scene.IsTransient());
    EXPECT_EQ(scene.GetActiveCamera(), nullptr);
}

} // namespace
