// What shapes the mix beyond volume and pan: filter units on channels and groups, 3-D
// placement against the listener, and the reverb with each channel's send. Everything is
// measured on the mixed samples of the no-sound output.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;
constexpr unsigned kBlock = 480;  // the rig's mix block: 10 ms

double Db(double ratio) { return 20.0 * std::log10(ratio); }

// A looping one-second 16-bit tone of `hz`, amplitude 0.5.
AudioSound* Tone(AudioRig& rig, double hz) {
    const std::string name = "tone" + std::to_string(int(hz));
    MemoryFiles::Get().Add(name, test::MakeWav(kRate, 1, 16, kRate, test::Sine(hz, kRate)));
    return rig.Open(name, kAudioModeLoopNormal);
}

AudioDsp* Unit(AudioRig& rig, int type, float cutoff) {
    AudioDsp* unit = nullptr;
    EXPECT_EQ(rig.system->createDSPByType(type, &unit), kAudioOk);
    EXPECT_EQ(unit->setParameter(kAudioDspCutoffParameter, cutoff), kAudioOk);
    return unit;
}

// Left: the channel under test (panned hard left); right: the same tone unfiltered.
struct SideBySide {
    AudioChannel tested;
    AudioChannel plain;
    SideBySide(AudioRig& rig, double hz) {
        AudioSound* tone = Tone(rig, hz);
        tested = rig.Play(tone);
        plain = rig.Play(tone);
        tested.setPan(-1.0f);
        plain.setPan(1.0f);
    }
};

// Left level against right over the last `frames` frames, dB.
double LeftOverRight(const AudioRig& rig, size_t frames) {
    const size_t first = rig.Frames() - frames;
    return Db(test::Rms(rig.out, 0, first, frames) / test::Rms(rig.out, 1, first, frames));
}

TEST(AudioFilters, CutAndPassAsTheirCutoffSays) {
    struct Case {
        int type;
        float cutoff;
        double hz;
        double lowestDb, highestDb;
    } const cases[] = {
        {kAudioDspLowPassSimple, 1000.0f, 10000.0, -200.0, -15.0},  // cuts 10 kHz
        {kAudioDspLowPassSimple, 1000.0f, 100.0, -1.0, 0.01},       // passes 100 Hz
        {kAudioDspLowPassSimple, 22000.0f, 10000.0, -0.01, 0.01},   // open
        {kAudioDspHighPassSimple, 22000.0f, 1000.0, -200.0, -20.0}, // cuts 1 kHz
        {kAudioDspHighPassSimple, 0.0f, 1000.0, -0.01, 0.01},       // passes it at 0 Hz
        {kAudioDspHighPassSimple, 100.0f, 10000.0, -1.0, 0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " at " << c.cutoff << " Hz, tone " << c.hz);
        AudioRig rig(kBlock);
        SideBySide tones(rig, c.hz);
        ASSERT_EQ(tones.tested.addDSP(Unit(rig, c.type, c.cutoff), nullptr), kAudioOk);
        rig.Mix(200);
        const double db = LeftOverRight(rig, 4800);
        EXPECT_GE(db, c.lowestDb);
        EXPECT_LE(db, c.highestDb);
    }
}

TEST(AudioFilters, OnlyTheTwoSimpleFiltersAreMade) {
    AudioRig rig;
    for (int type : {-1, 0, 1, 17, 19, 21, 23, 100}) {
        AudioDsp* unit = reinterpret_cast<AudioDsp*>(&rig);
        EXPECT_EQ(rig.system->createDSPByType(type, &unit), kAudioInvalidArgument) << type;
        EXPECT_EQ(unit, nullptr);
    }
    AudioDsp* unit = Unit(rig, kAudioDspHighPassSimple, 300.0f);
    int type = 0;
    float cutoff = 0.0f;
    EXPECT_EQ(unit->getType(&type), kAudioOk);
    EXPECT_EQ(type, kAudioDspHighPassSimple);
    EXPECT_EQ(unit->getParameter(0, &cutoff), kAudioOk);
    EXPECT_EQ(cutoff, 300.0f);
    EXPECT_EQ(unit->setParameter(1, 10.0f), kAudioInvalidArgument);
    EXPECT_EQ(unit->setParameter(0, NAN), kAudioInvalidArgument);
    EXPECT_EQ(unit->release(), kAudioOk);
}

