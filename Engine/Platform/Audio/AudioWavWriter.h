#pragma once
// Layer-internal: the WAV-file output's file: 16-bit stereo PCM at the mix rate. Samples are
// clamped to -1..1, scaled by 32767 and rounded to the nearest integer (halves away from 0).
#include <cstdint>

namespace plat::audio {

struct WavWriter;

// Creates (or empties) the file at `path` and writes its header; null when it cannot.
WavWriter* OpenWavWriter(const char* path, int rate);
// Appends `frames` interleaved stereo float frames; false once a write failed.
bool WriteWav(WavWriter* writer, const float* samples, uint32_t frames);
// Completes the header's sizes, closes the file and frees the writer.
void CloseWavWriter(WavWriter* writer);

// One mixed sample as the file stores it.
int16_t WavSample(float sample);

}  // namespace plat::audio
