#pragma once
// The sample game of the source folder's data/ run in this process as the program runs it
// headless (RunProgram, so GameEngine::Main, over a copy of data/ as the working folder in a
// scratch home), and where the game's tone lies in a mixed stereo stream.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Audio/AudioDevice.h"
#include "Platform/Audio/AudioWavWriter.h"
#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "app/Application.h"
#include "app/GameEngine.h"
#include "app/ProgramEntry.h"
#include "audio/SoundSystem.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "platform/support/ScratchFolder.h"

namespace test {

// Where the sample tone lies in interleaved 16-bit stereo frames.
struct SampleToneSpan {
    bool heard = false;    // any frame is not silent
    size_t start = 0;      // the frame of the tone's first sample (which is 0)
    size_t matched = 0;    // frames from start holding the tone on both sides, within one step
    size_t loudAfter = 0;  // frames after the match that are not silent
};

inline SampleToneSpan FindSampleTone(const std::vector<int16_t>& stereo) {
    SampleToneSpan span;
    const size_t frames = stereo.size() / 2;
    size_t first = 0;
    while (first < frames && stereo[2 * first] == 0 && stereo[2 * first + 1] == 0) ++first;
    if (first == frames) return span;
    span.heard = true;
    span.start = first ? first - 1 : 0;
    const std::vector<int16_t> tone = SampleToneSamples();
    auto near = [](int a, int b) { return std::abs(a - b) <= 1; };
    while (span.start + span.matched < frames && span.matched < tone.size() &&
           near(stereo[2 * (span.start + span.matched)], tone[span.matched]) &&
           near(stereo[2 * (span.start + span.matched) + 1], tone[span.matched]))
        ++span.matched;
    for (size_t i = span.start + span.matched; i < frames; ++i)
        if (stereo[2 * i] != 0 || stereo[2 * i + 1] != 0) ++span.loudAfter;
    return span;
}

// A machine with one sound device that never plays: the WAV-file and no-sound outputs need
// a driver to exist but never open it.
struct SampleToneStandInDevice final : plat::AudioDevice {
    int CountDrivers() override { return 1; }
    bool DriverName(char* name, int length) override {
        if (length > 0) std::snprintf(name, size_t(length), "stand-in");
        return true;
    }
    bool Open(int, unsigned, plat::AudioDeviceFill, void*) override { return true; }
    void Close() override {}
    unsigned TakeChanges() override { return 0; }
    void Shutdown() override {}
};

// Every block the output is handed, as the WAV file would store it; written on the
// device's thread, read on the test's. While paced, the device and the game go in step: the
// device mixes no further than the frames the game's passes allowed (Allow), and Wait holds
// the game until the device mixed that far.
struct SampleToneTap {
    std::mutex lock;
    std::condition_variable more;
    std::vector<int16_t> stereo;
    bool paced = false;
    size_t allowed = 0;

    static void Tap(const float* samples, unsigned frames, void* user) {
        auto* self = static_cast<SampleToneTap*>(user);
        std::unique_lock<std::mutex> hold(self->lock);
        for (unsigned i = 0; i < 2 * frames; ++i) self->stereo.push_back(plat::audio::WavSample(samples[i]));
        self->more.notify_all();
        // The bound only keeps a game that stopped passing from holding the device forever.
        self->more.wait_for(hold, std::chrono::seconds(10),
                            [&] { return !self->paced || self->stereo.size() / 2 < self->allowed; });
    }
    void Pace(bool on) {
        std::lock_guard<std::mutex> hold(lock);
        paced = on;
        more.notify_all();
    }
    // Lets the device mix `frames` more and waits until it did; false after a bound that
    // only a stalled device reaches.
    bool Allow(size_t frames) {
        std::unique_lock<std::mutex> hold(lock);
        allowed += frames;
        more.notify_all();
        return more.wait_for(hold, std::chrono::seconds(10), [&] { return stereo.size() / 2 >= allowed; });
    }
    std::vector<int16_t> Taken() {
        std::lock_guard<std::mutex> hold(lock);
        return stereo;
    }
};

// The program over a copy of data/: GAMEENGINE_HEADLESS set as a headless run has it, a
// frame limit only so that a game that never quits still ends. OnPass runs after every pass
// of the application loop. Every pass is one headless frame of game time, whatever the
// machine's speed, so the sample dialog's one-second wait lasts 60 passes.
class SampleGameInProcess : public ScratchFolder {
protected:
    static constexpr int kSampleRunFrameLimit = 1200;

    void SetUp() override {
        ScratchFolder::SetUp();
        const std::filesystem::path data = std::filesystem::path(GE_SOURCE_DIR) / "data";
        ASSERT_TRUE(std::filesystem::exists(data / "_boot.lua")) << "no sample game at " << data;
        std::filesystem::copy(data, Path("game"), std::filesystem::copy_options::recursive);
        char* previous = ::getcwd(nullptr, 0);
        mPreviousFolder = previous ? previous : "";
        std::free(previous);
        ASSERT_EQ(::chdir(Path("game").c_str()), 0);
        ::setenv("GAMEENGINE_HEADLESS", "1", 1);
        ::setenv("GAMEENGINE_FRAMES", std::to_string(kSampleRunFrameLimit).c_str(), 1);
        Application::AddIdleHandler(&SampleGameInProcess::OnPass, this);
    }
    void TearDown() override {
        Application::RemoveIdleHandler(&SampleGameInProcess::OnPass, this);
        SoundSystem::SetSetupForTest(nullptr);
        ::unsetenv("GAMEENGINE_HEADLESS");
        ::unsetenv("GAMEENGINE_FRAMES");
        // The program's run asks for a game in its folder for the rest of the process; the
        // suites that follow in one process drive the engine without one.
        GameEngine::SetRequireGame(false);
        if (!mPreviousFolder.empty()) {
            EXPECT_EQ(::chdir(mPreviousFolder.c_str()), 0);
        }
        ScratchFolder::TearDown();
    }

    // The program's run; its exit code.
    int RunSampleGame() {
        char name[] = "GameEngine";
        char* argv[] = {name, nullptr};
        return RunProgram(1, argv);
    }

    static void OnPass(void* context) {
        auto* self = static_cast<SampleGameInProcess*>(context);
        ++self->mPasses;
        if (!self->mToneCompleted)
            if (ConsoleBase* console = GetEngineConsole())
                for (size_t i = 0; i < console->GetLineCount(); ++i) {
                    const ConsoleBase::Line line = console->GetLine(i);
                    if (line.mChannel == "ScriptOutput" && line.mText == "Tone completed") self->mToneCompleted = true;
                }
        if (self->mOnPass) self->mOnPass();
    }

    std::string mPreviousFolder;
    int mPasses = 0;
    bool mToneCompleted = false; // the game printed "Tone completed"
    std::function<void()> mOnPass;
};

} // namespace test
