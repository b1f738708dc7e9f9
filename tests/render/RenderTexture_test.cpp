// Render textures: the target size, finding scene and camera by name (and forgetting them),
// the scene list they join, one pooled target per frame, and the collection into their own
// lists.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/RenderTexture.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/support/FakeDeviceRig.h"
#include "scene/Camera.h"
#include "scene/RenderObjectInterface.h"
#include "scene/support/ModuleWorld.h"

namespace {

// Pushes one instance into each pass it is asked for and keeps the contexts it was given.
class RenderTextureProbeObject final : public RenderObjectInterface {
public:
    explicit RenderTextureProbeObject(Scene* scene) : RenderObjectInterface(scene) {}
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
    void AddToRenderLists(RenderPassContext& context) override {
        seen.push_back(context);
        for (int32_t pass = 0; pass < RenderInstanceLists::kPassCount; ++pass)
            if (context.mPassFlags & (1u << pass)) context.mpLists->Push(pass, NewRenderInstance());
    }
    std::vector<RenderPassContext> seen;
};

TEST(RenderTextureSize, WidthIsClampedAndHeightFollowsTheCameraNeverBelowSixteen) {
    struct Case {
        int32_t size;
        float aspect;
        int32_t w, h;
    } const cases[] = {
        {8, 1.0f, 16, 16},
        {16, 1.0f, 16, 16},
        {17, 1.0f, 17, 17},
        {4096, 1.0f, 2048, 2048},
        {512, 16.0f / 9.0f, 512, 288},
        {512, 1280.0f / 720.0f, 512, 288},
        {512, 1000.0f, 512, 16}, // very wide
        {-5, 0.5f, 16, 32},
        {512, 0.0f, 512, 16},    // broken ratios still give a usable target
        {512, -2.0f, 512, 16},
        {512, NAN, 512, 16},
        {2048, 1e-30f, 2048, 2048}, // very tall: no more than the widest
        {64, 0.01f, 64, 2048},
    };
    for (const Case& c : cases) {
        int32_t w = 0, h = 0;
        RenderTexture::GetTargetSize(c.size, c.aspect, w, h);
        EXPECT_EQ(w, c.w) << c.size << " " << c.aspect;
        EXPECT_EQ(h, c.h) << c.size << " " << c.aspect;
    }
}

class RenderTextureTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        ASSERT_TRUE(mRig.Start());
        Camera::RegisterModule();
        ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        mRoom = MakeScene("room.scene");
        mHall = MakeScene("hall.scene");
    }
    void TearDown() override {
        RewindRenderFrameHeap();
        mRig.Stop();
        ModuleWorld::TearDown();
    }
    Camera* CameraIn(Scene* scene, const char* name, float aspect) {
        Agent* agent = scene->CreateAgent(name, ModuleClass("cls_cam.prop", eModuleFile_Camera), Vector3(),
                                          Quaternion(), false);
        if (!agent) return nullptr;
        Camera* camera = agent->mpNode->GetObjData<Camera>(Symbol(), false);
        if (camera) camera->SetAspectRatioKey(aspect);
        return camera;
    }
    static bool TakenFromPool(K3RenderTarget* target) {
        for (K3RenderTarget* t = K3RenderTargetPool::GetOldest(); t; t = K3RenderTargetPool::GetNext(t))
            if (t == target) return t->mbInUse;
        return false;
    }

    test::FakeDeviceRig mRig;
    Scene* mRoom = nullptr;
    Scene* mHall = nullptr;
};

