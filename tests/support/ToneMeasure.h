#pragma once
// Measures of a sound on interleaved stereo frames (mono data can be given as both
// channels), shared by the sound tests of every layer.
#include <cstddef>
#include <vector>

namespace test {

// Measures on interleaved stereo frames.
double Rms(const std::vector<float>& stereo, int channel, size_t first, size_t frames);
double PeakAbs(const std::vector<float>& stereo, int channel, size_t first, size_t frames);
// A tone's frequency from its rising zero crossings.
double ToneFrequency(const std::vector<float>& stereo, int channel, size_t first, size_t frames, int rate);
// The first frame from which everything is silent (the size when the end is not silent).
size_t SilentFrom(const std::vector<float>& stereo);

}  // namespace test
