// The sound bus tree: the default tree and one from "master.audiobus", routing channels,
// reverb levels, mute, the parameters published on an agent, and shutdown and restart.
// Levels are read from the output layer's groups and units, and measured on the no-sound
// output's mix.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "audio/support/SoundBusWorld.h"
#include "audio/support/SoundConsoleLines.h"
#include "meta/MethodOptimizedImpl.h"
#include "resource/PropertySet.h"

namespace {

using SoundBusSystem::Bus;
using SoundBusSystem::BusDescription;
using SoundBusSystem::BusHolder;
using soundtest::SoundBusWorld;

class SoundBusSystemTest : public SoundBusWorld {
protected:
    // master -20 dB (wet -3, dry -1); "Music" -6 dB (wet -1); "ambience" with both filters
    // (8000 Hz and 1000 Hz) and a child "wind" (wet -2); "Zed"; no "sfx".
    static BusHolder SampleHolder() {
        BusHolder holder;
        BusDescription& master = holder.masterBus;
        master.fVolumedB = -20.0f;
        master.fReverbWetLeveldB = -3.0f;
        master.fReverbDryLeveldB = -1.0f;
        BusDescription& music = master.children["Music"];
        music.fVolumedB = -6.0f;
        music.fReverbWetLeveldB = -1.0f;
        BusDescription& ambience = master.children["ambience"];
        ambience.bEnableLowPass = true;
        ambience.fLowPassFrequencyCutoff = 8000.0f;
        ambience.bEnableHighPass = true;
        ambience.fHighPassFrequencyCutoff = 1000.0f;
        ambience.children["wind"].fReverbWetLeveldB = -2.0f;
        master.children["Zed"];
        holder.assetMap[Symbol("door.wav")] = Symbol("ambience");
        holder.assetMap[Symbol("odd.wav")] = Symbol("nowhere");
        return holder;
    }
    static std::vector<std::string> ChildNames(const Bus& bus) {
        std::vector<std::string> names;
        for (const Bus* child : bus.mChildren) names.push_back(bus.mChildren.empty() ? "" : child->mName.c_str());
        return names;
    }
    HandleObjectInfo* BusFileRecord() {
        Handle<BusHolder> h(ResourceAddress("master.audiobus"));
        return h.GetHandleObjectInfo();
    }
    // Energy mixed over 200 ms of a fresh tone played into group.
    double MeasureTone(plat::AudioChannelGroup* group) {
        plat::AudioChannel channel = PlayTone();
        channel.setChannelGroup(group);
        SoundSystem::Update();
        soundtest::gSoundBusEnergy = 0.0;
        soundtest::gSoundBusClock.AdvanceMilliseconds(200);
        SoundSystem::Update();
        const double energy = soundtest::gSoundBusEnergy;
        channel.stop();
        return energy;
    }
};

TEST_F(SoundBusSystemTest, WithoutABusFileTheDefaultTreeHasThreeBusesAndFiveGroups) {
    ASSERT_TRUE(SoundBusSystem::Initialize());
    ASSERT_EQ(SoundBusSystem::GetBuses().size(), 3u);
    Bus& master = BusOf("master");
    Bus& music = BusOf("music");
    Bus& sfx = BusOf("sfx");
    EXPECT_EQ(SoundBusSystem::GetMasterBus(), &master);
    EXPECT_EQ(SoundBusSystem::GetMusicBus(), &music);
    EXPECT_EQ(SoundBusSystem::GetSfxBus(), &sfx);
    EXPECT_EQ(master.mpParent, nullptr);
    EXPECT_EQ(music.mpParent, &master);
    EXPECT_EQ(sfx.mpParent, &master);
    EXPECT_EQ(ChildNames(master), (std::vector<std::string>{"music", "sfx"}));

    struct Group {
        plat::AudioChannelGroup* group;
        const char* name;
        plat::AudioChannelGroup* parent;
    };
    const Group groups[] = {
        {master.mpChannelGroup, "master", LibraryMaster()},
        {master.mpUserChannelGroup, "master_User", master.mpChannelGroup},
        {music.mpChannelGroup, "music", master.mpUserChannelGroup},
        {music.mpUserChannelGroup, "music_User", music.mpChannelGroup},
        {sfx.mpChannelGroup, "sfx", master.mpUserChannelGroup},
    };
    for (const Group& g : groups) {
        ASSERT_NE(g.group, nullptr) << g.name;
        EXPECT_EQ(NameOf(g.group), g.name);
        EXPECT_EQ(ParentOf(g.group), g.parent) << g.name;
    }
    EXPECT_EQ(sfx.mpUserChannelGroup, nullptr);
    EXPECT_EQ(master.mpOutputChannelGroup, master.mpUserChannelGroup);
    EXPECT_EQ(music.mpOutputChannelGroup, music.mpUserChannelGroup);
    EXPECT_EQ(sfx.mpOutputChannelGroup, sfx.mpChannelGroup);
    for (Bus* bus : SoundBusSystem::GetBuses()) {
        EXPECT_EQ(bus->mpLowPassDSP, nullptr) << bus->mName;
        EXPECT_EQ(bus->mpHighPassDSP, nullptr) << bus->mName;
        EXPECT_FLOAT_EQ(bus->mfVolume, 1.0f) << bus->mName;
        ASSERT_NE(bus->mpDescription, nullptr);
        EXPECT_FALSE(bus->mpDescription->bEnableLowPass);
    }
    // A second call while the tree exists changes nothing.
    const uint32_t tree = SoundBusSystem::GetTreeCount();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    EXPECT_EQ(SoundBusSystem::GetTreeCount(), tree);
    EXPECT_EQ(SoundBusSystem::GetMasterBus(), &master);
}

TEST_F(SoundBusSystemTest, ABusFileGivesTheTreeItsVolumesLevelsFiltersAndOrder) {
    BusHolder holder = SampleHolder();
    PutBusFile(holder);
    ASSERT_TRUE(SoundBusSystem::Initialize());
    // The description is held locked while the tree exists.
    HandleObjectInfo* record = BusFileRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetLockCount(), 1);

