// Sound files in a game-data folder played through their sound data: a tone at half the
// sfx volume measures half its level, formats the layer cannot play are reported once and
// play silent, and damaged files fail their open without harm.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "platform/support/SoundFileBytes.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "scene/support/SceneFixture.h"

namespace {

plat::AudioManualClock gSoundPlaybackClock;
std::mutex gSoundPlaybackLock;
std::vector<float> gSoundPlaybackLeft;

void SoundPlaybackTap(const float* samples, unsigned frames, void*) {
    std::lock_guard<std::mutex> hold(gSoundPlaybackLock);
    for (unsigned i = 0; i < frames; ++i) gSoundPlaybackLeft.push_back(samples[2 * i]);
}

void SoundPlaybackOutput(plat::AudioSystem* system) {
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gSoundPlaybackClock);
    system->setOutputTap(&SoundPlaybackTap, nullptr);
}

struct SoundPlaybackHost final : SoundSystemHost {
    float GetPreference(const char* key) override { return std::string(key) == "Volume Sound" ? 0.5f : 1.0f; }
};

class SoundDataPlaybackTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ASSERT_TRUE(CreateEngineConsole(false));
        char pattern[] = "/tmp/sound-game.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        mFolder = pattern;
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&SoundPlaybackOutput);
        SoundSystem::SetHost(&mHost);
        gSoundPlaybackLeft.clear();
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override {
        mHandles.clear();
        SoundSystem::ResetForTest();
        DestroyEngineConsole();
        SceneFixture::TearDown();
        std::filesystem::remove_all(mFolder);
    }

    void Write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(mFolder / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    // The folder's names are read when it is mounted: write every file first.
    void Mount() {
        Ptr<ResourceConcreteLocation> folder =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("SoundGame/"), String(mFolder.string() + "/"), false);
        ASSERT_TRUE(folder);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("SoundGame"), 0, Ptr<ResourceLogicalLocation>(folder.get())));
    }
    SoundData* Data(const char* name) {
        mHandles.emplace_back(ResourceAddress(name));
        return mHandles.back().GetObject();
    }
    // Frames of 20 ms until at least `frames` output frames were mixed.
    static void MixAtLeast(size_t frames) {
        for (int i = 0; i < 1000; ++i) {
            {
                std::lock_guard<std::mutex> hold(gSoundPlaybackLock);
                if (gSoundPlaybackLeft.size() >= frames) return;
            }
            gSoundPlaybackClock.AdvanceMilliseconds(20);
            SoundSystem::Update();
        }
    }
    static double Rms(size_t from, size_t count) {
        std::lock_guard<std::mutex> hold(gSoundPlaybackLock);
        EXPECT_GE(gSoundPlaybackLeft.size(), from + count);
        double sum = 0.0;
        for (size_t i = from; i < from + count && i < gSoundPlaybackLeft.size(); ++i)
            sum += double(gSoundPlaybackLeft[i]) * gSoundPlaybackLeft[i];
        return std::sqrt(sum / double(count));
    }
    static int Reports(const std::string& prefix) {
        int n = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) {
            const ConsoleBase::Line line = GetEngineConsole()->GetLine(i);
            n += line.mChannel == "Sound" && std::string(line.mText.c_str()).rfind(prefix, 0) == 0;
        }
        return n;
    }

    SoundPlaybackHost mHost;
    std::filesystem::path mFolder;
    std::vector<Handle<SoundData>> mHandles;
};