// A unit on a group filters the group's own channels and everything under its children.
TEST(AudioFilters, AGroupUnitFiltersItsWholeSubtree) {
    for (bool inChild : {false, true}) {
        SCOPED_TRACE(inChild ? "channel in a child group" : "channel in the group");
        AudioRig rig(kBlock);
        SideBySide tones(rig, 10000.0);
        AudioChannelGroup* group = nullptr;
        AudioChannelGroup* child = nullptr;
        ASSERT_EQ(rig.system->createChannelGroup("filtered", &group), kAudioOk);
        ASSERT_EQ(rig.system->createChannelGroup("child", &child), kAudioOk);
        ASSERT_EQ(group->addGroup(child), kAudioOk);
        ASSERT_EQ(group->addDSP(Unit(rig, kAudioDspLowPassSimple, 1000.0f), nullptr), kAudioOk);
        ASSERT_EQ(tones.tested.setChannelGroup(inChild ? child : group), kAudioOk);
        rig.Mix(100);
        EXPECT_LE(LeftOverRight(rig, 2400), -15.0);
    }
}

TEST(AudioFilters, ANewCutoffAppliesFromTheNextBlock) {
    AudioRig rig(kBlock);
    SideBySide tones(rig, 10000.0);
    AudioDsp* unit = Unit(rig, kAudioDspLowPassSimple, 22000.0f);
    ASSERT_EQ(tones.tested.addDSP(unit, nullptr), kAudioOk);
    rig.Mix(10);
    EXPECT_NEAR(LeftOverRight(rig, kBlock), 0.0, 0.01);
    ASSERT_EQ(unit->setParameter(0, 1000.0f), kAudioOk);
    rig.Mix(10);
    ASSERT_EQ(rig.Frames(), 2 * kBlock);
    EXPECT_LE(LeftOverRight(rig, kBlock - 50), -15.0);
    ASSERT_EQ(unit->setParameter(0, 22000.0f), kAudioOk);
    rig.Mix(10);
    EXPECT_NEAR(LeftOverRight(rig, kBlock), 0.0, 0.01);
}

TEST(AudioFilters, AReleasedUnitLeavesItsChannelOrGroupUnfiltered) {
    for (bool onGroup : {false, true}) {
        SCOPED_TRACE(onGroup ? "on a group" : "on a channel");
        AudioRig rig(kBlock);
        SideBySide tones(rig, 10000.0);
        AudioChannelGroup* group = nullptr;
        ASSERT_EQ(rig.system->createChannelGroup("g", &group), kAudioOk);
        ASSERT_EQ(tones.tested.setChannelGroup(group), kAudioOk);
        AudioDsp* unit = Unit(rig, kAudioDspLowPassSimple, 1000.0f);
        ASSERT_EQ(onGroup ? group->addDSP(unit, nullptr) : tones.tested.addDSP(unit, nullptr), kAudioOk);
        rig.Mix(30);
        EXPECT_LE(LeftOverRight(rig, kBlock), -15.0);
        ASSERT_EQ(unit->release(), kAudioOk);
        rig.Mix(10);
        EXPECT_NEAR(LeftOverRight(rig, kBlock), 0.0, 0.01);
    }
}

