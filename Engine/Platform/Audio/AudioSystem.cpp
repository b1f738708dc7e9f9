#include "Platform/Audio/AudioSystem.h"

#include <cmath>
#include <cstring>

#include "Platform/Audio/AudioChannelTable.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/AudioDspChain.h"
#include "Platform/Audio/AudioFeed.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioMixer.h"
#include "Platform/Audio/AudioSoundOpen.h"
#include "Platform/Audio/AudioState.h"

namespace plat {

using namespace audio;

namespace {

constexpr unsigned kVersion = 0x00010000;
constexpr int kMixRate = 48000;
constexpr unsigned kMinBlock = 64;
constexpr unsigned kMaxBlock = 8192;
constexpr int kMaxChannels = 4096;
// A paced device's ring, in mix blocks: what the clock ran ahead of the device by, at most.
constexpr unsigned kPacedQueueBlocks = 8;

SystemObject* Self(AudioSystem* s) { return static_cast<SystemObject*>(s); }

char* CopyText(const char* text) {
    const size_t n = std::strlen(text) + 1;
    auto* copy = static_cast<char*>(MemAlloc(n));
    if (copy) std::memcpy(copy, text, n);
    return copy;
}

// Up to one second of blocks per update on a real-time clock: after a longer stall the rest
// is dropped rather than mixed in one burst.
uint64_t DueBlocks(SystemObject* s, uint64_t now, bool manual) {
    const uint64_t elapsed = now > s->clockStart ? now - s->clockStart : 0;
    const uint64_t frames = uint64_t((unsigned __int128)elapsed * unsigned(s->rate) / 1000000000u);
    if (frames <= s->framesMixed) return 0;
    uint64_t blocks = (frames - s->framesMixed) / s->blockFrames;
    const uint64_t cap = uint64_t(s->rate) / s->blockFrames + 1;
    if (!manual && blocks > cap) {
        s->framesMixed += (blocks - cap) * s->blockFrames;
        blocks = cap;
    }
    return blocks;
}

// A paced device's ring: the block goes in behind what waits; when it does not fit, the
// oldest frames go (the device fell behind the clock: what it missed is not played late).
void QueueForDevice(SystemObject* s, const float* samples, unsigned frames) {
    std::lock_guard<std::mutex> hold(s->queueLock);
    const uint32_t capacity = s->queueCapacity;
    for (unsigned i = 0; i < frames; ++i) {
        if (s->queueCount == capacity) {
            s->queueRead = (s->queueRead + 1) % capacity;
            --s->queueCount;
        }
        const uint32_t at = (s->queueRead + s->queueCount) % capacity;
        s->queue[2 * at] = samples[2 * i];
        s->queue[2 * at + 1] = samples[2 * i + 1];
        ++s->queueCount;
    }
}

void MixDue(SystemObject* s) {
    AudioClock* clock = s->clock ? s->clock : &AudioMonotonicClock();
    const bool manual = clock->IsManual();
    std::lock_guard<std::mutex> mixing(s->mixLock);
    const uint64_t blocks = DueBlocks(s, clock->NowNanoseconds(), manual);
    for (uint64_t b = 0; b < blocks; ++b) {
        AudioOutputTap tap;
        void* user;
        {
            std::lock_guard<std::mutex> hold(s->lock);
            std::memset(s->mixBuffer, 0, size_t(s->blockFrames) * 2 * sizeof(float));
            MixBlock(s, s->mixBuffer, s->blockFrames, manual);
            tap = s->tap;
            user = s->tapUser;
        }
        if (tap) tap(s->mixBuffer, s->blockFrames, user);
        if (s->wav) WriteWav(s->wav, s->mixBuffer, s->blockFrames);
        if (s->paced) QueueForDevice(s, s->mixBuffer, s->blockFrames);
        s->framesMixed += s->blockFrames;
    }
}

// A paced device plays what update mixed by the clock, and silence while nothing waits:
// it never mixes ahead of the clock, so a sound ends when the clock says, however fast
// the device pulls.
void PacedDeviceFill(SystemObject* s, float* samples, unsigned frames) {
    std::lock_guard<std::mutex> hold(s->queueLock);
    const unsigned n = frames < s->queueCount ? frames : s->queueCount;
    for (unsigned i = 0; i < n; ++i) {
        const uint32_t at = (s->queueRead + i) % s->queueCapacity;
        samples[2 * i] = s->queue[2 * at];
        samples[2 * i + 1] = s->queue[2 * at + 1];
    }
    std::memset(samples + 2 * size_t(n), 0, size_t(frames - n) * 2 * sizeof(float));
    s->queueRead = (s->queueRead + n) % s->queueCapacity;
    s->queueCount -= n;
}

// The device output: the device's thread pulls blocks of at most the mix block.
void DeviceFill(float* samples, unsigned frames, void* user) {
    auto* s = static_cast<SystemObject*>(user);
    if (s->paced) {
        PacedDeviceFill(s, samples, frames);
        return;
    }
    while (frames) {
        const unsigned n = frames < s->blockFrames ? frames : s->blockFrames;
        AudioOutputTap tap;
        void* tapUser;
        {
            std::lock_guard<std::mutex> hold(s->lock);
            std::memset(samples, 0, size_t(n) * 2 * sizeof(float));
            MixBlock(s, samples, n, false);
            tap = s->tap;
            tapUser = s->tapUser;
        }
        if (tap) tap(samples, n, tapUser);
        samples += 2 * size_t(n);
        frames -= n;
    }
}

bool ValidDirection(const AudioVector* v) {
    return !v || (std::isfinite(v->x) && std::isfinite(v->y) && std::isfinite(v->z) &&
                  (v->x != 0.0f || v->y != 0.0f || v->z != 0.0f));
}

void FreeGroup(GroupObject* g) {
    MemFree(g->buffer);
    MemFree(g->name);
    MemDelete(g);
}

GroupObject* NewGroup(SystemObject* s, const char* name) {
    GroupObject* g = MemNew<GroupObject>();
    if (!g) return nullptr;
    g->system = s;
    g->name = CopyText(name ? name : "");
    g->buffer = static_cast<float*>(MemAlloc(size_t(s->blockFrames) * 2 * sizeof(float)));
    if (!g->name || !g->buffer) {
        MemFree(g->name);
        MemFree(g->buffer);
        MemDelete(g);
        return nullptr;
    }
    return g;
}

void LinkGroup(SystemObject* s, GroupObject* g) {
    g->next = s->groups;
    if (g->next) g->next->prev = g;
    s->groups = g;
}

// Frees everything init took; safe on a partial init.
void TearDown(SystemObject* s) {
    StopLoader(s);
    FreeAllDsps(s);
    // Sounds free their feeds, so the file thread stops after them.
    while (s->sounds) s->sounds->release();
    if (s->feeds.thread) StopFeedService(s);
    while (s->groups) {
        GroupObject* g = s->groups;
        s->groups = g->next;
        FreeGroup(g);
    }
    if (s->master) FreeGroup(s->master);
    s->master = nullptr;
    for (uint32_t i = 0; i < s->slotCount; ++i) s->slots[i].~ChannelSlot();
    MemFree(s->slots);
    MemFree(s->pending);
    MemFree(s->collected);
    MemFree(s->mixBuffer);
    MemFree(s->queue);
    s->queue = nullptr;
    s->queueCapacity = s->queueRead = s->queueCount = 0;
    s->paced = false;
    MemFree(s->channelBuffer);
    MemFree(s->reverbInput);
    DestroyReverb(s->reverbState);
    CloseWavWriter(s->wav);
    s->wav = nullptr;
    s->channelBuffer = nullptr;
    s->reverbInput = nullptr;
    s->reverbState = nullptr;
    s->slots = nullptr;
    s->slotCount = 0;
    s->pending = nullptr;
    s->pendingCount = s->pendingCapacity = 0;
    s->collected = nullptr;
    s->mixBuffer = nullptr;
}

}  // namespace

AudioResult AudioSystemCreate(AudioSystem** system) {
    if (!system) return kAudioInvalidArgument;
    *system = MemNew<SystemObject>();
    return *system ? kAudioOk : kAudioOutOfMemory;
}

AudioResult AudioDebugSetLevel(int) { return kAudioOk; }

AudioResult AudioSystem::setCallback(AudioSystemCallback callback) {
    std::lock_guard<std::mutex> hold(Self(this)->lock);
    Self(this)->systemCallback = callback;
    return kAudioOk;
}

AudioResult AudioSystem::setFileSystem(AudioFileOpenCallback open, AudioFileCloseCallback close,
                                       AudioFileReadCallback read, AudioFileSeekCallback seek,
                                       AudioFileAsyncReadCallback asyncRead,
                                       AudioFileAsyncCancelCallback asyncCancel, int blockAlign) {
    SystemObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->initialised) return kAudioWrongState;
    if (read || seek || !open || !asyncRead || blockAlign == 0 || blockAlign < -1)
        return kAudioInvalidArgument;
    s->files.open = open;
    s->files.close = close;
    s->files.asyncRead = asyncRead;
    s->files.asyncCancel = asyncCancel;
    s->files.maxRead = blockAlign > 0 ? unsigned(blockAlign) : 16 * 1024;
    return kAudioOk;
}

