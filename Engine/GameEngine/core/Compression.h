#pragma once
// The engine's one compression format: raw deflate, no header or checksum (the
// container streams keep their own sizes). Sizes above 4 GB are refused (false):
// zlib counts in 32 bits, and no stored block comes near that.
#include <cstddef>

// Compresses in into out (zlib level 1, window bits -15, memory level 9, default
// strategy, one pass). True when the whole stream fits in *outSize bytes, which
// then becomes the compressed size; false, with *outSize unchanged, when it does
// not fit. zlib's working memory comes from the engine heap.
bool Compress(void* out, size_t* outSize, const void* in, size_t inSize);

// Inflates in into out. True only when in is one whole stream giving exactly
// expectedSize bytes; a shorter, longer, cut or damaged stream, or bytes after its
// end, give false. zlib's working memory comes from the engine heap.
bool Decompress(void* out, size_t expectedSize, const void* in, size_t inSize);
