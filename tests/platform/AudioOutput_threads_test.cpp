// The sound output layer's threads: which thread each callback runs on, a real-time clock
// that does not wait for the file thread, and the loader, file thread and mixer working
// beside callers on two threads (run under ThreadSanitizer too).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::CountingMemory;
using test::MemoryFiles;

namespace {

constexpr int kRate = AudioRig::kRate;

struct Threads {
    std::mutex lock;
    std::condition_variable changed;
    std::thread::id open, end, event;
    int opens = 0, ends = 0, events = 0;
};
Threads* gThreads;

TEST(AudioThreads, CallbacksRunWhereTheyShould) {
    Threads t;
    gThreads = &t;
    std::thread::id caller;
    std::thread worker([&] {
        caller = std::this_thread::get_id();
        AudioRig rig;
        rig.system->setCallback([](AudioSystem*, int, void*, void*) {
            gThreads->event = std::this_thread::get_id();
            ++gThreads->events;
            return kAudioOk;
        });
        MemoryFiles::Get().Add("s", test::MakeWav(kRate, 1, 16, 480, test::Sine(1000, kRate)));
        AudioCreateSoundInfo info;
        info.openCallback = [](AudioSound*, AudioResult) {
            std::lock_guard<std::mutex> hold(gThreads->lock);
            gThreads->open = std::this_thread::get_id();
            ++gThreads->opens;
            gThreads->changed.notify_all();
            return kAudioOk;
        };
        AudioSound* sound = nullptr;
        ASSERT_EQ(rig.system->createSound("s", kAudioModeNonBlocking, &info, &sound), kAudioOk);
        {
            std::unique_lock<std::mutex> hold(t.lock);
            t.changed.wait(hold, [&] { return t.opens == 1; });
        }
        const AudioChannelCallback onEnd = [](const AudioChannel&, int, void*, void*) {
            gThreads->end = std::this_thread::get_id();
            ++gThreads->ends;
            return kAudioOk;
        };
        AudioChannel ch = rig.Play(sound);
        ch.setCallback(onEnd);
        rig.Mix(20);
        EXPECT_EQ(t.ends, 0);
        rig.Mix(0);
        EXPECT_EQ(t.ends, 1);
        EXPECT_EQ(t.end, caller);
        t.end = {};
        rig.Play(sound).setCallback(onEnd);
        ASSERT_EQ(sound->release(), kAudioOk);  // stops its channel: the end comes here
        EXPECT_EQ(t.ends, 2);
        EXPECT_EQ(t.end, caller);
        CountingMemory::failAfter = 0;
        AudioSound* none = nullptr;
        EXPECT_EQ(rig.system->createSound("s", 0, nullptr, &none), kAudioOutOfMemory);
        CountingMemory::failAfter = -1;
        EXPECT_EQ(t.events, 0);
        rig.Mix(0);
        EXPECT_EQ(t.events, 1);
        EXPECT_EQ(t.event, caller);
    });
    worker.join();
    EXPECT_NE(t.open, caller);
    EXPECT_NE(t.open, std::this_thread::get_id());
    EXPECT_NE(t.open, std::thread::id());
}

// After the open, a stream's reads and every Ogg decode happen on the file thread, never on
// the thread that mixes.
TEST(AudioThreads, StreamsAreReadOnTheFileThread) {
    for (bool ogg : {false, true}) {
        AudioRig rig;
        MemoryFiles::Get().Add("s", ogg ? test::EncodeOgg(kRate, 1, kRate, test::Sine(440, kRate))
                                        : test::MakeWav(kRate, 1, 16, kRate, test::Sine(440, kRate)));
        AudioSound* stream = rig.Open("s", kAudioModeCreateStream | kAudioModeLoopNormal);
        EXPECT_EQ(MemoryFiles::Get().TakeReadThreads(), std::set<std::thread::id>{std::this_thread::get_id()});
        AudioChannel ch = rig.Play(stream);
        rig.Mix(500);
        ch.setPosition(100, kAudioTimeUnitMs);
        rig.Mix(1500);
        const auto readers = MemoryFiles::Get().TakeReadThreads();
        ASSERT_EQ(readers.size(), 1u);
        EXPECT_NE(*readers.begin(), std::this_thread::get_id());
        EXPECT_GT(test::PeakAbs(rig.out, 0, rig.Frames() - 4800, 4800), 0.3);
    }
}

// A real-time clock that the test moves (never sleeps).
class SteppedClock final : public AudioClock {
public:
    uint64_t NowNanoseconds() override { return now.load(); }
    bool IsManual() const override { return false; }
    std::atomic<uint64_t> now{0};
};

// On a real-time clock a stream whose data has not come plays silence and stays where it is;
// a manual clock would wait for it.
TEST(AudioThreads, RealTimeMixDoesNotWaitForMissingData) {
    SteppedClock clock;
    std::vector<float> out;
    MemoryFiles::Get().Reset();
    CountingMemory::Install();
    AudioSystem* system = nullptr;
    ASSERT_EQ(AudioSystemCreate(&system), kAudioOk);
    MemoryFiles::Get().Install(system);
    ASSERT_EQ(system->setOutput(kAudioOutputNoSound), kAudioOk);
    ASSERT_EQ(system->setDSPBufferSize(480, 4), kAudioOk);
    ASSERT_EQ(system->setOutputClock(&clock), kAudioOk);
    ASSERT_EQ(system->setOutputTap([](const float* s, unsigned n, void* u) {
                  auto* v = static_cast<std::vector<float>*>(u);
                  v->insert(v->end(), s, s + 2 * n);
              }, &out), kAudioOk);
    ASSERT_EQ(system->init(24, 0, nullptr), kAudioOk);
    MemoryFiles::Get().Add("s", test::MakeWav(kRate, 1, 16, kRate, test::Sine(1000, kRate)));
    AudioSound* stream = nullptr;
    ASSERT_EQ(system->createSound("s", kAudioModeCreateStream, nullptr, &stream), kAudioOk);
    MemoryFiles::Get().LeavePending("s");
    AudioChannel ch;
    ASSERT_EQ(system->playSound(kAudioChannelFree, stream, false, &ch), kAudioOk);
    clock.now += 100000000;  // 100 ms
    ASSERT_EQ(system->update(), kAudioOk);
    EXPECT_EQ(out.size(), 2u * 4800);
    EXPECT_EQ(test::PeakAbs(out, 0, 0, 4800), 0.0);
    unsigned ms = 1;
    ASSERT_EQ(ch.getPosition(&ms, kAudioTimeUnitMs), kAudioOk);
    EXPECT_EQ(ms, 0u);
    // Ten seconds without an update: the output mixes at most a second of it at once.
    clock.now += 10000000000ull;
    ASSERT_EQ(system->update(), kAudioOk);
    EXPECT_LE(out.size(), 2u * (4800 + 48000 + 480));
    EXPECT_EQ(system->release(), kAudioOk);
    int current = -1;
    AudioMemoryGetStats(&current, nullptr, false);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(MemoryFiles::Get().openFiles.load(), 0);
}

// Opens on the loader thread, streams and compressed samples on the file thread, the mix on
// the updating thread, and a second caller playing and stopping its own channels.
TEST(AudioThreads, EverythingAtOnce) {
    for (bool manual : {true, false}) {
        SCOPED_TRACE(manual ? "manual clock" : "real-time clock");
        SteppedClock realTime;
        AudioRig rig(256, 16, manual ? nullptr : &realTime);
        MemoryFiles::Get().Add("wav", test::MakeWav(22050, 2, 16, 11025, test::Sine(300, 22050)));
        MemoryFiles::Get().Add("ogg", test::EncodeOgg(44100, 1, 22050, test::Sine(500, 44100), 0.1f));
        static std::atomic<int> opened;
        opened = 0;
        AudioCreateSoundInfo info;
        info.openCallback = [](AudioSound* sound, AudioResult) {
            int n = 0;
            void* user = nullptr;
            sound->getNumSubSounds(&n);
            sound->getUserData(&user);
            ++opened;
            return kAudioOk;
        };
        const unsigned modes[] = {0, kAudioModeCreateCompressedSample, kAudioModeCreateStream};
        std::atomic<bool> stop{false};
        std::thread second([&] {
            AudioSound* own = nullptr;
            ASSERT_EQ(rig.system->createSound("ogg", kAudioModeCreateCompressedSample, nullptr, &own), kAudioOk);
            while (!stop.load()) {
                AudioChannel ch;
                if (rig.system->playSound(kAudioChannelFree, own, false, &ch) == kAudioOk) {
                    ch.setPosition(100, kAudioTimeUnitMs);
                    ch.setPan(0.3f);
                    ch.stop();
                }
                std::this_thread::yield();
            }
            own->release();
        });
        std::mt19937 rng(7);
        std::vector<AudioSound*> sounds;
        for (int round = 0; round < 60; ++round) {
            AudioSound* s = nullptr;
            const char* name = rng() % 2 ? "wav" : "ogg";
            ASSERT_EQ(rig.system->createSound(name, modes[rng() % 3] | kAudioModeNonBlocking | kAudioModeLoopNormal, &info, &s), kAudioOk);
            sounds.push_back(s);
            for (AudioSound* candidate : sounds) {
                AudioChannel ch;
                if (rig.system->playSound(kAudioChannelFree, candidate, rng() % 4 == 0, &ch) == kAudioOk) {
                    ch.setFrequency(float(20000 + rng() % 60000));
                    if (rng() % 3 == 0) ch.setPosition(rng() % 400, kAudioTimeUnitMs);
                }
            }
            if (sounds.size() > 6) {  // some are still opening when released
                const size_t victim = rng() % sounds.size();
                ASSERT_EQ(sounds[victim]->release(), kAudioOk);
                sounds.erase(sounds.begin() + long(victim));
            }
            if (manual) {
                rig.Mix(15);
            } else {
                realTime.now += 15000000;
                ASSERT_EQ(rig.system->update(), kAudioOk);
            }
            rig.out.clear();
        }
        stop = true;
        second.join();
        for (AudioSound* s : sounds) {  // every open ends, ready or failed
            int state = kAudioOpenLoading;
            while (s->getOpenState(&state, nullptr, nullptr, nullptr) == kAudioOk && state == kAudioOpenLoading)
                std::this_thread::yield();
            EXPECT_EQ(state, kAudioOpenReady);
        }
        for (AudioSound* s : sounds) ASSERT_EQ(s->release(), kAudioOk);  // waits for a callback under way
        EXPECT_GE(opened.load(), int(sounds.size()));
    }
}

}  // namespace