    Bus& master = BusOf("master");
    // Children in byte-wise key order, a missing sfx made last under master.
    EXPECT_EQ(ChildNames(master), (std::vector<std::string>{"Music", "Zed", "ambience", "sfx"}));
    Bus* music = SoundBusSystem::GetMusicBus();
    ASSERT_EQ(music, &BusOf("MUSIC"));
    EXPECT_EQ(std::string(music->mName.c_str()), "Music");
    EXPECT_EQ(music->mpUserChannelGroup, nullptr); // only "music" spelled so gets one
    EXPECT_EQ(SoundBusSystem::GetSfxBus()->mpParent, &master);
    EXPECT_FLOAT_EQ(SoundBusSystem::GetSfxBus()->mfVolume, 1.0f);

    struct Level {
        const char* bus;
        float volume;
        float wet, dry;
    };
    for (const Level& l : {Level{"master", 0.1f, -3.0f, -1.0f}, Level{"music", 0.50119f, -4.0f, -1.0f},
                           Level{"ambience", 1.0f, -3.0f, -1.0f}, Level{"wind", 1.0f, -5.0f, -1.0f},
                           Level{"sfx", 1.0f, -3.0f, -1.0f}}) {
        Bus& bus = BusOf(l.bus);
        EXPECT_NEAR(bus.mfVolume, l.volume, 1e-4f) << l.bus;
        EXPECT_NEAR(VolumeOf(bus.mpChannelGroup), l.volume, 1e-4f) << l.bus;
        const SoundBusSystem::BusReverbLevels levels = SoundBusSystem::GetBusReverbLevels(Symbol(l.bus));
        EXPECT_FLOAT_EQ(levels.wet, l.wet) << l.bus;
        EXPECT_FLOAT_EQ(levels.dry, l.dry) << l.bus;
    }
    Bus& ambience = BusOf("ambience");
    EXPECT_EQ(TypeOf(ambience.mpLowPassDSP), 18);
    EXPECT_EQ(TypeOf(ambience.mpHighPassDSP), 22);
    EXPECT_FLOAT_EQ(CutoffOf(ambience.mpLowPassDSP), 8000.0f);
    EXPECT_FLOAT_EQ(CutoffOf(ambience.mpHighPassDSP), 1000.0f);
    EXPECT_EQ(ParentOf(BusOf("wind").mpChannelGroup), ambience.mpChannelGroup);

    SoundBusSystem::Shutdown();
    EXPECT_EQ(record->GetLockCount(), 0);
}

