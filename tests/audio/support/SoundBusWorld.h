#pragma once
// The sound system started on the no-sound output with a manual clock and an output tap,
// over the scene world (agents and the in-memory game location), so a test can store a
// bus file, build the tree, publish parameters on an agent and measure what is mixed.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "Platform/Audio/AudioChannel.h"
#include "Platform/Audio/AudioChannelGroup.h"
#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioDsp.h"
#include "Platform/Audio/AudioSound.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundBusSystem.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "scene/SceneAudioSettings.h"
#include "scene/support/AgentWorld.h"

namespace soundtest {

inline plat::AudioManualClock gSoundBusClock;
// Sum of squares of the samples mixed since it was last cleared.
inline double gSoundBusEnergy = 0.0;
// The largest magnitude mixed since it was last cleared; infinity for a sample that is no number.
inline double gSoundBusPeak = 0.0;

inline void SoundBusTap(const float* samples, unsigned frames, void*) {
    for (unsigned i = 0; i < frames * 2; ++i) {
        gSoundBusEnergy += double(samples[i]) * samples[i];
        const double magnitude = std::isfinite(samples[i]) ? std::fabs(double(samples[i])) : INFINITY;
        if (magnitude > gSoundBusPeak) gSoundBusPeak = magnitude;
    }
}

inline void SoundBusSilentOutput(plat::AudioSystem* system) {
    system->setOutput(plat::kAudioOutputNoSound);
    system->setOutputClock(&gSoundBusClock);
    system->setOutputTap(&SoundBusTap, nullptr);
}

struct SoundBusHost final : SoundSystemHost {
    float GetPreference(const char* key) override {
        auto it = values.find(key);
        return it == values.end() ? 1.0f : it->second;
    }
    std::map<std::string, float> values;
};

class SoundBusWorld : public scenetest::AgentWorld {
protected:
    void SetUp() override {
        AgentWorld::SetUp();
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SceneAudioSettings::ResetForTest();
        SoundSystem::SetSetupForTest(&SoundBusSilentOutput);
        SoundSystem::SetHost(&mHost);
        ASSERT_TRUE(SoundSystem::Initialize());
    }
    void TearDown() override {
        SoundSystem::ResetForTest();
        SceneAudioSettings::ResetForTest();
        mTone = nullptr;
        mLocation.reset(); // after the output let go of its streams
        AgentWorld::TearDown();
    }

    // Stores holder as "master.audiobus" in the game location.
    void PutBusFile(SoundBusSystem::BusHolder& holder) {
        mGame->Put("master.audiobus",
                   scenetest::StreamBytesOf(&holder, GetMetaClassDescription<SoundBusSystem::BusHolder>()));
    }
    static plat::AudioChannelGroup* LibraryMaster() {
        plat::AudioChannelGroup* master = nullptr;
        EXPECT_EQ(SoundSystem::GetAudioSystem()->getMasterChannelGroup(&master), plat::kAudioOk);
        return master;
    }
    static std::string NameOf(plat::AudioChannelGroup* group) {
        char name[64] = {};
        if (group) group->getName(name, sizeof name);
        return name;
    }
    static plat::AudioChannelGroup* ParentOf(plat::AudioChannelGroup* group) {
        plat::AudioChannelGroup* parent = nullptr;
        if (group) group->getParentGroup(&parent);
        return parent;
    }
    static float VolumeOf(plat::AudioChannelGroup* group) {
        float v = -1.0f;
        if (group) group->getVolume(&v);
        return v;
    }
    static bool MutedOf(plat::AudioChannelGroup* group) {
        bool m = false;
        if (group) group->getMute(&m);
        return m;
    }
    static float CutoffOf(plat::AudioDsp* dsp) {
        float v = -1.0f;
        if (dsp) dsp->getParameter(plat::kAudioDspCutoffParameter, &v);
        return v;
    }
    static int TypeOf(plat::AudioDsp* dsp) {
        int t = -1;
        if (dsp) dsp->getType(&t);
        return t;
    }
    static SoundBusSystem::Bus& BusOf(const char* name) {
        SoundBusSystem::Bus* bus = SoundBusSystem::FindBus(Symbol(name));
        EXPECT_NE(bus, nullptr) << name;
        static SoundBusSystem::Bus sNone;
        return bus ? *bus : sNone;
    }
    static plat::AudioChannelGroup* GroupOf(const plat::AudioChannel& channel) {
        plat::AudioChannelGroup* group = nullptr;
        channel.getChannelGroup(&group);
        return group;
    }
    // A playing channel of a short tone, in the library's master group.
    plat::AudioChannel PlayTone() {
        if (!mTone) {
            if (!mLocation) mLocation = std::make_unique<SoundFileLocation>("bus-test");
            SoundFileLocation::Entry& tone = mLocation->entries["tone.wav"];
            tone = {SoundFileWav(22050 * 4), 0, false};
            tone.claimed = tone.bytes.size();
            EXPECT_EQ(SoundSystem::GetAudioSystem()->createSound(SoundFileName("bus-test", "tone.wav").c_str(), 0,
                                                                 nullptr, &mTone),
                      plat::kAudioOk);
        }
        plat::AudioChannel channel;
        EXPECT_EQ(SoundSystem::GetAudioSystem()->playSound(plat::kAudioChannelFree, mTone, false, &channel),
                  plat::kAudioOk);
        return channel;
    }

    SoundBusHost mHost;
    std::unique_ptr<SoundFileLocation> mLocation;
    plat::AudioSound* mTone = nullptr;
};

} // namespace soundtest
