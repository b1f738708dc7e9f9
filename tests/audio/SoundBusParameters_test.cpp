// The bus parameters published on an agent: their keys and start values, what a change
// of each does to the bus, the reverb scales down the tree, and callbacks that outlive
// their tree (after Shutdown or a restart).
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "audio/support/SoundBusWorld.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"

namespace {

using SoundBusSystem::Bus;
using SoundBusSystem::BusDescription;
using SoundBusSystem::BusHolder;
using SoundBusSystem::BusParameterTarget;

class SoundBusParametersTest : public soundtest::SoundBusWorld {
protected:
    void SetUp() override {
        SoundBusWorld::SetUp();
        mRoom = MakeScene("room.scene");
        mMixer = mRoom->CreateAgent("mixer", Handle<PropertySet>(), Vector3(), Quaternion(), false);
        ASSERT_NE(mMixer, nullptr);
        ASSERT_NE(Runtime(mMixer), nullptr);
        ASSERT_NE(Props(mMixer), nullptr);
    }
    // "ambience": both filters, low-pass at 22000 Hz, high-pass at 1000 Hz, -6 dB.
    void PutFilteredTree() {
        BusHolder holder;
        holder.masterBus.fReverbWetLeveldB = -3.0f;
        holder.masterBus.children["music"].fReverbWetLeveldB = -1.0f;
        BusDescription& ambience = holder.masterBus.children["ambience"];
        ambience.fVolumedB = -6.0f;
        ambience.bEnableLowPass = true;
        ambience.bEnableHighPass = true;
        ambience.fHighPassFrequencyCutoff = 1000.0f;
        PutBusFile(holder);
    }
    static Symbol Key(const char* bus, const char* parameter) {
        return Symbol(std::string_view(std::string("Audio Bus: ") + bus + " " + parameter));
    }
    // Keys of the runtime set that name a bus parameter.
    int CountBusKeys() {
        Set<Symbol> keys;
        Runtime(mMixer)->GetKeys(keys, false);
        int n = 0;
        for (const Symbol& key : keys) n += std::string(key.DisplayText().c_str()).rfind("Audio Bus: ", 0) == 0;
        return n;
    }
    float Value(Symbol key) {
        float v = -1.0f;
        EXPECT_TRUE(Runtime(mMixer)->GetKeyValue(key, v, false));
        return v;
    }
    // A key changed as a script or chore would, then the change delivered.
    void Change(Symbol key, float value) {
        Props(mMixer)->SetKeyValue(key, value, true);
        PropertySet::ProcessPendingChanges();
    }
    // Whether the key holds exactly one callback equal to one made for the bus now.
    bool HoldsOneCallback(Symbol key, Bus& bus, void (BusParameterTarget::*operation)(float)) {
        auto* probe = MakeMethodCallback(bus.mpParameterTarget.get(), operation);
        const bool first = Props(mMixer)->RemoveKeyCallback(key, *probe);
        const bool second = Props(mMixer)->RemoveKeyCallback(key, *probe);
        delete probe;
        return first && !second;
    }

