#include <gtest/gtest.h>

#include <string>

#include "core/Base64.h"
#include "core/EngineHeap.h"

namespace {

// Encodes or decodes and frees the engine-heap block; "null" marks a refusal.
std::string Encode(const std::string& bytes) {
    size_t n = 99;
    char* out = Base64Encode(bytes.data(), bytes.size(), &n);
    if (!out) return "null";
    std::string text(out, n);
    EngineHeap::Free(out);
    return text;
}

std::string Decode(const std::string& text) {
    size_t n = 99;
    uint8_t* out = Base64Decode(text.data(), text.size(), &n);
    if (!out) return "null";
    std::string bytes(reinterpret_cast<char*>(out), n);
    EngineHeap::Free(out);
    return bytes;
}

} // namespace

// RFC 4648 section 10, both ways.
TEST(Base64, MatchesTheRfcVectorsBothWays) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {
        {"", ""},          {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Encode(c.bytes), c.text);
        EXPECT_EQ(Decode(c.text), c.bytes);
    }
}

TEST(Base64, RoundTripsEveryByteValue) {
    std::string all;
    for (int i = 0; i < 256; ++i) all += char(i);
    for (size_t n : {size_t(253), size_t(254), size_t(255), size_t(256)})
        EXPECT_EQ(Decode(Encode(all.substr(0, n))), all.substr(0, n)) << n;
}

TEST(Base64, RefusesALengthNotAMultipleOfFour) {
    EXPECT_EQ(Decode("Zm9vY"), "null");
    EXPECT_EQ(Decode("Zg="), "null");
    size_t n = 99;
    EXPECT_EQ(Base64Decode(nullptr, 4, &n), nullptr);
    EXPECT_EQ(n, 0u);
}

TEST(Base64, ReadsForeignCharactersAsZero) {
    EXPECT_EQ(Decode("****"), std::string(3, '\0'));
    EXPECT_EQ(Decode("Z*=="), "d"); // 'Z' = 25, '*' = 0: 011001 000000 -> 0x64
    EXPECT_EQ(Decode("Zg=A"), Decode("ZgAA")); // '=' inside reads as 0 too
}
