#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/CRC32.h"
#include "core/FNV1a.h"
#include "core/HmacSha256.h"
#include "core/MD5.h"
#include "core/NumberText.h"
#include "core/SHA256.h"

namespace {

std::string Md5Hex(const std::string& text, size_t chunk) {
    MD5Context context;
    context.Init();
    for (size_t i = 0; i < text.size(); i += chunk) context.Update(text.data() + i, std::min(chunk, text.size() - i));
    uint8_t digest[16];
    context.Final(digest);
    return BytesToHexString(digest, sizeof digest);
}

std::string Sha256Hex(const std::string& text, size_t chunk) {
    Sha256Context context;
    context.Init();
    for (size_t i = 0; i < text.size(); i += chunk) context.Update(text.data() + i, std::min(chunk, text.size() - i));
    uint8_t digest[32];
    context.Final(digest);
    return BytesToHexString(digest, sizeof digest);
}

std::string Bytes(size_t n, uint8_t value) { return std::string(n, char(value)); }

} // namespace

TEST(CRC32, MatchesTheCheckValueAndChains) {
    EXPECT_EQ(CRC32_Compute(0, "123456789", 9), 0xCBF43926u);
    EXPECT_EQ(CRC32_Compute(CRC32_Compute(0, "1234", 4), "56789", 5), 0xCBF43926u);
    EXPECT_EQ(CRC32_Compute(0, "", 0), 0u);
    // Eight bytes at a time with a tail: chaining at every split gives one value.
    const char fox[] = "The quick brown fox jumps over the lazy dog";
    const size_t n = sizeof fox - 1;
    EXPECT_EQ(CRC32_Compute(0, fox, n), 0x414FA339u);
    for (size_t split = 0; split <= n; ++split)
        EXPECT_EQ(CRC32_Compute(CRC32_Compute(0, fox, split), fox + split, n - split), 0x414FA339u) << split;
    EXPECT_EQ(CRC32_Compute(0x12345678u, nullptr, 9), 0u); // as zlib's crc32()
}

TEST(FNV1a, MatchesKnownValuesAndChains) {
    EXPECT_EQ(FNV1a32_Compute(kFNV1a32OffsetBasis, "", 0), 0x811c9dc5u);
    EXPECT_EQ(FNV1a32_Compute(kFNV1a32OffsetBasis, "a", 1), 0xe40c292cu);
    EXPECT_EQ(FNV1a32_Compute(kFNV1a32OffsetBasis, "foobar", 6), 0xbf9cf968u);
    EXPECT_EQ(FNV1a32_Compute(FNV1a32_Compute(kFNV1a32OffsetBasis, "foo", 3), "bar", 3), 0xbf9cf968u);
}

// RFC 1321 appendix A.5. Every text is also fed in chunks of 1 and 7 bytes, so the
// block buffering is covered at and across 64-byte boundaries.
TEST(MD5, MatchesTheRfcSuite) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        for (size_t chunk : {size_t(1), size_t(7), c.text.size() + 1})
            EXPECT_EQ(Md5Hex(c.text, chunk), c.digest) << c.text << " in chunks of " << chunk;
}

TEST(MD5, FinalWipesTheContext) {
    MD5Context context;
    context.Init();
    context.Update("abc", 3);
    uint8_t digest[16];
    context.Final(digest);
    const MD5Context zero{};
    EXPECT_EQ(std::memcmp(&context, &zero, sizeof context), 0);
}

TEST(SHA256, MatchesTheFipsExamples) {
    const struct {
        std::string text;
        const char* digest;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const auto& c : cases)
        for (size_t chunk : {size_t(7), size_t(64), c.text.size() + 1})
            EXPECT_EQ(Sha256Hex(c.text, chunk), c.digest) << c.text.size() << " bytes in chunks of " << chunk;
}

