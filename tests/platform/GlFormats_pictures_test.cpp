// Every texture format the OpenGL backend serves, drawn point-sampled 1:1 and read back:
// memory order, Direct3D's values in missing channels, and hand-made compressed blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/PictureRig.h"

namespace {

using namespace test;
namespace d3d = plat::d3d9;

class GlFormatPictures : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.Ok()) << rig.Why();
        rig.Restart();
    }
    // The 8 x 8 texture drawn onto an 8 x 8 target, texel (i, j) on pixel (i, j).
    std::vector<Rgba> Draw(d3d::Texture& texture) {
        d3d::Device& dev = rig.Device();
        std::unique_ptr<d3d::Texture> target;
        EXPECT_EQ(dev.CreateTexture(8, 8, 1, d3d::kUsageRenderTarget, d3d::kFmtA8R8G8B8, d3d::kPoolDefault, target),
                  d3d::kOk);
        dev.SetRenderTarget(0, target->GetSurfaceLevel(0));
        dev.SetRenderState(d3d::kRsZEnable, 0);
        dev.Clear(d3d::kClearTarget, 0xFF808080u, 1.0f, 0);
        dev.SetTexture(0, &texture);
        const float d = 1.0f / 8.0f;
        EXPECT_EQ(rig.Quad(-1 - d, -1 + d, 1 - d, 1 + d, 0.5f, 0, rig.TextureShader()), d3d::kOk);
        std::vector<Rgba> out = rig.Read(target->GetSurfaceLevel(0));
        dev.SetTexture(0, nullptr);
        rig.Restart();
        return out;
    }
    PictureRig& rig = PictureRig::Get();
};

uint8_t Unorm(double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); }

uint16_t Half(float f) { // exact for the values used (k / 64, 0 <= k <= 64)
    if (f == 0.0f) return 0;
    int e = 0;
    const float m = std::frexp(f, &e); // f = m * 2^e, m in [0.5, 1)
    return uint16_t(((e - 1 + 15) << 10) | (uint32_t(std::lround((m * 2.0f - 1.0f) * 1024.0f)) & 0x3FF));
}

template <class T> void Put(std::vector<uint8_t>& bytes, T v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), p, p + sizeof v);
}

// One row per plain format: the bytes of texel i (0..63) and what it reads as.
struct PlainRow {
    const char* name;
    uint32_t format;
    int tolerance;
    std::function<void(std::vector<uint8_t>&, int)> texel;
    std::function<Rgba(int)> expected;
};

