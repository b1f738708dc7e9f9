#pragma once
// The engine's pseudo-random source: one 32-bit state per thread, 1 when the thread
// starts. Scripts' math.random and the engine's own choices on the main thread draw
// from the same state, so seeding one fixes the other's sequence too.
#include <cstdint>

namespace SharedRandom {

// Advances the calling thread's state (state * 214013 + 2531011) and answers
// (state >> 16) & 0x7FFF: 0 to 32767.
int Draw();
void Seed(uint32_t state);
uint32_t GetState();

} // namespace SharedRandom