TEST_F(SoundDataPlaybackTest, ToneAtHalfTheSfxVolumeMeasuresHalfItsLevel) {
    constexpr int kRate = 48000;
    constexpr uint32_t kFrames = kRate; // one second
    const test::SampleFn tone = test::Sine(1000.0, kRate, 0.5f);
    Write("tone.wav", test::MakeWav(kRate, 1, 16, kFrames, tone));
    Write("tone.ogg", test::EncodeOgg(kRate, 1, kFrames, tone));
    Mount();
    const double source = 0.5 / std::sqrt(2.0);
    plat::AudioSystem* system = SoundSystem::GetAudioSystem();
    size_t start = 0;
    for (const char* name : {"tone.wav", "tone.ogg"}) {
        SCOPED_TRACE(name);
        SoundData* data = Data(name);
        ASSERT_NE(data, nullptr);
        plat::AudioSound* sound = data->GetLibrarySound(true);
        ASSERT_NE(sound, nullptr);
        plat::AudioChannel channel;
        ASSERT_EQ(system->playSound(plat::kAudioChannelFree, sound, true, &channel), plat::kAudioOk);
        channel.setChannelGroup(SoundSystem::GetGroup(SoundSystem::eSFX));
        channel.setPaused(false);
        {
            std::lock_guard<std::mutex> hold(gSoundPlaybackLock);
            start = gSoundPlaybackLeft.size();
        }
        // 200 whole periods from the tenth of a second on.
        MixAtLeast(start + 4800 + 9600);
        EXPECT_NEAR(Rms(start + 4800, 9600) / (source * 0.5), 1.0, 0.01);
        channel.stop();
    }
}

TEST_F(SoundDataPlaybackTest, FormatsTheLayerCannotPlayAreReportedOnceAndPlaySilent) {
    Write("theme.mp3", {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 10, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xFF, 0xFB, 0x90, 0x00});
    Write("music.mid", {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1, 0, 1, 0, 96});
    Mount();
    for (const char* name : {"theme.mp3", "music.mid"}) {
        SCOPED_TRACE(name);
        SoundData* data = Data(name);
        ASSERT_NE(data, nullptr);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(data->GetLibrarySound(true), nullptr);
            EXPECT_EQ(data->GetLength(true), 0.0f);
            data->AddInstance();
            EXPECT_FALSE(data->IsReady());
            data->RemoveInstance(false);
            SoundSystem::Update();
        }
        EXPECT_EQ(Reports("Sound " + std::string(name) + ": unsupported format"), 1);
    }
    MixAtLeast(4800);
    EXPECT_EQ(Rms(0, 4800), 0.0);
}

TEST_F(SoundDataPlaybackTest, DamagedFilesFailTheirOpenWithOneReport) {
    const test::SampleFn tone = test::Sine(440.0, 22050, 0.5f);
    std::vector<uint8_t> wav = test::MakeWav(22050, 1, 16, 4000, tone);
    std::vector<uint8_t> ogg = test::EncodeOgg(22050, 1, 22050, tone);
    std::vector<uint8_t> claims = wav;
    claims.resize(60); // a RIFF header and data chunk that claim more than the file holds
    std::vector<uint8_t> brokenBook = ogg;
    ASSERT_TRUE(test::BreakFirstCodebook(brokenBook));
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* report; // null: any report
    };
    const std::vector<Case> cases = {
        {"cut_header.wav", std::vector<uint8_t>(wav.begin(), wav.begin() + 20), nullptr},
        {"claims_more.wav", claims, "damaged"},
        {"cut_pages.ogg", std::vector<uint8_t>(ogg.begin(), ogg.begin() + 200), nullptr},
        {"broken_book.ogg", brokenBook, nullptr},
        {"empty.wav", {}, nullptr},
    };
    for (const Case& c : cases) Write(c.name, c.bytes);
    Mount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SoundData* data = Data(c.name);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(data->GetLength(true), 0.0f);
        EXPECT_TRUE(data->GetFlags() & SoundData::eOpenFailed);
        ASSERT_NE(data->GetHeldLibrarySound(), nullptr);
        int state = -1;
        data->GetHeldLibrarySound()->getOpenState(&state, nullptr, nullptr, nullptr);
        EXPECT_EQ(state, plat::kAudioOpenError);
        EXPECT_FALSE(data->IsReady());
        const std::string prefix = "Sound " + std::string(c.name) + ": ";
        EXPECT_EQ(Reports(prefix), 1);
        if (c.report) {
            EXPECT_EQ(Reports(prefix + c.report), 1);
        }
    }
}

} // namespace
