#pragma once
// Layer-internal: filter units on channels and groups, and running a chain over a buffer.
#include <cstdint>

#include "Platform/Audio/AudioState.h"

namespace plat::audio {

// Takes the unit off its channel or group; needs the system's lock.
void DetachDsp(DspObject* unit);
// Puts the unit at the head of a chain (off any other first); needs the lock.
void AttachDspToChannel(SystemObject* system, uint32_t slotIndex, DspObject* unit);
void AttachDspToGroup(GroupObject* group, DspObject* unit);
// Takes every unit off a chain (its channel ended, its group went); needs the lock.
void DetachAll(DspObject** chain);
// Runs each unit of the chain over `frames` stereo frames in place. Low-pass: a one-pole
// y += a (x - y) with a = 1 - exp(-2 pi cutoff / rate), passing unchanged from 22000 Hz up;
// high-pass: the input less that low-pass, passing unchanged at 0 Hz.
void RunChain(DspObject* chain, float* buffer, uint32_t frames, int rate);
// Frees every unit the system still holds (its release).
void FreeAllDsps(SystemObject* system);

}  // namespace plat::audio
