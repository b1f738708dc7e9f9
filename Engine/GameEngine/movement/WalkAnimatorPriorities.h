#pragma once
// The walk animator's global priority scheme: two option flags and the priorities given to
// new forward and eyes controllers. Main thread only.
#include <cstdint>

namespace WalkAnimatorPriorities {

constexpr int32_t kDefaultForwardPriority = -599;
constexpr int32_t kDefaultEyesPriority = -598;

// Sets both option flags (bits 0 and 1).
void UseCurrentPriorities();
// Sets both option flags; forward priority -549, eyes priority -548.
void UsePrioritiesVer2();

uint32_t GetOptionFlags();
int32_t GetForwardPriority();
int32_t GetEyesPriority();
// Back to no flags and the default priorities.
void Reset();

} // namespace WalkAnimatorPriorities
