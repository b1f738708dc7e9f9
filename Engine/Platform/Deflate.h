#pragma once
// Raw deflate streams (no zlib header or trailer) through zlib.
#include <cstddef>

namespace plat {

struct DeflateParams {
    int level = 1;     // 0 (store) .. 9 (best)
    int memLevel = 9;  // 1 .. 9
};

// One-shot raw deflate (window bits 15, default strategy) of in into out. True
// and *outSize = bytes written when the whole stream fits in *outSize bytes;
// false otherwise, with *outSize unchanged. Sizes above 4 GB are refused.
bool DeflateRaw(void* out, size_t* outSize, const void* in, size_t inSize, const DeflateParams& params);

// Raw inflate of in into out. True when the stream is complete and holds exactly
// outSize bytes; false when it is shorter, longer, cut off or damaged (out may
// then hold partial data). Input after the end of the stream is ignored.
bool InflateRawExact(void* out, size_t outSize, const void* in, size_t inSize);

} // namespace plat
