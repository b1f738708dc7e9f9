#pragma once
// Test support for the sound output layer: fixtures written here (WAV, and Ogg Vorbis through
// libvorbisenc), an in-memory file system behind the layer's file callbacks, counting
// memory callbacks, and a rig that runs a system on a manual clock and keeps every mixed
// frame.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioMemory.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "platform/support/SoundFileBytes.h"
#include "support/ToneMeasure.h"

namespace test {

// Named byte blocks the layer opens through its callbacks, with faults to order. One per
// process: the callbacks are plain functions.
class MemoryFiles {
public:
    static MemoryFiles& Get();
    void Reset();
    void Add(const std::string& name, std::vector<uint8_t> bytes);
    // The open callback answers `result` for this name.
    void SetOpenResult(const std::string& name, plat::AudioResult result);
    // Reads of this name fail with kAudioBadFile from byte `offset` on.
    void FailReadsFrom(const std::string& name, uint32_t offset);
    // The size the open callback reports for this name (default: the bytes held).
    void ClaimSize(const std::string& name, uint32_t size);
    // Opens of this name wait in the open callback until Release.
    void Hold(const std::string& name);
    void Release();
    // Reads of this name are left pending; the cancel callback finishes them with 19.
    void LeavePending(const std::string& name);

    // The threads reads came from since the last call.
    std::set<std::thread::id> TakeReadThreads();

    void Install(plat::AudioSystem* system);
    std::atomic<int> opens{0}, closes{0}, reads{0}, cancels{0};
    std::atomic<int> openFiles{0};
    std::atomic<int> pendingReads{0};  // reads left pending, not yet cancelled
    std::atomic<bool> holding{false};  // an open is waiting in Hold

private:
    struct File;
    static plat::AudioResult Open(const char*, int, unsigned*, void**, void**);
    static plat::AudioResult Close(void*, void*);
    static plat::AudioResult Read(plat::AudioAsyncReadInfo*, void*);
    static plat::AudioResult Cancel(plat::AudioAsyncReadInfo*, void*);

    std::mutex mLock;
    std::condition_variable mChanged;
    std::map<std::string, std::vector<uint8_t>> mFiles;
    std::map<std::string, plat::AudioResult> mOpenResults;
    std::map<std::string, uint32_t> mFailFrom;
    std::map<std::string, uint32_t> mClaimed;
    std::set<std::string> mHeld;
    std::set<std::string> mPending;
    std::set<plat::AudioAsyncReadInfo*> mPendingInfos;  // reads left pending, until cancelled
    std::set<std::thread::id> mReadThreads;
    bool mReleased = false;
};

// Memory callbacks over malloc that count calls and live blocks, and can fail.
struct CountingMemory {
    static void Install();
    static std::atomic<long> calls;      // alloc, realloc and free calls
    static std::atomic<long> live;       // blocks held
    static std::atomic<long> failAfter;  // allocations left before they fail (-1: never)
    static std::atomic<long> refused;    // allocations refused since Install
};

// A system with 48 kHz blocks of `blockFrames` on a manual clock (or the clock given),
// reading MemoryFiles, its mix captured in `out`. The no-sound output, or with `wavPath` the
// WAV-file output writing there.
class AudioRig {
public:
    explicit AudioRig(unsigned blockFrames = 480, int channels = 24, plat::AudioClock* clock = nullptr,
                      const char* wavPath = nullptr);
    ~AudioRig();
    // Advances the manual clock and updates.
    void Mix(unsigned milliseconds);
    // A blocking open that must succeed.
    plat::AudioSound* Open(const std::string& name, unsigned mode = 0);
    plat::AudioChannel Play(plat::AudioSound* sound, bool paused = false);
    size_t Frames() const { return out.size() / 2; }

    plat::AudioSystem* system = nullptr;
    plat::AudioManualClock clock;
    std::vector<float> out;
    static constexpr int kRate = 48000;
};

}  // namespace test
