#pragma once
// Stored codes of the compressed key streams turned into floats. A code of width b has
// mask 2^b - 1; the arithmetic runs in double precision and rounds once to float. Widths
// are 0..31 (the bit reader refuses wider fields before they get here).
#include <cstdint>

// code = mask gives max exactly (so a width of 0 gives max), 0 gives 0, otherwise
// code x max / mask clamped to [0, max].
float DequantizeUnit(uint32_t code, uint32_t bits, float max);
// code = mask gives max, 0 gives min, otherwise min + code x (max - min) / mask clamped
// to [min, max].
float DequantizeRange(uint32_t code, uint32_t bits, float min, float max);
// A width of 0 gives 0; otherwise code / mask scaled into [-r, r] (signed) or [0, r].
float DequantizeCentered(uint32_t code, uint32_t bits, float r, bool isSigned);
// Per component: code / mask x 2r - r, or 0 for a width of 0.
void DequantizeCentered3(const uint32_t codes[3], const uint8_t widths[3], float r, float out[3]);
void DequantizeCentered2(const uint32_t codes[2], const uint8_t widths[2], float r, float out[2]);
