#pragma once
// Measures of a sound on interleaved stereo frames (mono data can be given as both
// channels), shared by the sound tests of every layer.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace test {

// Measures on interleaved stereo frames.
double Rms(const std::vector<float>& stereo, int channel, size_t first, size_t frames);
double PeakAbs(const std::vector<float>& stereo, int channel, size_t first, size_t frames);
// A tone's frequency from its rising zero crossings.
double ToneFrequency(const std::vector<float>& stereo, int channel, size_t first, size_t frames, int rate);
// The first frame from which everything is silent (the size when the end is not silent).
size_t SilentFrom(const std::vector<float>& stereo);
// Whether every frame (`width` samples) of `heard` is a frame of `played` (each sample within
// `tolerance`), in played's order, none used twice: a device that heard it played nothing
// twice and nothing that was not mixed, though it may have missed frames.
bool HeardInOrderOnce(const std::vector<int16_t>& heard, const std::vector<int16_t>& played, size_t width,
                      int tolerance = 0);

}  // namespace test