AudioResult AudioSystem::getVersion(unsigned* version) {
    if (!version) return kAudioInvalidArgument;
    *version = kVersion;
    return kAudioOk;
}

AudioResult AudioSystem::getNumDrivers(int* count) {
    if (!count) return kAudioInvalidArgument;
    *count = Self(this)->device->CountDrivers();
    return kAudioOk;
}

AudioResult AudioSystem::setDriver(int driver) {
    SystemObject* s = Self(this);
    if (driver < 0 || driver >= s->device->CountDrivers()) return kAudioInvalidArgument;
    bool reopen;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        s->driver = driver;
        reopen = s->initialised && s->output == SystemObject::Output::Device;
    }
    if (!reopen) return kAudioOk;
    // Without the lock: closing waits for a fill under way, which takes it.
    s->device->Close();
    const bool open = s->device->Open(s->rate, s->blockFrames, DeviceFill, s);
    std::lock_guard<std::mutex> hold(s->lock);
    s->deviceOpen = open;
    return open ? kAudioOk : kAudioOutputBuffer;
}

AudioResult AudioSystem::getDriverCaps(int id, unsigned* caps, int* controlPanelRate, int* speakerMode) {
    if (id < 0 || id >= Self(this)->device->CountDrivers()) return kAudioInvalidArgument;
    if (caps) *caps = 0;
    if (controlPanelRate) *controlPanelRate = 0;
    if (speakerMode) *speakerMode = kAudioSpeakerModeStereo;
    return kAudioOk;
}

