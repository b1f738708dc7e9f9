// Mixing 24 playing channels into one second of 48 kHz stereo output through the sound
// output layer, beside a plain loop summing 24 float buffers of the same length.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"

namespace {

using namespace plat;

constexpr int kRate = 48000;
constexpr int kChannels = 24;
constexpr uint32_t kFrames = 2 * kRate;  // a two-second stereo loop

// A 16-bit stereo WAV of a tone.
std::vector<uint8_t> ToneWav() {
    std::vector<uint8_t> b;
    auto put = [&](uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) b.push_back(uint8_t(v >> (8 * i)));
    };
    const uint32_t data = kFrames * 4;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    put(36 + data, 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    put(16, 4), put(1, 2), put(2, 2), put(kRate, 4), put(kRate * 4, 4), put(4, 2), put(16, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    put(data, 4);
    for (uint32_t f = 0; f < kFrames; ++f) {
        const int16_t v = int16_t(8000 * std::sin(f * 0.05));
        put(uint16_t(v), 2), put(uint16_t(v), 2);
    }
    return b;
}

const std::vector<uint8_t>& File() {
    static const std::vector<uint8_t> file = ToneWav();
    return file;
}

AudioResult Open(const char*, int, unsigned* size, void** handle, void** user) {
    *size = unsigned(File().size());
    *handle = nullptr;
    *user = nullptr;
    return kAudioOk;
}
AudioResult Close(void*, void*) { return kAudioOk; }
AudioResult Read(AudioAsyncReadInfo* info, void*) {
    const size_t size = File().size();
    const size_t n = info->offset >= size ? 0 : std::min<size_t>(info->sizeBytes, size - info->offset);
    std::memcpy(info->buffer, File().data() + info->offset, n);
    info->bytesRead = unsigned(n);
    info->result = n < info->sizeBytes ? kAudioEndOfFile : kAudioOk;
    return kAudioOk;
}

// The 24 channels, plain or (`effects`) each through its own low-pass unit, placed in 3-D
// around the listener and sending to the reverb.
void Mix24Channels(benchmark::State& state, bool effects) {
    AudioManualClock clock;
    AudioSystem* system = nullptr;
    AudioSystemCreate(&system);
    system->setFileSystem(Open, Close, nullptr, nullptr, Read, nullptr, -1);
    system->setOutput(kAudioOutputNoSound);
    system->setOutputClock(&clock);
    system->init(kChannels, kAudioInitRightHanded, nullptr);
    AudioSound* sound = nullptr;
    system->createSound("tone", kAudioModeLoopNormal, nullptr, &sound);
    std::vector<AudioDsp*> units;
    if (effects) {
        AudioReverbProperties reverb;
        reverb.environment = 0;
        system->setReverbProperties(&reverb);
    }
    for (int c = 0; c < kChannels; ++c) {
        AudioChannel ch;
        system->playSound(kAudioChannelFree, sound, false, &ch);
        ch.setVolume(0.04f);
        ch.setPan(float(c) / kChannels * 2.0f - 1.0f);
        ch.setFrequency(kRate * (0.9f + 0.01f * float(c)));  // resampled, as most sounds are
        if (!effects) continue;
        AudioDsp* unit = nullptr;
        system->createDSPByType(kAudioDspLowPassSimple, &unit);
        unit->setParameter(kAudioDspCutoffParameter, 2000.0f + 500.0f * float(c));
        ch.addDSP(unit, nullptr);
        units.push_back(unit);
        ch.setMode(kAudioMode3D | kAudioMode3DInverseRolloff);
        ch.set3DMinMaxDistance(2.0f, 40.0f);
        const AudioVector at{float(std::cos(c * 0.26)) * 10.0f, 0.0f, float(std::sin(c * 0.26)) * 10.0f};
        ch.set3DAttributes(&at, nullptr);
        const AudioReverbChannelProperties send{0, -600 - 100 * (c % 6), kAudioReverbChannelInstance0, nullptr};
        ch.setReverbProperties(&send);
    }
    for (auto _ : state) {
        clock.AdvanceMilliseconds(1000);
        system->update();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRate);
    for (AudioDsp* unit : units) unit->release();
    system->release();
}

void BM_AudioMix24ChannelsOneSecond(benchmark::State& state) { Mix24Channels(state, false); }
BENCHMARK(BM_AudioMix24ChannelsOneSecond)->Unit(benchmark::kMillisecond);

void BM_AudioMix24FilteredPlaced3DChannelsWithReverbOneSecond(benchmark::State& state) {
    Mix24Channels(state, true);
}
BENCHMARK(BM_AudioMix24FilteredPlaced3DChannelsWithReverbOneSecond)->Unit(benchmark::kMillisecond);

void BM_Baseline_Sum24BuffersOneSecond(benchmark::State& state) {
    std::vector<std::vector<float>> sources(kChannels, std::vector<float>(2 * kRate));
    for (int c = 0; c < kChannels; ++c)
        for (int i = 0; i < 2 * kRate; ++i) sources[c][i] = float(std::sin(i * 0.025 + c));
    std::vector<float> out(2 * kRate);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int c = 0; c < kChannels; ++c) {
            const float left = 0.04f * float(c) / kChannels, right = 0.04f - left;
            const float* s = sources[c].data();
            for (int i = 0; i < kRate; ++i) {
                out[2 * i] += s[2 * i] * left;
                out[2 * i + 1] += s[2 * i + 1] * right;
            }
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRate);
}
BENCHMARK(BM_Baseline_Sum24BuffersOneSecond)->Unit(benchmark::kMillisecond);

}  // namespace
