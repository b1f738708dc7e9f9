#pragma once
// Layer-internal: the system's one reverb. Sends are summed into a stereo input; the reverb
// adds its wet output to the mix: one early reflection (a tap at the reflections delay) and
// a late tail from four parallel feedback combs, each fed back so that it falls 60 dB in
// the decay time, followed by two all-pass diffusers per side. Its delay lines come from the
// layer's memory at init; processing never allocates.
#include <cstdint>

#include "Platform/Audio/AudioTypes.h"

namespace plat::audio {

struct ReverbState;

// Null when the memory callbacks refuse.
ReverbState* CreateReverb(int rate);
void DestroyReverb(ReverbState* reverb);
// Takes a new record: its coefficients apply from the next Process. Turning the reverb on
// starts it from silence.
void ConfigureReverb(ReverbState* reverb, const AudioReverbProperties& properties);
// Whether the record turns the reverb on (environment is not -1).
bool ReverbOn(const AudioReverbProperties& properties);
// Adds the wet output for `frames` stereo frames of `input` into `out`.
void ProcessReverb(ReverbState* reverb, const float* input, float* out, uint32_t frames);

// Hundredths of a decibel to a linear gain; -10000 or below is 0.
float MillibelGain(int millibels);

}  // namespace plat::audio