AudioResult AudioSystem::getDriverInfo(int id, char* name, int nameLength, AudioGuid* guid) {
    SystemObject* s = Self(this);
    if (id < 0 || id >= s->device->CountDrivers()) return kAudioInvalidArgument;
    if (name && nameLength > 0 && !s->device->DriverName(name, nameLength)) name[0] = 0;
    if (guid) *guid = AudioGuid();
    return kAudioOk;
}

AudioResult AudioSystem::setSpeakerMode(int mode) {
    std::lock_guard<std::mutex> hold(Self(this)->lock);
    if (Self(this)->initialised) return kAudioWrongState;
    return mode == kAudioSpeakerModeStereo ? kAudioOk : kAudioInvalidArgument;
}

AudioResult AudioSystem::setDSPBufferSize(unsigned bufferLength, int numBuffers) {
    SystemObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->initialised) return kAudioWrongState;
    if (numBuffers < 1) return kAudioInvalidArgument;
    s->blockFrames = bufferLength < kMinBlock ? kMinBlock : bufferLength > kMaxBlock ? kMaxBlock : bufferLength;
    s->numBuffers = numBuffers;
    return kAudioOk;
}

AudioResult AudioSystem::getDSPBufferSize(unsigned* bufferLength, int* numBuffers) {
    SystemObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (bufferLength) *bufferLength = s->blockFrames;
    if (numBuffers) *numBuffers = s->numBuffers;
    return kAudioOk;
}

AudioResult AudioSystem::getSoftwareFormat(int* rate, int* format, int* outputChannels,
                                           int* maxInputChannels, int* resampler, int* bits) {
    SystemObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (rate) *rate = s->rate;
    if (format) *format = kAudioFormatPcmFloat;
    if (outputChannels) *outputChannels = 2;
    if (maxInputChannels) *maxInputChannels = s->maxInputChannels;
    if (resampler) *resampler = kAudioResamplerLinear;
    if (bits) *bits = 32;
    return kAudioOk;
}

