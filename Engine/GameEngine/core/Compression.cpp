#include "core/Compression.h"

#include "Platform/Deflate.h"
#include "core/EngineHeap.h"

namespace {

// zlib's working memory comes from the engine heap, so the cache's budget sees it.
void* ZlibAlloc(size_t bytes) { return EngineHeap::AllocTagged(-1, bytes, 16); }
void ZlibFree(void* block) { EngineHeap::Free(block); }
constexpr plat::DeflateMemory kEngineMemory{&ZlibAlloc, &ZlibFree};

} // namespace

bool Compress(void* out, size_t* outSize, const void* in, size_t inSize) {
    // Speed over ratio: the container streams compress on the fly while saving.
    plat::DeflateParams params;
    params.level = 1;
    params.memLevel = 9;
    params.memory = kEngineMemory;
    return plat::DeflateRaw(out, outSize, in, inSize, params);
}

bool Decompress(void* out, size_t expectedSize, const void* in, size_t inSize) {
    return plat::InflateRawExact(out, expectedSize, in, inSize, kEngineMemory);
}
