#include "core/GameName.h"

#include <cstring>

namespace {
char gGameName[kGameNameCapacity] = {};
}

void SetGameName(const char* name) {
    const size_t n = name ? strnlen(name, kGameNameCapacity - 1) : 0;
    if (n) std::memcpy(gGameName, name, n);
    gGameName[n] = '\0';
}

const char* GetGameName() { return gGameName; }