AudioResult AudioSystem::setSoftwareFormat(int rate, int, int outputChannels, int maxInputChannels,
                                           int) {
    SystemObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->initialised) return kAudioWrongState;
    if (rate <= 0 || outputChannels < 0 || maxInputChannels < 0) return kAudioInvalidArgument;
    // 0 means "the default", which is the two channels the mixer takes anyway.
    s->maxInputChannels = maxInputChannels == 0 || maxInputChannels > kMaxSoundChannels
                              ? kMaxSoundChannels : maxInputChannels;
    return kAudioOk;
}

AudioResult AudioSystem::setOutput(int output) {
    std::lock_guard<std::mutex> hold(Self(this)->lock);
    if (Self(this)->initialised) return kAudioWrongState;
    if (output != kAudioOutputNoSound && output != kAudioOutputDevice) return kAudioInvalidArgument;
    Self(this)->output = output == kAudioOutputNoSound ? SystemObject::Output::NoSound
                                                       : SystemObject::Output::Device;
    return kAudioOk;
}

AudioResult AudioSystem::setOutputWavFile(const char* path) {
    SystemObject* s = Self(this);
    if (!path || !*path) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->initialised) return kAudioWrongState;
    char* copy = CopyText(path);
    if (!copy) return kAudioOutOfMemory;
    MemFree(s->wavPath);
    s->wavPath = copy;
    s->output = SystemObject::Output::WavFile;
    return kAudioOk;
}

AudioResult AudioSystem::setOutputDevice(AudioDevice* device) {
    SystemObject* s = Self(this);
    std::lock_guard<std::mutex> hold(s->lock);
    if (s->initialised) return kAudioWrongState;
    s->device = device ? device : &s->sdlDevice;
    return kAudioOk;
}

AudioResult AudioSystem::setOutputClock(AudioClock* clock) {
    std::lock_guard<std::mutex> hold(Self(this)->lock);
    if (Self(this)->initialised) return kAudioWrongState;
    Self(this)->clock = clock;
    return kAudioOk;
}

AudioResult AudioSystem::setOutputTap(AudioOutputTap tap, void* user) {
    std::lock_guard<std::mutex> hold(Self(this)->lock);
    Self(this)->tap = tap;
    Self(this)->tapUser = user;
    return kAudioOk;
}

AudioResult AudioSystem::init(int maxChannels, unsigned flags, void*) {
    SystemObject* s = Self(this);
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (s->initialised) return kAudioWrongState;
        if (maxChannels < 1 || maxChannels > kMaxChannels) return kAudioInvalidArgument;
        s->rate = kMixRate;
        s->rightHanded = (flags & kAudioInitRightHanded) != 0;
        s->channelBuffer = static_cast<float*>(MemAlloc(size_t(s->blockFrames) * 2 * sizeof(float)));
        s->reverbInput = static_cast<float*>(MemAlloc(size_t(s->blockFrames) * 2 * sizeof(float)));
        s->reverbState = CreateReverb(kMixRate);
        s->reverbChanged = true;
        s->slotCount = uint32_t(maxChannels);
        s->slots = static_cast<ChannelSlot*>(MemAlloc(s->slotCount * sizeof(ChannelSlot)));
        if (s->slots)
            for (uint32_t i = 0; i < s->slotCount; ++i) new (&s->slots[i]) ChannelSlot();
        else
            s->slotCount = 0;
        s->collected = static_cast<PendingEnd*>(MemAlloc(size_t(maxChannels) * sizeof(PendingEnd)));
        s->mixBuffer = static_cast<float*>(MemAlloc(size_t(s->blockFrames) * 2 * sizeof(float)));
        s->master = NewGroup(s, "master");
        if (s->master) s->master->master = true;
        s->paced = s->output == SystemObject::Output::Device && s->clock;
        if (s->paced) {
            s->queueCapacity = kPacedQueueBlocks * s->blockFrames;
            s->queue = static_cast<float*>(MemAlloc(size_t(s->queueCapacity) * 2 * sizeof(float)));
            s->queueRead = s->queueCount = 0;
        }
    }
    bool ok = s->slots && s->collected && s->mixBuffer && s->master && s->channelBuffer &&
              s->reverbInput && s->reverbState && (!s->paced || s->queue);
    if (ok) ok = StartFeedService(s) && StartLoader(s);
    if (!ok) {
        TearDown(s);
        return kAudioOutOfMemory;
    }
    // The output last: a device pulls from here on.
    AudioResult started = kAudioOk;
    if (s->output == SystemObject::Output::WavFile) {
        s->wav = OpenWavWriter(s->wavPath, kMixRate);
        if (!s->wav) started = kAudioOutputBuffer;
    } else if (s->output == SystemObject::Output::Device) {
        s->deviceOpen = s->device->CountDrivers() > 0 &&
                        s->device->Open(kMixRate, s->blockFrames, DeviceFill, s);
        if (!s->deviceOpen) started = kAudioOutputBuffer;
    }
    if (started != kAudioOk) {
        TearDown(s);
        return started;
    }
    AudioClock* clock = s->clock ? s->clock : &AudioMonotonicClock();
    std::lock_guard<std::mutex> hold(s->lock);
    s->clockStart = clock->NowNanoseconds();
    s->framesMixed = 0;
    s->initialised = true;
    return kAudioOk;
}

