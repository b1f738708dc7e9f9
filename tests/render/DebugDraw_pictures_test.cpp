// Debug drawing on the OpenGL device with the effects of the archive the build wrote: boxes
// as lines and solid, coloured lines, glyph quads of a hand-made font, and the full-screen
// texture keeping its shape on 4:3 and 2:1 screens. Pixels next to an edge that lies on a
// pixel centre may go either way and are not compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "render/DebugDraw.h"
#include "renderdevice/DeviceEffectDriver.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/UnlitParameters.h"
#include "resource/ObjCacheMgr.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "stream/AsyncStreamManager.h"
#include "renderdevice/support/GlDevicePictures.h"
#include "support/PictureRig.h"

namespace {

namespace d3d = plat::d3d9;

int32_t gDebugPicturesWidth = 160, gDebugPicturesHeight = 90;

// A picture to compare and the pixels left out of the comparison.
struct DebugPicture {
    DebugPicture(int32_t w, int32_t h, test::Rgba background)
        : width(w), height(h), pixels(size_t(w) * size_t(h), background), skip(size_t(w) * size_t(h), false) {}
    void Set(int32_t x, int32_t y, test::Rgba c) {
        if (x >= 0 && y >= 0 && x < width && y < height) pixels[size_t(y) * size_t(width) + size_t(x)] = c;
    }
    // Leaves out the pixels within one of (x, y).
    void SkipAround(int32_t x, int32_t y) {
        for (int32_t j = y - 1; j <= y + 1; ++j)
            for (int32_t i = x - 1; i <= x + 1; ++i)
                if (i >= 0 && j >= 0 && i < width && j < height) skip[size_t(j) * size_t(width) + size_t(i)] = true;
    }
    // The actual pixels where left out, so SamePicture compares the rest.
    std::vector<test::Rgba> Against(const std::vector<test::Rgba>& actual) const {
        std::vector<test::Rgba> out = pixels;
        for (size_t i = 0; i < out.size() && i < actual.size(); ++i)
            if (skip[i]) out[i] = actual[i];
        return out;
    }
    int32_t width, height;
    std::vector<test::Rgba> pixels;
    std::vector<bool> skip;
};

// The font of the text picture: 'A' and 'B' cut from two colour areas of one page, a space.
class DebugPicturesFont final : public DebugDrawFont {
public:
    float GetLineHeight() const override { return 12.0f; }
    K3Texture* GetFirstTexturePage() const override { return page; }
    const DebugDrawGlyph* GetGlyph(int32_t code) const override {
        auto it = glyphs.find(code);
        return it == glyphs.end() ? nullptr : &it->second;
    }
    K3Texture* page = nullptr;
    // Each glyph's rectangle lies well inside its colour area, so filtering keeps its colour.
    std::map<int32_t, DebugDrawGlyph> glyphs = {
        {'A', {0.0625f, 0.1875f, 0.0625f, 0.1875f, 8, 10, 1, 2, 9}},
        {'B', {0.5625f, 0.6875f, 0.0625f, 0.1875f, 8, 10, 0, 0, 9}},
        {' ', {0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0, 4}},
    };
};

DebugPicturesFont* gDebugPicturesFont = nullptr;
DebugDrawFont* DebugPicturesFontSource() { return gDebugPicturesFont; }

class DebugDrawPictures : public test::GlDevicePictures {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(StartWindow("Debug drawing pictures", 160, 90));
        ASSERT_TRUE(CreateDevice(160, 90));
        ResourceLogicalLocation::InitializeRegistry();
        ASSERT_TRUE(AsyncStreamManager::Create());
        mCache = new ObjCacheMgr;
        GetEngineConsole()->AddLineCallback(&DebugDrawPictures::Record, &mRenderLines);
        ASSERT_TRUE(MountEffectArchive(GE_EFFECT_ARCHIVE));
        SetEffectParameterGroupHandler(3, &SetTextureMapParameters);
        SetEffectParameterGroupHandler(4, &SetUnlitLightingParameters);
        SetRenderEffectDriver(&GetDeviceEffectDriver());
        mHost.getRenderSize = [](int32_t& w, int32_t& h) { w = gDebugPicturesWidth, h = gDebugPicturesHeight; };
        SetCameraHost(&mHost);
        gDebugPicturesWidth = gDebugPicturesHeight = 0; // made again with the host in place
        ASSERT_NO_FATAL_FAILURE(UseScreen(160, 90));
    }
    void TearDown() override {
        SetDebugDrawFontSource(nullptr);
        gDebugPicturesFont = nullptr;
        SetCameraHost(nullptr);
        SetRenderEffectDriver(nullptr);
        RewindRenderFrameHeap();
        UnmountEffectArchive();
        test::TearDownResourceRuntime(mCache);
        test::GlDevicePictures::TearDown();
    }
    static void Record(void* context, const ConsoleBase::Line& line) {
        if (std::string(line.mChannel) == "Render") static_cast<std::vector<std::string>*>(context)->push_back(line.mText);
    }
    // A back buffer (and render area) of w x h pixels; world units are its pixels, y down.
    void UseScreen(int32_t w, int32_t h) {
        // The render size first: the device's creation sets the viewport from it.
        const bool resize = w != gDebugPicturesWidth || h != gDebugPicturesHeight;
        gDebugPicturesWidth = w, gDebugPicturesHeight = h;
        if (resize) {
            ASSERT_TRUE(CreateDevice(uint32_t(w), uint32_t(h)));
        }
        Matrix4 projection;
        MatrixOrthoOffCenter(projection, 0.0f, float(w), float(h), 0.0f, 0.0f, 1.0f);
        mCamera.SetFixedProjection(projection);
        ASSERT_EQ(RenderDevice::GetDevice()->Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0),
                  d3d::kOk);
    }
    // Sorts and draws list 4 of the lists, then empties them.
    void DrawQueued() {
        mLists.SortPasses(1u << 4);
        mLists.DrawPasses(1u << 4);
        mLists.Reset();
    }
    std::vector<test::Rgba> ReadBack() {
        d3d::Device* dev = RenderDevice::GetDevice();
        std::vector<uint8_t> bytes;
        uint32_t pitch = 0;
        std::vector<test::Rgba> out;
        d3d::Surface* target = dev->GetRenderTarget(0);
        if (!target || dev->GetRenderTargetData(target, bytes, pitch) != d3d::kOk) return out;
        for (int32_t y = 0; y < gDebugPicturesHeight; ++y)
            for (int32_t x = 0; x < gDebugPicturesWidth; ++x) {
                const uint8_t* p = bytes.data() + size_t(y) * pitch + size_t(x) * 4;
                out.push_back({p[2], p[1], p[0], 255});
            }
        return out;
    }
    ::testing::AssertionResult Same(const char* name, const DebugPicture& expected, int tolerance = 0) {
        const std::vector<test::Rgba> actual = ReadBack();
        return test::SamePicture(name, actual, expected.Against(actual), uint32_t(expected.width),
                                 uint32_t(expected.height), tolerance);
    }
    // A w x h ARGB8 texture, unfiltered, texel (i, j) of colour(i, j).
    static bool FillTexture(K3Texture& t, int32_t w, int32_t h, const std::function<test::Rgba(int32_t, int32_t)>& colour) {
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = w;
        desc.mHeight = h;
        desc.mNumMips = 1;
        if (!t.CreateFromDescription(desc)) return false;
        K3TextureLock lock;
        auto* bits = static_cast<uint8_t*>(t.Lock(lock, -1, 0, false, true));
        if (!bits) return false;
        for (int32_t j = 0; j < h; ++j)
            for (int32_t i = 0; i < w; ++i) {
                uint8_t* p = bits + j * lock.mPitch + i * 4;
                const test::Rgba c = colour(i, j);
                p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
            }
        t.UnlockAndClear(lock);
        t.mSamplerState.SetField(eSamplerState_Filtered, 0);
        return true;
    }

    ObjCacheMgr* mCache = nullptr;
    std::vector<std::string> mRenderLines;
    CameraHost mHost;
    Camera mCamera;
    RenderInstanceLists mLists;
};