// A unit outlives its channel (taken off when it ends) and moves when added elsewhere;
// units never released are freed with the system (the rig checks nothing is left).
TEST(AudioFilters, UnitsOutliveTheirChannelsAndMove) {
    AudioRig rig(kBlock);
    SideBySide tones(rig, 10000.0);
    AudioDsp* unit = Unit(rig, kAudioDspLowPassSimple, 1000.0f);
    ASSERT_EQ(tones.plain.addDSP(unit, nullptr), kAudioOk);
    ASSERT_EQ(tones.tested.addDSP(unit, nullptr), kAudioOk);  // moves: right is plain again
    rig.Mix(30);
    EXPECT_LE(LeftOverRight(rig, kBlock), -15.0);
    ASSERT_EQ(tones.tested.stop(), kAudioOk);
    float cutoff = 0.0f;
    EXPECT_EQ(unit->getParameter(0, &cutoff), kAudioOk);
    AudioChannel next = rig.Play(Tone(rig, 10000.0));
    next.setPan(-1.0f);
    rig.Mix(10);
    EXPECT_NEAR(LeftOverRight(rig, kBlock), 0.0, 0.01);  // the new channel is not filtered
    EXPECT_EQ(unit->release(), kAudioOk);
    Unit(rig, kAudioDspHighPassSimple, 50.0f);  // left for the system's release
}

// --- 3-D ----------------------------------------------------------------------------------

// Level of both sides over the last block, against a 2-D channel's.
struct Levels {
    double left, right;
};
Levels Placed(AudioVector at, float minDistance, float maxDistance, unsigned mode = 0x400010) {
    AudioRig rig(kBlock);
    AudioSound* tone = Tone(rig, 1000.0);
    AudioChannel reference = rig.Play(tone);
    rig.Mix(20);
    const double ref = test::Rms(rig.out, 0, rig.Frames() - kBlock, kBlock);
    reference.stop();
    AudioChannel ch = rig.Play(tone);
    EXPECT_EQ(ch.setMode(mode), kAudioOk);
    EXPECT_EQ(ch.set3DMinMaxDistance(minDistance, maxDistance), kAudioOk);
    EXPECT_EQ(ch.set3DAttributes(&at, nullptr), kAudioOk);
    rig.Mix(20);
    return {test::Rms(rig.out, 0, rig.Frames() - kBlock, kBlock) / ref,
            test::Rms(rig.out, 1, rig.Frames() - kBlock, kBlock) / ref};
}

