#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/Blowfish.h"

namespace {

std::vector<uint8_t> Hex(const char* text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; text[i] && text[i + 1]; i += 2) out.push_back(uint8_t(std::stoul(std::string(text + i, 2), nullptr, 16)));
    return out;
}

uint32_t Word(const char* hex) { return uint32_t(std::stoul(std::string(hex, 8), nullptr, 16)); }

// The published test vectors write each block big-endian.
struct Vector {
    const char* key;
    const char* plain;
    const char* cipher;
};

const Vector kVectors[] = {
    {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
    {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
    {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
    {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
    {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
    {"1111111111111111", "0123456789ABCDEF", "7D0CC630AFDA1EC7"},
    {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
    {"7CA110454A1A6E57", "01A1D6D039776742", "59C68245EB05282B"},
    {"0131D9619DC1376E", "5CD54CA83DEF57DA", "B1B8CC0B250F09A0"},
    // Keys of other lengths: the schedule cycles through the key bytes.
    {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
    {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
    {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
    {"F0E1D2C3B4A5968778", "FEDCBA9876543210", "15750E7A4F4EC577"},
    {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210", "05044B62FA52D080"},
};

class BlowfishEngineKey : public ::testing::Test {
protected:
    void SetUp() override { Blowfish::ClearKey(); }
    void TearDown() override { Blowfish::ClearKey(); }
};

// A block as the engine stores it: each half little-endian.
std::vector<uint8_t> StoredBlock(const char* bigEndianHex) {
    std::vector<uint8_t> b = Hex(bigEndianHex);
    std::swap(b[0], b[3]);
    std::swap(b[1], b[2]);
    std::swap(b[4], b[7]);
    std::swap(b[5], b[6]);
    return b;
}

std::string WriteTemp(const std::string& name, const std::string& text) {
    const auto path = std::filesystem::temp_directory_path() / ("ge_blowfish_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
}

} // namespace

TEST(Blowfish, CipherCoreMatchesThePublishedVectors) {
    for (const Vector& v : kVectors) {
        const std::vector<uint8_t> key = Hex(v.key);
        Blowfish cipher;
        ASSERT_TRUE(cipher.Init(key.data(), key.size())) << v.key;
        uint32_t l = Word(v.plain), r = Word(v.plain + 8);
        cipher.EncryptBlock(l, r);
        EXPECT_EQ(l, Word(v.cipher)) << v.key;
        EXPECT_EQ(r, Word(v.cipher + 8)) << v.key;
        cipher.DecryptBlock(l, r);
        EXPECT_EQ(l, Word(v.plain)) << v.key;
        EXPECT_EQ(r, Word(v.plain + 8)) << v.key;
    }
}

TEST_F(BlowfishEngineKey, BuffersReadEachHalfLittleEndian) {
    for (const Vector& v : kVectors) {
        const std::vector<uint8_t> key = Hex(v.key);
        ASSERT_TRUE(Blowfish::SetKey(key.data(), key.size()));
        std::vector<uint8_t> block = StoredBlock(v.plain);
        ASSERT_TRUE(Blowfish::EncryptBuffer(block.data(), block.size()));
        EXPECT_EQ(block, StoredBlock(v.cipher)) << v.key;
        ASSERT_TRUE(Blowfish::DecryptBuffer(block.data(), block.size()));
        EXPECT_EQ(block, StoredBlock(v.plain)) << v.key;
    }
}

TEST_F(BlowfishEngineKey, RoundTripsIndependentBlocks) {
    ASSERT_TRUE(Blowfish::SetKey("test key", 8));
    std::vector<uint8_t> data(64 * 8);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 7 / 8); // repeated blocks
    const std::vector<uint8_t> original = data;
    ASSERT_TRUE(Blowfish::EncryptBuffer(data.data(), data.size()));
    EXPECT_NE(data, original);
    // Equal plain blocks give equal cipher blocks: no chaining between blocks.
    EXPECT_EQ(std::memcmp(data.data(), data.data() + 8, 8) == 0, std::memcmp(original.data(), original.data() + 8, 8) == 0);
    ASSERT_TRUE(Blowfish::DecryptBuffer(data.data() + 8, data.size() - 8)); // any whole-block span
    ASSERT_TRUE(Blowfish::DecryptBuffer(data.data(), 8));
    EXPECT_EQ(data, original);
}

TEST_F(BlowfishEngineKey, DoesNothingForAPartialBlockOrWithoutAKey) {
    std::vector<uint8_t> data(24, 0x5A);
    const std::vector<uint8_t> original = data;
    EXPECT_FALSE(Blowfish::HasKey());
    EXPECT_FALSE(Blowfish::EncryptBuffer(data.data(), data.size()));
    EXPECT_FALSE(Blowfish::DecryptBuffer(data.data(), data.size()));
    EXPECT_EQ(data, original);

    ASSERT_TRUE(Blowfish::SetKey("test key", 8));
    for (size_t n : {size_t(1), size_t(7), size_t(9), size_t(23)}) {
        EXPECT_FALSE(Blowfish::EncryptBuffer(data.data(), n)) << n;
        EXPECT_FALSE(Blowfish::DecryptBuffer(data.data(), n)) << n;
    }
    EXPECT_EQ(data, original);
    EXPECT_TRUE(Blowfish::EncryptBuffer(data.data(), 0));
    EXPECT_FALSE(Blowfish::EncryptBuffer(nullptr, 8));
}

TEST_F(BlowfishEngineKey, RefusesKeysOfNoOrTooManyBytesAndKeepsTheOldKey) {
    uint8_t key[57] = {};
    EXPECT_FALSE(Blowfish::SetKey(key, 0));
    EXPECT_FALSE(Blowfish::SetKey(key, 57));
    EXPECT_FALSE(Blowfish::SetKey(nullptr, 8));
    EXPECT_FALSE(Blowfish::HasKey());
    EXPECT_TRUE(Blowfish::SetKey(key, 56));

    ASSERT_TRUE(Blowfish::SetKey("test key", 8));
    uint8_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8}, b[8];
    std::memcpy(b, a, 8);
    Blowfish::EncryptBuffer(a, 8);
    EXPECT_FALSE(Blowfish::SetKey(key, 57));
    Blowfish::EncryptBuffer(b, 8);
    EXPECT_EQ(std::memcmp(a, b, 8), 0);
}

TEST_F(BlowfishEngineKey, KeyTextIsHexDigitsWithWhitespaceIgnored) {
    // ok: the text gives a key; reference: that key is 01 23 45 67 89 AB CD EF.
    const struct {
        std::string text;
        bool ok, reference;
    } cases[] = {
        {"0123456789ABCDEF", true, true},
        {" 01 23 45\n67\t89 ab\r\ncd ef \n", true, true},
        {std::string(112, 'a'), true, false},  // 56 bytes, the most
        {"0123456789abcdef0", false, false},   // half a byte left over
        {"0x0123456789ABCDEF", false, false},
        {"0123456789ABCDEG", false, false},
        {std::string("01234567\0" "89ABCDEF", 17), false, false},
        {"", false, false},
        {"   \n", false, false},
        {std::string(114, 'a'), false, false}, // 57 bytes
    };
    const std::vector<uint8_t> key = Hex("0123456789ABCDEF");
    ASSERT_TRUE(Blowfish::SetKey(key.data(), key.size()));
    uint8_t expected[8] = {};
    Blowfish::EncryptBuffer(expected, 8);

    for (const auto& c : cases) {
        Blowfish::ClearKey();
        EXPECT_EQ(Blowfish::SetKeyFromHexText(c.text.data(), c.text.size()), c.ok) << c.text;
        EXPECT_EQ(Blowfish::HasKey(), c.ok) << c.text;
        if (c.reference) {
            uint8_t block[8] = {};
            Blowfish::EncryptBuffer(block, 8);
            EXPECT_EQ(std::memcmp(block, expected, 8), 0) << c.text;
        }
    }
}

TEST_F(BlowfishEngineKey, KeyFileMustExistAndStaySmall) {
    const std::string good = WriteTemp("good.key", "0123456789abcdef\n");
    const std::string large = WriteTemp("large.key", std::string(Blowfish::kMaxKeyFileBytes, ' ') + "0123456789abcdef");
    EXPECT_FALSE(Blowfish::LoadKeyFile(large.c_str()));
    EXPECT_FALSE(Blowfish::LoadKeyFile("/nonexistent/folder/game.key"));
    EXPECT_FALSE(Blowfish::LoadKeyFile(nullptr));
    EXPECT_FALSE(Blowfish::HasKey());
    EXPECT_TRUE(Blowfish::LoadKeyFile(good.c_str()));
    EXPECT_TRUE(Blowfish::HasKey());
    std::remove(good.c_str());
    std::remove(large.c_str());
}

TEST_F(BlowfishEngineKey, BuiltInKeyComesFromGameKeyInTheWorkingFolder) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("ge_blowfish_cwd_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    const fs::path previous = fs::current_path();
    fs::current_path(folder);

    EXPECT_FALSE(Blowfish::InitBuiltInKey());
    EXPECT_FALSE(Blowfish::HasKey());
    std::ofstream(Blowfish::kKeyFileName) << "00112233 44556677\n";
    EXPECT_TRUE(Blowfish::InitBuiltInKey());
    EXPECT_TRUE(Blowfish::HasKey());

    fs::current_path(previous);
    fs::remove_all(folder);
}
