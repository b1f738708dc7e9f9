#include "Platform/Audio/AudioDsp.h"

#include <cmath>

#include "Platform/Audio/AudioDspChain.h"
#include "Platform/Audio/AudioMemory.h"

namespace plat {

using namespace audio;

namespace {

constexpr float kOpenLowPass = 22000.0f;

DspObject* Self(AudioDsp* d) { return static_cast<DspObject*>(d); }

void Unlink(DspObject** chain, DspObject* unit) {
    for (DspObject** at = chain; *at; at = &(*at)->chainNext)
        if (*at == unit) {
            *at = unit->chainNext;
            break;
        }
    unit->chainNext = nullptr;
}

}  // namespace

namespace audio {

void DetachDsp(DspObject* unit) {
    if (unit->onChannel) Unlink(&unit->system->slots[unit->slotIndex].dsps, unit);
    else if (unit->group) Unlink(&unit->group->dsps, unit);
    unit->onChannel = false;
    unit->group = nullptr;
    unit->memory[0] = unit->memory[1] = 0.0f;
}

void AttachDspToChannel(SystemObject* system, uint32_t slotIndex, DspObject* unit) {
    DetachDsp(unit);
    ChannelSlot& s = system->slots[slotIndex];
    unit->chainNext = s.dsps;
    s.dsps = unit;
    unit->onChannel = true;
    unit->slotIndex = slotIndex;
}

void AttachDspToGroup(GroupObject* group, DspObject* unit) {
    DetachDsp(unit);
    unit->chainNext = group->dsps;
    group->dsps = unit;
    unit->group = group;
}

void DetachAll(DspObject** chain) {
    while (*chain) DetachDsp(*chain);
}

void RunChain(DspObject* chain, float* buffer, uint32_t frames, int rate) {
    for (DspObject* u = chain; u; u = u->chainNext) {
        const bool low = u->type == kAudioDspLowPassSimple;
        const float nyquist = 0.5f * float(rate);
        const float cutoff = u->cutoff > nyquist ? nyquist : u->cutoff;
        if (low ? u->cutoff >= kOpenLowPass : cutoff <= 0.0f) {
            // Open: unchanged; the state follows so that closing it later does not click.
            if (low && frames) u->memory[0] = buffer[2 * frames - 2], u->memory[1] = buffer[2 * frames - 1];
            else u->memory[0] = u->memory[1] = 0.0f;
            continue;
        }
        const float a = 1.0f - std::exp(-2.0f * float(M_PI) * cutoff / float(rate));
        float m0 = u->memory[0], m1 = u->memory[1];
        for (uint32_t i = 0; i < frames; ++i) {
            float& l = buffer[2 * i];
            float& r = buffer[2 * i + 1];
            m0 += a * (l - m0);
            m1 += a * (r - m1);
            if (low) l = m0, r = m1;
            else l -= m0, r -= m1;
        }
        // Denormals would slow the mixer down once a sound ends.
        u->memory[0] = std::fabs(m0) < 1e-20f ? 0.0f : m0;
        u->memory[1] = std::fabs(m1) < 1e-20f ? 0.0f : m1;
    }
}

void FreeAllDsps(SystemObject* system) {
    while (system->dsps) {
        DspObject* u = system->dsps;
        system->dsps = u->next;
        MemDelete(u);
    }
}

}  // namespace audio

AudioResult AudioSystem::createDSPByType(int type, AudioDsp** dsp) {
    if (!dsp) return kAudioInvalidArgument;
    *dsp = nullptr;
    if (type != kAudioDspLowPassSimple && type != kAudioDspHighPassSimple) return kAudioInvalidArgument;
    auto* s = static_cast<SystemObject*>(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->initialised) return kAudioWrongState;
    DspObject* u = MemNew<DspObject>();
    if (!u) return kAudioOutOfMemory;
    u->system = s;
    u->type = type;
    u->cutoff = type == kAudioDspLowPassSimple ? 5000.0f : 1000.0f;  // until setParameter
    u->next = s->dsps;
    if (u->next) u->next->prev = u;
    s->dsps = u;
    *dsp = u;
    return kAudioOk;
}

AudioResult AudioDsp::setParameter(int index, float value) {
    if (index != kAudioDspCutoffParameter || !std::isfinite(value)) return kAudioInvalidArgument;
    DspObject* u = Self(this);
    std::lock_guard<std::mutex> hold(u->system->lock);
    u->cutoff = value < 0.0f ? 0.0f : value;
    return kAudioOk;
}

AudioResult AudioDsp::getParameter(int index, float* value) {
    if (index != kAudioDspCutoffParameter || !value) return kAudioInvalidArgument;
    DspObject* u = Self(this);
    std::lock_guard<std::mutex> hold(u->system->lock);
    *value = u->cutoff;
    return kAudioOk;
}

AudioResult AudioDsp::getType(int* type) {
    if (!type) return kAudioInvalidArgument;
    *type = Self(this)->type;
    return kAudioOk;
}

AudioResult AudioDsp::release() {
    DspObject* u = Self(this);
    SystemObject* s = u->system;
    std::lock_guard<std::mutex> hold(s->lock);
    DetachDsp(u);
    if (u->prev) u->prev->next = u->next;
    else s->dsps = u->next;
    if (u->next) u->next->prev = u->prev;
    MemDelete(u);
    return kAudioOk;
}

}  // namespace plat
