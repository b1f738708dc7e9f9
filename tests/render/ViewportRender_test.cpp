// The renderer's side of a viewport: its rectangle, the collection of its scene's
// instances through its named camera, and the reset through the scene.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "renderdevice/RenderTargetSet.h"
#include "render/ViewportRender.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/RenderObjectInterface.h"
#include "scene/RenderObject_Viewport.h"
#include "scene/support/ModuleWorld.h"

namespace {

// A render object that pushes two instances into every pass it is asked for and remembers
// the contexts it was given.
class ViewportProbeObject final : public RenderObjectInterface {
public:
    explicit ViewportProbeObject(Scene* scene) : RenderObjectInterface(scene) {}
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
    void AddToRenderLists(RenderPassContext& context) override {
        seen.push_back(context);
        for (int32_t pass = 0; pass < RenderInstanceLists::kPassCount; ++pass) {
            if (!(context.mPassFlags & (1u << pass))) continue;
            for (uint64_t key : {5u, 3u}) {
                RenderInstance* instance = NewRenderInstance();
                instance->mSortKey = key;
                context.mpLists->Push(pass, instance);
            }
        }
    }
    std::vector<RenderPassContext> seen;
};

class ViewportRenderTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        Camera::RegisterModule();
        ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        ViewportRender::Install();
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        ViewportRender::Uninstall();
        SetCameraHost(nullptr);
        RewindRenderFrameHeap();
        ModuleWorld::TearDown();
    }
    Agent* CameraAgent(const char* name) {
        return mRoom->CreateAgent(name, ModuleClass("cls_cam.prop", eModuleFile_Camera), Vector3(), Quaternion(),
                                  false);
    }
    Scene* mRoom = nullptr;
};

TEST_F(ViewportRenderTest, RectangleIsRelativeToTheRenderAreaOrInPixels) {
    CameraHost host;
    host.getRenderSize = [](int32_t& w, int32_t& h) { w = 1280, h = 720; };
    host.getRenderOffset = [](int32_t& x, int32_t& y) { x = 0, y = 40; };
    SetCameraHost(&host);
    RenderObject_Viewport viewport(nullptr);
    struct Case {
        bool relative;
        Vector2 origin, size;
        int32_t x, y, w, h;
    } const cases[] = {
        {true, {0.5f, 0.0f}, {0.5f, 0.5f}, 640, 40, 640, 360},
        {true, {0.3333f, 0.999f}, {0.0f, 1.0f}, 426, 759, 0, 720},
        {false, {10.7f, 20.2f}, {100.9f, 50.5f}, 10, 20, 100, 50},
        {false, {-3.7f, NAN}, {1e30f, 0.0f}, -3, 0, 0, 0}, // nothing no int holds
    };
    for (const Case& c : cases) {
        viewport.SetRelative(c.relative);
        viewport.SetOrigin(c.origin);
        viewport.SetSize(c.size);
        RenderViewport rect;
        ViewportRender::GetViewportRect(viewport, rect);
        EXPECT_EQ(rect.mX, c.x) << c.origin.x;
        EXPECT_EQ(rect.mY, c.y) << c.origin.x;
        EXPECT_EQ(rect.mWidth, c.w) << c.origin.x;
        EXPECT_EQ(rect.mHeight, c.h) << c.origin.x;
        EXPECT_EQ(rect.mMinZ, 0.0f);
        EXPECT_EQ(rect.mMaxZ, 1.0f);
    }
}

TEST_F(ViewportRenderTest, CollectionGoesThroughTheNamedCameraIntoItsOwnSortedLists) {
    Agent* cam = CameraAgent("cam_pip");
    ASSERT_NE(cam, nullptr);
    Camera* camera = cam->mpNode->GetObjData<Camera>(Symbol(), false);
    ASSERT_NE(camera, nullptr);
    ViewportProbeObject shown(mRoom), hidden(mRoom);
    Agent* ghost = CameraAgent("ghost");
    ghost->mbHidden = true;
    hidden.SetAgent(Ptr<Agent>(ghost));

    RenderObject_Viewport viewport(mRoom);
    viewport.SetCamera(String("cam_pip"));
    ASSERT_TRUE(ViewportRender::CollectInstances(viewport, 0x18));
    ASSERT_EQ(shown.seen.size(), 1u);
    EXPECT_TRUE(hidden.seen.empty());
    const RenderPassContext& context = shown.seen[0];
    EXPECT_EQ(context.mpLists, &ViewportRender::GetLists(viewport));
    EXPECT_EQ(context.mPassFlags, 0x18u);
    EXPECT_EQ(context.mpCamera, camera);
    EXPECT_TRUE(context.mbRenderToTexture);
    // The passes asked for are sorted.
    RenderInstanceLists& lists = ViewportRender::GetLists(viewport);
    for (int32_t pass : {3, 4}) {
        ASSERT_NE(lists.GetSorted(pass), nullptr) << pass;
        EXPECT_EQ(lists.GetSorted(pass)[0]->mSortKey, 3u);
        EXPECT_EQ(lists.GetSorted(pass)[1]->mSortKey, 5u);
    }

    // The scene's reset empties them; its render collects again.
    mRoom->ResetRenderState();
    EXPECT_EQ(lists.CountInstances(RenderInstanceLists::kAllPasses), 0u);
    viewport.Render(nullptr);
    EXPECT_EQ(shown.seen.size(), 2u);
    EXPECT_EQ(lists.CountInstances(RenderInstanceLists::kAllPasses), 2u * RenderInstanceLists::kPassCount);
}

TEST_F(ViewportRenderTest, NoAgentOfThatNameOrNoCameraCollectsNothing) {
    ViewportProbeObject shown(mRoom);
    mRoom->CreateAgent("prop_box", StoredSet("cls_plain.prop"), Vector3(), Quaternion(),
                       false);
    RenderObject_Viewport viewport(mRoom);
    for (const char* name : {"", "nobody", "prop_box"}) {
        viewport.SetCamera(String(name));
        EXPECT_FALSE(ViewportRender::CollectInstances(viewport, 0x18)) << name;
    }
    EXPECT_TRUE(shown.seen.empty());
    EXPECT_EQ(ViewportRender::GetLists(viewport).CountInstances(RenderInstanceLists::kAllPasses), 0u);
    RenderObject_Viewport orphan(nullptr);
    EXPECT_FALSE(ViewportRender::CollectInstances(orphan, 0x18));
}

} // namespace
