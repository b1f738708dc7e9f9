#pragma once
// Layer-internal: the objects behind the sound output layer's public classes and the state
// the system, loader thread, file thread and mixer share. Never included by engine code.
//
// Locks, in the order they may nest: the system's `lock` (channel table, groups, sounds'
// settings, pending ends), then the file thread's `feeds.lock` (feed positions and
// requests), then a FileSource's own. The loader's `loader.lock` nests with neither: it is
// never held while another lock is taken. No lock is held while a caller's callback runs,
// except a FileSource's around the cancel callback.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "Platform/Audio/AudioByteSource.h"
#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioReverb.h"
#include "Platform/Audio/AudioWavWriter.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "Platform/Audio/AudioWaveFormat.h"
#include "Platform/NativeThread.h"

namespace plat::audio {

struct SystemObject;
struct VorbisDecoder;

// Decoded frames a channel reads ahead of the mixer: a stream's, or one channel's of a
// compressed Ogg sample. The file thread fills a ring of float frames; "virtual" frame
// numbers count the frames produced since the last seek, across loop wraps, so the mixer
// maps its position to the ring without either side knowing the other's loop state.
struct Feed {
    enum class Kind : uint8_t { WaveFile, VorbisFile, VorbisMemory };

    Feed* prev = nullptr;  // the file thread's list
    Feed* next = nullptr;
    Kind kind = Kind::WaveFile;
    const struct SoundObject* sound = nullptr;
    VorbisDecoder* decoder = nullptr;  // Vorbis kinds; opened by the file thread on first use
    MemorySource memory;               // VorbisMemory: the sound's encoded bytes
    int channels = 0;
    uint32_t length = 0;      // frames in one pass
    float* ring = nullptr;    // capacity × channels
    uint32_t capacity = 0;    // frames
    float* scratch = nullptr; // chunk × channels, the file thread's decode target
    uint8_t* raw = nullptr;   // chunk × stored frame size (WaveFile)
    uint32_t chunk = 0;       // frames produced per step

    // Guarded by FeedService::lock.
    bool attached = false;      // a channel reads it; only then is it filled
    bool busy = false;          // the file thread works on it outside the lock
    bool decoderOpen = false;
    bool decoderFailed = false; // could not open: produces silence
    bool exhausted = false;     // the decoder ran dry before the pass's end: silence until a seek
    bool atEnd = false;         // produced up to the pass's end; goes on only when looping
    bool seekPending = false;
    bool decoderSeek = false;   // the decoder must move to produceFrame before decoding
    uint32_t seekFrame = 0;
    uint32_t produceFrame = 0;  // the source frame produced next
    uint32_t epoch = 0;         // changes at every seek: a step begun before it is discarded
    uint64_t readVirtual = 0;   // the oldest frame the mixer still needs
    uint64_t writeVirtual = 0;  // the next frame to be produced
    bool loop = false;          // the reading channel loops: wrap at the end
};

// The file thread and its feeds.
struct FeedService {
    std::mutex lock;
    std::condition_variable work;  // the file thread waits for something to fill
    std::condition_variable data;  // a manual-clock mix and feed retirement wait here
    Feed* head = nullptr;
    bool stop = false;
    NativeThread* thread = nullptr;
};

struct SoundObject final : AudioSound {
    SystemObject* system = nullptr;
    SoundObject* prev = nullptr;      // the system's sound list
    SoundObject* next = nullptr;
    SoundObject* loadNext = nullptr;  // the loader's queue
    char* name = nullptr;             // kept while the open is pending
    bool stream = false;
    bool compressed = false;
    // Written by the open before openState leaves kAudioOpenLoading, read only after.
    std::atomic<int> openState{kAudioOpenLoading};
    AudioResult openResult = kAudioOk;
    AudioSoundOpenCallback openCallback = nullptr;
    SoundFormat format;
    FileSource* file = nullptr;        // streams keep their file open
    uint8_t* bytes = nullptr;          // the whole file (samples and compressed samples)
    uint64_t byteCount = 0;
    const uint8_t* pcm = nullptr;      // Wave: the first stored frame, inside bytes
    float* decoded = nullptr;          // Vorbis sample: every frame decoded
    Feed* streamFeed = nullptr;        // streams: the one feed
    // Guarded by the system's lock.
    void* userData = nullptr;
    int loopCount = -1;
    bool loopNormal = false;
    unsigned modeBits = 0;             // the 2-D/3-D bits
    bool releasing = false;
};

struct GroupObject;

// A filter unit, on at most one channel or group at a time (a chain linked through chainNext).
struct DspObject final : AudioDsp {
    SystemObject* system = nullptr;
    DspObject* prev = nullptr;  // the system's unit list
    DspObject* next = nullptr;
    DspObject* chainNext = nullptr;
    int type = kAudioDspLowPassSimple;
    float cutoff = 0.0f;
    // Where it is: a slot index with the generation of its channel, or a group, or neither.
    bool onChannel = false;
    uint32_t slotIndex = 0;
    GroupObject* group = nullptr;
    float memory[2] = {0.0f, 0.0f};  // the one-pole low-pass state, left and right
};

struct GroupObject final : AudioChannelGroup {
    SystemObject* system = nullptr;
    GroupObject* parent = nullptr;
    GroupObject* prev = nullptr;  // the system's group list
    GroupObject* next = nullptr;
    char* name = nullptr;
    float volume = 1.0f;
    bool mute = false;
    bool master = false;
    DspObject* dsps = nullptr;
    float* buffer = nullptr;  // blockFrames stereo frames: the submix of a group with units
};

struct ChannelSlot {
    enum class State : uint8_t { Free, Playing, Ended };

