#include "resource/support/ContainerBytes.h"

#include <cstring>
#include <random>

#include "core/Blowfish.h"
#include "core/Compression.h"

void PutLE16(Bytes& out, uint16_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void PutLE32(Bytes& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutLE64(Bytes& out, uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void PutText(Bytes& out, const char* text) { out.insert(out.end(), text, text + std::strlen(text)); }

Bytes HandPlainContainer(const Bytes& payload) {
    Bytes out;
    PutText(out, "NCMQ");
    PutLE64(out, payload.size());
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes HandChunkedContainer(const char* fileTag, uint32_t window, const std::vector<Bytes>& storedChunks) {
    Bytes out;
    const uint64_t n = storedChunks.size();
    PutText(out, fileTag);
    PutLE32(out, window);
    PutLE32(out, uint32_t(n));
    uint64_t offset = 8 * n + 20;
    PutLE64(out, offset);
    for (const Bytes& chunk : storedChunks) {
        offset += chunk.size();
        PutLE64(out, offset);
    }
    for (const Bytes& chunk : storedChunks) out.insert(out.end(), chunk.begin(), chunk.end());
    return out;
}

Bytes HandStoredChunk(const uint8_t* slice, size_t sliceSize, uint32_t window, bool encipher, bool raw) {
    Bytes decoded(window, 0);
    if (sliceSize) std::memcpy(decoded.data(), slice, sliceSize);
    Bytes stored(window);
    size_t size = window - 1;
    if (!raw && window > 1 && Compress(stored.data(), &size, decoded.data(), window)) {
        stored.resize(size);
    } else {
        stored = decoded;
    }
    if (encipher) Blowfish::EncryptBuffer(stored.data(), stored.size() / 8 * 8);
    return stored;
}

Bytes HandChunkedFromPayload(const char* fileTag, uint32_t window, const Bytes& payload, bool raw) {
    const bool encipher = std::string(fileTag) == "ECMQ";
    std::vector<Bytes> chunks;
    for (size_t at = 0; at < payload.size(); at += window) {
        const size_t take = std::min<size_t>(window, payload.size() - at);
        chunks.push_back(HandStoredChunk(payload.data() + at, take, window, encipher, raw));
    }
    return HandChunkedContainer(fileTag, window, chunks);
}

Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 gen(seed);
    Bytes out(n);
    for (auto& b : out) b = uint8_t(gen());
    return out;
}
