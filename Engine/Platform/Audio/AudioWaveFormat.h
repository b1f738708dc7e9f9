#pragma once
// Layer-internal: what a sound's content is, and reading RIFF/WAVE headers.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "Platform/Audio/AudioByteSource.h"

namespace plat::audio {

enum class Codec : uint8_t { None, Wave, Vorbis };
enum class SampleFormat : uint8_t { U8, S16, S24, S32, F32 };

constexpr int kMaxSoundChannels = 2;
constexpr int kMinSoundRate = 1000;
constexpr int kMaxSoundRate = 384000;
// Frames are counted in 32 bits (positions are 32.32 fixed point).
constexpr uint64_t kMaxSoundFrames = 0x7FFFFFFFu;

struct SoundFormat {
    Codec codec = Codec::None;
    SampleFormat sampleFormat = SampleFormat::S16;  // of the stored samples (Wave)
    int channels = 0;
    int rate = 0;
    uint32_t bytesPerFrame = 0;  // Wave
    uint64_t dataOffset = 0;     // Wave: the first sample's byte in the file
    uint32_t lengthFrames = 0;
};

// The content's kind from its first bytes: "RIFF"...."WAVE" or "OggS"; Codec::None for
// anything else.
Codec DetectCodec(const uint8_t* head, uint32_t size);

// Reads the RIFF chunks up to "fmt " and "data". Every size is checked against the bytes the
// source holds before it is used: a chunk running past the end, a format that contradicts
// itself (block size, sample width, channel count, rate) or no data answers
// kAudioMalformedContent; a valid header of a kind not played (compressed formats, more than
// two channels) answers kAudioUnsupportedFormat. A data chunk that is not a whole number of
// frames is cut to whole frames.
AudioResult ParseWave(ByteSource& source, SoundFormat* format);

// A sample held within full scale (-1..1); anything that is not a number reads as silence.
inline float FullScale(float v) { return v >= -1.0f && v <= 1.0f ? v : v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : 0.0f; }

// One stored sample as a float, full scale -1..1. Stored floats that are not finite read as
// silence and the rest are held within full scale, so a damaged file cannot poison the mix.
template <SampleFormat F>
inline float ReadSample(const uint8_t* p) {
    if constexpr (F == SampleFormat::U8) {
        return (float(p[0]) - 128.0f) * (1.0f / 128.0f);
    } else if constexpr (F == SampleFormat::S16) {
        return float(int16_t(uint16_t(p[0] | p[1] << 8))) * (1.0f / 32768.0f);
    } else if constexpr (F == SampleFormat::S24) {
        const int32_t v = int32_t(uint32_t(p[0]) << 8 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 24) >> 8;
        return float(v) * (1.0f / 8388608.0f);
    } else if constexpr (F == SampleFormat::S32) {
        int32_t v;
        std::memcpy(&v, p, 4);
        return float(v) * (1.0f / 2147483648.0f);
    } else {
        float v;
        std::memcpy(&v, p, 4);
        return FullScale(v);
    }
}

// Stored samples to floats, channel layout kept (frames × channels values).
void ConvertFrames(SampleFormat format, int channels, const uint8_t* in, uint32_t frames,
                   float* out);

}  // namespace plat::audio
