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
#include "audio/support/SoundFileLocation.h"

namespace {

using soundtest::gSoundFileStreamsAlive;
using soundtest::SoundFileLocation;
using soundtest::SoundFileName;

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
