#include "anim/CompressedKeys.h"

namespace CompressedKeysDetail {

uint32_t FindSegment(const float* times, uint32_t n, float x) {
    uint32_t lo = 0, hi = n - 1;
    while (hi - lo > 1) {
        const uint32_t mid = (lo + hi) / 2;
        if (x >= times[mid]) lo = mid;
        else hi = mid;
    }
    return lo;
}

} // namespace CompressedKeysDetail
