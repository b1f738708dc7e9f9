// The OpenGL device read back through the layer: clears, orientation and memory order,
// pixel centres, depth, culling, resources and their locks, Reset and Present.
#include <gtest/gtest.h>

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstring>

#include "Platform/NativeWindow.h"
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

// The client area's pixels as the X server holds them (24-bit TrueColor under Xvfb).
bool ReadWindowPixels(plat::NativeWindow& window, std::vector<Rgba>& out, std::string& why) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    auto* sdl = static_cast<SDL_Window*>(window.GetSdlWindow());
    if (!SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) {
        why = "not an X11 window";
        return false;
    }
    int32_t w = 0, h = 0;
    window.GetClientSize(w, h);
    XSync(info.info.x11.display, False);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(w), unsigned(h), AllPlanes, ZPixmap);
    if (!image) {
        why = "XGetImage failed";
        return false;
    }
    out.clear();
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            out.push_back({uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p), 255});
        }
    XDestroyImage(image);
    return true;
}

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

TEST_F(GlPictures, ATargetLargerThanTheDepthSurfaceIsDrawnWhole) {
    // A 128 x 128 target while the 160 x 90 automatic depth surface stays bound: the depth
    // surface is left out, so the rows below 90 are drawn too.
    auto target = MakeTexture(dev(), 128, 128, d3d::kFmtA8R8G8B8, d3d::kUsageRenderTarget, d3d::kPoolDefault);
    ASSERT_EQ(dev().SetRenderTarget(0, target->GetSurfaceLevel(0)), d3d::kOk);
    ASSERT_NE(dev().GetDepthStencilSurface(), nullptr);
    dev().SetRenderState(d3d::kRsZEnable, 0);
    dev().Clear(d3d::kClearTarget, 0xFF000000u, 1.0f, 0);
    ASSERT_EQ(rig.Quad(-1, -1, 1, 1, 0.5f, kBlue, rig.ColourShader()), d3d::kOk);
    EXPECT_TRUE(SamePicture("larger-than-depth", rig.Read(target->GetSurfaceLevel(0)), Filled({0, 0, 255, 255}, 128, 128),
                            128, 128));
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

namespace {

// A 2 x 1 depth texture holding 0.25 in texel 0 and 1.0 in texel 1, drawn through a
// colour target of the NULL format.
std::unique_ptr<d3d::Texture> DepthPair(PictureRig& rig, uint32_t format) {
    rig.Restart();
    d3d::Device& dev = rig.Device();
    auto depth = MakeTexture(dev, 2, 1, format, d3d::kUsageDepthStencil, d3d::kPoolDefault);
    auto colour = MakeTexture(dev, 2, 1, d3d::kFmtNULL, d3d::kUsageRenderTarget, d3d::kPoolDefault);
    if (!depth || !colour) return nullptr;
    EXPECT_EQ(dev.SetRenderTarget(0, colour->GetSurfaceLevel(0)), d3d::kOk);
    EXPECT_EQ(dev.SetDepthStencilSurface(depth->GetSurfaceLevel(0)), d3d::kOk);
    dev.Clear(d3d::kClearZBuffer, 0, 1.0f, 0);
    // Pixel 0's centre is clip x = -1; pixel 1's is 0.
    EXPECT_EQ(rig.Quad(-1.5f, -2, -0.5f, 2, 0.25f, kRed, rig.ColourShader()), d3d::kOk);
    rig.Restart();
    return depth;
}

} // namespace

// The shadow-map path: D16 and D24X8 targets compare with the reference (1 where it is
// at most the stored depth), a linear filter mixes across an edge; INTZ reads raw depth.
TEST_F(GlPictures, DepthTexturesCompareOrReadRawDepth) {
    struct Case {
        uint32_t format;
        float u, reference;
        bool linear;
        Rgba expected;
    };
    const Case cases[] = {
        {d3d::kFmtD16, 0.25f, 0.2f, false, {255, 255, 255, 255}},
        {d3d::kFmtD16, 0.25f, 0.5f, false, {0, 0, 0, 255}},
        {d3d::kFmtD16, 0.75f, 0.5f, false, {255, 255, 255, 255}},
        {d3d::kFmtD16, 0.5f, 0.5f, true, {128, 128, 128, 255}},
        {d3d::kFmtD24X8, 0.25f, 0.25f, false, {255, 255, 255, 255}},
        {d3d::kFmtD24X8, 0.25f, 0.3f, false, {0, 0, 0, 255}},
        {d3d::kFmtD24X8, 0.5f, 0.5f, true, {128, 128, 128, 255}},
        {d3d::kFmtINTZ, 0.25f, 0.0f, false, {64, 64, 64, 255}}, // the back buffer has no alpha
        {d3d::kFmtINTZ, 0.75f, 0.0f, false, {255, 255, 255, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.format) + " u " + std::to_string(c.u) + " reference " + std::to_string(c.reference));
        auto depth = DepthPair(rig, c.format);
        ASSERT_NE(depth, nullptr);
        dev().SetRenderState(d3d::kRsZEnable, 0);
        dev().SetTexture(0, depth.get());
        const uint32_t filter = c.linear ? d3d::kFilterLinear : d3d::kFilterPoint;
        dev().SetSamplerState(0, d3d::kSampMinFilter, filter);
        dev().SetSamplerState(0, d3d::kSampMagFilter, filter);
        dev().SetSamplerState(0, d3d::kSampAddressU, d3d::kAddressClamp);
        const float reference[4] = {c.reference, 0, 0, 0};
        dev().SetPixelShaderConstantF(0, reference, 1);
        d3d::PixelShader* shader = c.format == d3d::kFmtINTZ ? rig.TextureShader() : rig.ShadowShader();
        rig.Draw({{-1, -1, 0.5f, 1, 0, c.u, 0.5f}, {-1, 3, 0.5f, 1, 0, c.u, 0.5f}, {3, -1, 0.5f, 1, 0, c.u, 0.5f}}, shader);
        const Rgba got = rig.ReadAt(80, 45);

        EXPECT_TRUE(Near(got, c.expected, 1)) << got << " against " << c.expected;
        dev().SetTexture(0, nullptr);
    }
}

TEST_F(GlPictures, LocksReadWriteAndDiscard) {
    // Textures: a plain lock writes, a read-only lock reads it back, a discarding lock
    // replaces it; a second lock of a locked level and a lock of a target are refused.
    auto texture = MakeTexture(dev(), 2, 2, d3d::kFmtA8R8G8B8);
    d3d::LockedRect locked;
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), d3d::kOk);
    EXPECT_EQ(locked.Pitch, 8);
    std::memset(locked.pBits, 0x40, 16);
    d3d::LockedRect again;
    EXPECT_EQ(texture->LockRect(0, again, nullptr, 0), d3d::kInvalidCall);
    ASSERT_EQ(texture->UnlockRect(0), d3d::kOk);
    EXPECT_EQ(texture->UnlockRect(0), d3d::kInvalidCall);
    ASSERT_EQ(texture->LockRect(0, locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
    EXPECT_EQ(static_cast<uint8_t*>(locked.pBits)[15], 0x40);
    texture->UnlockRect(0);
    const d3d::Rect cell{1, 1, 2, 2};
    ASSERT_EQ(texture->LockRect(0, locked, &cell, d3d::kLockDiscard), d3d::kOk);
    std::memcpy(locked.pBits, "\x10\x20\x30\xFF", 4); // B, G, R, A
    texture->UnlockRect(0);
    dev().SetTexture(0, texture.get());
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    rig.Draw({{-1, -1, 0.5f, 1, 0, 0.75f, 0.75f}, {-1, 3, 0.5f, 1, 0, 0.75f, 0.75f}, {3, -1, 0.5f, 1, 0, 0.75f, 0.75f}},
             rig.TextureShader());
    EXPECT_EQ(rig.ReadAt(3, 3), (Rgba{0x30, 0x20, 0x10, 255}));
    dev().SetTexture(0, nullptr);
    auto target = MakeTexture(dev(), 2, 2, d3d::kFmtA8R8G8B8, d3d::kUsageRenderTarget, d3d::kPoolDefault);
    EXPECT_EQ(target->LockRect(0, locked, nullptr, 0), d3d::kInvalidCall);

    // Buffers: the same three locks, and a range past the end refused.
    std::unique_ptr<d3d::VertexBuffer> buffer;
    ASSERT_EQ(dev().CreateVertexBuffer(64, d3d::kUsageDynamic, d3d::kPoolDefault, buffer), d3d::kOk);
    void* data = nullptr;
    EXPECT_EQ(buffer->Lock(60, 8, &data, 0), d3d::kInvalidCall);
    ASSERT_EQ(buffer->Lock(16, 4, &data, 0), d3d::kOk);
    std::memcpy(data, "abcd", 4);
    EXPECT_EQ(buffer->Lock(0, 0, &data, 0), d3d::kInvalidCall) << "already locked";
    buffer->Unlock();
    ASSERT_EQ(buffer->Lock(0, 0, &data, d3d::kLockReadOnly), d3d::kOk);
    EXPECT_EQ(std::memcmp(static_cast<char*>(data) + 16, "abcd", 4), 0);
    buffer->Unlock();
    ASSERT_EQ(buffer->Lock(0, 0, &data, d3d::kLockDiscard), d3d::kOk);
    buffer->Unlock();
}

// A row of 4 x 4 blocks is the pitch of block formats; odd sizes round up to a block.
TEST_F(GlPictures, BlockFormatsPitchARowOfBlocks) {
    struct Case {
        uint32_t format, width;
        int32_t pitch;
    };
    for (const Case& c : {Case{d3d::kFmtDXT1, 8, 16}, Case{d3d::kFmtDXT1, 5, 16}, Case{d3d::kFmtDXT3, 8, 32},
                          Case{d3d::kFmtDXT5, 12, 48}, Case{d3d::kFmtATI2, 8, 32}, Case{d3d::kFmtATI2, 2, 16},
                          Case{d3d::kFmtA8R8G8B8, 5, 20}, Case{d3d::kFmtR16F, 3, 6}, Case{d3d::kFmtG16R16F, 3, 12}}) {
        auto texture = MakeTexture(dev(), c.width, 8, c.format);
        ASSERT_NE(texture, nullptr);
        d3d::LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, 0), d3d::kOk) << c.format;
        EXPECT_EQ(locked.Pitch, c.pitch) << c.format << " " << c.width;
        texture->UnlockRect(0);
    }
    // A rectangle inside a block is refused.
    auto dxt = MakeTexture(dev(), 8, 8, d3d::kFmtDXT5);
    d3d::LockedRect locked;
    const d3d::Rect inside{2, 0, 4, 4};
    EXPECT_EQ(dxt->LockRect(0, locked, &inside, 0), d3d::kInvalidCall);
}

