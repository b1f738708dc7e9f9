// The sound output layer's memory: every block through the installed callbacks, statistics,
// allocation failures, and a mix that allocates nothing.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::CountingMemory;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;

int CurrentBytes() {
    int current = -1;
    EXPECT_EQ(AudioMemoryGetStats(&current, nullptr, false), kAudioOk);
    return current;
}

void AddFixtures() {
    MemoryFiles::Get().Add("wav", test::MakeWav(kRate, 2, 16, kRate, test::Sine(300, kRate)));
    MemoryFiles::Get().Add("ogg", test::EncodeOgg(kRate, 2, kRate, test::Sine(300, kRate)));
}

// System events seen by update.
struct Events {
    static int& Count(int type) {
        static int counts[3];
        return counts[type];
    }
    static AudioResult Callback(AudioSystem*, int type, void*, void*) {
        if (type >= 0 && type < 3) ++Count(type);
        return kAudioOk;
    }
    explicit Events(AudioSystem* system) {
        for (int t = 0; t < 3; ++t) Count(t) = 0;
        EXPECT_EQ(system->setCallback(Callback), kAudioOk);
    }
};

TEST(AudioMemory, EveryBlockComesFromTheCallbacksAndReturns) {
    {
        AudioRig rig;
        AddFixtures();
        AudioChannelGroup* group = nullptr;
        ASSERT_EQ(rig.system->createChannelGroup("g", &group), kAudioOk);
        for (unsigned mode : {0u, unsigned(kAudioModeCreateCompressedSample), unsigned(kAudioModeCreateStream)}) {
            rig.Play(rig.Open("wav", mode)).setChannelGroup(group);
            rig.Play(rig.Open("ogg", mode));
        }
        rig.Mix(100);
        EXPECT_GT(CountingMemory::live.load(), 10);
        EXPECT_GT(CurrentBytes(), 0);
        EXPECT_EQ(AudioMemoryInitialize(nullptr, 0, [](unsigned, unsigned) -> void* { return nullptr; },
                                        [](void*, unsigned, unsigned) -> void* { return nullptr; },
                                        [](void*, unsigned) {}, 0),
                  kAudioWrongState);
    }
    // The rig's release checked that no block and no file is left.
    EXPECT_EQ(CountingMemory::live.load(), 0);
    EXPECT_EQ(CurrentBytes(), 0);
}

TEST(AudioMemory, SoundsAreChargedForWhatTheyKeep) {
    AudioRig rig;
    AddFixtures();
    const size_t oggBytes = test::EncodeOgg(kRate, 2, kRate, test::Sine(300, kRate)).size();
    struct Case {
        const char* name;
        unsigned mode;
        size_t atLeast;
    };
    const Case cases[] = {
        {"ogg", kAudioModeCreateCompressedSample, oggBytes},           // the encoded file
        {"ogg", 0, size_t(kRate) * 2 * sizeof(float)},                 // every frame decoded
        {"wav", kAudioModeCreateCompressedSample, size_t(kRate) * 4},  // the file's samples
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = CurrentBytes();
        AudioSound* sound = rig.Open(c.name, c.mode);
        const int held = CurrentBytes() - before;
        EXPECT_GE(size_t(held), c.atLeast);
        EXPECT_LT(size_t(held), c.atLeast + 64 * 1024);
        int peak = 0;
        ASSERT_EQ(AudioMemoryGetStats(nullptr, &peak, true), kAudioOk);
        EXPECT_GE(peak, CurrentBytes());
        ASSERT_EQ(sound->release(), kAudioOk);
        EXPECT_EQ(CurrentBytes(), before);
    }
}

TEST(AudioMemory, AFailingAllocationFailsTheOpenAndIsReported) {
    AudioRig rig;
    Events events(rig.system);
    AddFixtures();
    CountingMemory::failAfter = 0;
    AudioSound* sound = nullptr;
    EXPECT_EQ(rig.system->createSound("ogg", kAudioModeCreateCompressedSample, nullptr, &sound), kAudioOutOfMemory);
    EXPECT_EQ(sound, nullptr);
    CountingMemory::failAfter = -1;
    EXPECT_EQ(Events::Count(kAudioEventMemoryAllocationFailed), 0);
    rig.Mix(10);
    EXPECT_EQ(Events::Count(kAudioEventMemoryAllocationFailed), 1);
    rig.Mix(10);
    EXPECT_EQ(Events::Count(kAudioEventMemoryAllocationFailed), 1);
}