    uint32_t generation = 0;        // of the handle now naming this slot
    uint32_t stolenGeneration = 0;  // of the last channel stolen from it
    State state = State::Free;
    uint64_t startOrder = 0;        // playSound count at the start: the oldest is stolen
    SoundObject* sound = nullptr;
    GroupObject* group = nullptr;
    Feed* feed = nullptr;
    bool ownsFeed = false;          // compressed samples: the feed dies with the channel
    bool paused = false;
    float volume = 1.0f;
    float frequency = 0.0f;
    float pan = 0.0f;
    int loopCount = -1;
    bool loopNormal = false;
    unsigned modeBits = 0;
    void* userData = nullptr;
    AudioChannelCallback callback = nullptr;
    uint64_t position = 0;          // in the current pass, frames in 32.32 fixed point
    int64_t passBase = 0;           // feeds: the virtual frame of this pass's frame 0
    DspObject* dsps = nullptr;      // the channel's own filter units
    AudioVector position3D;
    AudioVector velocity3D;         // kept, never used (no Doppler)
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    int direct = 0;                 // reverb send record, hundredths of a dB
    int room = 0;

    bool Looping() const { return loopNormal && loopCount != 0; }
};

// An end waiting for update: a stolen channel's, or one collected for delivery.
struct PendingEnd {
    AudioChannel channel;
    AudioChannelCallback callback = nullptr;
    void* userData = nullptr;
};

struct Loader {
    std::mutex lock;
    std::condition_variable wake;  // work queued or stop
    std::condition_variable idle;  // an open finished
    SoundObject* head = nullptr;
    SoundObject* tail = nullptr;
    SoundObject* current = nullptr;  // opening now (its callback included)
    bool stop = false;
    NativeThread* thread = nullptr;
    std::atomic<bool> onLoader{false};
};

struct SystemObject final : AudioSystem {
    std::mutex lock;
    bool initialised = false;

    // Set-up.
    AudioSystemCallback systemCallback = nullptr;
    FileCallbacks files;
    unsigned blockFrames = 1024;
    int numBuffers = 4;
    int maxInputChannels = 2;
    AudioClock* clock = nullptr;
    AudioOutputTap tap = nullptr;
    void* tapUser = nullptr;
    int rate = 48000;
    enum class Output : uint8_t { Device, NoSound, WavFile };
    Output output = Output::Device;
    char* wavPath = nullptr;
    AudioSdlDevice sdlDevice;
    AudioDevice* device = &sdlDevice;
    int driver = 0;
    bool rightHanded = false;

    // After init.
    ChannelSlot* slots = nullptr;
    uint32_t slotCount = 0;
    uint64_t playCount = 0;
    GroupObject* master = nullptr;
    GroupObject* groups = nullptr;
    SoundObject* sounds = nullptr;
    PendingEnd* pending = nullptr;    // stolen channels' ends, in steal order
    uint32_t pendingCount = 0;
    uint32_t pendingCapacity = 0;
    PendingEnd* collected = nullptr;  // slotCount entries: played-out ends being delivered
    float* mixBuffer = nullptr;       // blockFrames stereo frames
    std::atomic<unsigned> events{0};  // bit n: system event n waits for update
    bool updating = false;            // inside update: a nested update is refused

    // The end being delivered: its user data answers getUserData on its stale handle.
    AudioChannel delivering;
    void* deliveringUserData = nullptr;

    // Effects.
    DspObject* dsps = nullptr;             // every unit not yet released
    float* channelBuffer = nullptr;        // blockFrames stereo frames: one channel's signal
    float* reverbInput = nullptr;          // blockFrames stereo frames: the sends
    ReverbState* reverbState = nullptr;
    AudioReverbProperties reverb;          // environment -1 until set
    bool reverbChanged = true;
    AudioVector listenerPosition;
    AudioVector listenerVelocity;
    AudioVector listenerForward{0.0f, 0.0f, 1.0f};
    AudioVector listenerUp{0.0f, 1.0f, 0.0f};

    // The device output.
    bool deviceOpen = false;
    // Paced: an output clock was given, so update mixes by it and the device plays those
    // blocks from this ring, silence when it is empty; a full ring drops its oldest frames.
    bool paced = false;
    std::mutex queueLock;  // the ring, between update and the device's thread
    float* queue = nullptr;
    uint32_t queueCapacity = 0;  // frames
    uint32_t queueRead = 0;      // the oldest frame's place
    uint32_t queueCount = 0;     // frames waiting

    // The WAV-file output.
    WavWriter* wav = nullptr;

    // The no-sound output.
    uint64_t clockStart = 0;
    uint64_t framesMixed = 0;
    std::mutex mixLock;  // one mix step at a time

    Loader loader;
    FeedService feeds;

    // The handle of a slot's current use.
    AudioChannel HandleOf(uint32_t index) {
        return AudioChannel(this, index, slots[index].generation);
    }
    // The slot a handle names, or why not (kAudioInvalidHandle, kAudioChannelStolen).
    // Needs `lock`.
    AudioResult Lookup(const AudioChannel& channel, ChannelSlot** slot);
    bool HandleIsOurs(const AudioChannel& channel) const { return channel.mSystem == this; }
    uint32_t HandleIndex(const AudioChannel& channel) const { return channel.mIndex; }
    uint32_t HandleGeneration(const AudioChannel& channel) const { return channel.mGeneration; }
};

}  // namespace plat::audio