constexpr test::Rgba kDebugBlack{0, 0, 0, 255};

TEST_F(DebugDrawPictures, BoxesAsLinesAndSolid) {
    DebugDrawParams params;
    params.mpCamera = &mCamera;
    // Solid: edges between pixel centres, so every pixel is plainly in or out.
    params.mColor = Color(1, 0.5f, 0, 1);
    ASSERT_NE(DebugDraw::DrawBox(mLists, params, 0, Vector3(20.5f, 10.5f, 0.25f), Vector3(60.5f, 80.5f, 0.75f)),
              nullptr);
    // Lines: on pixel centres.
    params.mColor = Color(0, 1, 1, 1);
    ASSERT_NE(DebugDraw::DrawBox(mLists, params, 1, Vector3(80, 20, 0.25f), Vector3(140, 70, 0.75f)), nullptr);
    DrawQueued();

    DebugPicture expected(160, 90, kDebugBlack);
    for (int32_t y = 11; y <= 80; ++y)
        for (int32_t x = 21; x <= 60; ++x) expected.Set(x, y, {255, 127, 0, 255});
    for (int32_t x = 80; x <= 140; ++x) expected.Set(x, 20, {0, 255, 255, 255}), expected.Set(x, 70, {0, 255, 255, 255});
    for (int32_t y = 20; y <= 70; ++y) expected.Set(80, y, {0, 255, 255, 255}), expected.Set(140, y, {0, 255, 255, 255});
    for (auto [x, y] : {std::pair{80, 20}, {140, 20}, {80, 70}, {140, 70}}) expected.SkipAround(x, y);
    EXPECT_TRUE(Same("debugdraw-boxes", expected, 1));
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(DebugDrawPictures, LinesCarryTheirEndColours) {
    DebugDrawParams params;
    params.mpCamera = &mCamera;
    const DebugDrawLine lines[] = {
        {Vector3(20, 30, 0.5f), Vector3(140, 30, 0.5f), Color(1, 0, 0, 1), Color(0, 0, 1, 1)},
        {Vector3(100, 40, 0.5f), Vector3(100, 80, 0.5f), Color(0, 1, 0, 1), Color(1, 1, 1, 1)},
    };
    ASSERT_NE(DebugDraw::DrawLines(mLists, params, lines, 2), nullptr);
    DrawQueued();

    auto lerp = [](float a, float b, float t) { return uint8_t(std::lround((a + (b - a) * t) * 255.0f)); };
    DebugPicture expected(160, 90, kDebugBlack);
    for (int32_t x = 20; x < 140; ++x) {
        const float t = float(x - 20) / 120.0f;
        expected.Set(x, 30, {lerp(1, 0, t), 0, lerp(0, 1, t), 255});
    }
    for (int32_t y = 40; y < 80; ++y) {
        const float t = float(y - 40) / 40.0f;
        expected.Set(100, y, {lerp(0, 1, t), 255, lerp(0, 1, t), 255});
    }
    // The pixels at the ends may be in or out; those just inside show the end colours.
    for (auto [x, y] : {std::pair{20, 30}, {140, 30}, {100, 40}, {100, 80}}) expected.SkipAround(x, y);
    EXPECT_TRUE(Same("debugdraw-lines", expected, 2));
    const std::vector<test::Rgba> actual = ReadBack();
    EXPECT_TRUE(test::Near(actual[30 * 160 + 21], {253, 0, 2, 255}, 2)) << actual[30 * 160 + 21];
    EXPECT_TRUE(test::Near(actual[30 * 160 + 138], {4, 0, 251, 255}, 2)) << actual[30 * 160 + 138];
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(DebugDrawPictures, TextDrawsGlyphQuadsFromTheFontPage) {
    // A 32 x 32 page: red on the left half, green on the right.
    K3Texture page;
    ASSERT_TRUE(FillTexture(page, 32, 32, [](int32_t i, int32_t) {
        return i < 16 ? test::Rgba{255, 0, 0, 255} : test::Rgba{0, 255, 0, 255};
    }));
    DebugPicturesFont font;
    font.page = &page;
    gDebugPicturesFont = &font;
    SetDebugDrawFontSource(&DebugPicturesFontSource);
    DebugDrawScreenParams params;
    params.mScreenWidth = 160;
    params.mScreenHeight = 90;
    const std::string text = "AB\nB A";
    ASSERT_NE(DebugDraw::DrawString(mLists, params, {0.25f, 0.5f}, text.data(), int32_t(text.size())), nullptr);
    DrawQueued();

    // Pen from (40, 45); each quad covers the pixel centres from its left and top edges up
    // to, not including, its right and bottom ones.
    DebugPicture expected(160, 90, kDebugBlack);
    auto quad = [&](int32_t x0, int32_t y0, test::Rgba c) {
        for (int32_t y = y0; y < y0 + 10; ++y)
            for (int32_t x = x0; x < x0 + 8; ++x) expected.Set(x, y, c);
    };
    const test::Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255};
    quad(41, 47, red);   // A: offset (1, 2)
    quad(49, 45, green); // B after A's advance of 9
    quad(40, 57, green); // next line, 12 lower
    quad(54, 59, red);   // after B (9) and the space (4), A's offset
    EXPECT_TRUE(Same("debugdraw-text", expected));
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

TEST_F(DebugDrawPictures, FullscreenTextureKeepsItsShapeOnFourByThreeAndTwoByOne) {
    // 8 x 4 texels: the outer columns green, the rest red on top and blue below.
    const test::Rgba red{255, 0, 0, 255}, green{0, 255, 0, 255}, blue{0, 0, 255, 255};
    auto texel = [&](int32_t i, int32_t j) { return i == 0 || i == 7 ? green : j < 2 ? red : blue; };
    K3Texture texture;
    ASSERT_TRUE(FillTexture(texture, 8, 4, texel));
    struct Case {
        int32_t w, h;
        bool flip;
        float left, right; // the part of the texture across the screen
    } const cases[] = {
        {120, 90, false, 0.125f, 0.875f}, // 4:3: the sides are cut, the green columns too
        {120, 90, true, 0.125f, 0.875f},
        {160, 80, false, -0.0625f, 1.0625f}, // 2:1: a bar of 1/18 of the width on each side
    };
    for (const Case& c : cases) {
        const std::string name = "debugdraw-fullscreen-" + std::to_string(c.w) + "x" + std::to_string(c.h) +
                                 (c.flip ? "-flip" : "");
        SCOPED_TRACE(name);
        ASSERT_NO_FATAL_FAILURE(UseScreen(c.w, c.h));
        ASSERT_TRUE(DebugDraw::DrawFullscreenTexture(&texture, Color(1, 1, 1, 1), true, c.flip));
        // Pixel centre (x, y) samples u = left + (right - left) x / w, v = y / h (flipped:
        // 1 - y / h), point sampled; outside 0..1 across is the bar.
        DebugPicture expected(c.w, c.h, kDebugBlack);
        auto sample = [&](float x, float y) {
            const float u = c.left + (c.right - c.left) * x / float(c.w);
            const float v = c.flip ? 1.0f - y / float(c.h) : y / float(c.h);
            if (!(u >= 0.0f && u < 1.0f)) return kDebugBlack;
            return texel(int32_t(u * 8.0f), std::clamp(int32_t(v * 4.0f), 0, 3));
        };
        for (int32_t y = 0; y < c.h; ++y)
            for (int32_t x = 0; x < c.w; ++x) {
                const test::Rgba here = sample(float(x), float(y));
                expected.Set(x, y, here);
                // A sample on a texel edge (or the wrapped edge row) may take either side.
                bool edge = c.flip && y == 0;
                for (float d : {-0.01f, 0.01f})
                    edge = edge || sample(float(x) + d, float(y)) != here || sample(float(x), float(y) + d) != here;
                if (edge) expected.SkipAround(x, y);
            }
        EXPECT_TRUE(Same(name.c_str(), expected));
    }
    EXPECT_TRUE(mRenderLines.empty()) << mRenderLines.front();
}

} // namespace
