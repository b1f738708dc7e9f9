#include "Platform/Audio/AudioChannelTable.h"

#include "Platform/Audio/AudioDspChain.h"
#include "Platform/Audio/AudioFeed.h"
#include "Platform/Audio/AudioMemory.h"

namespace plat::audio {

AudioResult SystemObject::Lookup(const AudioChannel& channel, ChannelSlot** slot) {
    if (!HandleIsOurs(channel) || HandleIndex(channel) >= slotCount) return kAudioInvalidHandle;
    ChannelSlot& s = slots[HandleIndex(channel)];
    const uint32_t generation = HandleGeneration(channel);
    if (generation == s.generation)
        return s.state == ChannelSlot::State::Free ? kAudioInvalidHandle : (*slot = &s, kAudioOk);
    return generation == s.stolenGeneration ? kAudioChannelStolen : kAudioInvalidHandle;
}

void EndSlot(SystemObject* system, uint32_t index, PendingEnd* end) {
    ChannelSlot& s = system->slots[index];
    *end = PendingEnd{system->HandleOf(index), s.callback, s.userData};
    if (s.feed) {
        if (s.ownsFeed) DestroyFeed(system, s.feed);
        else DetachFeed(system, s.feed);
    }
    DetachAll(&s.dsps);
    s.state = ChannelSlot::State::Free;
    s.sound = nullptr;
    s.group = nullptr;
    s.feed = nullptr;
    s.ownsFeed = false;
    s.callback = nullptr;
    s.userData = nullptr;
}

AudioResult StealSlot(SystemObject* system, uint32_t index) {
    if (system->pendingCount == system->pendingCapacity) {
        const uint32_t grown = system->pendingCapacity ? system->pendingCapacity * 2 : 16;
        auto* bigger = static_cast<PendingEnd*>(MemRealloc(system->pending, grown * sizeof(PendingEnd)));
        if (!bigger) return kAudioOutOfMemory;
        system->pending = bigger;
        system->pendingCapacity = grown;
    }
    PendingEnd end;
    const uint32_t generation = system->slots[index].generation;
    EndSlot(system, index, &end);
    system->slots[index].stolenGeneration = generation;
    system->pending[system->pendingCount++] = end;
    return kAudioOk;
}

AudioResult TakeSlot(SystemObject* system, uint32_t* index) {
    uint32_t oldest = 0;
    for (uint32_t i = 0; i < system->slotCount; ++i) {
        const ChannelSlot& s = system->slots[i];
        if (s.state == ChannelSlot::State::Free) {
            *index = i;
            return kAudioOk;
        }
        if (s.startOrder < system->slots[oldest].startOrder) oldest = i;
    }
    const AudioResult r = StealSlot(system, oldest);
    if (r == kAudioOk) *index = oldest;
    return r;
}

void DeliverEnd(SystemObject* system, const PendingEnd& end) {
    AudioChannel before;
    void* beforeData = nullptr;
    {
        std::lock_guard<std::mutex> hold(system->lock);
        before = system->delivering;
        beforeData = system->deliveringUserData;
        system->delivering = end.channel;
        system->deliveringUserData = end.userData;
    }
    if (end.callback) end.callback(end.channel, kAudioChannelCallbackEnd, nullptr, nullptr);
    std::lock_guard<std::mutex> hold(system->lock);
    system->delivering = before;
    system->deliveringUserData = beforeData;
}

}  // namespace plat::audio