TEST_F(GlFormatPictures, PlainFormatsReadAsDirect3DReadsThem) {
    const auto f = [](int i) { return float(i) / 64.0f; }; // exact in half floats
    const PlainRow rows[] = {
        {"A8R8G8B8", d3d::kFmtA8R8G8B8, 0,
         [](auto& b, int i) { Put<uint32_t>(b, uint32_t(255 - i) << 24 | uint32_t(i * 4) << 16 | uint32_t(255 - i * 4) << 8 | uint32_t(i * 3)); },
         [](int i) { return Rgba{uint8_t(i * 4), uint8_t(255 - i * 4), uint8_t(i * 3), uint8_t(255 - i)}; }},
        {"X8R8G8B8", d3d::kFmtX8R8G8B8, 0, [](auto& b, int i) { Put<uint32_t>(b, uint32_t(i * 4) << 16 | uint32_t(i)); },
         [](int i) { return Rgba{uint8_t(i * 4), 0, uint8_t(i), 255}; }},
        {"A8", d3d::kFmtA8, 0, [](auto& b, int i) { Put<uint8_t>(b, uint8_t(i * 4)); },
         [](int i) { return Rgba{0, 0, 0, uint8_t(i * 4)}; }},
        {"L8", d3d::kFmtL8, 0, [](auto& b, int i) { Put<uint8_t>(b, uint8_t(i * 4)); },
         [](int i) { return Rgba{uint8_t(i * 4), uint8_t(i * 4), uint8_t(i * 4), 255}; }},
        {"A8L8", d3d::kFmtA8L8, 0, [](auto& b, int i) { Put<uint16_t>(b, uint16_t((255 - i) << 8 | i * 4)); },
         [](int i) { return Rgba{uint8_t(i * 4), uint8_t(i * 4), uint8_t(i * 4), uint8_t(255 - i)}; }},
        {"R5G6B5", d3d::kFmtR5G6B5, 1, [](auto& b, int i) { Put<uint16_t>(b, uint16_t((i & 31) << 11 | (63 - i) << 5 | (31 - (i & 31)))); },
         [](int i) { return Rgba{Unorm((i & 31) / 31.0), Unorm((63 - i) / 63.0), Unorm((31 - (i & 31)) / 31.0), 255}; }},
        {"A1R5G5B5", d3d::kFmtA1R5G5B5, 1, [](auto& b, int i) { Put<uint16_t>(b, uint16_t((i & 1) << 15 | (i & 31) << 10 | (i >> 1) << 5 | 7)); },
         [](int i) { return Rgba{Unorm((i & 31) / 31.0), Unorm((i >> 1) / 31.0), Unorm(7 / 31.0), uint8_t((i & 1) * 255)}; }},
        {"X1R5G5B5", d3d::kFmtX1R5G5B5, 1, [](auto& b, int i) { Put<uint16_t>(b, uint16_t((i & 31) << 10)); },
         [](int i) { return Rgba{Unorm((i & 31) / 31.0), 0, 0, 255}; }},
        {"A4R4G4B4", d3d::kFmtA4R4G4B4, 1, [](auto& b, int i) { Put<uint16_t>(b, uint16_t((15 - (i & 15)) << 12 | (i & 15) << 8 | (i >> 2) << 4 | 3)); },
         [](int i) { return Rgba{uint8_t((i & 15) * 17), uint8_t((i >> 2) * 17), 51, uint8_t((15 - (i & 15)) * 17)}; }},
        {"A2R10G10B10", d3d::kFmtA2R10G10B10, 1, [](auto& b, int i) { Put<uint32_t>(b, uint32_t(i & 3) << 30 | uint32_t(i * 16) << 20 | uint32_t(1023 - i * 16) << 10 | uint32_t(i)); },
         [](int i) { return Rgba{Unorm(i * 16 / 1023.0), Unorm((1023 - i * 16) / 1023.0), Unorm(i / 1023.0), Unorm((i & 3) / 3.0)}; }},
        {"A2B10G10R10", d3d::kFmtA2B10G10R10, 1, [](auto& b, int i) { Put<uint32_t>(b, uint32_t(3) << 30 | uint32_t(i * 16) << 20 | uint32_t(i * 8)); },
         [](int i) { return Rgba{Unorm(i * 8 / 1023.0), 0, Unorm(i * 16 / 1023.0), 255}; }},
        {"L16", d3d::kFmtL16, 1, [](auto& b, int i) { Put<uint16_t>(b, uint16_t(i * 1000)); },
         [](int i) { const uint8_t l = Unorm(i * 1000 / 65535.0); return Rgba{l, l, l, 255}; }},
        {"G16R16", d3d::kFmtG16R16, 1, [](auto& b, int i) { Put<uint16_t>(b, uint16_t(i * 1000)); Put<uint16_t>(b, uint16_t(65535 - i * 1000)); },
         [](int i) { return Rgba{Unorm(i * 1000 / 65535.0), Unorm((65535 - i * 1000) / 65535.0), 255, 255}; }},
        {"A16B16G16R16", d3d::kFmtA16B16G16R16, 1,
         [](auto& b, int i) { for (int c = 0; c < 4; ++c) Put<uint16_t>(b, uint16_t((i + c * 5) * 800)); },
         [](int i) { return Rgba{Unorm(i * 800 / 65535.0), Unorm((i + 5) * 800 / 65535.0), Unorm((i + 10) * 800 / 65535.0), Unorm((i + 15) * 800 / 65535.0)}; }},
        {"R16F", d3d::kFmtR16F, 1, [f](auto& b, int i) { Put<uint16_t>(b, Half(f(i))); },
         [](int i) { return Rgba{Unorm(i / 64.0), 255, 255, 255}; }},
        {"G16R16F", d3d::kFmtG16R16F, 1, [f](auto& b, int i) { Put<uint16_t>(b, Half(f(i))); Put<uint16_t>(b, Half(f(64 - i))); },
         [](int i) { return Rgba{Unorm(i / 64.0), Unorm((64 - i) / 64.0), 255, 255}; }},
        {"A16B16G16R16F", d3d::kFmtA16B16G16R16F, 1,
         [f](auto& b, int i) { for (int c = 0; c < 4; ++c) Put<uint16_t>(b, Half(f((i + c * 16) % 65))); },
         [](int i) { return Rgba{Unorm(i / 64.0), Unorm((i + 16) % 65 / 64.0), Unorm((i + 32) % 65 / 64.0), Unorm((i + 48) % 65 / 64.0)}; }},
        {"R32F", d3d::kFmtR32F, 1, [f](auto& b, int i) { Put<float>(b, f(i)); },
         [](int i) { return Rgba{Unorm(i / 64.0), 255, 255, 255}; }},
        {"G32R32F", d3d::kFmtG32R32F, 1, [f](auto& b, int i) { Put<float>(b, f(i)); Put<float>(b, f(64 - i)); },
         [](int i) { return Rgba{Unorm(i / 64.0), Unorm((64 - i) / 64.0), 255, 255}; }},
        {"A32B32G32R32F", d3d::kFmtA32B32G32R32F, 1,
         [f](auto& b, int i) { for (int c = 0; c < 4; ++c) Put<float>(b, f((i + c * 16) % 65)); },
         [](int i) { return Rgba{Unorm(i / 64.0), Unorm((i + 16) % 65 / 64.0), Unorm((i + 32) % 65 / 64.0), Unorm((i + 48) % 65 / 64.0)}; }},
    };
    for (const PlainRow& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<d3d::Texture> texture;
        ASSERT_EQ(rig.Device().CreateTexture(8, 8, 1, 0, row.format, d3d::kPoolManaged, texture), d3d::kOk);
        std::vector<uint8_t> bytes;
        std::vector<Rgba> expected;
        for (int i = 0; i < 64; ++i) {
            row.texel(bytes, i);
            expected.push_back(row.expected(i));
        }
        ASSERT_EQ(d3d::LoadLevelFromMemory(*texture, 0, row.format, bytes.data(), uint32_t(bytes.size() / 8), 8, 8),
                  d3d::kOk);
        EXPECT_TRUE(SamePicture(std::string("format-") + row.name, Draw(*texture), expected, 8, 8, row.tolerance));
    }
}

