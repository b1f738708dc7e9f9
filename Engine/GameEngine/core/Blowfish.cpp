#include "core/Blowfish.h"

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include "core/BlowfishTables.h"
#include "core/SecretFile.h"
#include "core/SecureWipe.h"

namespace {

struct EngineKey {
    std::shared_mutex lock;
    bool present = false;
    Blowfish cipher;
};

EngineKey& TheKey() {
    static EngineKey key;
    return key;
}

inline uint32_t ReadLE(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void WriteLE(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

int HexValue(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsSpace(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

} // namespace

uint32_t Blowfish::F(uint32_t x) const {
    return ((mS[0][x >> 24] + mS[1][(x >> 16) & 0xFF]) ^ mS[2][(x >> 8) & 0xFF]) + mS[3][x & 0xFF];
}

void Blowfish::EncryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 0; i < 16; i += 2) {
        l ^= mP[i];
        r ^= F(l);
        r ^= mP[i + 1];
        l ^= F(r);
    }
    l ^= mP[16];
    r ^= mP[17];
    left = r;
    right = l;
}

void Blowfish::DecryptBlock(uint32_t& left, uint32_t& right) const {
    uint32_t l = left, r = right;
    for (int i = 17; i > 1; i -= 2) {
        l ^= mP[i];
        r ^= F(l);
        r ^= mP[i - 1];
        l ^= F(r);
    }
    l ^= mP[1];
    r ^= mP[0];
    left = r;
    right = l;
}

bool Blowfish::Init(const void* key, size_t n) {
    if (!key || n < kMinKeyBytes || n > kMaxKeyBytes) return false;
    const auto* k = static_cast<const uint8_t*>(key);
    std::memcpy(mS, kBlowfishInitS, sizeof mS);
    for (size_t i = 0, j = 0; i < 18; ++i) {
        uint32_t word = 0;
        for (int b = 0; b < 4; ++b, j = (j + 1) % n) word = word << 8 | k[j];
        mP[i] = kBlowfishInitP[i] ^ word;
    }
    uint32_t l = 0, r = 0;
    for (int i = 0; i < 18; i += 2) {
        EncryptBlock(l, r);
        mP[i] = l;
        mP[i + 1] = r;
    }
    for (auto& box : mS)
        for (int i = 0; i < 256; i += 2) {
            EncryptBlock(l, r);
            box[i] = l;
            box[i + 1] = r;
        }
    return true;
}

void Blowfish::EncryptBlocks(void* buffer, size_t length) const {
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i + kBlockSize <= length; i += kBlockSize) {
        uint32_t l = ReadLE(p + i), r = ReadLE(p + i + 4);
        EncryptBlock(l, r);
        WriteLE(p + i, l);
        WriteLE(p + i + 4, r);
    }
}

void Blowfish::DecryptBlocks(void* buffer, size_t length) const {
    auto* p = static_cast<uint8_t*>(buffer);
    for (size_t i = 0; i + kBlockSize <= length; i += kBlockSize) {
        uint32_t l = ReadLE(p + i), r = ReadLE(p + i + 4);
        DecryptBlock(l, r);
        WriteLE(p + i, l);
        WriteLE(p + i + 4, r);
    }
}

void Blowfish::Wipe() { SecureWipe(this, sizeof *this); }

bool Blowfish::SetKey(const void* key, size_t n) {
    Blowfish schedule;
    if (!schedule.Init(key, n)) return false;
    EngineKey& engine = TheKey();
    {
        std::unique_lock guard(engine.lock);
        engine.cipher = schedule;
        engine.present = true;
    }
    schedule.Wipe();
    return true;
}

void Blowfish::ClearKey() {
    EngineKey& engine = TheKey();
    std::unique_lock guard(engine.lock);
    engine.cipher.Wipe();
    engine.present = false;
}

bool Blowfish::HasKey() {
    EngineKey& engine = TheKey();
    std::shared_lock guard(engine.lock);
    return engine.present;
}

bool Blowfish::EncryptBuffer(void* buffer, size_t length) {
    if (length % kBlockSize != 0 || (!buffer && length)) return false;
    EngineKey& engine = TheKey();
    std::shared_lock guard(engine.lock);
    if (!engine.present) return false;
    engine.cipher.EncryptBlocks(buffer, length);
    return true;
}

bool Blowfish::DecryptBuffer(void* buffer, size_t length) {
    if (length % kBlockSize != 0 || (!buffer && length)) return false;
    EngineKey& engine = TheKey();
    std::shared_lock guard(engine.lock);
    if (!engine.present) return false;
    engine.cipher.DecryptBlocks(buffer, length);
    return true;
}

bool Blowfish::InitBuiltInKey() { return LoadKeyFile(kKeyFileName); }

bool Blowfish::SetKeyFromHexText(const char* text, size_t length) {
    if (!text && length) return false;
    uint8_t key[kMaxKeyBytes];
    size_t count = 0;
    int high = -1;
    bool ok = true;
    for (size_t i = 0; ok && i < length; ++i) {
        if (IsSpace(text[i])) continue;
        const int v = HexValue(text[i]);
        if (v < 0 || (high >= 0 && count == kMaxKeyBytes)) {
            ok = false;
        } else if (high < 0) {
            high = v;
        } else {
            key[count++] = uint8_t(high << 4 | v);
            high = -1;
        }
    }
    ok = ok && high < 0 && SetKey(key, count);
    SecureWipe(key, sizeof key);
    return ok;
}

bool Blowfish::LoadKeyFile(const char* path) {
    char text[kMaxKeyFileBytes];
    size_t length = 0;
    const bool ok = ReadSecretFile(path, text, sizeof text, &length) && SetKeyFromHexText(text, length);
    SecureWipe(text, sizeof text);
    return ok;
}
