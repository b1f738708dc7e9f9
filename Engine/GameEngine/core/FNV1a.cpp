#include "core/FNV1a.h"

uint32_t FNV1a32_Compute(uint32_t running, const void* bytes, size_t n) {
    if (!bytes) return running;
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < n; ++i) running = (running ^ p[i]) * kFNV1a32Prime;
    return running;
}
