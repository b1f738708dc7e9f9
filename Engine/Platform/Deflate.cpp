#include "Platform/Deflate.h"

#include <climits>
#include <zlib.h>

namespace plat {

namespace {

voidpf ZAlloc(voidpf opaque, uInt items, uInt size) {
    const auto* memory = static_cast<const DeflateMemory*>(opaque);
    const size_t bytes = size_t(items) * size_t(size);
    return memory->alloc(bytes);
}

void ZFree(voidpf opaque, voidpf block) { static_cast<const DeflateMemory*>(opaque)->free(block); }

void UseMemory(z_stream& z, const DeflateMemory& memory) {
    if (!memory.alloc || !memory.free) return;
    z.zalloc = &ZAlloc;
    z.zfree = &ZFree;
    z.opaque = const_cast<DeflateMemory*>(&memory);
}

} // namespace

bool DeflateRaw(void* out, size_t* outSize, const void* in, size_t inSize, const DeflateParams& params) {
    if (!outSize || (!out && *outSize) || (!in && inSize)) return false;
    if (*outSize > UINT_MAX || inSize > UINT_MAX) return false;
    z_stream z{};
    UseMemory(z, params.memory);
    if (deflateInit2(&z, params.level, Z_DEFLATED, -MAX_WBITS, params.memLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    Bytef empty = 0;
    z.next_in = in ? static_cast<Bytef*>(const_cast<void*>(in)) : &empty;
    z.avail_in = uInt(inSize);
    z.next_out = out ? static_cast<Bytef*>(out) : &empty;
    z.avail_out = uInt(*outSize);
    int result = deflate(&z, Z_FINISH);
    const size_t written = z.total_out;
    if (result == Z_OK && z.avail_out == 0) {
        // zlib stops as soon as the output is full, even when the stream ended
        // exactly there: one spare byte that stays unused proves it fitted.
        Bytef probe = 0;
        z.next_out = &probe;
        z.avail_out = 1;
        result = deflate(&z, Z_FINISH);
        if (z.avail_out == 0) result = Z_BUF_ERROR;
    }
    deflateEnd(&z);
    if (result != Z_STREAM_END) return false;
    *outSize = written;
    return true;
}

bool InflateRawExact(void* out, size_t outSize, const void* in, size_t inSize, const DeflateMemory& memory) {
    if ((!out && outSize) || (!in && inSize)) return false;
    if (outSize > UINT_MAX || inSize > UINT_MAX) return false;
    z_stream z{};
    UseMemory(z, memory);
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    Bytef empty = 0;
    z.next_in = in ? static_cast<Bytef*>(const_cast<void*>(in)) : &empty;
    z.avail_in = uInt(inSize);
    z.next_out = out ? static_cast<Bytef*>(out) : &empty;
    z.avail_out = uInt(outSize);
    int result = inflate(&z, Z_FINISH);
    if (result != Z_STREAM_END && z.avail_out == 0) {
        // The output is full but the stream goes on: one more byte of room tells a
        // stream that only has its end left from one that holds too much data.
        Bytef probe = 0;
        z.next_out = &probe;
        z.avail_out = 1;
        result = inflate(&z, Z_FINISH);
        if (z.avail_out == 0) result = Z_DATA_ERROR;
    }
    // Bytes after the stream's end would be data no reader sees: the chunk is damaged.
    const bool ok = result == Z_STREAM_END && z.total_out == outSize && z.avail_in == 0;
    inflateEnd(&z);
    return ok;
}

} // namespace plat
