#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <cstring>
#include <vector>

#include "renderdevice/RenderDevice.h"
#include "renderdevice/VertexConversion.h"

namespace {

using VC = K3VertexComponent;

std::vector<uint8_t> ConversionBytesOf(uint32_t word) {
    std::vector<uint8_t> b(4);
    std::memcpy(b.data(), &word, 4);
    return b;
}

template <typename T>
std::vector<uint8_t> ConversionBytesOf(std::initializer_list<T> values) {
    std::vector<uint8_t> b(values.size() * sizeof(T));
    std::memcpy(b.data(), values.begin(), b.size());
    return b;
}

// Without SHORT2N/4N: what a device without those declaration types answers.
uint32_t ConversionSupportNoShorts(uint32_t t) {
    static const uint32_t table[] = {VC::eVTypeNone, VC::eVTypeFloat, VC::eVTypeFloat, VC::eVTypeU8N,
                                     VC::eVTypeFloat, VC::eVTypeU16N, VC::eVTypeFloat, VC::eVTypeFloat,
                                     VC::eVTypeU8,   VC::eVTypeS16,   VC::eVTypeFloat};
    return t < 11 ? table[t] : uint32_t(VC::eVTypeFloat);
}

uint32_t ConversionSupportShorts(uint32_t t) {
    return t == VC::eVTypeS8N ? uint32_t(VC::eVTypeS16N) : ConversionSupportNoShorts(t);
}

VertexComponentSlots ConversionLayout(std::initializer_list<std::array<uint32_t, 4>> slots) {
    VertexComponentSlots c;
    for (const auto& s : slots) c[int32_t(s[0])] = {s[1], s[2], int32_t(s[3])};
    return c;
}

TEST(VertexConversion, DecodeTablePerType) {
    const struct {
        int32_t type;
        uint32_t count;
        std::vector<uint8_t> bytes;
        std::vector<float> expected;
    } rows[] = {
        {VC::eVTypeFloat, 2, ConversionBytesOf<float>({1.5f, -0.25f}), {1.5f, -0.25f}},
        {VC::eVTypeS8N, 3, {0x81, 0x80, 0x7F}, {-1.0f, -128.0f / 127.0f, 1.0f}},
        {VC::eVTypeU8N, 2, {0xFF, 0x00}, {1.0f, 0.0f}},
        {VC::eVTypeS16N, 2, ConversionBytesOf<int16_t>({-32767, 16384}), {-1.0f, 16384.0f / 32767.0f}},
        {VC::eVTypeU16N, 1, ConversionBytesOf<uint16_t>({65535}), {1.0f}},
        {VC::eVTypeS8, 2, {0xFE, 0x05}, {-2.0f, 5.0f}},
        {VC::eVTypeU8, 1, {0xFE}, {254.0f}},
        {VC::eVTypeS16, 1, ConversionBytesOf<int16_t>({-300}), {-300.0f}},
        {VC::eVTypeU16, 1, ConversionBytesOf<uint16_t>({60000}), {60000.0f}},
        // x, y: 11-bit q/1023 above 0 and q/1024 below; z: 10-bit with 511 and 512.
        {VC::eVTypeN11_11_10, 3, ConversionBytesOf(0x802003FFu), {1.0f, -1.0f, -1.0f}},
        {VC::eVTypeN11_11_10, 3, ConversionBytesOf(0x7FC00FFFu), {-1.0f / 1024.0f, 1.0f / 1023.0f, 1.0f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        ASSERT_EQ(VertexComponentBytes(row.type, row.count), row.bytes.size());
        std::vector<float> out(row.expected.size(), 99.0f);
        DecodeVertexComponent(row.type, row.count, row.bytes.data(), out.data());
        for (size_t i = 0; i < out.size(); ++i) EXPECT_FLOAT_EQ(out[i], row.expected[i]) << i;
    }
}

TEST(VertexConversion, EncodeTablePerType) {
    const struct {
        int32_t type;
        std::vector<float> values;
        std::vector<float> divisors;
        std::vector<uint8_t> expected;
    } rows[] = {
        {VC::eVTypeFloat, {3.25f}, {8.0f}, ConversionBytesOf<float>({3.25f})}, // floats keep their value
        // Normalised types: divided, clamped, scaled and truncated.
        {VC::eVTypeS8N, {0.5f, -2.0f, 0.5f}, {1.0f, 1.0f, 2.0f}, {63, 0x81, 31}},
        {VC::eVTypeU8N, {-0.5f, 0.999f, 2.0f}, {1.0f, 1.0f, 1.0f}, {0, 254, 255}},
        {VC::eVTypeS16N, {-0.5f, 1.0f}, {1.0f, 4.0f}, ConversionBytesOf<int16_t>({-16383, 8191})},
        {VC::eVTypeU16N, {0.5f, -1.0f}, {1.0f, 1.0f}, ConversionBytesOf<uint16_t>({32767, 0})},
        // Whole-number types: floor(v + 0.5), held inside the type's range.
        {VC::eVTypeS8, {2.5f, -2.5f, 300.0f}, {1.0f, 1.0f, 1.0f}, {3, 0xFE, 127}},
        {VC::eVTypeU8, {254.49f, -1.0f}, {1.0f, 1.0f}, {254, 0}},
        {VC::eVTypeS16, {-1.5f, -40000.0f}, {1.0f, 1.0f}, ConversionBytesOf<int16_t>({-1, -32768})},
        {VC::eVTypeU16, {65535.4f}, {1.0f}, ConversionBytesOf<uint16_t>({65535})},
        // Packed: trunc(v x 1023) above 0, -trunc(-v x 1024) masked to 11 bits otherwise; z with 511/512.
        {VC::eVTypeN11_11_10, {1.0f, -1.0f, 0.5f}, {1.0f, 1.0f, 1.0f}, ConversionBytesOf(0x3FE003FFu)},
        {VC::eVTypeN11_11_10, {1.0f, 0.0f, -0.25f}, {2.0f, 1.0f, 1.0f}, ConversionBytesOf(0xE00001FFu)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.type);
        const uint32_t count = row.type == VC::eVTypeN11_11_10 ? 3 : uint32_t(row.values.size());
        std::vector<uint8_t> out(row.expected.size() + 1, 0xCD);
        EncodeVertexComponent(row.type, count, row.values.data(), row.divisors.data(), out.data());
        EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.end() - 1), row.expected);
        EXPECT_EQ(out.back(), 0xCD); // nothing past the component
    }
    // NaN never reaches an integer conversion.
    const float nan[] = {std::numeric_limits<float>::quiet_NaN()};
    for (int32_t type : {int32_t(VC::eVTypeS8N), int32_t(VC::eVTypeU16N), int32_t(VC::eVTypeS16)}) {
        uint8_t out[2] = {0xCD, 0xCD};
        EncodeVertexComponent(type, 1, nan, nullptr, out);
        EXPECT_EQ(out[0], 0) << type;
    }
}

TEST(VertexConversion, DeviceLayoutWithoutShortsWidensTheNormalToFloats) {
    // position 3 floats at 0, normal 3 x S8N at 12, UV1 2 floats at 16, size 24.
    const VertexComponentSlots stored =
        ConversionLayout({{0, 0, 3, VC::eVTypeFloat}, {2, 12, 3, VC::eVTypeS8N}, {1, 16, 2, VC::eVTypeFloat}});
    DeviceVertexLayout layout;
    ASSERT_TRUE(BuildDeviceVertexLayout(stored, 24, ConversionSupportNoShorts, layout));
    EXPECT_TRUE(layout.mbChanged);
    EXPECT_EQ(layout.mVertSize, 32);
    EXPECT_EQ(layout.mComponents[0].mOffset, 0u);
    EXPECT_EQ(layout.mComponents[2].mOffset, 12u);
    EXPECT_EQ(layout.mComponents[2].mType, VC::eVTypeFloat);
    EXPECT_EQ(layout.mComponents[1].mOffset, 24u);
    EXPECT_EQ(layout.mComponents[1].mType, VC::eVTypeFloat);

    std::vector<uint8_t> src(24 * 2, 0);
    const float pos[2][3] = {{1, 2, 3}, {4, 5, 6}}, uv[2][2] = {{0.25f, 0.5f}, {0.75f, 1}};
    const int8_t normal[2][3] = {{127, -127, 0}, {-128, 64, 1}};
    for (int v = 0; v < 2; ++v) {
        std::memcpy(&src[24 * v], pos[v], 12);
        std::memcpy(&src[24 * v + 12], normal[v], 3);
        std::memcpy(&src[24 * v + 16], uv[v], 8);
    }
    std::vector<uint8_t> dst(32 * 2 + 1, 0xCD);
    ASSERT_TRUE(ConvertVertices(dst.data(), layout.mComponents, layout.mVertSize, src.data(), stored, 24, 2));
    EXPECT_EQ(dst.back(), 0xCD);
    for (int v = 0; v < 2; ++v) {
        float got[8];
        std::memcpy(got, &dst[32 * v], 32);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(got[i], pos[v][i]);
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(got[3 + i], float(normal[v][i]) / 127.0f); // floats: no divisor
        for (int i = 0; i < 2; ++i) EXPECT_EQ(got[6 + i], uv[v][i]);
    }
}

TEST(VertexConversion, SignedBytesToShortsScaleLaterVerticesByTheLargestMagnitude) {
    const VertexComponentSlots stored = ConversionLayout({{2, 0, 2, VC::eVTypeS8N}, {1, 4, 1, VC::eVTypeFloat}});
    DeviceVertexLayout layout;
    ASSERT_TRUE(BuildDeviceVertexLayout(stored, 8, ConversionSupportShorts, layout));
    EXPECT_EQ(layout.mComponents[2].mType, VC::eVTypeS16N);
    EXPECT_EQ(layout.mComponents[1].mOffset, 4u); // 2 bytes and 4 bytes both round to 4
    EXPECT_EQ(layout.mVertSize, 8);
    EXPECT_TRUE(layout.mbChanged);

    // Element 0: 127, then -128 (divisor becomes 128/127), then 127 again; element 1 stays 64.
    const int8_t normal[3][2] = {{127, 64}, {-128, 64}, {127, 64}};
    std::vector<uint8_t> src(8 * 3, 0);
    for (int v = 0; v < 3; ++v) std::memcpy(&src[8 * v], normal[v], 2);
    std::vector<uint8_t> dst(8 * 3, 0);
    ASSERT_TRUE(ConvertVertices(dst.data(), layout.mComponents, 8, src.data(), stored, 8, 3));
    const int16_t expected[3][2] = {{32767, 16512}, {-32767, 16512}, {32511, 16512}};
    for (int v = 0; v < 3; ++v) {
        int16_t got[2];
        std::memcpy(got, &dst[8 * v], 4);
        EXPECT_EQ(got[0], expected[v][0]) << v;
        EXPECT_EQ(got[1], expected[v][1]) << v;
    }
}

TEST(VertexConversion, PackedNormalsBecomeTheirDecodedFloats) {
    const VertexComponentSlots stored = ConversionLayout({{2, 0, 3, VC::eVTypeN11_11_10}, {1, 4, 1, VC::eVTypeU16}});
    DeviceVertexLayout layout;
    ASSERT_TRUE(BuildDeviceVertexLayout(stored, 8, ConversionSupportNoShorts, layout));
    EXPECT_EQ(layout.mVertSize, 16); // the packed word grows by 8; the U16 (as a float) stays 4 wide
    EXPECT_EQ(layout.mComponents[1].mOffset, 12u);
    const uint32_t packed = 0x802003FFu;
    std::vector<uint8_t> src(8, 0);
    std::memcpy(src.data(), &packed, 4);
    src[4] = 7;
    std::vector<uint8_t> dst(16, 0);
    ASSERT_TRUE(ConvertVertices(dst.data(), layout.mComponents, 16, src.data(), stored, 8, 1));
    float got[4];
    std::memcpy(got, dst.data(), 16);
    EXPECT_EQ(got[0], 1.0f);
    EXPECT_EQ(got[1], -1.0f);
    EXPECT_EQ(got[2], -1.0f);
    EXPECT_EQ(got[3], 7.0f);
}

TEST(VertexConversion, UnchangedLayoutIsNotAConversion) {
    const VertexComponentSlots stored = ConversionLayout({{0, 0, 3, VC::eVTypeFloat}, {5, 12, 4, VC::eVTypeU8N}});
    DeviceVertexLayout layout;
    ASSERT_TRUE(BuildDeviceVertexLayout(stored, 16, ConversionSupportNoShorts, layout));
    EXPECT_FALSE(layout.mbChanged);
    EXPECT_EQ(layout.mVertSize, 16);
    EXPECT_EQ(layout.mComponents[5].mOffset, 12u);
}

TEST(VertexConversion, LayoutsOutsideTheirVertexAreRefusedBeforeAnyWrite) {
    const struct {
        const char* what;
        VertexComponentSlots components;
        int32_t vertSize;
    } rows[] = {
        {"offset + size past the vertex", ConversionLayout({{0, 0, 3, VC::eVTypeFloat}, {2, 22, 3, VC::eVTypeS8N}}), 24},
        {"offset alone past the vertex", ConversionLayout({{2, 0xFFFFFFF0u, 3, VC::eVTypeS8N}}), 24},
        {"a count whose size overflows", ConversionLayout({{0, 4, 0x40000001u, VC::eVTypeFloat}}), 24},
        {"an unknown type", ConversionLayout({{0, 0, 1, 11}}), 24},
        {"a negative type", ConversionLayout({{0, 0, 1, uint32_t(-3)}}), 24},
        {"a vertex size of 0 with a component", ConversionLayout({{0, 0, 1, VC::eVTypeS8N}}), 0},
        {"a negative vertex size", ConversionLayout({}), -4},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(IsVertexLayoutInside(row.components, row.vertSize));
        DeviceVertexLayout layout;
        layout.mVertSize = 77;
        EXPECT_FALSE(BuildDeviceVertexLayout(row.components, row.vertSize, ConversionSupportNoShorts, layout));
        EXPECT_EQ(layout.mVertSize, 77);
        // As the source and as the destination of a conversion: nothing written.
        std::vector<uint8_t> src(64, 0x11), dst(64, 0xCD);
        const VertexComponentSlots sane = ConversionLayout({{0, 0, 1, VC::eVTypeFloat}});
        EXPECT_FALSE(ConvertVertices(dst.data(), sane, 4, src.data(), row.components, row.vertSize, 2));
        EXPECT_FALSE(ConvertVertices(dst.data(), row.components, row.vertSize, src.data(), sane, 4, 2));
        EXPECT_EQ(dst, std::vector<uint8_t>(64, 0xCD));
    }
    // Slots that disagree between the two layouts are refused too.
    std::vector<uint8_t> src(16, 0), dst(16, 0xCD);
    EXPECT_FALSE(ConvertVertices(dst.data(), ConversionLayout({{1, 0, 2, VC::eVTypeFloat}}), 8, src.data(),
                                 ConversionLayout({{0, 0, 2, VC::eVTypeFloat}}), 8, 1));
    EXPECT_FALSE(ConvertVertices(dst.data(), ConversionLayout({{0, 0, 3, VC::eVTypeFloat}}), 12, src.data(),
                                 ConversionLayout({{0, 0, 2, VC::eVTypeFloat}}), 8, 1));
    EXPECT_EQ(dst, std::vector<uint8_t>(16, 0xCD));
}

} // namespace
