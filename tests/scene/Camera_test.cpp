// The camera record: its defaults, stored form, list membership, copies, attachment and
// the distance order of cameras.
#include <gtest/gtest.h>

#include <vector>

#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/CameraLayer.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

std::vector<Camera*> Listed() {
    std::vector<Camera*> out;
    Camera::CameraList& list = Camera::GetCameraList();
    Camera* prev = nullptr;
    for (Camera* c = list.GetHead(); c; c = Camera::CameraList::Next(c)) {
        EXPECT_EQ(Camera::CameraList::Prev(c), prev);
        out.push_back(c);
        prev = c;
    }
    EXPECT_EQ(list.GetTail(), prev);
    EXPECT_EQ(list.GetCount(), int32_t(out.size()));
    return out;
}

TEST(Camera, ANewCameraHasItsDefaults) {
    Camera c;
    EXPECT_EQ(c.mHFOV, -1.0f);
    EXPECT_EQ(c.mHFOVScale, 1.0f);
    EXPECT_EQ(c.mNearClip, -1.0f);
    EXPECT_EQ(c.mFarClip, -1.0f);
    EXPECT_FALSE(c.mbDOFEnabled);
    EXPECT_EQ(c.mDOFNear, 2.0f);
    EXPECT_EQ(c.mDOFFar, 4.0f);
    EXPECT_EQ(c.mDOFNearRamp, 1.0f);
    EXPECT_EQ(c.mDOFFarRamp, 4.0f);
    EXPECT_FALSE(c.mFXColorActive);
    EXPECT_EQ(c.mFXColor, Color(0, 0, 0, 1));
    EXPECT_EQ(c.mFXRadialBlurOuterRadius, 1.0f);
    EXPECT_EQ(c.mAspectRatio, 0.0f);
    EXPECT_EQ(c.mTransform, Transform());
    EXPECT_FALSE(c.mbTransformDirty);
    EXPECT_TRUE(c.mbFrustumDirty);
    EXPECT_TRUE(c.mbViewDirty);
    EXPECT_TRUE(c.mbProjectionDirty);
    EXPECT_EQ(c.mpAgent, nullptr);
    EXPECT_TRUE(c.mhAudioReverbOverride.IsEmpty());
}

TEST(Camera, StoredAloneItIs104BytesOfSettingsWithoutTheAgent) {
    Camera c;
    c.mpAgent = reinterpret_cast<Agent*>(0x1234); // never stored, never followed
    const std::vector<uint8_t> expected = ByteBuilder()
                                              .Floats({-1, 1, -1, -1, 2, 4, 1, 4})
                                              .U8('0')
                                              .U8('0')
                                              .Floats({0, 0, 0, 1, 0})
                                              .U8('0')
                                              .Floats({0, 1, 1})
                                              .U8('0')
                                              .Floats({0, 1, 1, 0, 0, 0, 1, 0, 1})
                                              .Get();
    EXPECT_EQ(expected.size(), 104u);
    EXPECT_EQ(MainSectionOf(&c, GetMetaClassDescription<Camera>()), expected);
    c.mpAgent = nullptr;
}

TEST(Camera, TheListHoldsWhateverDiesAndCopiesStayOutOfIt) {
    const std::vector<Camera*> before = Listed();
    auto* a = new Camera;
    auto* b = new Camera;
    auto* c = new Camera;
    std::vector<Camera*> three = before;
    three.insert(three.end(), {a, b, c});
    EXPECT_EQ(Listed(), three);
    {
        WeakPtr<Camera> watched(b);
        Node node;
        b->SetNode(&node);
        Camera copy(*b);
        EXPECT_EQ(copy.mpWeakPointerSlot, nullptr);
        EXPECT_EQ(copy.GetNode(), nullptr);
        EXPECT_EQ(b->GetNode(), &node);
        EXPECT_EQ(Listed(), three);
        b->SetNode(nullptr);
    } // the copy dies: nothing leaves the list
    EXPECT_EQ(Listed(), three);
    delete b;
    std::vector<Camera*> two = before;
    two.insert(two.end(), {a, c});
    EXPECT_EQ(Listed(), two);
    delete a;
    delete c;
    EXPECT_EQ(Listed(), before);
}

TEST(Camera, NodeInvalidationLeavesTheProjectionAlone) {
    Camera c;
    c.mbTransformDirty = c.mbFrustumDirty = c.mbViewDirty = c.mbProjectionDirty = false;
    Node node;
    c.SetNode(&node);
    NodeListener* asListener = &c;
    asListener->NodeInvalidated();
    EXPECT_TRUE(c.mbTransformDirty);
    EXPECT_TRUE(c.mbFrustumDirty);
    EXPECT_TRUE(c.mbViewDirty);
    EXPECT_FALSE(c.mbProjectionDirty);
    Camera::InvalidateAll();
    EXPECT_TRUE(c.mbProjectionDirty);
}

