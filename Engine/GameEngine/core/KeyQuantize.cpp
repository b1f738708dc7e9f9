#include "core/KeyQuantize.h"

namespace {
double Mask(uint32_t bits) { return double((uint64_t(1) << bits) - 1u); }
} // namespace

float DequantizeUnit(uint32_t code, uint32_t bits, float max) { return DequantizeRange(code, bits, 0.0f, max); }

float DequantizeRange(uint32_t code, uint32_t bits, float min, float max) {
    const double mask = Mask(bits);
    if (double(code) == mask) return max;
    if (code == 0) return min;
    const double value = double(min) + double(code) * (double(max) - double(min)) / mask;
    if (value < min) return min;
    if (value >= max) return max;
    return float(value);
}

float DequantizeCentered(uint32_t code, uint32_t bits, float r, bool isSigned) {
    if (bits == 0) return 0.0f;
    const double unit = double(code) / Mask(bits);
    return isSigned ? float(unit * 2.0 * double(r) - double(r)) : float(unit * double(r));
}

void DequantizeCentered3(const uint32_t codes[3], const uint8_t widths[3], float r, float out[3]) {
    for (int i = 0; i < 3; ++i) out[i] = DequantizeCentered(codes[i], widths[i], r, true);
}

void DequantizeCentered2(const uint32_t codes[2], const uint8_t widths[2], float r, float out[2]) {
    for (int i = 0; i < 2; ++i) out[i] = DequantizeCentered(codes[i], widths[i], r, true);
}
