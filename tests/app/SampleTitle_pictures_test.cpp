// The sample room's title drawn on the OpenGL device: the committed data opened as far as
// its agents, and the "title" text agent's instances drawn through the room's camera with
// the effects of the archive the build wrote. Glyph pixels lie inside the text's projected
// bounds and nothing is drawn outside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "anim/PlaybackController.h"
#include "app/ModuleHooks.h"
#include "render/CameraParameters.h"
#include "renderdevice/DeviceEffectDriver.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/UnlitParameters.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneMetaClasses.h"
#include "stream/AsyncStreamManager.h"
#include "text/RenderObject_Text.h"
#include "renderdevice/support/GlDevicePictures.h"

namespace {

constexpr int32_t kSampleTitleW = 160, kSampleTitleH = 90;
constexpr test::Rgba kSampleTitleClear{32, 48, 96, 255};

class SampleTitlePictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Sample title pictures", kSampleTitleW, kSampleTitleH));
        ASSERT_TRUE(CreateDevice(kSampleTitleW, kSampleTitleH));
        char pattern[] = "/tmp/sample-title.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        for (const auto& entry : std::filesystem::directory_iterator(std::string(GE_SOURCE_DIR) + "/data"))
            std::filesystem::copy(entry.path(), mFolder / entry.path().filename());
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        RegisterSceneMetaClasses();
        mLocation = ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Game/"), String(mFolder.string() + "/"), false);
        ASSERT_TRUE(mLocation);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mLocation.get())));
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        SetEffectParameterGroupHandler(3, &SetTextureMapParameters);
        SetEffectParameterGroupHandler(4, &SetUnlitLightingParameters);
        SetRenderEffectDriver(&GetDeviceEffectDriver());
        InstallEngineModuleHooks();
        InitModulePropertyHandles(nullptr);
        // The window: this test's 160 x 90 area in place of the game window's.
        CameraHost host;
        host.hasWindow = [] { return true; };
        host.getRenderSize = [](int32_t& w, int32_t& h) { w = kSampleTitleW, h = kSampleTitleH; };
        host.getAspectRatio = [] { return float(kSampleTitleW) / float(kSampleTitleH); };
        SetCameraHost(&host);
    }
    void TearDown() override {
        mLists.Reset();
        if (Scene* scene = mRoom.GetObject()) {
            scene->DestroyAgents();
            scene->DestroyCameraLayers();
            scene->LeaveSceneList();
        }
        mRoom = Handle<Scene>();
        for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
        ShutdownModulePropertyHandles();
        // The hero's walk animator killed its controllers with the room's agents.
        PlaybackController::CollectReleased();
        SetRenderEffectDriver(nullptr);
        RewindRenderFrameHeap();
        UnmountEffectArchive();
        SetCameraHost(nullptr);
        mLocation = nullptr;
        test::TearDownResourceRuntime(mCache);
        std::filesystem::remove_all(mFolder);
        test::GlDevicePictures::TearDown();
    }
    // The room's agents made and set up, seen through its pushed camera.
    Scene* OpenRoom() {
        mRoom = Handle<Scene>(ResourceAddress("sample_room.scene"));
        Scene* scene = mRoom.GetObject();
        if (!scene || !scene->EnterSceneList()) return nullptr;
        scene->PushCameraLayer(scene->mName, 0);
        for (Scene::AgentInfo* info = scene->mAgentList.GetHead(); info; info = Scene::AgentList::Next(info))
            if (!scene->CreateAgentFromInfo(info)) return nullptr;
        Agent::ProcessPendingSetups();
        return scene;
    }

    std::filesystem::path mFolder;
    ObjCacheMgr* mCache = nullptr;
    Ptr<ResourceConcreteLocation> mLocation;
    Handle<Scene> mRoom;
    RenderInstanceLists mLists;
};

