#pragma once
// A float packed as an unsigned field of `bits` bits spread evenly over [min, max].
#include <cstdint>

// min + (q & (2^bits - 1)) * (max - min) / (2^bits - 1), clamped to [min, max];
// the bounds are swapped first when min > max. bits is taken as 1..32; 0 bits
// carry no information and give min.
float DecodeQuantizedFloat(uint32_t q, uint32_t bits, float min, float max);
