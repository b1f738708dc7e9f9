#include "Platform/Audio/AudioChannelGroup.h"

#include <cmath>
#include <cstring>

#include "Platform/Audio/AudioDspChain.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioState.h"

namespace plat {

using namespace audio;

namespace {

GroupObject* Self(AudioChannelGroup* g) { return static_cast<GroupObject*>(g); }

}  // namespace

AudioResult AudioChannelGroup::addGroup(AudioChannelGroup* child) {
    GroupObject* g = Self(this);
    auto* c = static_cast<GroupObject*>(child);
    if (!c || c->system != g->system || c->master) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    for (const GroupObject* up = g; up; up = up->parent)
        if (up == c) return kAudioInvalidArgument;
    c->parent = g;
    return kAudioOk;
}

AudioResult AudioChannelGroup::getParentGroup(AudioChannelGroup** parent) {
    GroupObject* g = Self(this);
    if (!parent) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    *parent = g->parent;
    return kAudioOk;
}

AudioResult AudioChannelGroup::setVolume(float volume) {
    GroupObject* g = Self(this);
    if (!std::isfinite(volume)) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    g->volume = volume < 0.0f ? 0.0f : volume > kAudioMaxVolume ? kAudioMaxVolume : volume;
    return kAudioOk;
}

AudioResult AudioChannelGroup::getVolume(float* volume) {
    GroupObject* g = Self(this);
    if (!volume) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    *volume = g->volume;
    return kAudioOk;
}

AudioResult AudioChannelGroup::setMute(bool mute) {
    GroupObject* g = Self(this);
    std::lock_guard<std::mutex> hold(g->system->lock);
    g->mute = mute;
    return kAudioOk;
}

AudioResult AudioChannelGroup::getMute(bool* mute) {
    GroupObject* g = Self(this);
    if (!mute) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    *mute = g->mute;
    return kAudioOk;
}

AudioResult AudioChannelGroup::getName(char* name, int length) {
    GroupObject* g = Self(this);
    if (!name || length < 1) return kAudioInvalidArgument;
    const size_t n = std::strlen(g->name);
    const size_t keep = n < size_t(length - 1) ? n : size_t(length - 1);
    std::memcpy(name, g->name, keep);
    name[keep] = '\0';
    return kAudioOk;
}

AudioResult AudioChannelGroup::getNumChannels(int* count) {
    GroupObject* g = Self(this);
    if (!count) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    int n = 0;
    for (uint32_t i = 0; i < g->system->slotCount; ++i)
        n += g->system->slots[i].state != ChannelSlot::State::Free && g->system->slots[i].group == g;
    *count = n;
    return kAudioOk;
}

AudioResult AudioChannelGroup::addDSP(AudioDsp* dsp, AudioDspConnection** connection) {
    if (connection) *connection = nullptr;
    GroupObject* g = Self(this);
    auto* unit = static_cast<DspObject*>(dsp);
    if (!unit || unit->system != g->system) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(g->system->lock);
    AttachDspToGroup(g, unit);
    return kAudioOk;
}

AudioResult AudioChannelGroup::release() {
    GroupObject* g = Self(this);
    if (g->master) return kAudioInvalidArgument;
    SystemObject* s = g->system;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        for (uint32_t i = 0; i < s->slotCount; ++i)
            if (s->slots[i].group == g) s->slots[i].group = s->master;
        for (GroupObject* other = s->groups; other; other = other->next)
            if (other->parent == g) other->parent = s->master;
        if (g->prev) g->prev->next = g->next;
        else s->groups = g->next;
        if (g->next) g->next->prev = g->prev;
        DetachAll(&g->dsps);
    }
    MemFree(g->buffer);
    MemFree(g->name);
    MemDelete(g);
    return kAudioOk;
}

}  // namespace plat