// SetLOD moves a managed texture's most detailed level; other pools ignore it.
TEST_F(GlPictures, SetLodPicksTheMostDetailedLevelOfManagedTextures) {
    for (uint32_t pool : {d3d::kPoolManaged, d3d::kPoolSystemMem}) {
        auto texture = MakeTexture(dev(), 2, 2, d3d::kFmtA8R8G8B8, 0, pool, 2);
        ASSERT_EQ(texture->GetLevelCount(), 2u);
        for (uint32_t level = 0; level < 2; ++level) {
            d3d::LockedRect locked;
            ASSERT_EQ(texture->LockRect(level, locked, nullptr, 0), d3d::kOk);
            const uint32_t colour = level == 0 ? kRed : kGreen;
            for (uint32_t i = 0; i < (level == 0 ? 4u : 1u); ++i) std::memcpy(static_cast<uint8_t*>(locked.pBits) + i * 4, &colour, 4);
            texture->UnlockRect(level);
        }
        const bool managed = pool == d3d::kPoolManaged;
        EXPECT_EQ(texture->SetLOD(5), 0u);
        EXPECT_EQ(texture->GetLOD(), managed ? 1u : 0u) << "clamped to the last level";
        dev().SetTexture(0, texture.get());
        dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
        rig.Quad(-1, -1, 1, 1, 0.5f, 0, rig.TextureShader());
        EXPECT_EQ(rig.ReadAt(80, 45), managed ? (Rgba{0, 255, 0, 255}) : (Rgba{255, 0, 0, 255})) << "pool " << pool;
        EXPECT_EQ(texture->SetLOD(0), managed ? 1u : 0u);
        dev().SetTexture(0, nullptr);
    }
}