TEST_F(SoundBusSystemTest, DesignVolumesComeFromDecibels) {
    struct Case {
        const char* bus;
        float dB;
        float linear;
    };
    const Case cases[] = {{"a", -20.0f, 0.1f}, {"b", -6.0f, 0.501187f}, {"c", 0.0f, 1.0f}, {"d", 6.0f, 1.995262f}};
    BusHolder holder;
    for (const Case& c : cases) holder.masterBus.children[c.bus].fVolumedB = c.dB;
    PutBusFile(holder);
    ASSERT_TRUE(SoundBusSystem::Initialize());
    for (const Case& c : cases) EXPECT_NEAR(BusOf(c.bus).mfVolume, c.linear, 1e-5f) << c.dB;
}

TEST_F(SoundBusSystemTest, AChannelRoutedIntoAQuieterBusIsMixedAtThatLevel) {
    BusHolder holder;
    holder.masterBus.children["quiet"].fVolumedB = -6.0f;
    PutBusFile(holder);
    ASSERT_TRUE(SoundBusSystem::Initialize());
    const double loud = MeasureTone(BusOf("sfx").mpOutputChannelGroup);
    plat::AudioChannel channel = PlayTone();
    ASSERT_TRUE(SoundBusSystem::AssignChannelToBus(channel, Symbol("quiet")));
    EXPECT_EQ(GroupOf(channel), BusOf("quiet").mpOutputChannelGroup);
    channel.stop();
    const double quiet = MeasureTone(BusOf("quiet").mpOutputChannelGroup);
    ASSERT_GT(loud, 1.0);
    EXPECT_NEAR(std::sqrt(quiet / loud), 0.5012, 0.005);
}

TEST_F(SoundBusSystemTest, ARepeatedBusNameKeepsTheFirstAndSkipsTheLaterSubtreeWithOneReport) {
    ASSERT_TRUE(CreateEngineConsole(false));
    BusHolder holder;
    BusDescription& music = holder.masterBus.children["music"];
    music.children["Music"].children["deep"]; // repeats its parent: skipped with "deep"
    music.children["MASTER"];                 // repeats the root
    holder.masterBus.children["sfx"].children["tail"];
    PutBusFile(holder);
    ASSERT_TRUE(SoundBusSystem::Initialize());
    EXPECT_EQ(SoundBusSystem::GetBuses().size(), 4u); // master, music, sfx, tail
    EXPECT_EQ(SoundBusSystem::FindBus(Symbol("deep")), nullptr);
    EXPECT_TRUE(BusOf("music").mChildren.empty());
    // Every bus reaches the root without meeting itself.
    for (Bus* bus : SoundBusSystem::GetBuses()) {
        int steps = 0;
        for (Bus* up = bus->mpParent; up; up = up->mpParent) {
            ASSERT_NE(up, bus);
            ASSERT_LT(++steps, 4);
        }
    }
    std::vector<std::string> lines;
    for (const std::string& line : soundtest::ConsoleLines())
        if (line.rfind("Sound: ", 0) == 0) lines.push_back(line);
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Sound: Sound bus file master.audiobus repeats the bus name MASTER; keeping the first",
                         "Sound: Sound bus file master.audiobus repeats the bus name Music; keeping the first"}));
    SoundBusSystem::Shutdown();
    DestroyEngineConsole();
}

