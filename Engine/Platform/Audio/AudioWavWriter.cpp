#include "Platform/Audio/AudioWavWriter.h"

#include <cmath>

#include "Platform/Audio/AudioMemory.h"
#include "Platform/PlatformFile.h"

namespace plat::audio {

namespace {

constexpr uint32_t kChunk = 2048;  // frames converted per write

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

}  // namespace

struct WavWriter {
    PlatformFile file;
    int rate = 48000;
    uint64_t dataBytes = 0;
    bool failed = false;
    int16_t chunk[2 * kChunk];
};

int16_t WavSample(float sample) {
    const float v = !(sample >= -1.0f) ? (sample > 0.0f ? 1.0f : -1.0f) : sample > 1.0f ? 1.0f : sample;
    return int16_t(std::lround(double(v) * 32767.0));
}

void WavHeader(uint8_t* h, int rate, int channels, uint64_t dataBytes) {
    const uint32_t data = dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFu - 36 : uint32_t(dataBytes);
    const uint8_t tags[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    for (int i = 0; i < 16; ++i) h[i] = tags[i];
    Put32(h + 4, 36 + data);
    Put32(h + 16, 16);
    Put16(h + 20, 1);  // PCM
    Put16(h + 22, uint16_t(channels));
    Put32(h + 24, uint32_t(rate));
    Put32(h + 28, uint32_t(rate) * 2 * uint32_t(channels));
    Put16(h + 32, uint16_t(2 * channels));
    Put16(h + 34, 16);
    h[36] = 'd', h[37] = 'a', h[38] = 't', h[39] = 'a';
    Put32(h + 40, data);
}

WavWriter* OpenWavWriter(const char* path, int rate) {
    if (!path) return nullptr;
    WavWriter* w = MemNew<WavWriter>();
    if (!w) return nullptr;
    w->rate = rate;
    w->file = PlatformFile::Open(path, kFileWrite, kCreateAlways);
    uint8_t header[kWavHeaderBytes];
    WavHeader(header, rate, 2, 0);
    size_t done = 0;
    if (!w->file.IsOpen() || !w->file.WriteAt(0, header, kWavHeaderBytes, &done)) {
        MemDelete(w);
        return nullptr;
    }
    return w;
}

bool WriteWav(WavWriter* w, const float* samples, uint32_t frames) {
    while (frames && !w->failed) {
        const uint32_t n = frames < kChunk ? frames : kChunk;
        for (uint32_t i = 0; i < 2 * n; ++i) w->chunk[i] = WavSample(samples[i]);
        // Little-endian on every machine we build for, as the file stores it.
        size_t done = 0;
        if (!w->file.WriteAt(kWavHeaderBytes + w->dataBytes, w->chunk, size_t(n) * 4, &done)) w->failed = true;
        else w->dataBytes += n * 4;
        samples += 2 * n;
        frames -= n;
    }
    return !w->failed;
}

void CloseWavWriter(WavWriter* w) {
    if (!w) return;
    uint8_t header[kWavHeaderBytes];
    WavHeader(header, w->rate, 2, w->dataBytes);
    size_t done = 0;
    w->file.WriteAt(0, header, kWavHeaderBytes, &done);
    w->file.Close();
    MemDelete(w);
}

}  // namespace plat::audio
