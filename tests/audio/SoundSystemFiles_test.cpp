// The sound system's file callbacks: the output layer opens "<location>/<resource>" names
// through the resource registry and reads the resource's stream.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/Audio/AudioTypes.h"
#include "audio/SoundSystem.h"
#include "resource/ResourceConcreteLocation.h"
#include "resource/ResourceLocationInfo.h"
#include "stream/DataStream.h"

namespace {

std::atomic<int> gSoundFileStreamsAlive{0};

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

std::string SoundFileName(const char* location, const char* resource) {
    return std::to_string(Symbol(location).GetCRC()) + "/" + std::to_string(Symbol(resource).GetCRC());
}

TEST(SoundSystemFiles, OpensRegisteredResourcesByNumberAndReadsThem) {
    SoundFileLocation location("sound-files");
    std::vector<uint8_t> bytes(100);
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 3);
    location.entries["tone.wav"] = {bytes, 100, false};
    location.entries["huge.wav"] = {bytes, 0x100000010ull, false}; // the size's low 32 bits
    location.entries["bad.wav"] = {bytes, 100, true};

    struct OpenCase { std::string name; plat::AudioResult result; unsigned size; };
    const std::string number = std::to_string(Symbol("sound-files").GetCRC());
    const OpenCase opens[] = {
        {SoundFileName("sound-files", "tone.wav"), plat::kAudioOk, 100},
        {SoundFileName("sound-files", "huge.wav"), plat::kAudioOk, 0x10},
        {number + std::to_string(Symbol("tone.wav").GetCRC()), plat::kAudioFileNotFound, 0}, // no "/"
        {SoundFileName("elsewhere", "tone.wav"), plat::kAudioFileNotFound, 0},
        {SoundFileName("sound-files", "missing.wav"), plat::kAudioFileNotFound, 0},
        {number + "/", plat::kAudioFileNotFound, 0},
        {number + "/12x", plat::kAudioFileNotFound, 0},
        {number + "/99999999999999999999999", plat::kAudioFileNotFound, 0},
    };
    for (const OpenCase& c : opens) {
        SCOPED_TRACE(c.name);
        unsigned size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        ASSERT_EQ(SoundSystem::FileOpen(c.name.c_str(), 0, &size, &handle, &user), c.result);
        if (c.result != plat::kAudioOk) {
            EXPECT_EQ(gSoundFileStreamsAlive.load(), 0);
            continue;
        }
        EXPECT_EQ(size, c.size);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(gSoundFileStreamsAlive.load(), 1); // the layer's reference keeps it
        EXPECT_EQ(SoundSystem::FileClose(handle, user), plat::kAudioOk);
        EXPECT_EQ(gSoundFileStreamsAlive.load(), 0);
    }

    struct ReadCase { const char* resource; unsigned offset, want; plat::AudioResult result, returned; unsigned got; };
    const ReadCase reads[] = {
        {"tone.wav", 10, 50, plat::kAudioOk, plat::kAudioOk, 50},
        {"tone.wav", 90, 50, plat::kAudioEndOfFile, plat::kAudioOk, 10},
        {"tone.wav", 200, 8, plat::kAudioEndOfFile, plat::kAudioOk, 0},
        {"bad.wav", 0, 8, plat::kAudioBadFile, plat::kAudioBadFile, 0},
    };
    for (const ReadCase& c : reads) {
        SCOPED_TRACE(std::string(c.resource) + " at " + std::to_string(c.offset));
        unsigned size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        ASSERT_EQ(SoundSystem::FileOpen(SoundFileName("sound-files", c.resource).c_str(), 0, &size, &handle, &user),
                  plat::kAudioOk);
        std::vector<uint8_t> out(c.want, 0xEE);
        plat::AudioAsyncReadInfo info;
        info.handle = handle;
        info.offset = c.offset;
        info.sizeBytes = c.want;
        info.buffer = out.data();
        info.bytesRead = 12345;
        EXPECT_EQ(SoundSystem::FileAsyncRead(&info, user), c.returned);
        EXPECT_EQ(info.result.load(), c.result);
        EXPECT_EQ(info.bytesRead, c.got);
        for (unsigned i = 0; i < c.got; ++i) ASSERT_EQ(out[i], bytes[c.offset + i]) << i;
        EXPECT_EQ(SoundSystem::FileAsyncCancel(&info, user), plat::kAudioOk);
        SoundSystem::FileClose(handle, user);
    }
    EXPECT_EQ(gSoundFileStreamsAlive.load(), 0);
}

} // namespace