TEST_F(SoundBusSystemTest, ChannelsGoToTheNamedBusTheAssetMapsBusOrSfx) {
    BusHolder holder = SampleHolder();
    PutBusFile(holder);
    ASSERT_TRUE(SoundBusSystem::Initialize());
    ASSERT_TRUE(SoundBusSystem::IsBeforeFirstUpdate());
    Bus& music = *SoundBusSystem::GetMusicBus();
    Bus& sfx = *SoundBusSystem::GetSfxBus();

    plat::AudioChannel named = PlayTone();
    EXPECT_FALSE(SoundBusSystem::AssignChannelToBus(named, Symbol("nowhere")));
    EXPECT_EQ(GroupOf(named), LibraryMaster());
    EXPECT_TRUE(SoundBusSystem::AssignChannelToBus(named, Symbol("music")));
    EXPECT_EQ(GroupOf(named), music.mpOutputChannelGroup);
    // Already routed: it stays.
    EXPECT_TRUE(SoundBusSystem::AssignChannelToBus(named, Symbol("sfx")));
    EXPECT_EQ(GroupOf(named), music.mpOutputChannelGroup);
    // Before the first update the asset form still routes it.
    EXPECT_EQ(SoundBusSystem::AssignChannelToAssetBus(named, Symbol("door.wav")), Symbol("ambience"));
    EXPECT_EQ(GroupOf(named), BusOf("ambience").mpOutputChannelGroup);

    SoundSystem::Update();
    EXPECT_FALSE(SoundBusSystem::IsBeforeFirstUpdate());
    EXPECT_EQ(SoundBusSystem::AssignChannelToAssetBus(named, Symbol("odd.wav")), Symbol());
    EXPECT_EQ(GroupOf(named), BusOf("ambience").mpOutputChannelGroup);

    struct Case {
        const char* asset;
        Bus* bus;
    };
    for (const Case c : {Case{"door.wav", &BusOf("ambience")}, Case{"odd.wav", &sfx}, Case{"unknown.wav", &sfx}}) {
        plat::AudioChannel channel = PlayTone();
        EXPECT_EQ(SoundBusSystem::AssignChannelToAssetBus(channel, Symbol(c.asset)), Symbol(c.bus->mName)) << c.asset;
        EXPECT_EQ(GroupOf(channel), c.bus->mpOutputChannelGroup) << c.asset;
        channel.stop();
    }
    const SoundBusSystem::BusReverbLevels none = SoundBusSystem::GetBusReverbLevels(Symbol("nowhere"));
    EXPECT_EQ(none.wet, 0.0f);
    EXPECT_EQ(none.dry, 0.0f);
}

TEST_F(SoundBusSystemTest, WithAdvancedFeaturesTheUserGroupsFollowThePreferencesAndMuteActsOnMaster) {
    ASSERT_TRUE(SoundBusSystem::Initialize());
    Bus& master = *SoundBusSystem::GetMasterBus();
    Bus& music = *SoundBusSystem::GetMusicBus();
    mHost.values["Volume Master"] = 0.25f;
    mHost.values["Volume Music"] = 0.5f;

    // Off: the user groups keep their volume and mute is not answered.
    SoundSystem::Update();
    EXPECT_FLOAT_EQ(VolumeOf(master.mpUserChannelGroup), 1.0f);
    bool muted = true;
    EXPECT_FALSE(SoundBusSystem::GetMute(muted));
    EXPECT_TRUE(muted); // untouched
    SoundSystem::SetMute(true);
    EXPECT_FALSE(MutedOf(master.mpChannelGroup));
    SoundSystem::SetMute(false);

    SoundSystem::ActivateAdvancedFeatures();
    SoundSystem::Update();
    EXPECT_FLOAT_EQ(VolumeOf(master.mpUserChannelGroup), 0.25f);
    EXPECT_FLOAT_EQ(VolumeOf(music.mpUserChannelGroup), 0.5f);
    EXPECT_FLOAT_EQ(VolumeOf(master.mpChannelGroup), 1.0f); // the design volume stays
    ASSERT_TRUE(SoundBusSystem::GetMute(muted));
    EXPECT_FALSE(muted);
    SoundSystem::SetMute(true);
    EXPECT_TRUE(MutedOf(master.mpChannelGroup));
    ASSERT_TRUE(SoundBusSystem::GetMute(muted));
    EXPECT_TRUE(muted);
    SoundSystem::SetMute(false);
    EXPECT_FALSE(MutedOf(master.mpChannelGroup));
}

