// Channels as handles (counting, finding, stealing, ending) and the channel-group tree.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <vector>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;
const double kToneRms = 0.5 / std::sqrt(2.0);

// Every end delivered, with the user data the callback saw.
struct Ends {
    static std::vector<void*>& Seen() {
        static std::vector<void*> seen;
        return seen;
    }
    static AudioResult Callback(const AudioChannel& channel, int type, void*, void*) {
        void* user = nullptr;
        EXPECT_EQ(channel.getUserData(&user), kAudioOk);
        EXPECT_EQ(type, kAudioChannelCallbackEnd);
        Seen().push_back(user);
        return kAudioOk;
    }
    Ends() { Seen().clear(); }
    size_t Count() const { return Seen().size(); }
};

AudioSound* LongTone(AudioRig& rig, unsigned extraMode = 0) {
    MemoryFiles::Get().Add("tone", test::MakeWav(kRate, 1, 16, kRate, test::Sine(1000, kRate)));
    return rig.Open("tone", kAudioModeLoopNormal | extraMode);
}

TEST(AudioChannels, PausedStartIsSilentUntilUnpaused) {
    AudioRig rig;
    AudioChannel ch = rig.Play(LongTone(rig), true);
    bool paused = false;
    ASSERT_EQ(ch.getPaused(&paused), kAudioOk);
    EXPECT_TRUE(paused);
    rig.Mix(50);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, 0, rig.Frames()), 0.0);
    ASSERT_EQ(ch.setPaused(false), kAudioOk);
    rig.Mix(50);
    EXPECT_EQ(test::Rms(rig.out, 0, 0, 2400), 0.0);
    EXPECT_NEAR(test::Rms(rig.out, 0, 2400, 2400), kToneRms, 0.005);
}

TEST(AudioChannels, CountedAndFoundByIndex) {
    AudioRig rig;
    AudioSound* sound = LongTone(rig);
    std::set<int> indices;
    std::vector<AudioChannel> played;
    for (int i = 0; i < 3; ++i) played.push_back(rig.Play(sound));
    int n = 0;
    ASSERT_EQ(rig.system->getChannelsPlaying(&n), kAudioOk);
    EXPECT_EQ(n, 3);
    int found = 0;
    for (int i = 0; i < 24; ++i) {
        AudioChannel ch;
        const AudioResult r = rig.system->getChannel(i, &ch);
        if (r == kAudioInvalidHandle) {
            EXPECT_FALSE(ch);
            continue;
        }
        ASSERT_EQ(r, kAudioOk);
        EXPECT_NE(std::find(played.begin(), played.end(), ch), played.end());
        int index = -1;
        ASSERT_EQ(ch.getIndex(&index), kAudioOk);
        EXPECT_EQ(index, i);
        ++found;
    }
    EXPECT_EQ(found, 3);
    AudioChannel none;
    EXPECT_EQ(rig.system->getChannel(24, &none), kAudioInvalidArgument);
    ASSERT_EQ(played[1].stop(), kAudioOk);
    ASSERT_EQ(rig.system->getChannelsPlaying(&n), kAudioOk);
    EXPECT_EQ(n, 2);
}

TEST(AudioChannels, TheTwentyFifthStealsTheOldest) {
    AudioRig rig;
    Ends ends;
    AudioSound* sound = LongTone(rig);
    std::vector<AudioChannel> played;
    static int tags[25];
    for (int i = 0; i < 25; ++i) {
        played.push_back(rig.Play(sound));
        ASSERT_EQ(played.back().setUserData(&tags[i]), kAudioOk);
        ASSERT_EQ(played.back().setCallback(Ends::Callback), kAudioOk);
        if (i == 0) rig.Mix(10);  // the first is the oldest by start, not by slot
    }
    bool playing = true;
    float volume = 0;
    EXPECT_EQ(played[0].isPlaying(&playing), kAudioChannelStolen);
    EXPECT_EQ(played[0].setVolume(0.5f), kAudioChannelStolen);
    EXPECT_EQ(played[0].getVolume(&volume), kAudioChannelStolen);
    EXPECT_EQ(played[24].isPlaying(&playing), kAudioOk);
    int index0 = -1, index24 = -2;
    played[24].getIndex(&index24);
    EXPECT_EQ(played[0].getIndex(&index0), kAudioChannelStolen);
    EXPECT_EQ(ends.Count(), 0u);
    rig.Mix(0);
    ASSERT_EQ(ends.Count(), 1u);
    EXPECT_EQ(Ends::Seen()[0], &tags[0]);
    EXPECT_EQ(played[0].isPlaying(&playing), kAudioChannelStolen);
    int n = 0;
    ASSERT_EQ(rig.system->getChannelsPlaying(&n), kAudioOk);
    EXPECT_EQ(n, 24);
}