AudioResult AudioSystem::createChannelGroup(const char* name, AudioChannelGroup** group) {
    SystemObject* s = Self(this);
    if (!group) return kAudioInvalidArgument;
    *group = nullptr;
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->initialised) return kAudioWrongState;
    GroupObject* g = NewGroup(s, name);
    if (!g) return kAudioOutOfMemory;
    g->parent = s->master;
    LinkGroup(s, g);
    *group = g;
    return kAudioOk;
}

AudioResult AudioSystem::getMasterChannelGroup(AudioChannelGroup** group) {
    SystemObject* s = Self(this);
    if (!group) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    *group = s->master;
    return s->initialised ? kAudioOk : kAudioWrongState;
}

AudioResult AudioSystem::createSound(const char* name, unsigned mode, const AudioCreateSoundInfo* info,
                                     AudioSound** sound) {
    SystemObject* s = Self(this);
    if (!sound) return kAudioInvalidArgument;
    *sound = nullptr;
    if (!name) return kAudioInvalidArgument;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (!s->initialised) return kAudioWrongState;
    }
    SoundObject* snd = MemNew<SoundObject>();
    if (!snd) return kAudioOutOfMemory;
    snd->system = s;
    snd->name = CopyText(name);
    if (!snd->name) {
        MemDelete(snd);
        return kAudioOutOfMemory;
    }
    snd->stream = (mode & kAudioModeCreateStream) != 0;
    snd->compressed = !snd->stream && (mode & kAudioModeCreateCompressedSample) != 0;
    snd->loopNormal = (mode & kAudioModeLoopNormal) != 0;
    snd->modeBits = mode & ~(kAudioModeLoopOff | kAudioModeLoopNormal);
    if (info) {
        snd->openCallback = info->openCallback;
        snd->userData = info->userData;
    }
    {
        std::lock_guard<std::mutex> hold(s->lock);
        snd->next = s->sounds;
        if (snd->next) snd->next->prev = snd;
        s->sounds = snd;
    }
    if (mode & kAudioModeNonBlocking) {
        QueueOpen(s, snd);
        *sound = snd;
        return kAudioOk;
    }
    const AudioResult r = OpenSoundContent(snd);
    snd->openResult = r;
    snd->openState.store(r == kAudioOk ? kAudioOpenReady : kAudioOpenError);
    if (r != kAudioOk) {
        snd->release();
        return r;
    }
    *sound = snd;
    return kAudioOk;
}

