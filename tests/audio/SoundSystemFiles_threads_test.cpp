// The sound system's file callbacks run on the output layer's loader and file threads
// while the main thread mounts and unmounts locations: opens and reads stay whole.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <memory>
#include <thread>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"

namespace {

TEST(SoundSystemFilesThreads, OpensOnTheLayersThreadsWhileLocationsComeAndGo) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
    ASSERT_TRUE(SoundSystem::Initialize());
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    {
        soundtest::SoundFileLocation location("sound-threads");
        location.entries["tone.wav"] = {soundtest::SoundFileWav(40000), 0, false};
        location.entries["tone.wav"].claimed = location.entries["tone.wav"].bytes.size();
        const std::string name = soundtest::SoundFileName("sound-threads", "tone.wav");

        constexpr int kSounds = 8;
        std::vector<plat::AudioSound*> sounds(kSounds, nullptr);
        for (int i = 0; i < kSounds; ++i)
            ASSERT_EQ(system->createSound(name.c_str(), plat::kAudioModeNonBlocking | (i % 2 ? plat::kAudioModeCreateStream : 0),
                                          nullptr, &sounds[i]),
                      plat::kAudioOk);
        // Mount and unmount other locations until every open has ended.
        for (int round = 0; round < 20000; ++round) {
            auto other = std::make_unique<soundtest::SoundFileLocation>(("mount-" + std::to_string(round % 5)).c_str());
            other.reset();
            int ready = 0;
            for (plat::AudioSound* s : sounds) {
                int state = 1;
                s->getOpenState(&state, nullptr, nullptr, nullptr);
                ready += state != 1;
            }
            if (ready == kSounds) break;
            soundtest::gSoundSilentClock.AdvanceMilliseconds(5);
            system->update();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (plat::AudioSound* s : sounds) {
            int state = 1;
            s->getOpenState(&state, nullptr, nullptr, nullptr);
            EXPECT_EQ(state, 0); // opened
            unsigned length = 0;
            EXPECT_EQ(s->getLength(&length, plat::kAudioTimeUnitMs), plat::kAudioOk);
            EXPECT_EQ(length, 40000u * 1000 / 22050); // milliseconds
            s->release();
        }
    }
    SoundSystem::Shutdown();
    EXPECT_EQ(soundtest::gSoundFileStreamsAlive.load(), 0);
    SoundSystem::ResetForTest();
}

// A streamed read that waits on its source holds up no open or close of another file: the
// file lock is taken only to open and close.
TEST(SoundSystemFilesThreads, AReadInProgressHoldsUpNoOpenOrClose) {
    soundtest::SoundFileLocation location("sound-read-lock");
    location.Put("a.wav", std::vector<uint8_t>(64, 1));
    location.Put("b.wav", std::vector<uint8_t>(64, 2));
    const auto open = [](const char* resource) {
        unsigned size = 0;
        void* handle = nullptr;
        void* user = nullptr;
        SoundSystem::FileOpen(soundtest::SoundFileName("sound-read-lock", resource).c_str(), 0, &size, &handle, &user);
        return handle;
    };
    void* reading = open("a.wav");
    ASSERT_NE(reading, nullptr);
    std::vector<uint8_t> out(16, 0);
    plat::AudioAsyncReadInfo info;
    info.handle = reading;
    info.sizeBytes = 16;
    info.buffer = out.data();

    soundtest::gSoundFileGateClosed = true;
    std::thread reader([&] { SoundSystem::FileAsyncRead(&info, nullptr); });
    while (soundtest::gSoundFileReadsAtGate.load() == 0) std::this_thread::yield();
    // Opening and closing another file while the read waits; the wait below only keeps a
    // held lock from hanging the test.
    auto other = std::async(std::launch::async, [&] {
        void* handle = open("b.wav");
        return handle && SoundSystem::FileClose(handle, nullptr) == plat::kAudioOk;
    });
    const bool finished = other.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    soundtest::gSoundFileGateClosed = false;
    reader.join();
    EXPECT_TRUE(finished);
    EXPECT_TRUE(other.get());
    EXPECT_EQ(info.result.load(), plat::kAudioOk);
    EXPECT_EQ(info.bytesRead, 16u);
    EXPECT_EQ(out[0], 1);
    SoundSystem::FileClose(reading, nullptr);
    EXPECT_EQ(soundtest::gSoundFileStreamsAlive.load(), 0);
}

} // namespace