TEST_F(SampleTitlePictures, TheTitlesGlyphsLieInsideItsProjectedBounds) {
    Scene* room = OpenRoom();
    ASSERT_TRUE(room);
    Camera* camera = room->GetActiveCamera();
    ASSERT_TRUE(camera);
    Agent* title = Agent::FindByName(Symbol("title"));
    ASSERT_TRUE(title && title->mpNode);
    RenderObject_Text* text = title->mpNode->GetObjData<RenderObject_Text>(Symbol(), false);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->GetDisplayText(), "Sample Room");
    EXPECT_EQ(text->mhFont.GetObjectName(), Symbol("sample.font"));

    RenderPassContext context;
    context.mpLists = &mLists;
    context.mPassFlags = 1u << 4;
    context.mpCamera = camera;
    text->AddToRenderLists(context);
    // The shadow pass and the glyphs, all on the font's one page.
    ASSERT_EQ(mLists.GetCount(4), 2u);
    const RenderInstance* glyphs = mLists.GetHead(4); // the newest: the glyph pass
    const auto& block = *static_cast<const CameraParams*>(glyphs->mpParamBlocks[0]);
    ASSERT_TRUE(block.mpCamera);
    const Matrix4& projection = block.mpCamera->GetProjectionMatrix();
    const float screenW = 2.0f / projection.m[0][0], screenH = 2.0f / projection.m[1][1];
    const Matrix4& world = block.mWorldMatrix;

    ASSERT_EQ(RenderDevice::GetDevice()->Clear(plat::d3d9::kClearTarget | plat::d3d9::kClearZBuffer, 0xFF203060u,
                                               1.0f, 0),
              plat::d3d9::kOk);
    mLists.SortPasses(1u << 4);
    mLists.DrawPasses(1u << 4);
    const std::vector<test::Rgba> pixels = ReadBackPixels(kSampleTitleW, kSampleTitleH);
    ASSERT_EQ(pixels.size(), size_t(kSampleTitleW * kSampleTitleH));

    // The bounds in pixels (y down), the shadow's reach included, one pixel of filtering
    // around them.
    const float toX = float(kSampleTitleW) / screenW, toY = float(kSampleTitleH) / screenH;
    const float h = text->mShadowHeight;
    const float left = (world.m[3][0] + text->mBounds[0] * world.m[0][0]) * toX - 1.0f;
    const float right = (world.m[3][0] + text->mBounds[2] * world.m[0][0] + h) * toX + 1.0f;
    const float top = float(kSampleTitleH) - (world.m[3][1] + text->mBounds[3] * world.m[1][1]) * toY - 1.0f;
    const float bottom = float(kSampleTitleH) - (world.m[3][1] + text->mBounds[1] * world.m[1][1] - h) * toY + 1.0f;
    // On screen, about 88 pixels wide (each font texel a pixel).
    EXPECT_GE(left, 0.0f);
    EXPECT_LE(right, float(kSampleTitleW));
    EXPECT_GE(top, 0.0f);
    EXPECT_LE(bottom, float(kSampleTitleH));
    EXPECT_NEAR(right - left, 88.0f + 0.5f + 2.0f, 2.0f);

    int32_t glyphPixels = 0, outside = 0;
    for (int32_t y = 0; y < kSampleTitleH; ++y)
        for (int32_t x = 0; x < kSampleTitleW; ++x) {
            const test::Rgba& p = pixels[size_t(y) * size_t(kSampleTitleW) + size_t(x)];
            const bool inside = float(x) + 0.5f >= left && float(x) + 0.5f <= right && float(y) + 0.5f >= top &&
                                float(y) + 0.5f <= bottom;
            if (!inside && !test::Near(p, kSampleTitleClear, 2)) ++outside;
            // The glyphs are white.
            if (inside && p.r > 200 && p.g > 200 && p.b > 200) ++glyphPixels;
        }
    EXPECT_EQ(outside, 0);
    // "Sample Room": ten glyphs of 3 x 5 bitmap pixels, each 2 x 2 pixels; filtering softens
    // their edges, so on average two fully lit bitmap pixels a glyph.
    constexpr int32_t kSampleTitleWhite = 10 * 2 * 4;
    EXPECT_GT(glyphPixels, kSampleTitleWhite);
    if (outside != 0 || glyphPixels <= kSampleTitleWhite) {
        std::vector<test::Rgba> expected(pixels.size(), kSampleTitleClear);
        EXPECT_TRUE(test::SamePicture("sample-title", pixels, expected, kSampleTitleW, kSampleTitleH, 2))
            << "bounds " << left << ' ' << top << ' ' << right << ' ' << bottom;
    }
}

} // namespace