// Colour blocks: red 565 and blue 565 endpoints, texel index (x + y) & 3.
std::vector<uint8_t> ColourBlock(bool threeColour) {
    std::vector<uint8_t> b;
    Put<uint16_t>(b, threeColour ? 0x001F : 0xF800);
    Put<uint16_t>(b, threeColour ? 0xF800 : 0x001F);
    uint32_t indices = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) indices |= uint32_t((x + y) & 3) << (2 * (y * 4 + x));
    Put<uint32_t>(b, indices);
    return b;
}
// A single-channel block: endpoints 255 and 0, index (x + 2y) & 7 (six-value mode).
std::vector<uint8_t> ChannelBlock() {
    std::vector<uint8_t> b = {255, 0};
    uint64_t indices = 0;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) indices |= uint64_t((x + 2 * y) & 7) << (3 * (y * 4 + x));
    for (int k = 0; k < 6; ++k) b.push_back(uint8_t(indices >> (8 * k)));
    return b;
}

double ColourOf(int index, bool threeColour, int channel) { // channel 0 red, 2 blue
    const double c0 = threeColour ? (channel == 2) : (channel == 0), c1 = 1.0 - c0;
    if (threeColour) return index == 0 ? c0 : index == 1 ? c1 : index == 2 ? 0.5 : 0.0;
    return index == 0 ? c0 : index == 1 ? c1 : index == 2 ? (2 * c0 + c1) / 3 : (c0 + 2 * c1) / 3;
}
double ChannelOf(int index) {
    if (index == 0) return 1.0;
    if (index == 1) return 0.0;
    return (8.0 - index) / 7.0; // (a0 * (8 - i) + a1 * (i - 1)) / 7
}