TEST_F(SoundBusSystemTest, WithoutATreeEveryOperationActsAsWithNoBus) {
    Scene* room = MakeScene("room.scene");
    Agent* mixer = room->CreateAgent("mixer", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_NE(mixer, nullptr);
    SoundSystem::ActivateAdvancedFeatures();
    // Before Initialize, then after Shutdown.
    for (int pass = 0; pass < 2; ++pass) {
        plat::AudioChannel channel = PlayTone();
        EXPECT_FALSE(SoundBusSystem::AssignChannelToBus(channel, Symbol("sfx"))) << pass;
        EXPECT_EQ(SoundBusSystem::AssignChannelToAssetBus(channel, Symbol("door.wav")), Symbol()) << pass;
        EXPECT_EQ(GroupOf(channel), LibraryMaster());
        const SoundBusSystem::BusReverbLevels levels = SoundBusSystem::GetBusReverbLevels(Symbol("master"));
        EXPECT_EQ(levels.wet, 0.0f);
        EXPECT_EQ(levels.dry, 0.0f);
        bool muted = true;
        EXPECT_FALSE(SoundBusSystem::GetMute(muted));
        SoundBusSystem::SetMute(true);
        SoundSystem::Update();
        SoundBusSystem::CreateBusParameters(mixer);
        EXPECT_FALSE(Runtime(mixer)->HasKey(Symbol("Audio Bus: master Volume"), true));
        EXPECT_EQ(SoundBusSystem::GetMasterBus(), nullptr);
        channel.stop();
        if (pass == 0) {
            ASSERT_TRUE(SoundBusSystem::Initialize());
            SoundBusSystem::Shutdown();
        }
    }
}

TEST_F(SoundBusSystemTest, ShutdownReleasesEveryGroupAndUnitAndUnlocksTheFileAndARestartBuildsAgain) {
    BusHolder holder = SampleHolder();
    PutBusFile(holder);
    plat::AudioChannel channel = PlayTone();
    SoundSystem::Update();
    const uint32_t bytesBefore = SoundSystem::GetBytesInUse();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    EXPECT_GT(SoundSystem::GetBytesInUse(), bytesBefore);
    ASSERT_TRUE(SoundBusSystem::AssignChannelToBus(channel, Symbol("wind")));
    HandleObjectInfo* record = BusFileRecord();
    ASSERT_EQ(record->GetLockCount(), 1);

    SoundBusSystem::Shutdown();
    EXPECT_EQ(SoundSystem::GetBytesInUse(), bytesBefore); // every group and unit freed
    EXPECT_EQ(GroupOf(channel), LibraryMaster());         // its group let go of it
    EXPECT_EQ(record->GetLockCount(), 0);
    EXPECT_TRUE(SoundBusSystem::GetBuses().empty());
    EXPECT_EQ(SoundBusSystem::GetMasterBus(), nullptr);
    EXPECT_EQ(SoundBusSystem::GetSfxBus(), nullptr);
    SoundBusSystem::Shutdown(); // nothing left to do

    // A restart builds the same tree again from the loaded file.
    SoundSystem::Update();
    ASSERT_TRUE(SoundBusSystem::Initialize());
    EXPECT_EQ(SoundBusSystem::GetBuses().size(), 6u);
    EXPECT_EQ(record->GetLockCount(), 1);
    EXPECT_FALSE(SoundBusSystem::IsBeforeFirstUpdate());
    EXPECT_FLOAT_EQ(BusOf("master").mfVolume, 0.1f);
    // The sound system's shutdown takes the tree with it.
    SoundSystem::Shutdown();
    EXPECT_EQ(SoundBusSystem::GetMasterBus(), nullptr);
    EXPECT_EQ(record->GetLockCount(), 0);
}

TEST_F(SoundBusSystemTest, GroupsAndUnitsTheOutputCannotMakeAreSkipped) {
    // No output: no group or unit can be made, yet the tree, its parameters and its
    // teardown run.
    SoundSystem::Shutdown();
    BusHolder holder = SampleHolder();
    PutBusFile(holder);
    ASSERT_TRUE(SoundBusSystem::Initialize());
    Bus& ambience = BusOf("ambience");
    EXPECT_EQ(ambience.mpChannelGroup, nullptr);
    EXPECT_EQ(ambience.mpLowPassDSP, nullptr);
    Scene* room = MakeScene("room.scene");
    Agent* mixer = room->CreateAgent("mixer", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    SoundBusSystem::CreateBusParameters(mixer);
    float volume = 0.0f;
    EXPECT_TRUE(Runtime(mixer)->GetKeyValue(Symbol("Audio Bus: ambience Volume"), volume, false));
    EXPECT_FLOAT_EQ(volume, 1.0f);
    for (const char* key : {"Audio Bus: ambience Volume", "Audio Bus: ambience Low Pass Cutoff",
                            "Audio Bus: ambience High Pass Cutoff", "Audio Bus: master Reverb Wet Level"})
        Runtime(mixer)->SetKeyValue(Symbol(key), 0.5f, true);
    PropertySet::ProcessPendingChanges();
    EXPECT_FLOAT_EQ(ambience.mfLowPassScale, 0.5f);
    SoundBusSystem::SetMute(true);
    SoundBusSystem::Update();
    plat::AudioChannel none;
    EXPECT_FALSE(SoundBusSystem::AssignChannelToBus(none, Symbol("nowhere")));
    SoundBusSystem::Shutdown();
}

} // namespace
