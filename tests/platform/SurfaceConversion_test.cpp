// The layer's surface load between formats (D3DX's conversion), on fake textures.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/FakeDirect3D9.h"
#include "Platform/SurfaceConversion.h"

namespace {

namespace d3d = plat::d3d9;

std::unique_ptr<d3d::Device> FakeDevice(d3d::FakeBackend& backend) {
    std::unique_ptr<d3d::Direct3D> d3d9 = backend.Create9(d3d::kSdkVersion);
    d3d::PresentParameters pp;
    pp.BackBufferWidth = pp.BackBufferHeight = 4;
    std::unique_ptr<d3d::Device> device;
    EXPECT_EQ(d3d9->CreateDevice(0, d3d::kDevTypeHal, nullptr, 0, pp, nullptr, device), d3d::kOk);
    return device;
}

std::vector<uint8_t> Bytes(std::initializer_list<uint32_t> words, size_t size) {
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (size_t i = 0; i < size; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
}

TEST(SurfaceConversion, LoadsConvertBetweenFormats) {
    struct Row {
        const char* what;
        uint32_t from;
        std::vector<uint8_t> source; // one texel (a whole block for DXT1)
        uint32_t to;
        std::vector<uint8_t> expected; // the converted texel, or empty when refused
    };
    const Row rows[] = {
        {"ARGB8 to 565", d3d::kFmtA8R8G8B8, Bytes({0x80FF4000}, 4), d3d::kFmtR5G6B5, Bytes({0xFA00}, 2)},
        {"ARGB8 to A8", d3d::kFmtA8R8G8B8, Bytes({0x80FF4000}, 4), d3d::kFmtA8, {0x80}},
        {"L8 spreads to red, green and blue", d3d::kFmtL8, {0x40}, d3d::kFmtA8R8G8B8, Bytes({0xFF404040}, 4)},
        {"A8 has black colour", d3d::kFmtA8, {0x7F}, d3d::kFmtA8R8G8B8, Bytes({0x7F000000}, 4)},
        {"R16F reads 1 in its missing channels", d3d::kFmtR16F, Bytes({0x3800}, 2), d3d::kFmtA8R8G8B8,
         Bytes({0xFF80FFFF}, 4)},
        {"G16R16 reads 1 in blue and alpha", d3d::kFmtG16R16, Bytes({0x0000FFFF}, 4), d3d::kFmtA8R8G8B8,
         Bytes({0xFFFF00FF}, 4)},
        {"2101010 rounds to 8 bits", d3d::kFmtA2R10G10B10, Bytes({0xFFF00200}, 4), d3d::kFmtA8R8G8B8,
         Bytes({0xFFFF0080}, 4)},
        {"ARGB8 to half floats", d3d::kFmtA8R8G8B8, Bytes({0xFF00FF00}, 4), d3d::kFmtA16B16G16R16F,
         Bytes({0x0000, 0x3C00, 0x0000, 0x3C00}, 2)},
        {"a DXT1 block decodes", d3d::kFmtDXT1, Bytes({0x0000F800, 0}, 4), d3d::kFmtA8R8G8B8, Bytes({0xFFFF0000}, 4)},
        {"no block format is encoded", d3d::kFmtA8R8G8B8, Bytes({0xFFFFFFFF}, 4), d3d::kFmtDXT1, {}},
        {"ATI2 is not decoded", d3d::kFmtATI2, std::vector<uint8_t>(16, 0), d3d::kFmtA8R8G8B8, {}},
    };
    d3d::FakeBackend backend;
    std::unique_ptr<d3d::Device> device = FakeDevice(backend);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const bool block = d3d::GetFormatBlock(row.from).width == 4;
        std::unique_ptr<d3d::Texture> texture;
        ASSERT_EQ(device->CreateTexture(4, 4, 1, 0, row.to, d3d::kPoolManaged, texture), d3d::kOk);
        const uint32_t w = block ? 4 : 1;
        const d3d::HRESULT hr = d3d::LoadLevelFromMemory(*texture, 0, row.from, row.source.data(),
                                                          uint32_t(row.source.size()), w, w);
        if (row.expected.empty()) {
            EXPECT_EQ(hr, d3d::kInvalidCall);
            continue;
        }
        ASSERT_EQ(hr, d3d::kOk);
        d3d::LockedRect locked;
        ASSERT_EQ(texture->LockRect(0, locked, nullptr, d3d::kLockReadOnly), d3d::kOk);
        const auto* bits = static_cast<const uint8_t*>(locked.pBits);
        EXPECT_EQ(std::vector<uint8_t>(bits, bits + row.expected.size()), row.expected);
        texture->UnlockRect(0);
    }
}

TEST(SurfaceConversion, HalfFloats) {
    const std::pair<float, uint16_t> rows[] = {{0.5f, 0x3800},   {1.0f, 0x3C00},        {-2.0f, 0xC000},
                                               {65504.0f, 0x7BFF}, {1e6f, 0x7C00},      {0x1p-24f, 0x0001},
                                               {0.0f, 0x0000},   {1.0f / 3.0f, 0x3555}};
    for (const auto& [value, half] : rows) {
        EXPECT_EQ(d3d::FloatToHalf(value), half) << value;
        if (half != 0x7C00 && half != 0x3555) {
            EXPECT_EQ(d3d::HalfToFloat(half), value) << value;
        }
    }
}

} // namespace