TEST(Audio3D, DistanceFollowsTheInverseRolloff) {
    struct Case {
        float distance;
        double gain;
    } const cases[] = {{1.0f, 1.0}, {4.0f, 1.0}, {8.0f, 0.5}, {12.0f, 1.0 / 3.0}, {40.0f, 0.1},
                       {41.0f, 0.1}, {400.0f, 0.1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        const Levels l = Placed({0.0f, 0.0f, c.distance}, 4.0f, 40.0f);  // straight ahead
        EXPECT_NEAR(l.left, c.gain, 0.01 * c.gain);
        EXPECT_NEAR(l.right, c.gain, 0.01 * c.gain);
    }
}

// Forward (0, 0, 1), up (0, 1, 0), right-handed (the rig's init flag 0x2): the listener's
// right is forward x up = (-1, 0, 0).
TEST(Audio3D, ASourceOnEitherSidePansToThatSide) {
    const Levels right = Placed({-5.0f, 0.0f, 0.0f}, 10.0f, 100.0f);
    EXPECT_NEAR(right.right, 1.0, 0.01);
    EXPECT_LT(right.left, 1e-6);
    const Levels left = Placed({5.0f, 0.0f, 0.0f}, 10.0f, 100.0f);
    EXPECT_NEAR(left.left, 1.0, 0.01);
    EXPECT_LT(left.right, 1e-6);
    const Levels halfRight = Placed({-5.0f, 0.0f, 5.0f}, 10.0f, 100.0f);  // 45 degrees: pan 0.707
    EXPECT_NEAR(halfRight.right, 1.0, 0.01);
    EXPECT_NEAR(halfRight.left, 1.0 - std::sqrt(0.5), 0.01);
}

// Without init flag 0x2 the coordinates are left-handed: right = up x forward = (1, 0, 0).
TEST(Audio3D, LeftHandedWithoutTheInitFlag) {
    MemoryFiles::Get().Reset();
    test::CountingMemory::Install();
    std::vector<float> out;
    AudioManualClock clock;
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystemCreate(&system), kAudioOk);
    MemoryFiles::Get().Install(system);
    ASSERT_EQ(system->setOutput(kAudioOutputNoSound), kAudioOk);
    ASSERT_EQ(system->setDSPBufferSize(kBlock, 4), kAudioOk);
    ASSERT_EQ(system->setOutputClock(&clock), kAudioOk);
    ASSERT_EQ(system->setOutputTap([](const float* samples, unsigned frames, void* user) {
                  auto* v = static_cast<std::vector<float>*>(user);
                  v->insert(v->end(), samples, samples + 2 * frames);
              }, &out), kAudioOk);
    ASSERT_EQ(system->init(4, 0, nullptr), kAudioOk);
    MemoryFiles::Get().Add("t", test::MakeWav(kRate, 1, 16, kRate, test::Sine(1000, kRate)));
    AudioSound* sound = nullptr;
    ASSERT_EQ(system->createSound("t", kAudioModeLoopNormal, nullptr, &sound), kAudioOk);
    AudioChannel ch;
    ASSERT_EQ(system->playSound(kAudioChannelFree, sound, false, &ch), kAudioOk);
    ASSERT_EQ(ch.setMode(0x400010), kAudioOk);
    ASSERT_EQ(ch.set3DMinMaxDistance(10.0f, 100.0f), kAudioOk);
    const AudioVector at{5.0f, 0.0f, 0.0f};
    ASSERT_EQ(ch.set3DAttributes(&at, nullptr), kAudioOk);
    clock.AdvanceMilliseconds(20);
    ASSERT_EQ(system->update(), kAudioOk);
    ASSERT_EQ(out.size(), 4u * kBlock);
    EXPECT_GT(test::Rms(out, 1, kBlock, kBlock), 0.3);
    EXPECT_LT(test::Rms(out, 0, kBlock, kBlock), 1e-6);
    EXPECT_EQ(system->release(), kAudioOk);
}

TEST(Audio3D, ListenerAttributesComeBackAsSet) {
    AudioRig rig;
    AudioVector p, v, f, u;
    ASSERT_EQ(rig.system->get3DListenerAttributes(0, &p, &v, &f, &u), kAudioOk);
    EXPECT_EQ(f.z, 1.0f);
    EXPECT_EQ(u.y, 1.0f);
    const AudioVector position{1, 2, 3}, velocity{4, 5, 6}, forward{1, 0, 0}, up{0, 0, 1};
    ASSERT_EQ(rig.system->set3DListenerAttributes(0, &position, &velocity, &forward, &up), kAudioOk);
    const AudioVector moved{7, 8, 9};
    ASSERT_EQ(rig.system->set3DListenerAttributes(0, &moved, nullptr, nullptr, nullptr), kAudioOk);
    ASSERT_EQ(rig.system->get3DListenerAttributes(0, &p, &v, &f, &u), kAudioOk);
    EXPECT_EQ((std::vector<float>{p.x, p.y, p.z, v.x, v.y, v.z, f.x, f.y, f.z, u.x, u.y, u.z}),
              (std::vector<float>{7, 8, 9, 4, 5, 6, 1, 0, 0, 0, 0, 1}));
    const AudioVector zero{};
    EXPECT_EQ(rig.system->set3DListenerAttributes(1, &position, nullptr, nullptr, nullptr), kAudioInvalidArgument);
    EXPECT_EQ(rig.system->set3DListenerAttributes(0, nullptr, nullptr, &zero, nullptr), kAudioInvalidArgument);
    EXPECT_EQ(rig.system->get3DListenerAttributes(1, &p, nullptr, nullptr, nullptr), kAudioInvalidArgument);
}

