#pragma once
// Layer-internal: mixing one block of every playing channel into stereo floats.
#include <cstdint>

#include "Platform/Audio/AudioState.h"

namespace plat::audio {

// 32.32 fixed-point source frames per output frame for a playback rate; capped at 8.
uint64_t StepFor(float frequency, int outputRate);

// Adds `frames` stereo frames of every playing, unpaused channel into `out` (which the
// caller cleared), advancing positions, wrapping loops sample-exactly and marking channels
// that reach their end as ended. Needs the system's lock. With `wait` (a manual clock) a
// channel fed by the file thread waits for the frames it needs; without, a channel whose
// frames are missing plays silence this block and stays where it is. Never allocates.
void MixBlock(SystemObject* system, float* out, uint32_t frames, bool wait);

}  // namespace plat::audio
