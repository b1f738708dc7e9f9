#include "core/SharedRandom.h"

namespace {
thread_local uint32_t tState = 1;
}

namespace SharedRandom {

int Draw() {
    tState = tState * 214013u + 2531011u;
    return int((tState >> 16) & 0x7FFF);
}

void Seed(uint32_t state) { tState = state; }
uint32_t GetState() { return tState; }

} // namespace SharedRandom