TEST_F(GlFormatPictures, CompressedBlocksDecodeTheirEndpointsExactly) {
    struct Row {
        const char* name;
        uint32_t format;
        std::function<std::vector<uint8_t>(int block)> block;
        std::function<Rgba(int block, int x, int y)> expected;
    };
    const auto colour = [](bool three, int x, int y, uint8_t alpha) {
        const int i = (x + y) & 3;
        if (three && i == 3) return Rgba{0, 0, 0, 0};
        return Rgba{Unorm(ColourOf(i, three, 0)), 0, Unorm(ColourOf(i, three, 2)), alpha};
    };
    const Row rows[] = {
        {"DXT1 (blocks 1 and 3 in the three-colour mode)", d3d::kFmtDXT1,
         [](int block) { return ColourBlock(block & 1); },
         [colour](int block, int x, int y) { return colour(block & 1, x, y, 255); }},
        {"DXT3", d3d::kFmtDXT3,
         [](int) {
             std::vector<uint8_t> b;
             for (int k = 0; k < 8; ++k) b.push_back(uint8_t((2 * k + 1) << 4 | (2 * k)));
             const std::vector<uint8_t> c = ColourBlock(false);
             b.insert(b.end(), c.begin(), c.end());
             return b;
         },
         [colour](int, int x, int y) { return colour(false, x, y, uint8_t((y * 4 + x) * 17)); }},
        {"DXT5", d3d::kFmtDXT5,
         [](int) {
             std::vector<uint8_t> b = ChannelBlock();
             const std::vector<uint8_t> c = ColourBlock(false);
             b.insert(b.end(), c.begin(), c.end());
             return b;
         },
         [colour](int, int x, int y) { return colour(false, x, y, Unorm(ChannelOf((x + 2 * y) & 7))); }},
        {"ATI2 (red, then green)", d3d::kFmtATI2,
         [](int) {
             std::vector<uint8_t> b = ChannelBlock();
             b.push_back(0);
             b.push_back(255); // green endpoints reversed: 0 then 255
             const std::vector<uint8_t> red = ChannelBlock();
             b.insert(b.end(), red.begin() + 2, red.end());
             return b;
         },
         [](int, int x, int y) {
             const int i = (x + 2 * y) & 7;
             // With a0 <= a1 the block has four interpolated values and 0 and 1.
             const double g = i == 0 ? 0.0 : i == 1 ? 1.0 : i == 6 ? 0.0 : i == 7 ? 1.0 : (i - 1) / 5.0;
             return Rgba{Unorm(ChannelOf(i)), Unorm(g), 255, 255};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::unique_ptr<d3d::Texture> texture;
        ASSERT_EQ(rig.Device().CreateTexture(8, 8, 1, 0, row.format, d3d::kPoolManaged, texture), d3d::kOk);
        std::vector<uint8_t> bytes;
        for (int block = 0; block < 4; ++block) {
            const std::vector<uint8_t> b = row.block(block);
            bytes.insert(bytes.end(), b.begin(), b.end());
        }
        const uint32_t pitch = uint32_t(bytes.size() / 2);
        ASSERT_EQ(d3d::LoadLevelFromMemory(*texture, 0, row.format, bytes.data(), pitch, 8, 8), d3d::kOk);
        const std::vector<Rgba> actual = Draw(*texture);
        std::vector<Rgba> expected;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x) expected.push_back(row.expected((y / 4) * 2 + x / 4, x & 3, y & 3));
        EXPECT_TRUE(SamePicture(std::string("blocks-") + row.name, actual, expected, 8, 8, 1));
        // Endpoint texels are exact.
        EXPECT_EQ(actual[0], expected[0]);
        EXPECT_EQ(actual[1], expected[1]);
    }
}

// What a texture with only its smallest levels loaded draws: the levels above are left
// out by the level of detail the texture sets when its loads unlock.
TEST_F(GlFormatPictures, OnlyTheLoadedLevelsAreSampled) {
    std::unique_ptr<d3d::Texture> texture;
    ASSERT_EQ(rig.Device().CreateTexture(8, 8, 4, 0, d3d::kFmtA8R8G8B8, d3d::kPoolManaged, texture), d3d::kOk);
    const uint32_t colours[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFF00u};
    for (uint32_t level = 2; level < 4; ++level) {
        const uint32_t side = 8u >> level;
        std::vector<uint32_t> texels(size_t(side) * side, colours[level]);
        ASSERT_EQ(d3d::LoadLevelFromMemory(*texture, level, d3d::kFmtA8R8G8B8, texels.data(), side * 4, side, side),
                  d3d::kOk);
    }
    texture->SetLOD(std::min(4u - 2u, 4u - 1u)); // 4 allocated, 2 loaded
    const std::vector<Rgba> actual = Draw(*texture);
    EXPECT_TRUE(SamePicture("loaded-levels", actual, std::vector<Rgba>(64, Rgba{0, 0, 255, 255}), 8, 8));
}

} // namespace

