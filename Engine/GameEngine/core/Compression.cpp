#include "core/Compression.h"

#include "Platform/Deflate.h"

bool Compress(void* out, size_t* outSize, const void* in, size_t inSize) {
    // Speed over ratio: the container streams compress on the fly while saving.
    plat::DeflateParams params;
    params.level = 1;
    params.memLevel = 9;
    return plat::DeflateRaw(out, outSize, in, inSize, params);
}

bool Decompress(void* out, size_t expectedSize, const void* in, size_t inSize) {
    return plat::InflateRawExact(out, expectedSize, in, inSize);
}