// A channel that played out is not playing, but keeps its handle until update delivers its
// end to the callback it has then; afterwards the handle is invalid.
TEST(AudioChannels, PlayedOutEndsAtTheNextUpdate) {
    AudioRig rig;
    Ends ends;
    MemoryFiles::Get().Add("short", test::MakeWav(kRate, 1, 16, 960, test::Sine(1000, kRate)));
    AudioChannel ch = rig.Play(rig.Open("short"));
    static int tag;
    ASSERT_EQ(ch.setUserData(&tag), kAudioOk);
    static int firstCalls;
    firstCalls = 0;
    ASSERT_EQ(ch.setCallback([](const AudioChannel&, int, void*, void*) {
                  ++firstCalls;
                  return kAudioOk;
              }),
              kAudioOk);
    rig.Mix(50);
    bool playing = true;
    EXPECT_EQ(ch.isPlaying(&playing), kAudioOk);
    EXPECT_FALSE(playing);
    unsigned ms = 0;
    EXPECT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 20u);
    int n = 1;
    ASSERT_EQ(rig.system->getChannelsPlaying(&n), kAudioOk);
    EXPECT_EQ(n, 0);
    ASSERT_EQ(ch.setCallback(Ends::Callback), kAudioOk);  // the callback of delivery time wins
    rig.Mix(0);
    EXPECT_EQ(firstCalls, 0);
    ASSERT_EQ(ends.Count(), 1u);
    EXPECT_EQ(Ends::Seen()[0], &tag);
    EXPECT_EQ(ch.isPlaying(&playing), kAudioInvalidHandle);
    EXPECT_EQ(ch.stop(), kAudioInvalidHandle);
}

TEST(AudioChannels, StopDeliversTheEndAtOnce) {
    AudioRig rig;
    Ends ends;
    AudioChannel ch = rig.Play(LongTone(rig));
    static int tag;
    ASSERT_EQ(ch.setUserData(&tag), kAudioOk);
    ASSERT_EQ(ch.setCallback(Ends::Callback), kAudioOk);
    ASSERT_EQ(ch.stop(), kAudioOk);
    ASSERT_EQ(ends.Count(), 1u);
    EXPECT_EQ(Ends::Seen()[0], &tag);
    bool playing = true;
    EXPECT_EQ(ch.isPlaying(&playing), kAudioInvalidHandle);
    EXPECT_EQ(ch.setPaused(true), kAudioInvalidHandle);
    rig.Mix(10);
    EXPECT_EQ(ends.Count(), 1u);
    AudioChannel empty;
    EXPECT_EQ(empty.isPlaying(&playing), kAudioInvalidHandle);
}

TEST(AudioChannels, ReleasingTheSystemEndsEveryChannelFirst) {
    AudioRig rig;
    Ends ends;
    AudioSound* sound = LongTone(rig);
    static int tags[3];
    for (int& tag : tags) {
        AudioChannel ch = rig.Play(sound);
        ASSERT_EQ(ch.setUserData(&tag), kAudioOk);
        ASSERT_EQ(ch.setCallback(Ends::Callback), kAudioOk);
    }
    ASSERT_EQ(rig.system->release(), kAudioOk);
    rig.system = nullptr;
    EXPECT_EQ(ends.Count(), 3u);
}

