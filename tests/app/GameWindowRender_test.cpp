#include <gtest/gtest.h>

#include <vector>

#include "app/GameWindow.h"
#include "renderdevice/K3Texture.h"
#include "app/WindowRenderDevice.h"
#include "app/WindowRenderPrefs.h"
#include "renderdevice/RenderDevice.h"
#include "support/GameFolderCache.h"

namespace {

struct ListedModes : WindowRenderDevice {
    std::vector<Vector2> modes;
    bool backBufferBound = true;
    int32_t targetWidth = 0, targetHeight = 0;
    void EnumDisplayModes(std::vector<Vector2>& out) override { out = modes; }
    bool IsBackBufferBound() override { return backBufferBound; }
    void GetBoundTargetSize(int32_t& width, int32_t& height) override {
        width = targetWidth;
        height = targetHeight;
    }
};

class GameWindowRenderTest : public test::GameFolderCache {
protected:
    void SetUp() override {
        GameFolderCache::SetUp();
        GameWindow::ResetForTest();
        WindowRenderDevice::Set(&device);
    }
    void TearDown() override {
        WindowRenderDevice::Set(nullptr);
        WindowRenderPrefs::Remove(&prefs);
        WindowRenderPrefs::ResetForTest();
        GameWindow::ResetForTest();
        GameFolderCache::TearDown();
    }
    ListedModes device;
    PropertySet prefs;
};

TEST_F(GameWindowRenderTest, PrimitiveCountsAndDebugColours) {
    struct Count { int32_t type, vertices, primitives; };
    const Count counts[] = {
        {1, 7, 7},  {2, 7, 3}, {3, 7, 6}, {4, 7, 2}, {5, 7, 5}, {6, 7, 5}, {7, 7, 0}, {0, 7, 0},
        {3, 1, 0},  {3, 0, 0}, {5, 1, 0}, {6, 0, 0}, // too few vertices: nothing, never negative
    };
    for (const Count& c : counts)
        EXPECT_EQ(GameWindow::GetPrimitiveCount(c.type, c.vertices), c.primitives) << c.type << " " << c.vertices;

    struct Kind { int32_t kind; uint32_t argb; };
    const Kind kinds[] = {{0, 0xFFFFFFFF}, {1, 0xFFFF00FF}, {6, 0xFFFF00FF}, {2, 0xFF00FF00},
                          {5, 0xFF0000FF}, {3, 0xFF000000}, {-1, 0xFF000000}};
    for (const Kind& k : kinds) EXPECT_EQ(GameWindow::GetDebugColor(k.kind), k.argb) << k.kind;
}

TEST_F(GameWindowRenderTest, ClosestDisplayModeByWidthThenHeightLastOfEquals) {
    struct Case { const char* what; std::vector<Vector2> modes; int32_t w, h, wantW, wantH; };
    const Case cases[] = {
        {"no modes: unchanged", {}, 1000, 700, 1000, 700},
        {"exact", {{800, 600}, {1024, 768}}, 1024, 768, 1024, 768},
        {"width first", {{1024, 600}, {1280, 768}}, 1100, 768, 1024, 600},
        {"then height", {{1280, 720}, {1280, 1024}, {1280, 800}}, 1280, 790, 1280, 800},
        {"later equal wins", {{1280, 700}, {1280, 740}}, 1280, 720, 1280, 740},
    };
    for (const Case& c : cases) {
        device.modes = c.modes;
        int32_t w = c.w, h = c.h;
        GameWindow::FindClosestDisplayMode(w, h);
        EXPECT_EQ(w, c.wantW) << c.what;
        EXPECT_EQ(h, c.wantH) << c.what;
    }
}

TEST_F(GameWindowRenderTest, ViewportsAndClearsReachTheDevice) {
    GameWindow::SetFixedAspect(true);
    GameWindow::SetClientSize(1000, 500);
    GameWindow::SetViewportToRenderArea();
    EXPECT_EQ(device.mViewport, (WindowRenderDevice::Viewport{56, 0, 888, 500, 0.0f, 1.0f}));
    GameWindow::SetViewportToClient();
    EXPECT_EQ(device.mViewport, (WindowRenderDevice::Viewport{0, 0, 1000, 500, 0.0f, 1.0f}));
    GameWindow::SetViewport(1, 2, 3, 4, 0.25f, 0.5f);
    EXPECT_EQ(device.mViewport, (WindowRenderDevice::Viewport{1, 2, 3, 4, 0.25f, 0.5f}));
    // Drawing into a target of its own: the render area from the target's corner, the full
    // viewport the target's size.
    device.backBufferBound = false;
    device.targetWidth = 256;
    device.targetHeight = 128;
    GameWindow::SetViewportToRenderArea();
    EXPECT_EQ(device.mViewport, (WindowRenderDevice::Viewport{0, 0, 888, 500, 0.0f, 1.0f}));
    GameWindow::SetViewportToClient();
    EXPECT_EQ(device.mViewport, (WindowRenderDevice::Viewport{0, 0, 256, 128, 0.0f, 1.0f}));

    using D = WindowRenderDevice;
    GameWindow::SetClearColor(Color(0.5f, 0.25f, 1.0f, 0.0f)); // the alpha is not the key's
    struct Clear { void (*clear)(); uint32_t targets; bool clearColour; };
    const Clear clears[] = {
        {GameWindow::ClearTargets, D::kClearColor | D::kClearDepth | D::kClearStencil, true},
        {GameWindow::ClearColorAndDepth, D::kClearColor | D::kClearDepth, true},
        {GameWindow::ClearDepthStencil, D::kClearDepth | D::kClearStencil, false},
    };
    for (const Clear& c : clears) {
        c.clear();
        EXPECT_EQ(device.mLastClear.targets, c.targets);
        EXPECT_EQ(device.mLastClear.depth, 1.0f);
        if (c.clearColour) {
            EXPECT_EQ(device.mLastClear.color, Color(0.5f, 0.25f, 1.0f, 1.0f));
        }
    }
    EXPECT_EQ(device.mClearCount, 3);
}

PropertySet* gDevicePrefs = nullptr;

TEST_F(GameWindowRenderTest, DeviceKeysSetTheClearColourAndATextureLevelChangeReloadsTextures) {
    auto* texture = static_cast<K3Texture*>(GetMetaClassDescription<K3Texture>()->NewObject());
    Ptr<HandleObjectInfo> record =
        mCache->CreateHandleObjectInfo(ResourceAddress(Symbol("rock.d3dtx")), texture, GetMetaClassDescription<K3Texture>());
    ASSERT_NE(record.get(), mCache->GetEmptyRecord());
    ASSERT_NE(record->GetObject(), nullptr);

    prefs.SetKeyValue(Symbol("Background Color"), Color(0.2f, 0.4f, 0.6f, 0.5f), true);
    prefs.SetKeyValue(Symbol("Texture Quality"), int32_t(0), true);
    PropertySet::ProcessPendingChanges();
    gDevicePrefs = &prefs;
    RenderDevice::Hooks hooks;
    hooks.getPreferences = [] { return gDevicePrefs; };
    RenderDevice::SetHooks(hooks);
    ASSERT_TRUE(RenderDevice::Create(nullptr)); // the null device
    EXPECT_EQ(RenderDevice::GetClearColor(), Color(0.2f, 0.4f, 0.6f, 0.0f));
    EXPECT_EQ(GameWindow::GetClearColor(), Color(0.2f, 0.4f, 0.6f, 1.0f));
    EXPECT_EQ(record->GetObject(), texture); // the same level: nothing reloaded

    prefs.SetKeyValue(Symbol("Texture Quality"), int32_t(1), true);
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(GameWindow::GetTextureLevel(), 1);
    // Reloaded in place, not merely unloaded: a load of its file was tried (there is none).
    EXPECT_TRUE(record->HasFlags(HandleObjectInfo::LoadFailed));

    prefs.SetKeyValue(Symbol("Texture Quality"), 2.0f, true); // not an int: ignored
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(GameWindow::GetTextureLevel(), 1);
    RenderDevice::RemovePreferenceCallbacks(prefs);
    RenderDevice::ResetForTest();
    gDevicePrefs = nullptr;
}

TEST_F(GameWindowRenderTest, NormalizedToClientPixelsUsesTheClientRectOfTheWindow) {
    EXPECT_EQ(GameWindow::NormalizedToClientPixels({0.5f, 0.5f}), Vector2()); // no window
    GameWindow window; // no platform window: its stored client rectangle, empty
    EXPECT_EQ(GameWindow::NormalizedToClientPixels({0.5f, 0.5f}), Vector2());
    int64_t result = 0;
    WindowMessage size;
    size.id = WindowMessageId::kSize;
    size.x = 640;
    size.y = 360;
    window.ProcessMessage(size, result);
    EXPECT_EQ(GameWindow::NormalizedToClientPixels({0.5f, 0.25f}), Vector2(320.0f, 90.0f));
}

} // namespace
