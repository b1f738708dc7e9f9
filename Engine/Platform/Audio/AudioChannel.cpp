#include "Platform/Audio/AudioChannel.h"

#include <cmath>

#include "Platform/Audio/AudioChannelTable.h"
#include "Platform/Audio/AudioDspChain.h"
#include "Platform/Audio/AudioFeed.h"
#include "Platform/Audio/AudioState.h"

namespace plat {

using namespace audio;

namespace {

// Runs `act` on the channel's slot under the system's lock, or answers why there is none.
template <class Act>
AudioResult WithSlot(SystemObject* system, const AudioChannel& channel, Act act) {
    if (!system) return kAudioInvalidHandle;
    std::lock_guard<std::mutex> hold(system->lock);
    ChannelSlot* slot = nullptr;
    const AudioResult r = system->Lookup(channel, &slot);
    return r != kAudioOk ? r : act(*slot);
}

unsigned Mode(const ChannelSlot& s) {
    unsigned bits = s.modeBits;
    if (!(bits & (kAudioMode2D | kAudioMode3D))) bits |= kAudioMode2D;
    return bits | (s.loopNormal ? kAudioModeLoopNormal : kAudioModeLoopOff);
}

}  // namespace

AudioResult AudioChannel::isPlaying(bool* playing) const {
    if (!playing) return kAudioInvalidArgument;
    *playing = false;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *playing = s.state == ChannelSlot::State::Playing;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getPosition(unsigned* position, unsigned unit) const {
    if (!position || unit != kAudioTimeUnitMs) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *position = unsigned((s.position >> 32) * 1000 / uint64_t(s.sound->format.rate));
        return kAudioOk;
    });
}

AudioResult AudioChannel::setPosition(unsigned position, unsigned unit) const {
    if (unit != kAudioTimeUnitMs) return kAudioInvalidArgument;
    SystemObject* system = mSystem;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        const SoundFormat& f = s.sound->format;
        const uint64_t frame = uint64_t(position) * uint64_t(f.rate) / 1000;
        if (frame >= f.lengthFrames) return kAudioInvalidArgument;
        if (s.state != ChannelSlot::State::Playing) return kAudioOk;
        s.position = frame << 32;
        if (s.feed) {
            s.passBase = -int64_t(frame);
            SeekFeed(system, s.feed, uint32_t(frame));
        }
        return kAudioOk;
    });
}

