// The open-complete callback writes a sound data's failure flag and sub-sound on the
// layer's loader thread while the main thread reads them, and library sounds are let go
// while their open is under way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundData.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "resource/ResourceMetaOperations.h"

namespace {

TEST(SoundDataThreads, OpenCompleteRacesTheMainThreadsReadsAndReleases) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
    ASSERT_TRUE(SoundSystem::Initialize());
    MetaClassDescription* desc = GetMetaClassDescription<SoundData>();
    {
        soundtest::SoundFileLocation location("sound-data-threads");
        location.Put("good.wav", soundtest::SoundFileWav(2000));
        location.Put("bad.wav", std::vector<uint8_t>(48, 0x33));
        Ptr<ResourceConcreteLocation> files(&location);
        std::vector<SoundData*> datas;
        for (int i = 0; i < 12; ++i) {
            ResourceRequest request;
            request.mKind = ResourceRequest::eRequestLoad;
            request.mName = Symbol(i % 3 == 0 ? "bad.wav" : "good.wav");
            request.mpLocation = files;
            ASSERT_EQ(PerformResourceOperation(nullptr, desc, MetaOperation_Load, &request), 1);
            datas.push_back(static_cast<SoundData*>(request.mpObject));
        }
        for (int round = 0; round < 20; ++round) {
            for (size_t i = 0; i < datas.size(); ++i) {
                SoundData* d = datas[i];
                d->CreateLibrarySound();
                // Read while the loader thread finishes the open.
                d->IsReady();
                d->GetLibrarySound(false);
                if ((i + size_t(round)) % 2) d->ReleaseLibrarySound();
            }
            for (SoundData* d : datas) {
                d->GetLength(true);
                const bool bad = d->GetName() == Symbol("bad.wav");
                EXPECT_EQ((d->GetFlags() & SoundData::eOpenFailed) != 0, bad);
            }
            soundtest::gSoundSilentClock.AdvanceMilliseconds(20);
            SoundSystem::Update();
            if (round % 5 == 4) SoundData::TrimMemory(true);
        }
        SoundSystem::Shutdown();
        for (SoundData* d : datas) desc->DeleteObject(d);
        files = nullptr;
    }
    EXPECT_EQ(SoundData::GetDeferredCount(), 0);
    EXPECT_EQ(soundtest::gSoundFileStreamsAlive.load(), 0);
    SoundSystem::ResetForTest();
}

} // namespace
