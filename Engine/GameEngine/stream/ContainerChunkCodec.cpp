#include "stream/ContainerChunkCodec.h"

#include <atomic>
#include <cstring>

#include "core/Blowfish.h"
#include "core/Compression.h"
#include "core/EngineConsole.h"

namespace {

size_t WholeBlocks(size_t n) { return n / Blowfish::kBlockSize * Blowfish::kBlockSize; }

} // namespace

uint32_t EncodeContainerChunk(void* out, const void* in, uint32_t window, bool compress, bool encipher) {
    if (encipher && !Blowfish::HasKey()) {
        ReportContainerKeyMissing();
        return 0;
    }
    size_t stored = window;
    // Compress gives false when the stream does not fit below W; the chunk is then raw.
    size_t room = window - 1;
    if (compress && window > 1 && Compress(out, &room, in, window)) {
        stored = room;
    } else {
        std::memcpy(out, in, window);
    }
    if (encipher) Blowfish::EncryptBuffer(out, WholeBlocks(stored));
    return uint32_t(stored);
}

bool DecodeContainerChunk(ContainerDecodeKind kind, void* stored, uint32_t storedLength, void* out, uint32_t window) {
    if (kind == kContainerDecodeDecipher || kind == kContainerDecodeDecipherInflate) {
        if (!Blowfish::HasKey() || !Blowfish::DecryptBuffer(stored, WholeBlocks(storedLength))) {
            ReportContainerKeyMissing();
            return false;
        }
    }
    switch (kind) {
    case kContainerDecodeRaw:
    case kContainerDecodeDecipher:
        if (storedLength != window) return false;
        if (out != stored) std::memcpy(out, stored, window);
        return true;
    case kContainerDecodeInflate:
    case kContainerDecodeDecipherInflate:
        return Decompress(out, window, stored, storedLength);
    }
    return false;
}

void ReportContainerKeyMissing() {
    static std::atomic<bool> reported{false};
    if (!reported.exchange(true)) {
        ConsolePrintf("Enciphered container data cannot be read: no cipher key\n");
    }
}
