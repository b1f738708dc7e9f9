#pragma once
// Raw deflate streams (no zlib header or trailer) through zlib.
#include <cstddef>

namespace plat {

// Where zlib takes its working memory: null functions leave it to the C library.
struct DeflateMemory {
    void* (*alloc)(size_t bytes) = nullptr;
    void (*free)(void* block) = nullptr;
};

struct DeflateParams {
    int level = 1;     // 0 (store) .. 9 (best)
    int memLevel = 9;  // 1 .. 9
    DeflateMemory memory;
};

// One-shot raw deflate (window bits 15, default strategy) of in into out. True
// and *outSize = bytes written when the whole stream fits in *outSize bytes;
// false otherwise, with *outSize unchanged. Sizes above 4 GB are refused.
bool DeflateRaw(void* out, size_t* outSize, const void* in, size_t inSize, const DeflateParams& params);

// Raw inflate of in into out. True when in is exactly one complete stream holding
// outSize bytes; false when it is shorter, longer, cut off or damaged, or when bytes
// follow the end of the stream (out may then hold partial data).
bool InflateRawExact(void* out, size_t outSize, const void* in, size_t inSize, const DeflateMemory& memory = {});

} // namespace plat