TEST_F(GlPictures, ManagedResourcesSurviveResetAndTheSizeFollowsIt) {
    std::vector<Rgba> texels;
    auto texture = PatternTexture(dev(), 4, 4, texels);
    rig.Restart(320, 180);
    ASSERT_EQ(dev().GetRenderTarget(0)->GetWidth(), 320u);
    EXPECT_EQ(rig.Read().size(), size_t(320) * 180);
    dev().SetTexture(0, texture.get());
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    rig.Draw({{-1, -1, 0.5f, 1, 0, 0.375f, 0.625f}, {-1, 3, 0.5f, 1, 0, 0.375f, 0.625f}, {3, -1, 0.5f, 1, 0, 0.375f, 0.625f}},
             rig.TextureShader());
    EXPECT_EQ(rig.ReadAt(300, 170), (Rgba{1, 2, 3, 255})) << "texel (1, 2) on a back buffer without alpha";
    dev().SetTexture(0, nullptr);
}

namespace {

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

std::unique_ptr<d3d::IndexBuffer> Indices(d3d::Device& dev, std::initializer_list<uint16_t> values) {
    std::unique_ptr<d3d::IndexBuffer> buffer;
    EXPECT_EQ(dev.CreateIndexBuffer(uint32_t(values.size() * 2), 0, d3d::kFmtIndex16, d3d::kPoolManaged, buffer), d3d::kOk);
    void* p = nullptr;
    buffer->Lock(0, 0, &p, 0);
    std::memcpy(p, std::data(values), values.size() * 2);
    buffer->Unlock();
    return buffer;
}

} // namespace