class CameraRecords : public SceneFixture {};

TEST_F(CameraRecords, ACopyTakesOneMoreReverbReference) {
    Handle<Scene> reverb(ResourceAddress("hall.scene")); // any record stands in for a reverb
    HandleObjectInfo* record = reverb.GetHandleObjectInfo();
    Camera c;
    c.mhAudioReverbOverride.SetObjectInfo(record);
    const int32_t before = record->GetHandleCount();
    {
        Camera copy(c);
        EXPECT_EQ(record->GetHandleCount(), before + 1);
        EXPECT_EQ(copy.mhAudioReverbOverride.GetHandleObjectInfo(), record);
    }
    EXPECT_EQ(record->GetHandleCount(), before);
}

TEST(Camera, AttachedOncePerNameAndNothingWhenCreationFails) {
    Node node;
    EngineHeap::FailNthAllocation(1);
    EXPECT_EQ(node.GetObjData<Camera>(Symbol("main"), true), nullptr);
    EngineHeap::FailNthAllocation(0);
    EXPECT_EQ(node.GetObjDataCount(), 0);
    Camera* main = node.GetObjData<Camera>(Symbol("main"), true);
    ASSERT_NE(main, nullptr);
    EXPECT_EQ(node.GetObjData<Camera>(Symbol("main"), true), main);
    Camera* other = node.GetObjData<Camera>(Symbol("other"), true);
    EXPECT_NE(other, main);
    EXPECT_EQ(node.GetObjDataCount(), 2);
    EXPECT_EQ(node.GetObjData<Camera>(Symbol("absent"), false), nullptr);
    // An object made while its entry cannot be had is not kept: with the entries' pool
    // full, the entry needs a new chunk, the second allocation, which fails.
    BlockPool* entries = BlockPool::FindForSize(sizeof(ObjOwner::ObjData));
    std::vector<void*> taken;
    while (entries->GetBytesInUse() < entries->GetSize()) taken.push_back(entries->Alloc());
    EngineHeap::FailNthAllocation(2);
    EXPECT_EQ(node.GetObjData<Camera>(Symbol("third"), true), nullptr);
    EngineHeap::FailNthAllocation(0);
    for (void* block : taken) entries->Free(block);
    EXPECT_EQ(node.GetObjDataCount(), 2);
}

TEST(Camera, DistanceOrderMeasuresAgentsWhereTheyAreNow) {
    Node refNode, nearNode, farNode;
    Agent reference("reference"), nearAgent("near"), farAgent("far");
    reference.mpNode = &refNode;
    nearAgent.mpNode = &nearNode;
    farAgent.mpNode = &farNode;
    nearNode.mLocalXform.mTrans = Vector3(3, 0, 0);
    farNode.mLocalXform.mTrans = Vector3(0, -3, 0); // the same distance at first
    Camera nearCam, farCam;
    nearCam.mpAgent = &nearAgent;
    farCam.mpAgent = &farAgent;
    CameraDistanceLess less(&reference);
    EXPECT_FALSE(less(&nearCam, &farCam));
    EXPECT_FALSE(less(&farCam, &nearCam));
    // The far agent moves; its stale node is brought up to date before measuring.
    farNode.mLocalXform.mTrans = Vector3(0, 0, 10);
    farNode.mFlags &= ~Node::eWorldTransformValid;
    EXPECT_TRUE(less(&nearCam, &farCam));
    EXPECT_FALSE(less(&farCam, &nearCam));
    EXPECT_TRUE(farNode.mFlags & Node::eWorldTransformValid);
    // Without an agent a camera counts as farthest.
    Camera loose;
    EXPECT_TRUE(less(&nearCam, &loose));
    EXPECT_FALSE(less(&loose, &nearCam));
}

TEST(Camera, AScenesActiveCameraFallsBackToItsLayer) {
    Scene scene;
    EXPECT_EQ(scene.GetActiveCamera(), nullptr);
    scene.PushCameraLayer(scene.mName, 0);
    auto* first = new Camera;
    Camera second;
    scene.GetCameraLayer()->mCameras.push_back(WeakPtr<Camera>(first));
    scene.GetCameraLayer()->mCameras.push_back(WeakPtr<Camera>(&second));
    EXPECT_EQ(scene.GetActiveCamera(), first);
    scene.SetActiveCamera(&second);
    EXPECT_EQ(scene.GetActiveCamera(), &second);
    Agent agent("viewer");
    agent.mpScene = &scene;
    EXPECT_EQ(agent.GetActiveCamera(), &second);
    scene.SetActiveCamera(nullptr);
    delete first; // its layer entry reads null now
    EXPECT_EQ(scene.GetActiveCamera(), &second);
}

} // namespace