namespace {

// A render target cannot be locked: the surface copy reads it back through the device,
// converting on the way, and refuses without a device.
TEST_F(GlFormatPictures, ARenderTargetCopiesOutThroughTheDevice) {
    d3d::Device& dev = rig.Device();
    std::unique_ptr<d3d::Texture> target, a8r8g8b8, a4r4g4b4;
    ASSERT_EQ(dev.CreateTexture(4, 4, 1, d3d::kUsageRenderTarget, d3d::kFmtA8R8G8B8, d3d::kPoolDefault, target),
              d3d::kOk);
    ASSERT_EQ(dev.CreateTexture(4, 4, 1, 0, d3d::kFmtA8R8G8B8, d3d::kPoolScratch, a8r8g8b8), d3d::kOk);
    ASSERT_EQ(dev.CreateTexture(4, 4, 1, 0, d3d::kFmtA4R4G4B4, d3d::kPoolScratch, a4r4g4b4), d3d::kOk);
    dev.SetRenderTarget(0, target->GetSurfaceLevel(0));
    dev.Clear(d3d::kClearTarget, 0xFF336699u, 1.0f, 0);
    EXPECT_EQ(d3d::CopyLevel(*target, 0, *a8r8g8b8, 0), d3d::kInvalidCall);
    ASSERT_EQ(d3d::CopyLevel(*target, 0, *a8r8g8b8, 0, &dev), d3d::kOk);
    ASSERT_EQ(d3d::CopyLevel(*target, 0, *a4r4g4b4, 0, &dev), d3d::kOk);
    d3d::LockedRect locked;
    ASSERT_EQ(a8r8g8b8->LockRect(0, locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
    uint32_t argb = 0;
    std::memcpy(&argb, static_cast<const uint8_t*>(locked.pBits) + 3 * locked.Pitch + 12, 4);
    EXPECT_EQ(argb, 0xFF336699u);
    a8r8g8b8->UnlockRect(0);
    ASSERT_EQ(a4r4g4b4->LockRect(0, locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
    uint16_t packed = 0;
    std::memcpy(&packed, locked.pBits, 2);
    EXPECT_EQ(packed, 0xF369u);
    a4r4g4b4->UnlockRect(0);
    rig.Restart();
}

} // namespace
