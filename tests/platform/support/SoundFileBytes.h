#pragma once
// Sound files for the tests and the fuzz seeds: WAV written by hand, Ogg Vorbis encoded
// through libvorbisenc, and the Ogg edits the hostile cases need.
#include <cstdint>
#include <functional>
#include <vector>

namespace test {

using SampleFn = std::function<float(uint32_t frame, int channel)>;

// A sine of `hz` at `rate`, the same on every channel.
SampleFn Sine(double hz, int rate, float amplitude = 0.5f);

// A RIFF/WAVE file: PCM of 8, 16, 24 or 32 bits, or 32-bit float.
std::vector<uint8_t> MakeWav(int rate, int channels, int bits, uint32_t frames, const SampleFn& fn,
                             bool floatSamples = false);
// An Ogg Vorbis file encoded at `quality` (-0.1..1).
std::vector<uint8_t> EncodeOgg(int rate, int channels, uint32_t frames, const SampleFn& fn,
                               float quality = 0.6f);

// A few small files of each kind the sound layer opens: WAV of every sample format and
// Ogg Vorbis at two qualities (the mutation test's and the sound fuzz harness's seeds).
std::vector<std::vector<uint8_t>> SmallSoundFiles();

// An Ogg stream of one page holding one packet (for streams of other codecs).
std::vector<uint8_t> OggOfPacket(const std::vector<uint8_t>& packet);

// Recomputes the checksum of every whole Ogg page in `bytes`.
void FixOggChecksums(std::vector<uint8_t>& bytes);
// Lengthens the first codeword of the first codebook of an encoded Ogg Vorbis file's setup
// header by one bit, so the book's codewords no longer make a complete prefix code; the
// page checksums are fixed afterwards. False when the layout is not the expected one.
bool BreakFirstCodebook(std::vector<uint8_t>& bytes);

}  // namespace test