AudioResult AudioSystem::playSound(int channelIndex, AudioSound* sound, bool paused, AudioChannel* channel) {
    SystemObject* s = Self(this);
    if (channel) *channel = AudioChannel();
    if (channelIndex != kAudioChannelFree || !sound) return kAudioInvalidArgument;
    auto* snd = static_cast<SoundObject*>(sound);
    if (snd->system != s) return kAudioInvalidArgument;
    const int state = snd->openState.load();
    if (state == kAudioOpenLoading) return kAudioNotReady;
    if (state != kAudioOpenReady) return snd->openResult;
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->initialised) return kAudioWrongState;
    if (snd->releasing) return kAudioInvalidArgument;
    if (snd->stream) {  // one channel per stream: the new play takes it over
        for (uint32_t i = 0; i < s->slotCount; ++i)
            if (s->slots[i].state != ChannelSlot::State::Free && s->slots[i].feed == snd->streamFeed) {
                const AudioResult r = StealSlot(s, i);
                if (r != kAudioOk) return r;
            }
    }
    uint32_t index = 0;
    AudioResult r = TakeSlot(s, &index);
    if (r != kAudioOk) return r;
    Feed* feed = snd->streamFeed;
    const bool ownsFeed = !feed && snd->format.codec == Codec::Vorbis && snd->compressed;
    if (ownsFeed) {
        feed = CreateFeed(s, snd, nullptr);
        if (!feed) return kAudioOutOfMemory;
    }
    ChannelSlot& c = s->slots[index];
    c.generation = c.generation + 1 ? c.generation + 1 : 1;
    c.state = ChannelSlot::State::Playing;
    c.startOrder = ++s->playCount;
    c.sound = snd;
    c.group = s->master;
    c.feed = feed;
    c.ownsFeed = ownsFeed;
    c.paused = paused;
    c.volume = 1.0f;
    c.frequency = float(snd->format.rate);
    c.pan = 0.0f;
    c.loopCount = snd->loopCount;
    c.loopNormal = snd->loopNormal;
    c.modeBits = snd->modeBits;
    c.userData = nullptr;
    c.callback = nullptr;
    c.position = 0;
    c.passBase = 0;
    c.dsps = nullptr;
    c.position3D = AudioVector();
    c.velocity3D = AudioVector();
    c.minDistance = 1.0f;
    c.maxDistance = 10000.0f;
    c.direct = 0;
    c.room = 0;
    if (feed) SeekFeed(s, feed, 0);
    if (channel) *channel = s->HandleOf(index);
    return kAudioOk;
}

AudioResult AudioSystem::getChannelsPlaying(int* count) {
    SystemObject* s = Self(this);
    if (!count) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    int n = 0;
    for (uint32_t i = 0; i < s->slotCount; ++i) n += s->slots[i].state == ChannelSlot::State::Playing;
    *count = n;
    return s->initialised ? kAudioOk : kAudioWrongState;
}

AudioResult AudioSystem::getChannel(int index, AudioChannel* channel) {
    SystemObject* s = Self(this);
    if (!channel) return kAudioInvalidArgument;
    *channel = AudioChannel();
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->initialised) return kAudioWrongState;
    if (index < 0 || uint32_t(index) >= s->slotCount) return kAudioInvalidArgument;
    if (s->slots[index].state == ChannelSlot::State::Free) return kAudioInvalidHandle;
    *channel = s->HandleOf(uint32_t(index));
    return kAudioOk;
}

AudioResult AudioSystem::setReverbProperties(const AudioReverbProperties* properties) {
    SystemObject* s = Self(this);
    if (!properties || properties->instance != 0) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    if (!s->initialised) return kAudioWrongState;
    s->reverb = *properties;
    s->reverbChanged = true;
    return kAudioOk;
}

AudioResult AudioSystem::getReverbProperties(AudioReverbProperties* properties) {
    SystemObject* s = Self(this);
    if (!properties) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    *properties = s->reverb;
    return kAudioOk;
}

AudioResult AudioSystem::set3DListenerAttributes(int listener, const AudioVector* position,
                                                 const AudioVector* velocity, const AudioVector* forward,
                                                 const AudioVector* up) {
    SystemObject* s = Self(this);
    if (listener != 0 || !ValidDirection(forward) || !ValidDirection(up)) return kAudioInvalidArgument;
    if (position && !(std::isfinite(position->x) && std::isfinite(position->y) && std::isfinite(position->z)))
        return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    if (position) s->listenerPosition = *position;
    if (velocity) s->listenerVelocity = *velocity;
    if (forward) s->listenerForward = *forward;
    if (up) s->listenerUp = *up;
    return kAudioOk;
}

