#include "Platform/Audio/AudioReverb.h"

#include <cmath>
#include <cstring>

#include "Platform/Audio/AudioMemory.h"

namespace plat::audio {

namespace {

constexpr int kCombs = 4;
constexpr int kAllPasses = 2;
// Delay lengths at 48 kHz, mutually prime so the combs' echoes do not line up.
constexpr uint32_t kCombLength[kCombs] = {1693, 1759, 1623, 1549};
constexpr uint32_t kAllPassLength[2][kAllPasses] = {{607, 479}, {631, 503}};
constexpr float kAllPassGain = 0.5f;
constexpr float kMaxReflectionsDelay = 0.3f;
constexpr float kMaxReverbDelay = 0.1f;

struct Line {
    float* data = nullptr;
    uint32_t length = 0;
    uint32_t at = 0;
};

}  // namespace

struct ReverbState {
    int rate = 48000;
    Line input;  // mono, reflections delay + reverb delay long at most
    Line combs[kCombs];
    Line allPasses[2][kAllPasses];
    float feedback[kCombs] = {};
    uint32_t reflectionsDelay = 0;  // frames
    uint32_t lateDelay = 0;         // frames, from the input
    float early = 0.0f;             // room × reflections
    float late = 0.0f;              // room × reverb, shared over the combs
    bool on = false;
};

float MillibelGain(int millibels) {
    return millibels <= -10000 ? 0.0f : std::pow(10.0f, float(millibels) / 2000.0f);
}

bool ReverbOn(const AudioReverbProperties& p) { return p.environment != -1; }

namespace {

float Clamp(float v, float lo, float hi) { return !(v >= lo) ? lo : v > hi ? hi : v; }

bool MakeLine(Line& line, uint32_t length) {
    line.data = static_cast<float*>(MemAlloc(size_t(length) * sizeof(float)));
    line.length = length;
    if (line.data) std::memset(line.data, 0, size_t(length) * sizeof(float));
    return line.data != nullptr;
}

void ClearLine(Line& line) {
    if (line.data) std::memset(line.data, 0, size_t(line.length) * sizeof(float));
    line.at = 0;
}

uint32_t Scaled(uint32_t length, int rate) { return uint32_t(uint64_t(length) * uint32_t(rate) / 48000u) | 1u; }

}  // namespace

ReverbState* CreateReverb(int rate) {
    ReverbState* r = MemNew<ReverbState>();
    if (!r) return nullptr;
    r->rate = rate;
    bool ok = MakeLine(r->input, uint32_t((kMaxReflectionsDelay + kMaxReverbDelay) * float(rate)) + 2);
    for (int c = 0; c < kCombs; ++c) ok = MakeLine(r->combs[c], Scaled(kCombLength[c], rate)) && ok;
    for (int side = 0; side < 2; ++side)
        for (int a = 0; a < kAllPasses; ++a) ok = MakeLine(r->allPasses[side][a], Scaled(kAllPassLength[side][a], rate)) && ok;
    if (!ok) {
        DestroyReverb(r);
        return nullptr;
    }
    return r;
}

void DestroyReverb(ReverbState* r) {
    if (!r) return;
    MemFree(r->input.data);
    for (Line& l : r->combs) MemFree(l.data);
    for (auto& side : r->allPasses)
        for (Line& l : side) MemFree(l.data);
    MemDelete(r);
}

void ConfigureReverb(ReverbState* r, const AudioReverbProperties& p) {
    const bool on = ReverbOn(p);
    if (on && !r->on) {
        ClearLine(r->input);
        for (Line& l : r->combs) ClearLine(l);
        for (auto& side : r->allPasses)
            for (Line& l : side) ClearLine(l);
    }
    r->on = on;
    const float decay = Clamp(p.decayTime, 0.1f, 20.0f);
    for (int c = 0; c < kCombs; ++c)
        r->feedback[c] = std::pow(10.0f, -3.0f * float(r->combs[c].length) / (decay * float(r->rate)));
    r->reflectionsDelay = uint32_t(Clamp(p.reflectionsDelay, 0.0f, kMaxReflectionsDelay) * float(r->rate));
    r->lateDelay = r->reflectionsDelay + uint32_t(Clamp(p.reverbDelay, 0.0f, kMaxReverbDelay) * float(r->rate));
    const float room = MillibelGain(p.room > 0 ? 0 : p.room);
    r->early = room * MillibelGain(p.reflections > 1000 ? 1000 : p.reflections);
    r->late = room * MillibelGain(p.reverb > 2000 ? 2000 : p.reverb) / float(kCombs);
}

void ProcessReverb(ReverbState* r, const float* input, float* out, uint32_t frames) {
    if (!r->on) return;
    Line& in = r->input;
    for (uint32_t i = 0; i < frames; ++i) {
        in.data[in.at] = 0.5f * (input[2 * i] + input[2 * i + 1]);
        const auto tap = [&](uint32_t delay) { return in.data[(in.at + in.length - delay) % in.length]; };
        const float reflection = tap(r->reflectionsDelay) * r->early;
        const float x = tap(r->lateDelay);
        in.at = in.at + 1 == in.length ? 0 : in.at + 1;
        float sum[2] = {0.0f, 0.0f};
        for (int c = 0; c < kCombs; ++c) {
            Line& comb = r->combs[c];
            const float y = comb.data[comb.at];
            comb.data[comb.at] = x + y * r->feedback[c];
            comb.at = comb.at + 1 == comb.length ? 0 : comb.at + 1;
            sum[0] += y;
            sum[1] += c % 2 ? -y : y;  // the right side's mix of the same combs, for width
        }
        for (int side = 0; side < 2; ++side) {
            float v = sum[side];
            for (Line& a : r->allPasses[side]) {
                const float delayed = a.data[a.at];
                a.data[a.at] = v + delayed * kAllPassGain;
                a.at = a.at + 1 == a.length ? 0 : a.at + 1;
                v = delayed - v;
            }
            out[2 * i + side] += reflection + v * r->late;
        }
    }
}

}  // namespace plat::audio