// A callback that owns a record through the channel's user data (as a channel left to ring
// out does) gets every end, however the channel ends, so no record is left behind.
TEST(AudioChannels, EveryEndReachesItsCallback) {
    static int live;
    live = 0;
    const AudioChannelCallback freeRecord = [](const AudioChannel& channel, int, void*, void*) {
        void* record = nullptr;
        EXPECT_EQ(channel.getUserData(&record), kAudioOk);
        delete static_cast<int*>(record);
        --live;
        return kAudioOk;
    };
    {
        AudioRig rig(480, 4);
        AudioSound* tone = LongTone(rig);
        MemoryFiles::Get().Add("short", test::MakeWav(kRate, 1, 16, 100, test::Sine(1000, kRate)));
        AudioSound* shortSound = rig.Open("short");
        AudioSound* doomed = rig.Open("tone");
        auto play = [&](AudioSound* s) {
            AudioChannel ch = rig.Play(s);
            ++live;
            ch.setUserData(new int(1));
            ch.setCallback(freeRecord);
            return ch;
        };
        play(shortSound);           // plays out
        play(tone).stop();          // stopped
        play(doomed);               // its sound is released
        rig.Mix(20);
        for (int i = 0; i < 6; ++i) play(tone);  // steal, some of them stolen again
        ASSERT_EQ(doomed->release(), kAudioOk);
        rig.Mix(10);
        play(tone);
        play(shortSound);           // ends, never updated: the release delivers it
        rig.Mix(5);
        EXPECT_GT(live, 0);
    }
    EXPECT_EQ(live, 0);
}

TEST(AudioChannels, AnUpdateInsideAnUpdateIsRefused) {
    AudioRig rig;
    static AudioSystem* system;
    static AudioResult nested;
    system = rig.system;
    nested = kAudioOk;
    MemoryFiles::Get().Add("short", test::MakeWav(kRate, 1, 16, 100, test::Sine(1000, kRate)));
    AudioChannel ch = rig.Play(rig.Open("short"));
    ASSERT_EQ(ch.setCallback([](const AudioChannel&, int, void*, void*) {
                  nested = system->update();
                  return kAudioOk;
              }),
              kAudioOk);
    rig.Mix(10);
    rig.Mix(10);
    EXPECT_EQ(nested, kAudioWrongState);
    rig.Mix(10);  // the refused update left nothing behind
}

TEST(AudioChannels, UserDataAndSettingsReadBack) {
    AudioRig rig;
    AudioSound* sound = LongTone(rig);
    AudioChannel ch = rig.Play(sound);
    int tag;
    void* user = nullptr;
    float v = 0;
    AudioSound* current = nullptr;
    ASSERT_EQ(ch.setUserData(&tag), kAudioOk);
    ASSERT_EQ(ch.getUserData(&user), kAudioOk);
    EXPECT_EQ(user, &tag);
    ASSERT_EQ(ch.getFrequency(&v), kAudioOk);
    EXPECT_EQ(v, float(kRate));
    ASSERT_EQ(ch.setPan(-3.0f), kAudioOk);
    ASSERT_EQ(ch.getPan(&v), kAudioOk);
    EXPECT_EQ(v, -1.0f);
    ASSERT_EQ(ch.setVolume(-1.0f), kAudioOk);
    ASSERT_EQ(ch.getVolume(&v), kAudioOk);
    EXPECT_EQ(v, 0.0f);
    EXPECT_EQ(ch.setVolume(std::nanf("")), kAudioInvalidArgument);
    ASSERT_EQ(ch.getCurrentSound(&current), kAudioOk);
    EXPECT_EQ(current, sound);
    unsigned mode = 0;
    ASSERT_EQ(ch.setMode(0x400010 | kAudioModeLoopOff), kAudioOk);
    ASSERT_EQ(ch.getMode(&mode), kAudioOk);
    EXPECT_EQ(mode & (kAudioMode3D | kAudioModeLoopOff | kAudioModeLoopNormal), kAudioMode3D | kAudioModeLoopOff);
    AudioChannel ignored;
    EXPECT_EQ(rig.system->playSound(0, sound, false, &ignored), kAudioInvalidArgument);
}

// --- channel groups ------------------------------------------------------------------------

TEST(AudioGroups, NewGroupsPlayThroughTheMaster) {
    AudioRig rig;
    AudioChannelGroup* master = nullptr;
    AudioChannelGroup* group = nullptr;
    AudioChannelGroup* parent = nullptr;
    ASSERT_EQ(rig.system->getMasterChannelGroup(&master), kAudioOk);
    ASSERT_EQ(rig.system->createChannelGroup("voice", &group), kAudioOk);
    ASSERT_EQ(group->getParentGroup(&parent), kAudioOk);
    EXPECT_EQ(parent, master);
    char name[4];
    ASSERT_EQ(group->getName(name, sizeof name), kAudioOk);
    EXPECT_STREQ(name, "voi");
    AudioChannel ch = rig.Play(LongTone(rig), true);
    AudioChannelGroup* in = nullptr;
    ASSERT_EQ(ch.getChannelGroup(&in), kAudioOk);
    EXPECT_EQ(in, master);
    ASSERT_EQ(ch.setChannelGroup(group), kAudioOk);
    ASSERT_EQ(ch.getChannelGroup(&in), kAudioOk);
    EXPECT_EQ(in, group);
    ASSERT_EQ(master->setVolume(0.5f), kAudioOk);
    ASSERT_EQ(ch.setPaused(false), kAudioOk);
    rig.Mix(100);
    EXPECT_NEAR(test::Rms(rig.out, 0, 0, rig.Frames()), 0.5 * kToneRms, 0.002);
}