// Each allocation of an open and a play fails in turn: the call fails cleanly (a result, or
// an open that ends in state 2), nothing leaks, and the failure is reported.
TEST(AudioMemory, EveryAllocationFailureIsClean) {
    struct Watch {
        std::mutex lock;
        std::condition_variable done;
        int calls = 0;
    };
    static Watch* watch;
    for (unsigned mode : {unsigned(kAudioModeCreateCompressedSample), unsigned(kAudioModeCreateStream), 0u}) {
        for (long failAt = 0;; ++failAt) {
            SCOPED_TRACE(testing::Message() << "mode " << mode << ", allocation " << failAt);
            AudioRig rig;
            Events events(rig.system);
            AddFixtures();
            Watch w;
            watch = &w;
            AudioCreateSoundInfo info;
            info.openCallback = [](AudioSound*, AudioResult) {
                std::lock_guard<std::mutex> hold(watch->lock);
                ++watch->calls;
                watch->done.notify_all();
                return kAudioOk;
            };
            CountingMemory::failAfter = failAt;
            AudioSound* sound = nullptr;
            AudioResult r = rig.system->createSound("ogg", mode | kAudioModeNonBlocking, &info, &sound);
            if (r == kAudioOk) {
                std::unique_lock<std::mutex> hold(w.lock);
                w.done.wait(hold, [&] { return w.calls == 1; });
                int state = -1;
                sound->getOpenState(&state, nullptr, nullptr, nullptr);
                ASSERT_TRUE(state == kAudioOpenReady || state == kAudioOpenError);
                AudioChannel ch;
                r = state == kAudioOpenReady ? rig.system->playSound(kAudioChannelFree, sound, false, &ch) : kAudioOutOfMemory;
                if (r == kAudioOk) rig.Mix(20);
            }
            const bool failed = CountingMemory::refused.load() > 0;
            CountingMemory::failAfter = -1;
            if (!failed) {
                EXPECT_EQ(r, kAudioOk);
                break;  // every allocation of this mode has failed once
            }
            EXPECT_EQ(r, kAudioOutOfMemory);
            rig.Mix(10);
            EXPECT_EQ(Events::Count(kAudioEventMemoryAllocationFailed), 1);
        }
    }
}

// Once sounds play, mixing a thousand blocks calls no memory callback: the mixer and the file
// thread work in what they were given.
TEST(AudioMemory, MixingAllocatesNothing) {
    AudioRig rig;
    AddFixtures();
    AudioChannelGroup* group = nullptr;
    ASSERT_EQ(rig.system->createChannelGroup("g", &group), kAudioOk);
    for (unsigned mode : {0u, unsigned(kAudioModeCreateCompressedSample), unsigned(kAudioModeCreateStream)})
        for (const char* name : {"wav", "ogg"}) {
            AudioChannel ch = rig.Play(rig.Open(name, mode | kAudioModeLoopNormal));
            ch.setChannelGroup(group);
            ch.setFrequency(kRate * 1.3f);
        }
    // Filter units on channels and groups, 3-D placement and the reverb allocate nothing
    // either once made.
    for (int i = 0; i < 3; ++i) {
        AudioChannel ch;
        ASSERT_EQ(rig.system->getChannel(i, &ch), kAudioOk);
        AudioDsp* unit = nullptr;
        ASSERT_EQ(rig.system->createDSPByType(i % 2 ? kAudioDspHighPassSimple : kAudioDspLowPassSimple, &unit), kAudioOk);
        unit->setParameter(0, 2000.0f);
        ASSERT_EQ(i == 2 ? group->addDSP(unit, nullptr) : ch.addDSP(unit, nullptr), kAudioOk);
        ch.setMode(kAudioMode3D | kAudioMode3DInverseRolloff);
        const AudioVector at{float(i), 1.0f, 2.0f};
        ch.set3DAttributes(&at, nullptr);
        const AudioReverbChannelProperties send{-300, -500, kAudioReverbChannelInstance0, nullptr};
        ch.setReverbProperties(&send);
    }
    AudioReverbProperties reverb;
    reverb.environment = 0;
    ASSERT_EQ(rig.system->setReverbProperties(&reverb), kAudioOk);
    rig.Mix(100);
    const long calls = CountingMemory::calls.load();
    for (int block = 0; block < 1000; ++block) {
        rig.Mix(10);
        if (block % 100 == 0) rig.out.clear();  // the capture is the test's, not the layer's
    }
    EXPECT_EQ(CountingMemory::calls.load(), calls);
    EXPECT_GT(test::PeakAbs(rig.out, 0, 0, rig.Frames()), 0.5);
}

}  // namespace
