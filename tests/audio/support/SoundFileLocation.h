#pragma once
// A registered resource location for the sound system's file callbacks: each open makes a
// fresh stream over the bytes given (which may claim another size, or fail every read),
// and a count of the streams alive shows that the layer's references are dropped. While
// the gate is closed every read waits, so a sound stays in its open until a test lets it.
// Also the setup that starts the sound system on the no-sound output driven by a manual clock.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocationInfo.h"
#include "stream/DataStream.h"

namespace soundtest {

inline plat::AudioManualClock gSoundSilentClock;

// For SoundSystem::SetSetupForTest: mixes to no device; time moves only with gSoundSilentClock.
inline void SoundSilentOutput(plat::AudioSystem* system) {
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gSoundSilentClock);
}

inline std::atomic<int> gSoundFileStreamsAlive{0};
inline std::atomic<bool> gSoundFileGateClosed{false};
inline std::atomic<int> gSoundFileReadsAtGate{0}; // reads waiting for the gate now

// Bytes with a size it may overstate; reads fail when told to.
class SoundFileStream final : public DataStream {
public:
    SoundFileStream(std::vector<uint8_t> bytes, uint64_t claimedSize, bool failReads)
        : DataStream(ResourceAddress(Symbol("sound.bytes"))), mBytes(std::move(bytes)), mClaimed(claimedSize),
          mFail(failReads) {
        ++gSoundFileStreamsAlive;
    }
    ~SoundFileStream() override { --gSoundFileStreamsAlive; }
    bool Read(DataStreamIORequest& r) override {
        if (gSoundFileGateClosed.load()) {
            ++gSoundFileReadsAtGate;
            while (gSoundFileGateClosed.load()) std::this_thread::yield();
            --gSoundFileReadsAtGate;
        }
        if (mFail) return false;
        const uint64_t from = std::min<uint64_t>(r.mOffset, mBytes.size());
        r.mBytesDone = uint32_t(std::min<uint64_t>(r.mSize, mBytes.size() - from));
        if (r.mBytesDone) std::memcpy(r.mpBuffer, mBytes.data() + from, r.mBytesDone);
        return true;
    }
    bool Write(DataStreamIORequest&) override { return false; }
    void GetInfo(DataStreamInfo& info) override { info.mSize = mClaimed; }

private:
    std::vector<uint8_t> mBytes;
    uint64_t mClaimed;
    bool mFail;
};

// A registered location making a fresh stream per open.
class SoundFileLocation final : public ResourceConcreteLocation {
public:
    explicit SoundFileLocation(const char* name) : ResourceConcreteLocation(Symbol(name), 1) {}
    struct Entry {
        std::vector<uint8_t> bytes;
        uint64_t claimed;
        bool fail;
    };
    std::map<std::string, Entry> entries;

    // Bytes that report their own size.
    void Put(const std::string& name, std::vector<uint8_t> bytes) {
        const uint64_t size = bytes.size();
        entries[name] = {std::move(bytes), size, false};
    }

    bool GetResourceNames(Set<Symbol>& names, const String*) override {
        for (auto& [n, e] : entries) names.insert(Symbol(std::string_view(n)));
        return true;
    }
    const ResourceAddress& GetAddress() override { return mAddress; }
    bool HasResource(const Symbol& name) override { return Find(name) != nullptr; }
    int32_t GetResourceAccess(const Symbol& name) override { return HasResource(name) ? 1 : 0; }
    bool SetResourceAccess(const Symbol&, int32_t) override { return false; }
    bool MakeResourceWritable(const Symbol&) override { return false; }
    bool ReservedResourceQuery(const Symbol&) override { return false; }
    bool GetResourceInfo(const Symbol& name, ResourceLocationInfo&) override { return HasResource(name); }
    String GetResourceName(const Symbol&) override { return String(); }
    Ptr<DataStream> CreateResource(const String&, int32_t) override { return nullptr; }
    Ptr<DataStream> OpenResource(const Symbol& name, int32_t, int32_t) override {
        const Entry* e = Find(name);
        return e ? Ptr<DataStream>(new SoundFileStream(e->bytes, e->claimed, e->fail)) : nullptr;
    }
    bool DeleteResource(const Symbol&) override { return false; }

private:
    const Entry* Find(const Symbol& name) const {
        for (auto& [n, e] : entries)
            if (Symbol(std::string_view(n)) == name) return &e;
        return nullptr;
    }
    ResourceAddress mAddress{"/sound-files/", kAddressFile};
};

// A mono 16-bit PCM WAV of `frames` frames.
inline std::vector<uint8_t> SoundFileWav(uint32_t frames) {
    std::vector<uint8_t> b;
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(v >> (8 * i))); };
    auto u16 = [&](uint16_t v) { b.push_back(uint8_t(v)); b.push_back(uint8_t(v >> 8)); };
    auto tag = [&](const char* t) { for (int i = 0; i < 4; ++i) b.push_back(uint8_t(t[i])); };
    tag("RIFF");
    u32(36 + frames * 2);
    tag("WAVE");
    tag("fmt ");
    u32(16);
    u16(1);
    u16(1);
    u32(22050);
    u32(44100);
    u16(2);
    u16(16);
    tag("data");
    u32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i) u16(uint16_t(int16_t((i % 64) * 500 - 16000)));
    return b;
}

// The name the sound system opens a resource of a location by.
inline std::string SoundFileName(const char* location, const char* resource) {
    return std::to_string(Symbol(location).GetCRC()) + "/" + std::to_string(Symbol(resource).GetCRC());
}

} // namespace soundtest
