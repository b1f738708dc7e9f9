#include "Platform/Checksum.h"

#include <zlib.h>

namespace plat {

uint32_t Crc32(uint32_t running, const void* bytes, size_t n) {
    if (!bytes) return 0;
    return uint32_t(::crc32_z(running, static_cast<const Bytef*>(bytes), z_size_t(n)));
}

}  // namespace plat