AudioResult AudioChannel::setPaused(bool paused) const {
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.paused = paused;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getPaused(bool* paused) const {
    if (!paused) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *paused = s.paused;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setVolume(float volume) const {
    if (!std::isfinite(volume)) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.volume = volume < 0.0f ? 0.0f : volume > kAudioMaxVolume ? kAudioMaxVolume : volume;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getVolume(float* volume) const {
    if (!volume) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *volume = s.volume;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setFrequency(float frequency) const {
    if (!std::isfinite(frequency)) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.frequency = frequency;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getFrequency(float* frequency) const {
    if (!frequency) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *frequency = s.frequency;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setPan(float pan) const {
    if (!std::isfinite(pan)) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.pan = pan < -1.0f ? -1.0f : pan > 1.0f ? 1.0f : pan;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getPan(float* pan) const {
    if (!pan) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *pan = s.pan;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setMode(unsigned mode) const {
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        if (mode & kAudioModeLoopNormal) s.loopNormal = true;
        else if (mode & kAudioModeLoopOff) s.loopNormal = false;
        if (mode & (kAudioMode2D | kAudioMode3D))
            s.modeBits = (s.modeBits & ~(kAudioMode2D | kAudioMode3D | kAudioMode3DInverseRolloff)) |
                         (mode & kAudioMode3D ? kAudioMode3D : kAudioMode2D) |
                         (mode & kAudioMode3DInverseRolloff);
        return kAudioOk;
    });
}

AudioResult AudioChannel::getMode(unsigned* mode) const {
    if (!mode) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *mode = Mode(s);
        return kAudioOk;
    });
}

AudioResult AudioChannel::setLoopCount(int count) const {
    if (count < -1) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.loopCount = count;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getLoopCount(int* count) const {
    if (!count) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *count = s.loopCount;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setChannelGroup(AudioChannelGroup* group) const {
    SystemObject* system = mSystem;
    auto* g = static_cast<GroupObject*>(group);
    if (g && g->system != system) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.group = g ? g : system->master;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getChannelGroup(AudioChannelGroup** group) const {
    if (!group) return kAudioInvalidArgument;
    *group = nullptr;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *group = s.group;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getCurrentSound(AudioSound** sound) const {
    if (!sound) return kAudioInvalidArgument;
    *sound = nullptr;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *sound = s.sound;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setUserData(void* userData) const {
    if (!mSystem) return kAudioInvalidHandle;
    {
        std::lock_guard<std::mutex> hold(mSystem->lock);
        if (mSystem->delivering == *this) {
            mSystem->deliveringUserData = userData;
            return kAudioOk;
        }
    }
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.userData = userData;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getUserData(void** userData) const {
    if (!userData) return kAudioInvalidArgument;
    *userData = nullptr;
    if (!mSystem) return kAudioInvalidHandle;
    {
        std::lock_guard<std::mutex> hold(mSystem->lock);
        if (mSystem->delivering == *this) {
            *userData = mSystem->deliveringUserData;
            return kAudioOk;
        }
    }
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        *userData = s.userData;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setCallback(AudioChannelCallback callback) const {
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.callback = callback;
        return kAudioOk;
    });
}

AudioResult AudioChannel::stop() const {
    if (!mSystem) return kAudioInvalidHandle;
    PendingEnd end;
    {
        std::lock_guard<std::mutex> hold(mSystem->lock);
        ChannelSlot* slot = nullptr;
        const AudioResult r = mSystem->Lookup(*this, &slot);
        if (r != kAudioOk) return r;
        EndSlot(mSystem, mIndex, &end);
    }
    DeliverEnd(mSystem, end);
    return kAudioOk;
}

AudioResult AudioChannel::set3DMinMaxDistance(float minDistance, float maxDistance) const {
    if (!(minDistance >= 0.0f) || !(maxDistance >= minDistance)) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.minDistance = minDistance;
        s.maxDistance = maxDistance;
        return kAudioOk;
    });
}

AudioResult AudioChannel::get3DMinMaxDistance(float* minDistance, float* maxDistance) const {
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        if (minDistance) *minDistance = s.minDistance;
        if (maxDistance) *maxDistance = s.maxDistance;
        return kAudioOk;
    });
}

AudioResult AudioChannel::set3DAttributes(const AudioVector* position, const AudioVector* velocity) const {
    if (position && !(std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z)))
        return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        if (position) s.position3D = *position;
        if (velocity) s.velocity3D = *velocity;
        return kAudioOk;
    });
}

AudioResult AudioChannel::get3DAttributes(AudioVector* position, AudioVector* velocity) const {
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        if (position) *position = s.position3D;
        if (velocity) *velocity = s.velocity3D;
        return kAudioOk;
    });
}

AudioResult AudioChannel::setReverbProperties(const AudioReverbChannelProperties* properties) const {
    if (!properties || properties->connectionPoint ||
        (properties->flags != 0 && properties->flags != kAudioReverbChannelInstance0))
        return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        s.direct = properties->direct > kAudioMaxChannelLevel ? kAudioMaxChannelLevel : properties->direct;
        s.room = properties->room > kAudioMaxChannelLevel ? kAudioMaxChannelLevel : properties->room;
        return kAudioOk;
    });
}

AudioResult AudioChannel::getReverbProperties(AudioReverbChannelProperties* properties) const {
    if (!properties) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot& s) {
        properties->direct = s.direct;
        properties->room = s.room;
        properties->flags = kAudioReverbChannelInstance0;
        properties->connectionPoint = nullptr;
        return kAudioOk;
    });
}

AudioResult AudioChannel::addDSP(AudioDsp* dsp, AudioDspConnection** connection) const {
    if (connection) *connection = nullptr;
    auto* unit = static_cast<DspObject*>(dsp);
    if (!unit || unit->system != mSystem) return kAudioInvalidArgument;
    SystemObject* system = mSystem;
    const uint32_t index = mIndex;
    return WithSlot(mSystem, *this, [&](ChannelSlot&) {
        AttachDspToChannel(system, index, unit);
        return kAudioOk;
    });
}

AudioResult AudioChannel::getIndex(int* index) const {
    if (!index) return kAudioInvalidArgument;
    return WithSlot(mSystem, *this, [&](ChannelSlot&) {
        *index = int(mIndex);
        return kAudioOk;
    });
}

}  // namespace plat