    Scene* mRoom = nullptr;
    Agent* mMixer = nullptr;
};

TEST_F(SoundBusParametersTest, TheDefaultTreePublishesNineKeysAndAFilteredBusFive) {
    ASSERT_TRUE(SoundBusSystem::Initialize());
    SoundBusSystem::CreateBusParameters(mMixer);
    EXPECT_EQ(CountBusKeys(), 9);
    for (const char* bus : {"master", "music", "sfx"})
        for (const char* parameter : {"Volume", "Reverb Wet Level", "Reverb Dry Level"}) {
            EXPECT_FLOAT_EQ(Value(Key(bus, parameter)), 1.0f) << bus << " " << parameter;
            EXPECT_TRUE(Props(mMixer)->HasKeyCallback(Key(bus, parameter))) << bus << " " << parameter;
        }
    EXPECT_FALSE(Runtime(mMixer)->HasKey(Key("master", "Low Pass Cutoff"), false));
    SoundBusSystem::Shutdown();

    PutFilteredTree();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    Runtime(mMixer)->ClearKeys(true);
    Props(mMixer)->ClearCallbacks();
    SoundBusSystem::CreateBusParameters(mMixer);
    EXPECT_EQ(CountBusKeys(), 9 + 5);
    EXPECT_FLOAT_EQ(Value(Key("ambience", "Low Pass Cutoff")), 1.0f);
    EXPECT_FLOAT_EQ(Value(Key("ambience", "High Pass Cutoff")), 1.0f);
}

TEST_F(SoundBusParametersTest, PublishingAgainStoresTheStartValuesAgainAndAddsNoCallback) {
    PutFilteredTree();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    Bus& ambience = BusOf("ambience");
    // The volume's start value is the group's volume over the design volume.
    ambience.mpChannelGroup->setVolume(ambience.mfVolume * 0.25f);
    SoundBusSystem::CreateBusParameters(mMixer);
    EXPECT_NEAR(Value(Key("ambience", "Volume")), 0.25f, 1e-6f);

    Change(Key("ambience", "Volume"), 0.5f);
    Change(Key("ambience", "Reverb Wet Level"), 0.3f);
    SoundBusSystem::CreateBusParameters(mMixer);
    EXPECT_NEAR(Value(Key("ambience", "Volume")), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ(Value(Key("ambience", "Reverb Wet Level")), 1.0f);
    EXPECT_TRUE(HoldsOneCallback(Key("ambience", "Volume"), ambience, &BusParameterTarget::SetVolume));
    EXPECT_TRUE(HoldsOneCallback(Key("ambience", "High Pass Cutoff"), ambience,
                                 &BusParameterTarget::SetHighPassCutoff));
    // Another operation on the same bus is another callback.
    auto* other = MakeMethodCallback(ambience.mpParameterTarget.get(), &BusParameterTarget::SetReverbDryLevel);
    EXPECT_FALSE(Props(mMixer)->HasKeyCallback(Key("ambience", "Reverb Wet Level"), other));
    delete other;
}

TEST_F(SoundBusParametersTest, VolumeAndFilterParametersScaleTheDescribedValues) {
    PutFilteredTree();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    SoundBusSystem::CreateBusParameters(mMixer);
    Bus& ambience = BusOf("ambience");
    struct Case {
        const char* parameter;
        float x;
        float expected;
    };
    const Case cases[] = {
        {"Volume", 0.5f, 0.501187f * 0.5f},
        {"Volume", 1.0f, 0.501187f},
        {"Low Pass Cutoff", 0.5f, 11000.0f},
        {"Low Pass Cutoff", 0.0f, 0.0f},
        {"Low Pass Cutoff", 1.0f, 22000.0f},
        {"High Pass Cutoff", 0.0f, 22000.0f},
        {"High Pass Cutoff", 0.5f, 11500.0f},
        {"High Pass Cutoff", 1.0f, 1000.0f},
    };
    for (const Case& c : cases) {
        Change(Key("ambience", c.parameter), c.x);
        const std::string p = c.parameter;
        const float got = p == "Volume" ? VolumeOf(ambience.mpChannelGroup)
                          : p == "Low Pass Cutoff" ? CutoffOf(ambience.mpLowPassDSP)
                                                   : CutoffOf(ambience.mpHighPassDSP);
        EXPECT_NEAR(got, c.expected, 1e-3f) << c.parameter << " " << c.x;
    }
    EXPECT_FLOAT_EQ(ambience.mfLowPassScale, 1.0f);
    EXPECT_FLOAT_EQ(ambience.mfHighPassScale, 1.0f);
}

TEST_F(SoundBusParametersTest, ReverbScalesMultiplyDownThePathAndRecoverFromZero) {
    PutFilteredTree();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    SoundBusSystem::CreateBusParameters(mMixer);
    auto total = [](const char* bus) { return BusOf(bus).mfTotalReverbWetScale; };

    Change(Key("master", "Reverb Wet Level"), 0.5f);
    Change(Key("music", "Reverb Wet Level"), 0.5f);
    EXPECT_FLOAT_EQ(total("music"), 0.25f);
    EXPECT_FLOAT_EQ(total("sfx"), 0.5f);
    EXPECT_NEAR(SoundBusSystem::GetBusReverbLevels(Symbol("music")).wet, 20.0f * std::log10(0.25f) - 4.0f, 1e-4f);
    EXPECT_FLOAT_EQ(SoundBusSystem::GetBusReverbLevels(Symbol("music")).dry, 0.0f); // dry untouched

    Change(Key("master", "Reverb Wet Level"), 0.0f);
    for (Bus* bus : SoundBusSystem::GetBuses()) EXPECT_EQ(bus->mfTotalReverbWetScale, 0.0f) << bus->mName;
    EXPECT_TRUE(std::isinf(SoundBusSystem::GetBusReverbLevels(Symbol("sfx")).wet));
    Change(Key("master", "Reverb Wet Level"), 1.0f);
    EXPECT_FLOAT_EQ(total("master"), 1.0f);
    EXPECT_FLOAT_EQ(total("music"), 0.5f);
    EXPECT_FLOAT_EQ(total("ambience"), 1.0f);

    // Dry alike, on its own fields.
    Change(Key("master", "Reverb Dry Level"), 0.1f);
    EXPECT_FLOAT_EQ(BusOf("music").mfTotalReverbDryScale, 0.1f);
    EXPECT_FLOAT_EQ(total("music"), 0.5f);
    EXPECT_NEAR(SoundBusSystem::GetBusReverbLevels(Symbol("music")).dry, -20.0f, 1e-4f);
}

// Values a script may set on the keys: a volume far above 0 dB stops at the output's bound
// and nothing mixed goes past full scale; a reverb scale that was no number, or infinite,
// gives way to the product along the path once a finite value returns.
TEST_F(SoundBusParametersTest, HostileValuesKeepTheMixBoundedAndReverbTotalsRecover) {
    PutFilteredTree();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    SoundBusSystem::CreateBusParameters(mMixer);
    Change(Key("sfx", "Volume"), 1e30f);
    EXPECT_FLOAT_EQ(VolumeOf(BusOf("sfx").mpChannelGroup), plat::kAudioMaxVolume);
    plat::AudioChannel channel = PlayTone();
    channel.setChannelGroup(BusOf("sfx").mpOutputChannelGroup);
    channel.setVolume(3e38f);
    SoundSystem::Update();
    soundtest::gSoundBusPeak = 0.0;
    soundtest::gSoundBusEnergy = 0.0;
    soundtest::gSoundBusClock.AdvanceMilliseconds(200);
    SoundSystem::Update();
    EXPECT_GT(soundtest::gSoundBusEnergy, 1.0);
    EXPECT_LE(soundtest::gSoundBusPeak, 1.0);
    channel.stop();

    Change(Key("music", "Reverb Wet Level"), 0.5f);
    for (const char* parameter : {"Reverb Wet Level", "Reverb Dry Level"})
        for (float hostile : {NAN, INFINITY, 3e38f})
            for (float back : {1.0f, 0.5f}) {
                SCOPED_TRACE(std::string(parameter) + " " + std::to_string(hostile) + " then " + std::to_string(back));
                const bool wet = std::string(parameter) == "Reverb Wet Level";
                auto total = [wet](const char* bus) {
                    return wet ? BusOf(bus).mfTotalReverbWetScale : BusOf(bus).mfTotalReverbDryScale;
                };
                const float music = wet ? 0.5f : 1.0f;
                Change(Key("master", parameter), hostile);
                Change(Key("master", parameter), back);
                EXPECT_FLOAT_EQ(total("master"), back);
                EXPECT_FLOAT_EQ(total("sfx"), back);
                EXPECT_FLOAT_EQ(total("music"), back * music);
                const SoundBusSystem::BusReverbLevels levels = SoundBusSystem::GetBusReverbLevels(Symbol("music"));
                EXPECT_TRUE(std::isfinite(levels.wet) && std::isfinite(levels.dry));
                Change(Key("master", parameter), 1.0f);
            }
}

TEST_F(SoundBusParametersTest, AnAgentWithoutItsPropertySetsGetsNothing) {
    ASSERT_TRUE(SoundBusSystem::Initialize());
    for (Handle<PropertySet> Agent::* cleared : {&Agent::mhRuntimeProps, &Agent::mhAgentProps}) {
        Handle<PropertySet> kept = mMixer->*cleared;
        (mMixer->*cleared).Clear();
        SoundBusSystem::CreateBusParameters(mMixer);
        mMixer->*cleared = kept;
        EXPECT_EQ(CountBusKeys(), 0);
        EXPECT_FALSE(Props(mMixer)->HasKeyCallback(Key("master", "Volume")));
    }
    SoundBusSystem::CreateBusParameters(nullptr);
}

TEST_F(SoundBusParametersTest, KeysChangedAfterShutdownOrARestartTouchNoFreedBus) {
    ASSERT_TRUE(SoundBusSystem::Initialize());
    SoundBusSystem::CreateBusParameters(mMixer);
    SoundSystem::Update();
    SoundBusSystem::Shutdown();
    // The callbacks stay on the keys; their tree is gone.
    for (const char* bus : {"master", "music", "sfx"})
        for (const char* parameter : {"Volume", "Reverb Wet Level", "Reverb Dry Level"}) Change(Key(bus, parameter), 0.5f);

    ASSERT_TRUE(SoundBusSystem::Initialize());
    EXPECT_FALSE(SoundBusSystem::IsBeforeFirstUpdate()); // a restart does not set it again
    for (const char* bus : {"master", "music", "sfx"})
        for (const char* parameter : {"Volume", "Reverb Wet Level"}) Change(Key(bus, parameter), 0.25f);
    // The old tree's callbacks did nothing to the new buses.
    EXPECT_FLOAT_EQ(VolumeOf(BusOf("music").mpChannelGroup), 1.0f);
    EXPECT_FLOAT_EQ(BusOf("music").mfTotalReverbWetScale, 1.0f);

    // Published again, the new tree's callbacks join and act.
    SoundBusSystem::CreateBusParameters(mMixer);
    Change(Key("music", "Volume"), 0.5f);
    EXPECT_FLOAT_EQ(VolumeOf(BusOf("music").mpChannelGroup), 0.5f);
    SoundBusSystem::Shutdown();
    Change(Key("music", "Volume"), 0.75f);
}

} // namespace
