#include "Platform/Audio/AudioWaveFormat.h"

#include <cstring>

namespace plat::audio {
namespace {

uint32_t U32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

constexpr uint16_t kFormatPcm = 1;
constexpr uint16_t kFormatFloat = 3;
constexpr uint16_t kFormatExtensible = 0xFFFE;

// Reads exactly `size` bytes or says why not.
AudioResult ReadExact(ByteSource& source, uint64_t offset, void* buffer, uint32_t size) {
    uint32_t got = 0;
    const AudioResult r = source.Read(offset, buffer, size, &got);
    if (r != kAudioOk) return r;
    return got == size ? kAudioOk : kAudioMalformedContent;
}

AudioResult ParseFmt(const uint8_t* body, uint32_t size, SoundFormat* f) {
    if (size < 16) return kAudioMalformedContent;
    uint16_t tag = U16(body);
    const uint16_t channels = U16(body + 2);
    const uint32_t rate = U32(body + 4);
    const uint16_t blockAlign = U16(body + 12);
    const uint16_t bits = U16(body + 14);
    if (tag == kFormatExtensible) {
        // cbSize, valid bits, channel mask, then the sub-format GUID whose first two bytes
        // are the plain format tag.
        if (size < 40 || U16(body + 16) < 22) return kAudioMalformedContent;
        tag = U16(body + 24);
    }
    if (channels == 0 || rate == 0 || bits == 0) return kAudioMalformedContent;
    if (tag != kFormatPcm && tag != kFormatFloat) return kAudioUnsupportedFormat;
    if (tag == kFormatPcm) {
        switch (bits) {
            case 8: f->sampleFormat = SampleFormat::U8; break;
            case 16: f->sampleFormat = SampleFormat::S16; break;
            case 24: f->sampleFormat = SampleFormat::S24; break;
            case 32: f->sampleFormat = SampleFormat::S32; break;
            default: return bits % 8 ? kAudioMalformedContent : kAudioUnsupportedFormat;
        }
    } else {
        if (bits != 32) return bits % 8 ? kAudioMalformedContent : kAudioUnsupportedFormat;
        f->sampleFormat = SampleFormat::F32;
    }
    if (blockAlign != uint32_t(channels) * (bits / 8)) return kAudioMalformedContent;
    if (channels > kMaxSoundChannels) return kAudioUnsupportedFormat;
    if (rate < uint32_t(kMinSoundRate) || rate > uint32_t(kMaxSoundRate)) return kAudioUnsupportedFormat;
    f->channels = channels;
    f->rate = int(rate);
    f->bytesPerFrame = blockAlign;
    return kAudioOk;
}

}  // namespace

Codec DetectCodec(const uint8_t* head, uint32_t size) {
    if (size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0)
        return Codec::Wave;
    if (size >= 4 && std::memcmp(head, "OggS", 4) == 0) return Codec::Vorbis;
    return Codec::None;
}

AudioResult ParseWave(ByteSource& source, SoundFormat* format) {
    const uint64_t total = source.Size();
    uint8_t head[12];
    AudioResult r = ReadExact(source, 0, head, 12);
    if (r != kAudioOk) return r;
    if (DetectCodec(head, 12) != Codec::Wave) return kAudioMalformedContent;
    SoundFormat f;
    f.codec = Codec::Wave;
    bool haveFmt = false, haveData = false;
    uint64_t dataBytes = 0;
    uint64_t at = 12;
    while (!(haveFmt && haveData)) {
        if (total - at < 8 || at > total) return kAudioMalformedContent;
        uint8_t chunk[8];
        r = ReadExact(source, at, chunk, 8);
        if (r != kAudioOk) return r;
        const uint32_t size = U32(chunk + 4);
        const uint64_t body = at + 8;
        if (size > total - body) return kAudioMalformedContent;
        if (std::memcmp(chunk, "fmt ", 4) == 0 && !haveFmt) {
            uint8_t fmt[40] = {};
            r = ReadExact(source, body, fmt, size < 40 ? size : 40);
            if (r != kAudioOk) return r;
            r = ParseFmt(fmt, size, &f);
            if (r != kAudioOk) return r;
            haveFmt = true;
        } else if (std::memcmp(chunk, "data", 4) == 0 && !haveData) {
            f.dataOffset = body;
            dataBytes = size;
            haveData = true;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    const uint64_t frames = dataBytes / f.bytesPerFrame;
    if (frames == 0) return kAudioMalformedContent;
    if (frames > kMaxSoundFrames) return kAudioUnsupportedFormat;
    f.lengthFrames = uint32_t(frames);
    *format = f;
    return kAudioOk;
}

namespace {

template <SampleFormat F, uint32_t Width>
void ConvertAll(const uint8_t* in, uint32_t n, float* out) {
    for (uint32_t i = 0; i < n; ++i) out[i] = ReadSample<F>(in + Width * i);
}

}  // namespace

void ConvertFrames(SampleFormat format, int channels, const uint8_t* in, uint32_t frames,
                   float* out) {
    const uint32_t n = frames * uint32_t(channels);
    switch (format) {
        case SampleFormat::U8: ConvertAll<SampleFormat::U8, 1>(in, n, out); break;
        case SampleFormat::S16: ConvertAll<SampleFormat::S16, 2>(in, n, out); break;
        case SampleFormat::S24: ConvertAll<SampleFormat::S24, 3>(in, n, out); break;
        case SampleFormat::S32: ConvertAll<SampleFormat::S32, 4>(in, n, out); break;
        case SampleFormat::F32: ConvertAll<SampleFormat::F32, 4>(in, n, out); break;
    }
}

}  // namespace plat::audio
