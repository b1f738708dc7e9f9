#include "Platform/Deflate.h"

#include <climits>
#include <zlib.h>

namespace plat {

bool DeflateRaw(void* out, size_t* outSize, const void* in, size_t inSize, const DeflateParams& params) {
    if (!outSize || (!out && *outSize) || (!in && inSize)) return false;
    if (*outSize > UINT_MAX || inSize > UINT_MAX) return false;
    z_stream z{};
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

bool InflateRawExact(void* out, size_t outSize, const void* in, size_t inSize) {
    if ((!out && outSize) || (!in && inSize)) return false;
    if (outSize > UINT_MAX || inSize > UINT_MAX) return false;
    z_stream z{};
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
    const bool ok = result == Z_STREAM_END && z.total_out == outSize;
    inflateEnd(&z);
    return ok;
}

} // namespace plat