// Stored ranges reach the draws unchecked: the device refuses a draw that would read
// outside its index buffer or past a stream, says so once per buffer, and treats the
// vertex range as a hint only.
TEST_F(GlPictures, DrawsOutsideTheirBuffersAreRefusedOncePerBuffer) {
    const PictureVertex quad[4] = {{-1, 1, 0.5f, 1, kRed, 0, 0}, {1, 1, 0.5f, 1, kRed, 1, 0},
                                   {-1, -1, 0.5f, 1, kRed, 0, 1}, {1, -1, 0.5f, 1, kRed, 1, 1}};
    std::unique_ptr<d3d::VertexBuffer> vertices;
    ASSERT_EQ(dev().CreateVertexBuffer(sizeof quad, 0, d3d::kPoolManaged, vertices), d3d::kOk);
    void* p = nullptr;
    vertices->Lock(0, 0, &p, 0);
    std::memcpy(p, quad, sizeof quad);
    vertices->Unlock();
    auto fits = Indices(dev(), {0, 1, 2, 2, 1, 3});
    auto reaches = Indices(dev(), {0, 1, 2, 2, 1, 4}); // index 4: one past the stream
    // The rig's declaration and programs, with these buffers.
    rig.Quad(0, 0, 0, 0, 0.5f, 0, rig.ColourShader());
    dev().SetStreamSource(0, vertices.get(), 0, sizeof(PictureVertex));
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);

    ::testing::internal::CaptureStderr();
    dev().SetIndices(fits.get());
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 4, 0, 2), d3d::kOk);
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 1000, 0, 2), d3d::kOk) << "a wide hint passes";
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 4, 3, 2), d3d::kInvalidCall) << "indices 3..8 of 6";
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 4, 4, 1), d3d::kInvalidCall);
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 1, 0, 4, 0, 2), d3d::kInvalidCall)
        << "base vertex 1 moves index 3 past the stream";
    dev().SetIndices(reaches.get());
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 3, 0, 1), d3d::kOk)
        << "only the indices read count: a shared buffer may reach past a small stream";
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 3, 3, 1), d3d::kInvalidCall)
        << "indices 3..5 read index 4";
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 3, 3, 1), d3d::kInvalidCall);
    EXPECT_EQ(dev().DrawPrimitive(d3d::kPtTriangleList, 2, 1), d3d::kInvalidCall) << "vertices 2..4 of 4";
    EXPECT_EQ(dev().DrawPrimitive(d3d::kPtTriangleStrip, 0, 2), d3d::kOk);
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(said, "draw refused"), 3u) << said; // one per index buffer, one for the vertex buffer

    // Rewriting the buffer within bounds makes its draws good again.
    dev().SetIndices(reaches.get());
    reaches->Lock(10, 2, &p, 0);
    const uint16_t three = 3;
    std::memcpy(p, &three, 2);
    reaches->Unlock();
    EXPECT_EQ(dev().DrawIndexedPrimitive(d3d::kPtTriangleList, 0, 0, 4, 0, 2), d3d::kOk);
    EXPECT_EQ(rig.ReadAt(80, 45), (Rgba{255, 0, 0, 255}));
    dev().SetStreamSource(0, nullptr, 0, 0);
    dev().SetIndices(nullptr);
}

