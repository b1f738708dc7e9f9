#pragma once
// The sound output layer's values: results, open states, mode bits, callback kinds and the
// records that pass through its calls. Every call answers an AudioResult; 0 is success.
// docs/audio-output.md describes the layer as a whole.
#include <atomic>
#include <cstdint>

namespace plat {

class AudioSystem;
class AudioSound;
class AudioChannel;
class AudioChannelGroup;
class AudioDsp;
class AudioDspConnection;  // never made: addDSP's connection out-value is always null

enum AudioResult : int {
    kAudioOk = 0,
    kAudioChannelStolen = 11,    // the channel was taken over by a newer playSound
    kAudioBadFile = 19,          // a read failed
    kAudioEndOfFile = 22,        // a read came back short (file callbacks only)
    kAudioFileNotFound = 23,     // the open callback found nothing
    kAudioInvalidHandle = 36,    // the channel has ended, or was never valid
    kAudioNotReady = 54,         // a non-blocking open is still running: ask again
    kAudioOutputBuffer = 56,     // the output could not create its buffer
    // The layer's own results, beyond the library's numbers.
    kAudioUnsupportedFormat = 1000,  // content neither RIFF/WAVE nor Ogg Vorbis, or too many channels
    kAudioMalformedContent = 1001,   // a header that contradicts itself or the file's length
    kAudioOutOfMemory = 1002,        // an installed allocation callback answered null
    kAudioInvalidArgument = 1003,
    kAudioWrongState = 1004,         // a call out of order (set-up after init, play before init)
};

// Sound open states (getOpenState). The layer reaches only 0, 1 and 2.
enum AudioOpenState : int {
    kAudioOpenReady = 0,
    kAudioOpenLoading = 1,
    kAudioOpenError = 2,
    kAudioOpenConnecting = 3,
    kAudioOpenBuffering = 4,
    kAudioOpenSeeking = 5,
};

// Mode bits of createSound and of the sound's and channel's setMode. Other bits are taken
// and ignored.
constexpr unsigned kAudioModeLoopOff = 0x1;
constexpr unsigned kAudioModeLoopNormal = 0x2;
constexpr unsigned kAudioMode2D = 0x8;
constexpr unsigned kAudioMode3D = 0x10;
constexpr unsigned kAudioModeCreateStream = 0x80;
constexpr unsigned kAudioModeCreateCompressedSample = 0x200;
constexpr unsigned kAudioModeNonBlocking = 0x10000;
// 3-D roll-off: gain 1 up to the minimum distance, minimum / distance beyond, held from the
// maximum on. 3-D channels without the bit follow the same law (it is the only one).
constexpr unsigned kAudioMode3DInverseRolloff = 0x400000;

// init flag: 3-D coordinates are right-handed (the listener's right is forward x up);
// without it left-handed (up x forward).
constexpr unsigned kAudioInitRightHanded = 0x2;

// createDSPByType: the only two units, each with its cutoff in Hz as parameter 0.
constexpr int kAudioDspLowPassSimple = 18;
constexpr int kAudioDspHighPassSimple = 22;
constexpr int kAudioDspCutoffParameter = 0;
// The loudest channel or group volume (+24 dB); a larger one is taken as this, and so is the
// product of a channel's volume and its groups' volumes.
constexpr float kAudioMaxVolume = 16.0f;
// The loudest level of a channel's dry path or reverb send, hundredths of a dB (+10 dB).
constexpr int kAudioMaxChannelLevel = 1000;

constexpr unsigned kAudioTimeUnitMs = 1;  // the one time unit of getLength and get/setPosition
constexpr int kAudioChannelFree = -1;     // playSound's channel index: any channel
constexpr int kAudioOutputDevice = 0;     // setOutput: the playback device (the default)
constexpr int kAudioOutputNoSound = 2;    // setOutput: mix, hear nothing
constexpr int kAudioSpeakerModeStereo = 2;
constexpr int kAudioFormatPcmFloat = 5;   // the mix format getSoftwareFormat reports
constexpr int kAudioResamplerLinear = 1;

// Channel callback kinds. The layer keeps no virtual voices, so kind 1 is never sent.
constexpr int kAudioChannelCallbackEnd = 0;
constexpr int kAudioChannelCallbackVirtual = 1;

// System event kinds, delivered inside AudioSystem::update.
constexpr int kAudioEventDeviceListChanged = 0;
constexpr int kAudioEventDeviceLost = 1;
constexpr int kAudioEventMemoryAllocationFailed = 2;

// Memory callbacks: every block the layer keeps comes from them (AudioMemoryInitialize).
// They are called from any of the layer's threads and must be thread-safe. `type` is a
// hint of what the block is for (0 always, here).
using AudioAllocCallback = void* (*)(unsigned size, unsigned type);
using AudioReallocCallback = void* (*)(void* block, unsigned size, unsigned type);
using AudioFreeCallback = void (*)(void* block, unsigned type);

// One read the layer asks of the file system (AudioSystem::setFileSystem).
struct AudioAsyncReadInfo {
    void* handle = nullptr;    // the open callback's handle
    unsigned offset = 0;       // byte position in the file
    unsigned sizeBytes = 0;    // bytes wanted
    int priority = 0;          // 0..100, a hint
    void* buffer = nullptr;    // where the bytes go
    unsigned bytesRead = 0;    // set by the callback
    // Starts at kAudioNotReady; the file system sets 0, kAudioEndOfFile (fewer bytes than
    // wanted) or another result. A request finished after its callback returned must be
    // finished through AudioAsyncReadComplete, which wakes the waiting reader.
    std::atomic<int> result{kAudioNotReady};
    void* userData = nullptr;  // the open callback's user data
};

// Finishes a read request from any thread (an asynchronous file system's completion).
void AudioAsyncReadComplete(AudioAsyncReadInfo* info, unsigned bytesRead, AudioResult result);

// File callbacks. The open callback receives the name given to createSound unchanged.
using AudioFileOpenCallback = AudioResult (*)(const char* name, int unicode, unsigned* fileSize,
                                              void** handle, void** userData);
using AudioFileCloseCallback = AudioResult (*)(void* handle, void* userData);
using AudioFileReadCallback = AudioResult (*)(void* handle, void* buffer, unsigned sizeBytes,
                                              unsigned* bytesRead, void* userData);
using AudioFileSeekCallback = AudioResult (*)(void* handle, unsigned position, void* userData);
using AudioFileAsyncReadCallback = AudioResult (*)(AudioAsyncReadInfo* info, void* userData);
using AudioFileAsyncCancelCallback = AudioResult (*)(AudioAsyncReadInfo* info, void* userData);

// System events (kAudioEvent...), delivered on the thread that calls update.
using AudioSystemCallback = AudioResult (*)(AudioSystem* system, int type, void* data1, void* data2);

// A non-blocking open's end, called on the loader thread with the open's result.
using AudioSoundOpenCallback = AudioResult (*)(AudioSound* sound, AudioResult result);

// Channel events (kAudioChannelCallback...), delivered inside update or stop on the caller's
// thread. During the call, channel.getUserData answers the ending channel's user data.
using AudioChannelCallback = AudioResult (*)(const AudioChannel& channel, int type, void* data1,
                                             void* data2);

// Extra settings of createSound. Fields the layer does not use are taken and ignored.
struct AudioCreateSoundInfo {
    int size = sizeof(AudioCreateSoundInfo);
    AudioSoundOpenCallback openCallback = nullptr;  // for kAudioModeNonBlocking opens
    void* userData = nullptr;                       // the sound's first getUserData
    int suggestedSoundType = 0;                     // ignored: content is known by its bytes
};

// A point or direction in 3-D.
struct AudioVector {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// getDriverInfo's driver identity (always zero: SDL gives none).
struct AudioGuid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
};

// The system's reverb (setReverbProperties), the environmental-reverb record. Levels are in
// hundredths of a decibel (-10000 is silence), times in seconds. The mixer uses environment
// (-1 turns the reverb off), room, decayTime, reflections, reflectionsDelay, reverb and
// reverbDelay; the other fields are kept and ignored (docs/audio-output.md).
struct AudioReverbProperties {
    int instance = 0;              // only instance 0 exists
    int environment = -1;          // -1 off; any other value on
    float environmentDiffusion = 1.0f;
    int room = -1000;
    int roomHF = -100;
    int roomLF = 0;
    float decayTime = 1.49f;       // 0.1..20
    float decayHFRatio = 0.83f;
    float decayLFRatio = 1.0f;
    int reflections = -2602;       // relative to room
    float reflectionsDelay = 0.007f;  // 0..0.3
    int reverb = 200;              // relative to room
    float reverbDelay = 0.011f;    // after the reflections, 0..0.1
    float modulationTime = 0.25f;
    float modulationDepth = 0.0f;
    float hfReference = 5000.0f;
    float lfReference = 250.0f;
    float diffusion = 100.0f;
    float density = 100.0f;
    unsigned flags = 0x33F;
};

// A channel's send to the reverb (AudioChannel::setReverbProperties), hundredths of a dB.
constexpr unsigned kAudioReverbChannelInstance0 = 0x10;
struct AudioReverbChannelProperties {
    int direct = 0;     // the dry path's level; -10000 silences it
    int room = 0;       // the send's level; -10000 sends nothing
    unsigned flags = kAudioReverbChannelInstance0;  // 0 or 0x10: instance 0, the only one
    AudioDsp* connectionPoint = nullptr;            // must be null
};

// The layer's own tap on the mixed output: each mixed block, `frames` interleaved stereo
// float frames at the mix rate, on the mixing thread. Used by tests and the file writer.
using AudioOutputTap = void (*)(const float* samples, unsigned frames, void* user);

}  // namespace plat
