// The OpenGL device read back through the layer: clears, orientation and memory order,
// pixel centres, depth, culling, resources and their locks, Reset and Present.
#include <gtest/gtest.h>

#include <cstring>

#include "support/PictureRig.h"

namespace {

using namespace test;
namespace d3d = plat::d3d9;

class GlPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Why();
        rig.Restart();
    }
    d3d::Device& dev() { return rig.Device(); }
    std::vector<Rgba> Filled(Rgba c, uint32_t w = PictureRig::kWidth, uint32_t h = PictureRig::kHeight) {
        return std::vector<Rgba>(size_t(w) * h, c);
    }
    PictureRig& rig = PictureRig::Get();
};

constexpr uint32_t kRed = 0xFFFF0000u, kGreen = 0xFF00FF00u, kBlue = 0xFF0000FFu;

uint32_t FloatBits(float f) {
    uint32_t v;
    std::memcpy(&v, &f, 4);
    return v;
}

std::unique_ptr<d3d::Texture> MakeTexture(d3d::Device& dev, uint32_t w, uint32_t h, uint32_t format,
                                          uint32_t usage = 0, uint32_t pool = d3d::kPoolManaged, uint32_t levels = 1) {
    std::unique_ptr<d3d::Texture> t;
    EXPECT_EQ(dev.CreateTexture(w, h, levels, usage, format, pool, t), d3d::kOk) << format;
    return t;
}

// A W x H texture whose texel (x, y) is (x, y, x ^ y, 255 - x), stored B, G, R, A.
std::unique_ptr<d3d::Texture> PatternTexture(d3d::Device& dev, uint32_t w, uint32_t h, std::vector<Rgba>& texels) {
    auto t = MakeTexture(dev, w, h, d3d::kFmtA8R8G8B8);
    d3d::LockedRect locked;
    EXPECT_EQ(t->LockRect(0, locked, nullptr, 0), d3d::kOk);
    texels.clear();
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            const Rgba c{uint8_t(x), uint8_t(y), uint8_t(x ^ y), uint8_t(255 - x)};
            uint8_t* p = static_cast<uint8_t*>(locked.pBits) + size_t(y) * locked.Pitch + x * 4;
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
            texels.push_back(c);
        }
    EXPECT_EQ(t->UnlockRect(0), d3d::kOk);
    return t;
}

TEST_F(GlPictures, ClearsFillTheViewportWhateverTheWriteMasks) {
    ASSERT_EQ(dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF3F7FBFu, 1.0f, 0), d3d::kOk);
    EXPECT_TRUE(SamePicture("clear", rig.Read(), Filled({63, 127, 191, 255}), 160, 90));

    // A viewport clears its rectangle only, colour and depth, with every write mask off.
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    dev().SetRenderState(d3d::kRsColorWriteEnable, 0);
    dev().SetRenderState(d3d::kRsZWriteEnable, 0);
    dev().SetViewport({10, 5, 20, 10, 0.0f, 1.0f});
    ASSERT_EQ(dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF3F7FBFu, 0.25f, 0), d3d::kOk);
    std::vector<Rgba> expected = Filled({0, 0, 0, 255});
    for (uint32_t y = 5; y < 15; ++y)
        for (uint32_t x = 10; x < 30; ++x) expected[y * 160 + x] = {63, 127, 191, 255};
    EXPECT_TRUE(SamePicture("clear-viewport", rig.Read(), expected, 160, 90));

    // The depth cleared there too: a quad at 0.5 fails inside the rectangle only.
    dev().SetRenderState(d3d::kRsColorWriteEnable, 0xF);
    dev().SetViewport({0, 0, 160, 90, 0.0f, 1.0f});
    ASSERT_EQ(rig.Quad(-1, -1, 1, 1, 0.5f, kRed, rig.ColourShader()), d3d::kOk);
    for (Rgba& c : expected)
        if (c.r == 0) c = {255, 0, 0, 255};
    EXPECT_TRUE(SamePicture("clear-viewport-depth", rig.Read(), expected, 160, 90));
}

TEST_F(GlPictures, StencilIsClearedOnlyOnStencilFormats) {
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer | d3d::kClearStencil, 0xFF000000u, 1.0f, 5);
    dev().SetRenderState(d3d::kRsStencilEnable, 1);
    dev().SetRenderState(d3d::kRsStencilFunc, d3d::kCmpEqual);
    dev().SetRenderState(d3d::kRsStencilRef, 5);
    rig.Quad(-1, -1, 1, 1, 0.5f, kGreen, rig.ColourShader());
    EXPECT_EQ(rig.ReadAt(80, 45), (Rgba{0, 255, 0, 255}));

    // A depth surface without stencil takes the clear of its depth and ignores the rest.
    auto depth = MakeTexture(dev(), 160, 90, d3d::kFmtD24X8, d3d::kUsageDepthStencil, d3d::kPoolDefault);
    ASSERT_EQ(dev().SetDepthStencilSurface(depth->GetSurfaceLevel(0)), d3d::kOk);
    EXPECT_EQ(dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer | d3d::kClearStencil, 0xFF000000u, 0.25f, 7), d3d::kOk);
    dev().SetRenderState(d3d::kRsStencilEnable, 0);
    rig.Quad(-1, -1, 1, 1, 0.5f, kGreen, rig.ColourShader());
    EXPECT_EQ(rig.ReadAt(80, 45), (Rgba{0, 0, 0, 255})) << "depth 0.25 was cleared";
}