TEST(Audio3D, TwoDChannelsIgnoreTheListener) {
    AudioRig rig(kBlock);
    AudioChannel ch = rig.Play(Tone(rig, 1000.0));
    ch.setPan(0.25f);
    const AudioVector far{100.0f, 0.0f, 0.0f};
    ASSERT_EQ(ch.set3DAttributes(&far, nullptr), kAudioOk);
    rig.Mix(10);
    const std::vector<float> before(rig.out.begin(), rig.out.end());
    const AudioVector position{-50.0f, 3.0f, 0.0f}, forward{1, 0, 0}, up{0, 0, 1};
    ASSERT_EQ(rig.system->set3DListenerAttributes(0, &position, nullptr, &forward, &up), kAudioOk);
    rig.Mix(10);
    // 10 whole periods per block: the second block repeats the first exactly.
    for (size_t i = 0; i < before.size(); ++i) ASSERT_NEAR(rig.out[before.size() + i], before[i], 1e-6) << i;
    float pan = 0.0f;
    ch.getPan(&pan);
    EXPECT_EQ(pan, 0.25f);
}

TEST(Audio3D, ModesSetLoopingAndThreeD) {
    AudioRig rig(kBlock);
    MemoryFiles::Get().Add("short", test::MakeWav(kRate, 1, 16, kBlock, test::Sine(1000, kRate)));
    AudioSound* sound = rig.Open("short");
    AudioChannel ch = rig.Play(sound);
    ASSERT_EQ(ch.setMode(0x400012), kAudioOk);
    unsigned mode = 0;
    ASSERT_EQ(ch.getMode(&mode), kAudioOk);
    EXPECT_EQ(mode, 0x400012u);
    rig.Mix(50);
    bool playing = false;
    ASSERT_EQ(ch.isPlaying(&playing), kAudioOk);
    EXPECT_TRUE(playing);
    ASSERT_EQ(ch.setMode(0x400011), kAudioOk);
    ASSERT_EQ(ch.getMode(&mode), kAudioOk);
    EXPECT_EQ(mode, 0x400011u);
    rig.Mix(20);
    ASSERT_EQ(ch.isPlaying(&playing), kAudioOk);  // played out, its end not yet delivered
    EXPECT_FALSE(playing);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, rig.Frames() - kBlock, kBlock), 0.0);
    AudioChannel two = rig.Play(sound);
    ASSERT_EQ(two.setMode(kAudioMode2D), kAudioOk);
    ASSERT_EQ(two.getMode(&mode), kAudioOk);
    EXPECT_EQ(mode, kAudioMode2D | kAudioModeLoopOff);
    EXPECT_EQ(two.set3DMinMaxDistance(5.0f, 1.0f), kAudioInvalidArgument);
    EXPECT_EQ(two.set3DMinMaxDistance(-1.0f, 1.0f), kAudioInvalidArgument);
}

// --- reverb -------------------------------------------------------------------------------

AudioReverbProperties ReverbOn(float decay = 1.49f) {
    AudioReverbProperties r;
    r.environment = 0;
    r.room = 0;
    r.decayTime = decay;
    return r;
}

AudioReverbChannelProperties Send(int direct, int room) {
    return AudioReverbChannelProperties{direct, room, kAudioReverbChannelInstance0, nullptr};
}

// The mix of a panned tone under a reverb record (null: never set) and a channel send.
std::vector<float> TonePlayed(const AudioReverbProperties* reverb, AudioReverbChannelProperties send,
                              unsigned ms = 200) {
    AudioRig rig(kBlock);
    if (reverb) {
        EXPECT_EQ(rig.system->setReverbProperties(reverb), kAudioOk);
    }
    AudioChannel ch = rig.Play(Tone(rig, 700.0));
    ch.setPan(0.3f);
    EXPECT_EQ(ch.setReverbProperties(&send), kAudioOk);
    rig.Mix(ms);
    return rig.out;
}

TEST(AudioReverb, OffOrUnsentAddsNothing) {
    const std::vector<float> dry = TonePlayed(nullptr, Send(0, 0));
    AudioReverbProperties off = ReverbOn();
    off.environment = -1;
    EXPECT_EQ(TonePlayed(&off, Send(0, 0)), dry);
    const AudioReverbProperties on = ReverbOn();
    EXPECT_EQ(TonePlayed(&on, Send(0, -10000)), dry);
    EXPECT_NE(TonePlayed(&on, Send(0, 0)), dry);
}

