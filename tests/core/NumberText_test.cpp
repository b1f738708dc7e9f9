#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "core/NumberText.h"
#include "core/QuantizedFloat.h"

TEST(NumberText, WritesDecimalAndHexText) {
    EXPECT_EQ(IntToString(std::numeric_limits<int32_t>::min()), "-2147483648");
    EXPECT_EQ(IntToString(0), "0");
    EXPECT_EQ(UIntToString(4294967295u), "4294967295");
    EXPECT_EQ(UInt64ToString(std::numeric_limits<uint64_t>::max()), "18446744073709551615");
    EXPECT_EQ(FloatToString(1.5f), "1.500000");
    EXPECT_EQ(FloatToString(-0.25f), "-0.250000");
    const uint8_t bytes[] = {0x00, 0xAB, 0x0F, 0xF0};
    EXPECT_EQ(BytesToHexString(bytes, sizeof bytes), "00ab0ff0");
    EXPECT_EQ(BytesToHexString(bytes, 0), "");
}

TEST(NumberText, ParsesOnlyPlainBase10WithinRange) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t value;
    } cases[] = {
        {"0", true, 0},
        {"18446744073709551615", true, std::numeric_limits<uint64_t>::max()},
        {"007", true, 7},
        {"18446744073709551616", false, 0},
        {"", false, 0},
        {"-1", false, 0},
        {"+1", false, 0},
        {" 1", false, 0},
        {"12a", false, 0},
        {"0x10", false, 0},
    };
    for (const Case& c : cases) {
        uint64_t value = 12345;
        EXPECT_EQ(StringToUInt64(c.text, value), c.ok) << c.text;
        EXPECT_EQ(value, c.ok ? c.value : 12345u) << c.text;
    }
}

TEST(QuantizedFloat, DecodesWithinClampedBounds) {
    struct Case {
        uint32_t q, bits;
        float min, max, expected;
    } cases[] = {
        {0, 10, -1.f, 1.f, -1.f},
        {1023, 10, -1.f, 1.f, 1.f},
        {0xFFFFFC00u | 1023u, 10, -1.f, 1.f, 1.f}, // bits above the field are ignored
        {1023, 10, 1.f, -1.f, 1.f},                // bounds swapped first
        {0, 10, 1.f, -1.f, -1.f},
        {0xFFFFFFFFu, 32, 0.f, 2.f, 2.f},
        {7, 0, 3.f, 5.f, 3.f}, // no bits: the minimum, never a division by zero
        {511, 10, -2.f, 2.f, -2.f + 511.f * 4.f / 1023.f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(DecodeQuantizedFloat(c.q, c.bits, c.min, c.max), c.expected) << c.q << "/" << c.bits;
}