TEST_F(RenderTextureTest, PreparesThroughTheNamedCameraOneTargetAFrameAndCollectsIntoItsLists) {
    Camera* camera = CameraIn(mRoom, "cam_tv", 16.0f / 9.0f);
    ASSERT_NE(camera, nullptr);
    RenderTextureProbeObject shown(mRoom);
    RenderTexture texture;
    EXPECT_EQ(texture.GetSize(), 512);
    EXPECT_EQ(texture.GetClearColor(), Color(0, 0, 0, 1));
    texture.SetSceneName(Symbol("no_such.scene")); // unknown: the owner's scene
    texture.SetCameraName(Symbol("cam_tv"));

    // Nothing is collected before a target is taken.
    texture.CollectInstances(mRoom);
    EXPECT_TRUE(shown.seen.empty());

    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetScene(), mRoom);
    EXPECT_EQ(texture.GetLinkedScene(), mRoom);
    EXPECT_EQ(mRoom->GetRenderTextures().GetHead(), &texture);
    EXPECT_EQ(texture.GetCamera(), camera);
    K3RenderTarget* target = texture.GetTarget();
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->GetWidth(), 512);
    EXPECT_EQ(target->GetHeight(), 288);
    EXPECT_EQ(target->mKind, eRenderTarget_Color565);
    EXPECT_TRUE(TakenFromPool(target));
    // Prepared again in the frame: the same target, not a second one.
    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetTarget(), target);
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 1);

    texture.CollectInstances(mRoom);
    ASSERT_EQ(shown.seen.size(), 1u);
    EXPECT_EQ(shown.seen[0].mpLists, &texture.GetLists());
    EXPECT_EQ(shown.seen[0].mPassFlags, 0x18u);
    EXPECT_EQ(shown.seen[0].mpCamera, camera);
    EXPECT_TRUE(shown.seen[0].mbRenderToTexture);
    EXPECT_EQ(texture.GetLists().CountInstances(RenderInstanceLists::kAllPasses), 2u);
    EXPECT_NE(texture.GetLists().GetSorted(3), nullptr);
    EXPECT_NE(texture.GetLists().GetSorted(4), nullptr);
    texture.CollectInstances(nullptr);
    EXPECT_EQ(shown.seen.size(), 1u);

    // The scene's reset gives the target back and empties the lists; the next frame takes
    // one again (the pool's free one).
    mRoom->ResetRenderState();
    EXPECT_EQ(texture.GetTarget(), nullptr);
    EXPECT_FALSE(TakenFromPool(target));
    EXPECT_EQ(texture.GetLists().CountInstances(RenderInstanceLists::kAllPasses), 0u);
    ++test::FakeDeviceRig::sFrame;
    texture.SetSize(4096);
    texture.Prepare(mRoom);
    ASSERT_NE(texture.GetTarget(), nullptr);
    EXPECT_EQ(texture.GetTarget()->GetWidth(), 2048);
    EXPECT_EQ(texture.GetTarget()->GetHeight(), 1152);
    EXPECT_FALSE(TakenFromPool(target)); // the smaller one stays free

    // A device reset deletes the pool's targets: the held one is forgotten, not used.
    K3RenderTargetPool::ReleaseAll();
    EXPECT_EQ(texture.GetTarget(), nullptr);
    texture.CollectInstances(mRoom);
    EXPECT_EQ(shown.seen.size(), 1u);
}

TEST_F(RenderTextureTest, ANewSceneNameUnlinksAtOnceAndLinksAtTheNextPrepare) {
    ASSERT_NE(CameraIn(mRoom, "cam_tv", 1.0f), nullptr);
    Camera* hallCamera = CameraIn(mHall, "cam_hall", 2.0f);
    ASSERT_NE(hallCamera, nullptr);
    RenderTexture texture;
    texture.SetCameraName(Symbol("cam_tv"));
    texture.Prepare(mRoom);
    ASSERT_EQ(texture.GetLinkedScene(), mRoom);

    texture.SetSceneName(Symbol(mHall->mName.c_str()));
    EXPECT_EQ(texture.GetLinkedScene(), nullptr);
    EXPECT_TRUE(mRoom->GetRenderTextures().IsEmpty());
    EXPECT_EQ(texture.GetScene(), nullptr);
    EXPECT_EQ(texture.GetCamera(), nullptr);
    mRoom->ResetRenderState(); // no longer its scene: the target is kept
    EXPECT_NE(texture.GetTarget(), nullptr);
    texture.ReleaseTarget();

    // The named scene wins over the owner's; the camera is looked for there only.
    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetLinkedScene(), mHall);
    EXPECT_EQ(texture.GetCamera(), nullptr);
    EXPECT_EQ(texture.GetTarget(), nullptr);
    texture.SetCameraName(Symbol("cam_hall"));
    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetCamera(), hallCamera);
    ASSERT_NE(texture.GetTarget(), nullptr);
    EXPECT_EQ(texture.GetTarget()->GetHeight(), 256);

    // The same name again changes nothing; a new camera name forgets only the camera.
    texture.SetSceneName(Symbol(mHall->mName.c_str()));
    EXPECT_EQ(texture.GetLinkedScene(), mHall);
    texture.SetCameraName(Symbol("nobody"));
    EXPECT_EQ(texture.GetCamera(), nullptr);
    EXPECT_EQ(texture.GetScene(), mHall);
    texture.ReleaseTarget();
    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetTarget(), nullptr); // no camera: no target
    EXPECT_EQ(texture.GetLinkedScene(), mHall);
}