AudioResult AudioSystem::get3DListenerAttributes(int listener, AudioVector* position, AudioVector* velocity,
                                                 AudioVector* forward, AudioVector* up) {
    SystemObject* s = Self(this);
    if (listener != 0) return kAudioInvalidArgument;
    std::lock_guard<std::mutex> hold(s->lock);
    if (position) *position = s->listenerPosition;
    if (velocity) *velocity = s->listenerVelocity;
    if (forward) *forward = s->listenerForward;
    if (up) *up = s->listenerUp;
    return kAudioOk;
}

AudioResult AudioSystem::update() {
    SystemObject* s = Self(this);
    AudioSystemCallback callback;
    bool device;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (!s->initialised || s->updating) return kAudioWrongState;
        s->updating = true;
        callback = s->systemCallback;
        device = s->output == SystemObject::Output::Device;
    }
    const unsigned changes = s->device->TakeChanges();
    if (changes & kAudioDeviceListChanged) s->events.fetch_or(1u << kAudioEventDeviceListChanged);
    if (changes & kAudioDeviceLost) s->events.fetch_or(1u << kAudioEventDeviceLost);
    if (TakeAllocationFailure()) s->events.fetch_or(1u << kAudioEventMemoryAllocationFailed);
    const unsigned events = s->events.exchange(0);
    for (int type = 0; type < 3; ++type)
        if ((events & (1u << type)) && callback) callback(this, type, nullptr, nullptr);

    // Channels stolen since the last update, in the order they were stolen. Ends queued by
    // these callbacks wait for the next update.
    uint32_t stolen;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        stolen = s->pendingCount;
    }
    for (uint32_t i = 0; i < stolen; ++i) {
        PendingEnd end;
        {
            std::lock_guard<std::mutex> hold(s->lock);
            end = s->pending[i];
        }
        DeliverEnd(s, end);
    }
    uint32_t ended = 0;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        if (stolen) {
            std::memmove(s->pending, s->pending + stolen, (s->pendingCount - stolen) * sizeof(PendingEnd));
            s->pendingCount -= stolen;
        }
        // Channels that played out: freed now, delivered below to the callbacks they have now.
        for (uint32_t i = 0; i < s->slotCount; ++i)
            if (s->slots[i].state == ChannelSlot::State::Ended) EndSlot(s, i, &s->collected[ended++]);
    }
    for (uint32_t i = 0; i < ended; ++i) {
        PendingEnd end;
        {
            std::lock_guard<std::mutex> hold(s->lock);
            end = s->collected[i];
        }
        DeliverEnd(s, end);
    }
    if (!device || s->paced) MixDue(s);  // an unpaced device pulls its blocks itself
    std::lock_guard<std::mutex> hold(s->lock);
    s->updating = false;
    return kAudioOk;
}

AudioResult AudioSystem::release() {
    SystemObject* s = Self(this);
    bool initialised;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        initialised = s->initialised;
    }
    if (initialised) {
        // Every channel's end reaches its callback, stolen ones' included, so nothing a
        // callback owns is left behind.
        for (uint32_t i = 0; i < s->slotCount; ++i) {
            PendingEnd end;
            {
                std::lock_guard<std::mutex> hold(s->lock);
                if (s->slots[i].state == ChannelSlot::State::Free) continue;
                EndSlot(s, i, &end);
            }
            DeliverEnd(s, end);
        }
        for (;;) {
            PendingEnd end;
            {
                std::lock_guard<std::mutex> hold(s->lock);
                if (s->pendingCount == 0) break;
                end = s->pending[0];
                std::memmove(s->pending, s->pending + 1, (s->pendingCount - 1) * sizeof(PendingEnd));
                --s->pendingCount;
            }
            DeliverEnd(s, end);
        }
        {
            std::lock_guard<std::mutex> hold(s->lock);
            s->initialised = false;
        }
        s->device->Close();  // without the lock: it waits for a fill under way
        s->deviceOpen = false;
        TearDown(s);
    }
    s->device->Shutdown();
    MemFree(s->wavPath);
    MemDelete(s);
    return kAudioOk;
}

}  // namespace plat