TEST_F(GlPictures, ProgramsAreGlslDescriptionsNotByteCode) {
    const uint32_t byteCode[] = {0xFFFE0300u, 0x0000FFFFu}; // vs_3_0, end
    std::unique_ptr<d3d::VertexShader> vs;
    std::unique_ptr<d3d::PixelShader> ps;
    EXPECT_EQ(dev().CreateVertexShader(byteCode, sizeof byteCode, vs), d3d::kInvalidCall);
    const uint32_t pixelCode[] = {0xFFFF0300u, 0x0000FFFFu};
    EXPECT_EQ(dev().CreatePixelShader(pixelCode, sizeof pixelCode, ps), d3d::kInvalidCall);
    // A description that does not build refuses its draws, once said.
    auto broken = rig.MakePixelShader("void main() { oC0 = undefinedThing; }");
    ASSERT_NE(broken, nullptr);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(rig.Quad(-1, -1, 1, 1, 0.5f, 0, broken.get()), d3d::kInvalidCall);
    EXPECT_EQ(rig.Quad(-1, -1, 1, 1, 0.5f, 0, broken.get()), d3d::kInvalidCall);
    EXPECT_EQ(Count(::testing::internal::GetCapturedStderr(), "does not build"), 1u);
    // Constants keep their values across shader changes.
    const float blue[4] = {0, 0, 1, 1};
    dev().SetPixelShaderConstantF(0, blue, 1);
    rig.Quad(-1, -1, 1, 1, 0.5f, kRed, rig.ColourShader());
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF000000u, 1.0f, 0);
    rig.Quad(-2, -2, 2, 2, 0.5f, 0, rig.ConstantShader());
    EXPECT_EQ(rig.ReadAt(80, 45), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(dev().SetPixelShaderConstantF(511, blue, 2), d3d::kInvalidCall) << "past register 511";
}

// Present shows the back buffer in the window: the window's own pixels, read once from
// the X server.
TEST_F(GlPictures, PresentShowsTheBackBufferInTheWindow) {
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF3F7FBFu, 1.0f, 0);
    rig.Quad(-1, 0, 0, 1, 0.5f, kRed, rig.ColourShader()); // the top-left quarter
    ASSERT_EQ(dev().Present(nullptr), d3d::kOk);
    std::vector<Rgba> shown;
    std::string why;
    ASSERT_TRUE(ReadWindowPixels(rig.Window(), shown, why)) << why;
    std::vector<Rgba> expected(size_t(160) * 90, Rgba{63, 127, 191, 255});
    for (uint32_t y = 0; y < 45; ++y)
        for (uint32_t x = 0; x < 80; ++x) expected[y * 160 + x] = {255, 0, 0, 255};
    EXPECT_TRUE(SamePicture("present", shown, expected, 160, 90));
}

// A back buffer smaller than the window (a full-screen window over a larger display shows
// the screen size the game asked for) sits unscaled in the middle, black around it.
TEST_F(GlPictures, PresentCentresASmallerBackBuffer) {
    rig.Restart(64, 36);
    dev().Clear(d3d::kClearTarget | d3d::kClearZBuffer, 0xFF3F7FBFu, 1.0f, 0);
    rig.Quad(-1, 0, 0, 1, 0.5f, kRed, rig.ColourShader()); // the top-left quarter
    ASSERT_EQ(dev().Present(nullptr), d3d::kOk);
    std::vector<Rgba> shown;
    std::string why;
    ASSERT_TRUE(ReadWindowPixels(rig.Window(), shown, why)) << why;
    std::vector<Rgba> expected(size_t(160) * 90, Rgba{0, 0, 0, 255});
    for (uint32_t y = 27; y < 27 + 36; ++y)
        for (uint32_t x = 48; x < 48 + 64; ++x)
            expected[y * 160 + x] = x < 48 + 32 && y < 27 + 18 ? Rgba{255, 0, 0, 255} : Rgba{63, 127, 191, 255};
    EXPECT_TRUE(SamePicture("present-centred", shown, expected, 160, 90));
}
