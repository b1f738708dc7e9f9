#include "Platform/Audio/AudioMixer.h"

#include <cmath>
#include <cstring>

#include "Platform/Audio/AudioDspChain.h"
#include "Platform/Audio/AudioFeed.h"
#include "Platform/Audio/AudioReverb.h"
#include "Platform/Audio/AudioWaveFormat.h"

namespace plat::audio {
namespace {

constexpr uint64_t kMaxStep = uint64_t(8) << 32;
constexpr float kFraction = 1.0f / 4294967296.0f;

struct Gains {
    float left;
    float right;
};

AudioVector Minus(const AudioVector& a, const AudioVector& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
AudioVector Cross(const AudioVector& a, const AudioVector& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const AudioVector& a, const AudioVector& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// A 3-D channel's distance gain and pan: the inverse roll-off between the minimum and the
// maximum distance, and the sine of the source's angle off the listener's forward-up plane.
void Place(const SystemObject& system, const ChannelSlot& s, float* gain, float* pan) {
    const AudioVector d = Minus(s.position3D, system.listenerPosition);
    const float distance = std::sqrt(Dot(d, d));
    const float held = distance > s.maxDistance ? s.maxDistance : distance;
    *gain = held <= s.minDistance ? 1.0f : s.minDistance / held;
    const AudioVector right = system.rightHanded ? Cross(system.listenerForward, system.listenerUp)
                                                 : Cross(system.listenerUp, system.listenerForward);
    const float length = std::sqrt(Dot(right, right));
    *pan = distance > 0.0f && length > 0.0f ? Dot(d, right) / (distance * length) : 0.0f;
    *pan = *pan < -1.0f ? -1.0f : *pan > 1.0f ? 1.0f : *pan;
}

Gains GainsOf(const SystemObject& system, const ChannelSlot& s) {
    float g = s.volume;
    for (const GroupObject* group = s.group; group; group = group->parent) {
        g = group->mute ? 0.0f : g * group->volume;
        if (g > kAudioMaxVolume) g = kAudioMaxVolume;  // a deep tree of loud groups stays finite
    }
    float pan = s.pan;
    if (s.modeBits & kAudioMode3D) {
        float distanceGain = 1.0f;
        Place(system, s, &distanceGain, &pan);
        g *= distanceGain;
    }
    const float left = 1.0f - pan < 1.0f ? 1.0f - pan : 1.0f;
    const float right = 1.0f + pan < 1.0f ? 1.0f + pan : 1.0f;
    return {g * left, g * right};
}

// Frames of a sound in memory. `index` may be `length`: the next pass's first frame.
template <SampleFormat F, int Channels>
struct StoredFrames {
    const uint8_t* data;
    uint32_t length;
    void operator()(uint32_t index, float& l, float& r) const {
        constexpr uint32_t width = F == SampleFormat::U8 ? 1 : F == SampleFormat::S16 ? 2 : F == SampleFormat::S24 ? 3 : 4;
        if (index >= length) index -= length;
        const uint8_t* p = data + size_t(index) * width * Channels;
        l = ReadSample<F>(p);
        r = Channels == 2 ? ReadSample<F>(p + width) : l;
    }
};

template <int Channels>
struct DecodedFrames {
    const float* data;
    uint32_t length;
    void operator()(uint32_t index, float& l, float& r) const {
        if (index >= length) index -= length;
        const float* p = data + size_t(index) * Channels;
        l = p[0];
        r = Channels == 2 ? p[1] : l;
    }
};

// Frames in a feed's ring by virtual number; frames not produced read as silence.
template <int Channels>
struct FeedFrames {
    const float* ring;
    uint32_t mask;
    const int64_t* passBase;
    uint64_t written;
    void operator()(uint32_t index, float& l, float& r) const {
        const int64_t v = *passBase + int64_t(index);
        if (v < 0 || uint64_t(v) >= written) {
            l = r = 0.0f;
            return;
        }
        const float* p = ring + size_t(uint64_t(v) & mask) * Channels;
        l = p[0];
        r = Channels == 2 ? p[1] : l;
    }
};

// Mixes one channel's run; linear interpolation between neighbouring frames.
template <class Fetch>
void MixRun(ChannelSlot& s, uint32_t length, uint64_t step, Gains g, float* out, uint32_t frames,
            const Fetch& fetch) {
    const uint64_t end = uint64_t(length) << 32;
    uint64_t pos = s.position;
    for (uint32_t i = 0; i < frames; ++i) {
        const uint32_t index = uint32_t(pos >> 32);
        const float frac = float(uint32_t(pos)) * kFraction;
        float al, ar, bl = 0.0f, br = 0.0f;
        fetch(index, al, ar);
        if (index + 1 < length || s.Looping()) fetch(index + 1, bl, br);
        out[2 * i] += (al + (bl - al) * frac) * g.left;
        out[2 * i + 1] += (ar + (br - ar) * frac) * g.right;
        pos += step;
        while (pos >= end) {
            if (!s.Looping()) {
                s.state = ChannelSlot::State::Ended;
                s.position = end;
                return;
            }
            pos -= end;
            s.passBase += length;
            if (s.loopCount > 0) --s.loopCount;
        }
    }
    s.position = pos;
}

template <SampleFormat F>
void MixStored(ChannelSlot& s, const SoundObject& snd, uint64_t step, Gains g, float* out, uint32_t frames) {
    const uint32_t length = snd.format.lengthFrames;
    if (snd.format.channels == 2)
        MixRun(s, length, step, g, out, frames, StoredFrames<F, 2>{snd.pcm, length});
    else
        MixRun(s, length, step, g, out, frames, StoredFrames<F, 1>{snd.pcm, length});
}

void MixFeed(SystemObject* system, ChannelSlot& s, uint64_t step, Gains g, float* out,
             uint32_t frames, bool wait) {
    Feed* f = s.feed;
    const uint32_t length = f->length;
    // The last frame this block reads, its right-hand neighbour included.
    int64_t last = s.passBase + int64_t((s.position + step * frames) >> 32) + 1;
    if (!s.Looping() && last > s.passBase + int64_t(length) - 1) last = s.passBase + int64_t(length) - 1;
    const uint64_t need = last < 0 ? 0 : uint64_t(last) + 1;
    uint64_t written = 0;
    if (!FeedReady(system, f, need, s.Looping(), wait, &written)) return;  // starved: silence
    const uint32_t mask = f->capacity - 1;
    if (f->channels == 2)
        MixRun(s, length, step, g, out, frames, FeedFrames<2>{f->ring, mask, &s.passBase, written});
    else
        MixRun(s, length, step, g, out, frames, FeedFrames<1>{f->ring, mask, &s.passBase, written});
    if (s.state == ChannelSlot::State::Playing) {
        const int64_t now = s.passBase + int64_t(s.position >> 32);
        FeedConsumed(system, f, now < 0 ? 0 : uint64_t(now));
    }
}

}  // namespace

uint64_t StepFor(float frequency, int outputRate) {
    if (!(frequency > 0.0f) || outputRate <= 0) return 0;
    const double step = std::ldexp(double(frequency) / double(outputRate), 32);
    return step >= double(kMaxStep) ? kMaxStep : uint64_t(step);
}

namespace {

// Adds one channel's frames, at gains `g`, into `out`.
void MixChannel(SystemObject* system, ChannelSlot& s, uint64_t step, Gains g, float* out,
                uint32_t frames, bool wait) {
    const SoundObject& snd = *s.sound;
    if (s.feed) {
        MixFeed(system, s, step, g, out, frames, wait);
    } else if (snd.decoded) {
        const uint32_t length = snd.format.lengthFrames;
        if (snd.format.channels == 2)
            MixRun(s, length, step, g, out, frames, DecodedFrames<2>{snd.decoded, length});
        else
            MixRun(s, length, step, g, out, frames, DecodedFrames<1>{snd.decoded, length});
    } else {
        switch (snd.format.sampleFormat) {
            case SampleFormat::U8: MixStored<SampleFormat::U8>(s, snd, step, g, out, frames); break;
            case SampleFormat::S16: MixStored<SampleFormat::S16>(s, snd, step, g, out, frames); break;
            case SampleFormat::S24: MixStored<SampleFormat::S24>(s, snd, step, g, out, frames); break;
            case SampleFormat::S32: MixStored<SampleFormat::S32>(s, snd, step, g, out, frames); break;
            case SampleFormat::F32: MixStored<SampleFormat::F32>(s, snd, step, g, out, frames); break;
        }
    }
}

// The buffer a channel or group of `group` plays into: the submix of the nearest group at
// or above it that has filter units, else the output.
float* TargetOf(GroupObject* group, float* out) {
    for (; group; group = group->parent)
        if (group->dsps) return group->buffer;
    return out;
}

int DepthOf(const GroupObject* group) {
    int depth = 0;
    for (; group->parent; group = group->parent) ++depth;
    return depth;
}

void AddScaled(float* to, const float* from, float gain, uint32_t frames) {
    for (uint32_t i = 0; i < 2 * frames; ++i) to[i] += from[i] * gain;
}

// The block as the output gets it: within full scale, and silence for anything that is not a
// number (a fault upstream must never reach the speakers as a full-scale click or NaN).
void Finish(float* out, uint32_t frames) {
    for (uint32_t i = 0; i < 2 * frames; ++i) out[i] = FullScale(out[i]);
}

// Every group with units, deepest first, so a child's filtered submix reaches its parent's
// before the parent is filtered.
template <class Act>
void ForFilteredGroups(SystemObject* system, Act act) {
    int deepest = 0;
    bool any = false;
    const auto each = [&](auto visit) {
        for (GroupObject* g = system->groups; g; g = g->next) visit(g);
        visit(system->master);
    };
    each([&](GroupObject* g) {
        if (!g->dsps) return;
        any = true;
        const int d = DepthOf(g);
        deepest = d > deepest ? d : deepest;
    });
    if (!any) return;
    for (int depth = deepest; depth >= 0; --depth)
        each([&](GroupObject* g) {
            if (g->dsps && DepthOf(g) == depth) act(g);
        });
}

}  // namespace

void MixBlock(SystemObject* system, float* out, uint32_t frames, bool wait) {
    if (system->reverbChanged) {
        ConfigureReverb(system->reverbState, system->reverb);
        system->reverbChanged = false;
    }
    const bool reverbOn = ReverbOn(system->reverb);
    const size_t bytes = size_t(frames) * 2 * sizeof(float);
    ForFilteredGroups(system, [&](GroupObject* g) { std::memset(g->buffer, 0, bytes); });
    if (reverbOn) std::memset(system->reverbInput, 0, bytes);
    for (uint32_t c = 0; c < system->slotCount; ++c) {
        ChannelSlot& s = system->slots[c];
        if (s.state != ChannelSlot::State::Playing || s.paused) continue;
        const uint64_t step = StepFor(s.frequency, system->rate);
        if (step == 0) continue;
        Gains g = GainsOf(*system, s);
        float* target = TargetOf(s.group, out);
        const float direct = MillibelGain(s.direct);
        const float send = reverbOn ? MillibelGain(s.room) : 0.0f;
        if (!s.dsps && send == 0.0f) {
            g.left *= direct;
            g.right *= direct;
            MixChannel(system, s, step, g, target, frames, wait);
            continue;
        }
        // Filtered or sent: the channel's own signal first, then its dry and wet parts.
        std::memset(system->channelBuffer, 0, bytes);
        MixChannel(system, s, step, g, system->channelBuffer, frames, wait);
        RunChain(s.dsps, system->channelBuffer, frames, system->rate);
        if (direct != 0.0f) AddScaled(target, system->channelBuffer, direct, frames);
        if (send != 0.0f) AddScaled(system->reverbInput, system->channelBuffer, send, frames);
    }
    ForFilteredGroups(system, [&](GroupObject* g) {
        RunChain(g->dsps, g->buffer, frames, system->rate);
        AddScaled(TargetOf(g->parent, out), g->buffer, 1.0f, frames);
    });
    if (reverbOn) ProcessReverb(system->reverbState, system->reverbInput, out, frames);
    Finish(out, frames);
}

}  // namespace plat::audio