// Row 0 is the top row, texture v = 0 the first stored row, A8R8G8B8 stored B, G, R, A;
// and a quad moved by (-1/W, +1/H) maps texel (i, j) to pixel (i, j).
TEST_F(GlPictures, TexelsLandOnTheirPixels) {
    for (auto [w, h] : {std::pair{160u, 90u}, std::pair{4u, 3u}}) {
        SCOPED_TRACE(std::to_string(w) + " x " + std::to_string(h));
        std::vector<Rgba> texels;
        auto texture = PatternTexture(dev(), w, h, texels);
        auto target = MakeTexture(dev(), w, h, d3d::kFmtA8R8G8B8, d3d::kUsageRenderTarget, d3d::kPoolDefault);
        ASSERT_EQ(dev().SetRenderTarget(0, target->GetSurfaceLevel(0)), d3d::kOk);
        dev().SetRenderState(d3d::kRsZEnable, 0);
        dev().SetTexture(0, texture.get());
        const float dx = 1.0f / float(w), dy = 1.0f / float(h);
        ASSERT_EQ(rig.Quad(-1 - dx, -1 + dy, 1 - dx, 1 + dy, 0.5f, 0, rig.TextureShader()), d3d::kOk);
        EXPECT_TRUE(SamePicture("texels-" + std::to_string(w), rig.Read(target->GetSurfaceLevel(0)), texels, w, h));
        dev().SetTexture(0, nullptr);
        rig.Restart();
    }
    // Geometry in the upper half of clip space lands in the upper rows.
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    rig.Quad(-1, 0.2f, 1, 1, 0.5f, kBlue, rig.ColourShader());
    EXPECT_EQ(rig.ReadAt(80, 5), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(rig.ReadAt(80, 85), (Rgba{0, 0, 0, 255}));
}

TEST_F(GlPictures, DepthRunsFromZeroToOneWithDirect3DBias) {
    struct Case {
        const char* name;
        float clear;
        bool shows;
    };
    // z = 0.5 under LESSEQUAL.
    for (const Case& c : {Case{"against 1.0", 1.0f, true}, Case{"against 0.5", 0.5f, true}, Case{"against 0.25", 0.25f, false}}) {
        dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, c.clear, 0);
        rig.Quad(-1, -1, 1, 1, 0.5f, kRed, rig.ColourShader());
        EXPECT_EQ(rig.ReadAt(80, 45).r, c.shows ? 255 : 0) << c.name;
    }
    // Under LESS a coplanar quad drawn second shows only when biased toward the eye.
    dev().SetRenderState(d3d::kRsZFunc, d3d::kCmpLess);
    for (float bias : {0.0f, -0.001f}) {
        dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
        dev().SetRenderState(d3d::kRsDepthBias, 0);
        rig.Quad(-1, -1, 1, 1, 0.5f, kRed, rig.ColourShader());
        dev().SetRenderState(d3d::kRsDepthBias, FloatBits(bias));
        rig.Quad(-1, -1, 1, 1, 0.5f, kBlue, rig.ColourShader());
        EXPECT_EQ(rig.ReadAt(80, 45), (bias != 0.0f ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255})) << bias;
    }
    dev().SetRenderState(d3d::kRsDepthBias, 0);
    // The slope-scaled bias moves a sloped triangle back by its largest depth slope, so
    // its unbiased twin drawn second passes LESS.
    const std::vector<PictureVertex> sloped = {
        {-1, -1, 0.1f, 1, kRed, 0, 0}, {-1, 1, 0.1f, 1, kRed, 0, 0}, {1, -1, 0.9f, 1, kRed, 0, 0}};
    for (float slope : {0.0f, 1.0f}) {
        dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
        dev().SetRenderState(d3d::kRsSlopeScaleDepthBias, FloatBits(slope));
        rig.Draw(sloped, rig.ColourShader());
        dev().SetRenderState(d3d::kRsSlopeScaleDepthBias, 0);
        std::vector<PictureVertex> twin = sloped;
        for (auto& v : twin) v.color = kBlue;
        rig.Draw(twin, rig.ColourShader());
        for (auto [x, y] : {std::pair{20u, 60u}, std::pair{60u, 70u}, std::pair{10u, 20u}})
            EXPECT_EQ(rig.ReadAt(x, y), (slope != 0.0f ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255}))
                << "slope scale " << slope << " at " << x << ", " << y;
    }
}

// Clockwise and counter-clockwise as seen on the screen (rows growing downward).
TEST_F(GlPictures, CullingKeepsDirect3DsVisibleSet) {
    const std::vector<PictureVertex> clockwise = {
        {-0.9f, -0.5f, 0.5f, 1, kRed, 0, 0}, {-0.5f, 0.5f, 0.5f, 1, kRed, 0, 0}, {-0.1f, -0.5f, 0.5f, 1, kRed, 0, 0}};
    const std::vector<PictureVertex> counter = {
        {0.1f, -0.5f, 0.5f, 1, kGreen, 0, 0}, {0.9f, -0.5f, 0.5f, 1, kGreen, 0, 0}, {0.5f, 0.5f, 0.5f, 1, kGreen, 0, 0}};
    struct Case {
        uint32_t cull;
        bool clockwiseShows, counterShows;
    };
    for (const Case& c : {Case{d3d::kCullNone, true, true}, Case{d3d::kCullCW, false, true}, Case{d3d::kCullCCW, true, false}}) {
        dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
        dev().SetRenderState(d3d::kRsCullMode, c.cull);
        rig.Draw(clockwise, rig.ColourShader());
        rig.Draw(counter, rig.ColourShader());
        EXPECT_EQ(rig.ReadAt(40, 45).r == 255, c.clockwiseShows) << "cull " << c.cull;
        EXPECT_EQ(rig.ReadAt(120, 45).g == 255, c.counterShows) << "cull " << c.cull;
    }
}

} // namespace
