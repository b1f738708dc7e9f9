#include "movement/WalkAnimatorPriorities.h"

namespace {

uint32_t gOptionFlags = 0;
int32_t gForwardPriority = WalkAnimatorPriorities::kDefaultForwardPriority;
int32_t gEyesPriority = WalkAnimatorPriorities::kDefaultEyesPriority;

} // namespace

namespace WalkAnimatorPriorities {

void UseCurrentPriorities() { gOptionFlags |= 3u; }

void UsePrioritiesVer2() {
    gOptionFlags |= 3u;
    gForwardPriority = -549;
    gEyesPriority = -548;
}

uint32_t GetOptionFlags() { return gOptionFlags; }
int32_t GetForwardPriority() { return gForwardPriority; }
int32_t GetEyesPriority() { return gEyesPriority; }

void Reset() {
    gOptionFlags = 0;
    gForwardPriority = kDefaultForwardPriority;
    gEyesPriority = kDefaultEyesPriority;
}

} // namespace WalkAnimatorPriorities