struct Tree {
    AudioChannelGroup* master = nullptr;
    AudioChannelGroup* a = nullptr;
    AudioChannelGroup* b = nullptr;
    explicit Tree(AudioRig& rig) {
        EXPECT_EQ(rig.system->getMasterChannelGroup(&master), kAudioOk);
        EXPECT_EQ(rig.system->createChannelGroup("a", &a), kAudioOk);
        EXPECT_EQ(rig.system->createChannelGroup("b", &b), kAudioOk);
        EXPECT_EQ(master->addGroup(a), kAudioOk);
        EXPECT_EQ(a->addGroup(b), kAudioOk);
    }
};

TEST(AudioGroups, VolumesMultiplyAndMuteSilencesTheSubtree) {
    AudioRig rig;
    Tree tree(rig);
    AudioChannel ch = rig.Play(LongTone(rig), true);
    ASSERT_EQ(ch.setChannelGroup(tree.b), kAudioOk);
    ASSERT_EQ(tree.a->setVolume(0.5f), kAudioOk);
    ASSERT_EQ(tree.b->setVolume(0.5f), kAudioOk);
    ASSERT_EQ(ch.setPaused(false), kAudioOk);
    rig.Mix(100);
    EXPECT_NEAR(test::Rms(rig.out, 0, 0, 4800), 0.25 * kToneRms, 0.001);
    ASSERT_EQ(tree.a->setMute(true), kAudioOk);
    bool mute = false;
    ASSERT_EQ(tree.a->getMute(&mute), kAudioOk);
    EXPECT_TRUE(mute);
    rig.Mix(100);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, 4800, 4800), 0.0);
    unsigned ms = 0;
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 200u);  // a muted channel goes on playing
    ASSERT_EQ(tree.a->setMute(false), kAudioOk);
    rig.Mix(100);
    EXPECT_NEAR(test::Rms(rig.out, 0, 9600, 4800), 0.25 * kToneRms, 0.001);
}

TEST(AudioGroups, AGroupCannotGoUnderItself) {
    AudioRig rig;
    Tree tree(rig);
    EXPECT_EQ(tree.b->addGroup(tree.a), kAudioInvalidArgument);
    EXPECT_EQ(tree.a->addGroup(tree.a), kAudioInvalidArgument);
    EXPECT_EQ(tree.b->addGroup(tree.master), kAudioInvalidArgument);
    EXPECT_EQ(tree.master->release(), kAudioInvalidArgument);
}

TEST(AudioGroups, ReleasingAGroupHandsEverythingToTheMaster) {
    AudioRig rig;
    Tree tree(rig);
    AudioSound* sound = LongTone(rig);
    AudioChannel inA = rig.Play(sound);
    AudioChannel inB = rig.Play(sound);
    ASSERT_EQ(inA.setChannelGroup(tree.a), kAudioOk);
    ASSERT_EQ(inB.setChannelGroup(tree.b), kAudioOk);
    ASSERT_EQ(tree.a->setVolume(0.0f), kAudioOk);
    int n = 0;
    ASSERT_EQ(tree.a->getNumChannels(&n), kAudioOk);
    EXPECT_EQ(n, 1);
    ASSERT_EQ(tree.a->release(), kAudioOk);
    AudioChannelGroup* group = nullptr;
    ASSERT_EQ(inA.getChannelGroup(&group), kAudioOk);
    EXPECT_EQ(group, tree.master);
    ASSERT_EQ(tree.b->getParentGroup(&group), kAudioOk);
    EXPECT_EQ(group, tree.master);
    rig.Mix(100);
    EXPECT_NEAR(test::Rms(rig.out, 0, 0, 4800), 2 * kToneRms, 0.005);  // no longer silenced by a
    ASSERT_EQ(tree.master->getNumChannels(&n), kAudioOk);
    EXPECT_EQ(n, 1);
}

}  // namespace
