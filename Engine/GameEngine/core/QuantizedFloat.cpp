#include "core/QuantizedFloat.h"

float DecodeQuantizedFloat(uint32_t q, uint32_t bits, float min, float max) {
    if (min > max) {
        const float t = min;
        min = max;
        max = t;
    }
    if (bits == 0) return min;
    const uint32_t mask = bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u;
    const float value = min + float(q & mask) * (max - min) / float(mask);
    if (value < min) return min;
    if (value > max) return max;
    return value;
}