TEST(AudioReverb, DirectSilencesTheDryPathOnly) {
    const std::vector<float> none = TonePlayed(nullptr, Send(-10000, 0));
    EXPECT_EQ(test::PeakAbs(none, 0, 0, none.size() / 2), 0.0);
    const AudioReverbProperties on = ReverbOn();
    const std::vector<float> wet = TonePlayed(&on, Send(-10000, 0));
    EXPECT_GT(test::Rms(wet, 0, 4800, 4800), 0.01);
    // Direct -600 is 6 dB down on the dry path.
    const std::vector<float> dry = TonePlayed(nullptr, Send(0, 0));
    const std::vector<float> down = TonePlayed(nullptr, Send(-600, 0));
    EXPECT_NEAR(Db(test::Rms(down, 1, 4800, 4800) / test::Rms(dry, 1, 4800, 4800)), -6.0, 0.01);
}

TEST(AudioReverb, TheRoomSendScalesTheWetPart) {
    const AudioReverbProperties on = ReverbOn();
    const std::vector<float> full = TonePlayed(&on, Send(-10000, 0), 400);
    const std::vector<float> lower = TonePlayed(&on, Send(-10000, -1000), 400);
    for (int side : {0, 1}) {
        EXPECT_NEAR(Db(test::Rms(lower, side, 9600, 9600) / test::Rms(full, side, 9600, 9600)), -10.0, 0.05);
    }
}

// An impulse's wet tail: its energy decay curve falls 60 dB in the decay time.
TEST(AudioReverb, AnImpulseFallsSixtyDecibelsInTheDecayTime) {
    for (float decay : {1.49f, 0.5f, 4.0f}) {
        SCOPED_TRACE(decay);
        AudioRig rig(kBlock);
        const AudioReverbProperties on = ReverbOn(decay);
        ASSERT_EQ(rig.system->setReverbProperties(&on), kAudioOk);
        MemoryFiles::Get().Add("click", test::MakeWav(kRate, 1, 32, 1, [](uint32_t, int) { return 1.0f; }, true));
        AudioChannel ch = rig.Play(rig.Open("click"));
        const AudioReverbChannelProperties send = Send(-10000, 0);
        ASSERT_EQ(ch.setReverbProperties(&send), kAudioOk);
        rig.Mix(unsigned(decay * 2500));
        std::vector<double> tail(rig.Frames() + 1, 0.0);  // energy from frame i to the end
        for (size_t i = rig.Frames(); i-- > 0;)
            tail[i] = tail[i + 1] + double(rig.out[2 * i]) * rig.out[2 * i] + double(rig.out[2 * i + 1]) * rig.out[2 * i + 1];
        ASSERT_GT(tail[0], 0.0);
        size_t at = 0;
        while (at < rig.Frames() && tail[at] > tail[0] * 1e-6) ++at;
        EXPECT_NEAR(double(at) / kRate, decay, 0.15 * decay);
    }
}

TEST(AudioReverb, ANewRecordAppliesFromTheNextBlock) {
    AudioRig rig(kBlock);
    AudioChannel ch = rig.Play(Tone(rig, 700.0));
    const AudioReverbChannelProperties send = Send(-10000, 0);
    ASSERT_EQ(ch.setReverbProperties(&send), kAudioOk);
    rig.Mix(10);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, 0, kBlock), 0.0);
    const AudioReverbProperties on = ReverbOn();
    ASSERT_EQ(rig.system->setReverbProperties(&on), kAudioOk);
    AudioReverbProperties back;
    ASSERT_EQ(rig.system->getReverbProperties(&back), kAudioOk);
    EXPECT_EQ(back.environment, 0);
    EXPECT_EQ(back.decayTime, 1.49f);
    rig.Mix(10);
    ASSERT_EQ(rig.Frames(), 2 * kBlock);
    EXPECT_GT(test::PeakAbs(rig.out, 0, kBlock, kBlock), 0.001);
    // Off again: the next block adds nothing.
    AudioReverbProperties off = on;
    off.environment = -1;
    ASSERT_EQ(rig.system->setReverbProperties(&off), kAudioOk);
    rig.Mix(10);
    EXPECT_EQ(test::PeakAbs(rig.out, 0, 2 * kBlock, kBlock), 0.0);
}