// RFC 4231 test cases 1-7 (case 5 is truncated to 128 bits by the caller).
TEST(HmacSha256, MatchesRfc4231) {
    std::string key4;
    for (int i = 1; i <= 25; ++i) key4 += char(i);
    const struct {
        std::string key, data;
        size_t outLength;
        const char* mac;
    } cases[] = {
        {Bytes(20, 0x0b), "Hi There", 32, "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7"},
        {"Jefe", "what do ya want for nothing?", 32,
         "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843"},
        {Bytes(20, 0xaa), Bytes(50, 0xdd), 32, "773ea91e36800e46854db8ebd09181a72959098b3ef8c122d9635514ced565fe"},
        {key4, Bytes(50, 0xcd), 32, "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b"},
        {Bytes(20, 0x0c), "Test With Truncation", 16, "a3b6167473100ee06e0c796c2955552b"},
        {Bytes(131, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First", 32,
         "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54"},
        {Bytes(131, 0xaa),
         "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
         "hashed before being used by the HMAC algorithm.",
         32, "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2"},
    };
    for (const auto& c : cases) {
        std::vector<uint8_t> out(c.outLength + 4, 0xEE);
        HmacSha256(c.key.data(), c.key.size(), c.data.data(), c.data.size(), out.data(), c.outLength);
        EXPECT_EQ(BytesToHexString(out.data(), c.outLength), c.mac) << c.data;
        EXPECT_EQ(out[c.outLength], 0xEE) << "wrote past the asked length";
    }
}

TEST(HmacSha256, CopiesAtMostTheDigestWhenAskedForMore) {
    uint8_t out[40];
    std::memset(out, 0xEE, sizeof out);
    HmacSha256("Jefe", 4, "what do ya want for nothing?", 28, out, sizeof out);
    EXPECT_EQ(BytesToHexString(out, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
    for (size_t i = 32; i < sizeof out; ++i) EXPECT_EQ(out[i], 0xEE);
}

// Contexts are values: a copy taken part-way continues on its own, and both still give
// the digest of what each was fed (each owns its libcrypto state).
TEST(Digest, ContextsCopiedPartWayFinishIndependently) {
    MD5Context md5;
    ASSERT_TRUE(md5.Init());
    md5.Update("message ", 8);
    MD5Context md5Copy = md5;
    md5.Update("digest", 6);
    md5Copy.Update("digest", 6);
    uint8_t a[16], b[16];
    EXPECT_TRUE(md5.Final(a));
    EXPECT_TRUE(md5Copy.Final(b));
    EXPECT_EQ(BytesToHexString(a, 16), "f96b697d7cb7938d525a2f31aaf161d0");
    EXPECT_EQ(BytesToHexString(b, 16), "f96b697d7cb7938d525a2f31aaf161d0");

    Sha256Context sha;
    ASSERT_TRUE(sha.Init());
    sha.Update("ab", 2);
    Sha256Context shaCopy;
    shaCopy = sha;
    sha.Update("c", 1);
    shaCopy.Update("c", 1);
    uint8_t c[32], d[32];
    EXPECT_TRUE(sha.Final(c));
    EXPECT_TRUE(shaCopy.Final(d));
    EXPECT_EQ(BytesToHexString(c, 32), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(BytesToHexString(d, 32), BytesToHexString(c, 32));
}

TEST(Digest, AFinalWithoutAStartedDigestFailsWithZeros) {
    const uint8_t zero[32] = {};
    uint8_t digest[32];
    MD5Context md5{};
    md5.Update("abc", 3);
    std::memset(digest, 0xEE, sizeof digest);
    EXPECT_FALSE(md5.Final(digest)) << "never started";
    EXPECT_EQ(std::memcmp(digest, zero, 16), 0);
    Sha256Context sha;
    sha.Init();
    sha.Final(digest);
    std::memset(digest, 0xEE, sizeof digest);
    EXPECT_FALSE(sha.Final(digest)) << "already finished";
    EXPECT_EQ(std::memcmp(digest, zero, 32), 0);
}