TEST_F(RenderTextureTest, ASceneOrCameraThatDiesIsForgotten) {
    CameraIn(mRoom, "cam_tv", 1.0f);
    RenderTexture texture;
    texture.SetCameraName(Symbol("cam_tv"));
    texture.Prepare(mRoom);
    ASSERT_NE(texture.GetCamera(), nullptr);
    texture.ReleaseTarget();
    mRoom->DestroyAgents();
    EXPECT_EQ(texture.GetCamera(), nullptr);
    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetTarget(), nullptr);

    auto brief = std::make_unique<Scene>();
    brief->mName = "brief.scene";
    brief->EnterSceneList();
    texture.SetSceneName(Symbol("brief.scene"));
    texture.Prepare(mRoom);
    EXPECT_EQ(texture.GetLinkedScene(), brief.get());
    brief.reset();
    EXPECT_EQ(texture.GetScene(), nullptr);
    EXPECT_EQ(texture.GetLinkedScene(), nullptr);
    texture.Prepare(mRoom); // that name is gone: the owner's scene
    EXPECT_EQ(texture.GetLinkedScene(), mRoom);

    // Without any scene nothing is found or linked.
    RenderTexture loose;
    loose.SetSceneName(Symbol("nowhere.scene"));
    loose.Prepare(nullptr);
    EXPECT_EQ(loose.GetScene(), nullptr);
    EXPECT_EQ(loose.GetLinkedScene(), nullptr);
    {
        RenderTexture gone;
        gone.Prepare(mRoom);
    }
    EXPECT_EQ(mRoom->GetRenderTextures().GetCount(), 1); // the dead one left
}

TEST_F(RenderTextureTest, DrawingBindsItsTargetOverAPooledDepthTargetAndGivesTheDepthBack) {
    ASSERT_NE(CameraIn(mRoom, "cam_tv", 16.0f / 9.0f), nullptr);
    RenderTextureProbeObject shown(mRoom);
    RenderTexture texture;
    texture.SetCameraName(Symbol("cam_tv"));
    texture.SetSize(128);
    texture.SetClearColor(Color(1.0f, 0.0f, 0.0f, 0.0f));
    // No target yet: nothing is bound or taken.
    mRig.State().calls.clear();
    RenderToTextureTarget(texture);
    EXPECT_TRUE(mRig.State().CallsStartingWith("Clear").empty());
    EXPECT_EQ(K3RenderTargetPool::GetCount(), 0);

    texture.Prepare(mRoom);
    texture.CollectInstances(mRoom);
    K3RenderTarget* colour = texture.GetTarget();
    ASSERT_NE(colour, nullptr);
    RenderToTextureTarget(texture);
    EXPECT_EQ(RenderDevice::GetCurrentColorTarget(0), colour);
    K3RenderTarget* depth = RenderDevice::GetCurrentDepthTarget();
    ASSERT_NE(depth, nullptr);
    EXPECT_EQ(depth->mKind, eRenderTarget_DepthStencilLayout2);
    EXPECT_EQ((std::vector<int32_t>{depth->GetWidth(), depth->GetHeight()}), (std::vector<int32_t>{128, 72}));
    EXPECT_FALSE(TakenFromPool(depth));
    // The clear colour's alpha is always 1; colour and depth are cleared.
    const std::vector<std::string> clears = mRig.State().CallsStartingWith("Clear");
    ASSERT_EQ(clears.size(), 1u);
    unsigned flags = 0;
    char argb[16] = {};
    ASSERT_EQ(std::sscanf(clears[0].c_str(), "Clear %u %15s", &flags, argb), 2);
    EXPECT_EQ(flags & 3u, 3u);
    EXPECT_STREQ(argb, "0xFFFF0000");
    texture.ReleaseTarget();
}

} // namespace