TEST(AudioReverb, RecordsOutsideTheOneInstanceAreRefused) {
    AudioRig rig;
    AudioReverbProperties other = ReverbOn();
    other.instance = 1;
    EXPECT_EQ(rig.system->setReverbProperties(&other), kAudioInvalidArgument);
    EXPECT_EQ(rig.system->setReverbProperties(nullptr), kAudioInvalidArgument);
    AudioChannel ch = rig.Play(Tone(rig, 700.0));
    AudioReverbChannelProperties send = Send(-100, -200);
    send.flags = 0x20;
    EXPECT_EQ(ch.setReverbProperties(&send), kAudioInvalidArgument);
    send.flags = 0;
    EXPECT_EQ(ch.setReverbProperties(&send), kAudioOk);
    AudioReverbChannelProperties back;
    ASSERT_EQ(ch.getReverbProperties(&back), kAudioOk);
    EXPECT_EQ(back.direct, -100);
    EXPECT_EQ(back.room, -200);
}

// Infinite settings are refused like NaN, so neither the mix nor the filter and reverb state
// they feed can turn non-finite: a refused channel keeps its settings and the other one plays on.
TEST(AudioFilters, InfiniteSettingsAreRefusedAndTheMixStaysFinite) {
    AudioRig rig(kBlock);
    const AudioReverbProperties on = ReverbOn();
    ASSERT_EQ(rig.system->setReverbProperties(&on), kAudioOk);
    SideBySide tones(rig, 700.0);
    AudioDsp* unit = Unit(rig, kAudioDspLowPassSimple, 5000.0f);
    ASSERT_EQ(tones.tested.addDSP(unit, nullptr), kAudioOk);
    AudioChannelGroup* group = nullptr;
    ASSERT_EQ(rig.system->createChannelGroup("hostile", &group), kAudioOk);
    ASSERT_EQ(tones.tested.setChannelGroup(group), kAudioOk);
    const AudioReverbChannelProperties send = Send(0, 0);
    ASSERT_EQ(tones.tested.setReverbProperties(&send), kAudioOk);
    for (float bad : {INFINITY, -INFINITY, NAN}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(tones.tested.setVolume(bad), kAudioInvalidArgument);
        EXPECT_EQ(tones.tested.setFrequency(bad), kAudioInvalidArgument);
        EXPECT_EQ(tones.tested.setPan(bad), kAudioInvalidArgument);
        EXPECT_EQ(group->setVolume(bad), kAudioInvalidArgument);
        EXPECT_EQ(unit->setParameter(kAudioDspCutoffParameter, bad), kAudioInvalidArgument);
    }
    float v = 0.0f;
    ASSERT_EQ(tones.tested.getVolume(&v), kAudioOk);
    EXPECT_EQ(v, 1.0f);
    ASSERT_EQ(tones.tested.getFrequency(&v), kAudioOk);
    EXPECT_EQ(v, float(kRate));
    ASSERT_EQ(tones.tested.getPan(&v), kAudioOk);
    EXPECT_EQ(v, -1.0f);
    ASSERT_EQ(group->getVolume(&v), kAudioOk);
    EXPECT_EQ(v, 1.0f);
    rig.Mix(200);
    for (size_t i = 0; i < rig.out.size(); ++i) ASSERT_TRUE(std::isfinite(rig.out[i])) << "sample " << i;
    EXPECT_GT(test::Rms(rig.out, 1, rig.Frames() - 4800, 4800), 0.1);
}

}  // namespace
