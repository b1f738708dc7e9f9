#include "Platform/Audio/AudioSound.h"

#include "Platform/Audio/AudioChannelTable.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioSoundOpen.h"
#include "Platform/Audio/AudioState.h"

namespace plat {

using namespace audio;

namespace {

SoundObject* Self(AudioSound* s) { return static_cast<SoundObject*>(s); }

// kAudioOk once the open succeeded; kAudioNotReady while it runs; its result after it failed.
AudioResult ReadyState(const SoundObject* s) {
    const int state = s->openState.load();
    if (state == kAudioOpenLoading) return kAudioNotReady;
    return state == kAudioOpenReady ? kAudioOk : s->openResult;
}

}  // namespace

AudioResult AudioSound::getLength(unsigned* length, unsigned unit) {
    SoundObject* s = Self(this);
    if (!length || unit != kAudioTimeUnitMs) return kAudioInvalidArgument;
    const AudioResult r = ReadyState(s);
    if (r != kAudioOk) return r;
    const uint64_t ms = uint64_t(s->format.lengthFrames) * 1000 / uint64_t(s->format.rate);
    *length = unsigned(ms);
    return kAudioOk;
}

AudioResult AudioSound::getOpenState(int* state, unsigned* percentBuffered, bool* starving, bool* diskBusy) {
    const int now = Self(this)->openState.load();
    if (state) *state = now;
    if (percentBuffered) *percentBuffered = now == kAudioOpenReady ? 100 : 0;
    if (starving) *starving = false;
    if (diskBusy) *diskBusy = false;
    return kAudioOk;
}

AudioResult AudioSound::getNumSubSounds(int* count) {
    if (!count) return kAudioInvalidArgument;
    const AudioResult r = ReadyState(Self(this));
    if (r != kAudioOk) return r;
    *count = 0;
    return kAudioOk;
}

AudioResult AudioSound::getSubSound(int, AudioSound** subSound) {
    if (!subSound) return kAudioInvalidArgument;
    *subSound = nullptr;
    const AudioResult r = ReadyState(Self(this));
    return r != kAudioOk ? r : kAudioInvalidArgument;
}

AudioResult AudioSound::getUserData(void** userData) {
    SoundObject* s = Self(this);
    if (!userData) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->system->lock);
    *userData = s->userData;
    return kAudioOk;
}

AudioResult AudioSound::setUserData(void* userData) {
    SoundObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->system->lock);
    s->userData = userData;
    return kAudioOk;
}

AudioResult AudioSound::setLoopCount(int count) {
    SoundObject* s = Self(this);
    if (count < -1) return kAudioInvalidArgument;
    const AudioResult r = ReadyState(s);
    if (r != kAudioOk) return r;
    std::lock_guard<std::mutex> hold(s->system->lock);
    s->loopCount = count;
    return kAudioOk;
}

AudioResult AudioSound::getLoopCount(int* count) {
    SoundObject* s = Self(this);
    if (!count) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->system->lock);
    *count = s->loopCount;
    return kAudioOk;
}

AudioResult AudioSound::setMode(unsigned mode) {
    SoundObject* s = Self(this);
    const AudioResult r = ReadyState(s);
    if (r != kAudioOk) return r;
    std::lock_guard<std::mutex> hold(s->system->lock);
    if (mode & kAudioModeLoopNormal) s->loopNormal = true;
    else if (mode & kAudioModeLoopOff) s->loopNormal = false;
    if (mode & (kAudioMode2D | kAudioMode3D))
        s->modeBits = (s->modeBits & ~(kAudioMode2D | kAudioMode3D)) |
                      (mode & kAudioMode3D ? kAudioMode3D : kAudioMode2D);
    return kAudioOk;
}

AudioResult AudioSound::getMode(unsigned* mode) {
    SoundObject* s = Self(this);
    if (!mode) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->system->lock);
    unsigned bits = s->modeBits;
    if (!(bits & (kAudioMode2D | kAudioMode3D))) bits |= kAudioMode2D;
    *mode = bits | (s->loopNormal ? kAudioModeLoopNormal : kAudioModeLoopOff);
    return kAudioOk;
}

AudioResult AudioSound::getDefaults(float* frequency, float* volume, float* pan, int* priority) {
    SoundObject* s = Self(this);
    const AudioResult r = ReadyState(s);
    if (r != kAudioOk) return r;
    if (frequency) *frequency = float(s->format.rate);
    if (volume) *volume = 1.0f;
    if (pan) *pan = 0.0f;
    if (priority) *priority = 128;
    return kAudioOk;
}

AudioResult AudioSound::release() {
    SoundObject* s = Self(this);
    SystemObject* system = s->system;
    const AudioResult r = WithdrawOpen(system, s);
    if (r != kAudioOk) return r;
    {
        std::lock_guard<std::mutex> hold(system->lock);
        s->releasing = true;
    }
    // Its channels end first, each end delivered before the next is taken.
    for (;;) {
        PendingEnd end;
        {
            std::lock_guard<std::mutex> hold(system->lock);
            uint32_t i = 0;
            while (i < system->slotCount &&
                   !(system->slots[i].state != ChannelSlot::State::Free && system->slots[i].sound == s))
                ++i;
            if (i == system->slotCount) {
                if (s->prev) s->prev->next = s->next;
                else system->sounds = s->next;
                if (s->next) s->next->prev = s->prev;
                break;
            }
            EndSlot(system, i, &end);
        }
        DeliverEnd(system, end);
    }
    FreeSoundContent(s);
    MemDelete(s);
    return kAudioOk;
}

}  // namespace plat
