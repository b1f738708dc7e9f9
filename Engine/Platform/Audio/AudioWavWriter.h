#pragma once
// The WAV-file output's file: 16-bit stereo PCM at the mix rate. Samples are clamped to
// -1..1, scaled by 32767 and rounded to the nearest integer (halves away from 0). The header
// writer is shared with the sample-game generator's mono tone.
#include <cstdint>

namespace plat::audio {

struct WavWriter;

// Creates (or empties) the file at `path` and writes its header; null when it cannot.
WavWriter* OpenWavWriter(const char* path, int rate);
// Appends `frames` interleaved stereo float frames; false once a write failed.
bool WriteWav(WavWriter* writer, const float* samples, uint32_t frames);
// Completes the header's sizes, closes the file and frees the writer.
void CloseWavWriter(WavWriter* writer);

// The 44-byte header of 16-bit PCM with channels; the RIFF and data sizes saturate at what
// 32 bits hold.
constexpr uint32_t kWavHeaderBytes = 44;
void WavHeader(uint8_t* header, int rate, int channels, uint64_t dataBytes);

// One mixed sample as the file stores it.
int16_t WavSample(float sample);

}  // namespace plat::audio
