// Sound files are outside input: ten thousand seeded mutations of the fixtures open, play and
// release without a fault (the sanitizer build checks every read), each open ending ready
// or failed. Half the mutated files get valid Ogg page checksums, so that damage reaches the
// Vorbis decoder instead of stopping at the page check.
#include <gtest/gtest.h>

#include <random>

#include "support/AudioTestRig.h"

using namespace plat;
using test::AudioRig;
using test::MemoryFiles;

namespace {

// One to four changes: bytes flipped, a 32-bit field overwritten (often a size, with an
// extreme value), the file cut short, or bytes inserted.
std::vector<uint8_t> Mutate(std::vector<uint8_t> b, std::mt19937& rng) {
    const int changes = 1 + int(rng() % 4);
    for (int i = 0; i < changes && !b.empty(); ++i) {
        const size_t at = rng() % b.size();
        switch (rng() % 5) {
            case 0:
                b[at] ^= uint8_t(1u << (rng() % 8));
                break;
            case 1: {
                static const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, 0xFFFFFFF0, 3, 65535};
                const uint32_t v = rng() % 2 ? extremes[rng() % 8] : uint32_t(rng());
                // WAV sizes sit at 4-byte fields near the start; aim there half the time.
                const size_t field = rng() % 2 ? (rng() % 12) * 4 : at;
                for (size_t k = 0; k < 4 && field + k < b.size(); ++k) b[field + k] = uint8_t(v >> (8 * k));
                break;
            }
            case 2:
                b.resize(at);
                break;
            case 3:
                b.insert(b.begin() + long(at), 1 + rng() % 16, uint8_t(rng()));
                break;
            default:
                b[at] = uint8_t(rng());
                break;
        }
    }
    return b;
}

TEST(AudioFuzz, MutatedFilesNeverFault) {
    const auto fixtures = test::SmallSoundFiles();
    std::mt19937 rng(20240611);
    AudioRig rig(256, 4);
    int opened = 0, failed = 0;
    const unsigned modes[] = {0, kAudioModeCreateCompressedSample, kAudioModeCreateStream};
    for (int i = 0; i < 10000; ++i) {
        std::vector<uint8_t> bytes = Mutate(fixtures[rng() % fixtures.size()], rng);
        if (rng() % 2) test::FixOggChecksums(bytes);
        MemoryFiles::Get().Add("f", std::move(bytes));
        AudioSound* sound = nullptr;
        const AudioResult r = rig.system->createSound("f", modes[i % 3] | kAudioModeLoopNormal, nullptr, &sound);
        if (r != kAudioOk) {
            ASSERT_EQ(sound, nullptr);
            ++failed;
            continue;
        }
        ++opened;
        unsigned ms = 0;
        ASSERT_EQ(sound->getLength(&ms, kAudioTimeUnitMs), kAudioOk);
        AudioChannel ch = rig.Play(sound);
        ch.setLoopCount(1);
        ch.setFrequency(float(rng() % 200000));
        if (ms > 2) ch.setPosition(unsigned(rng() % ms), kAudioTimeUnitMs);
        rig.Mix(12);
        rig.out.clear();
        ASSERT_EQ(sound->release(), kAudioOk);
    }
    EXPECT_EQ(opened + failed, 10000);
    EXPECT_GT(opened, 1000);  // the mutations leave many files playable, so the mix is exercised
    EXPECT_GT(failed, 1000);
}

}  // namespace
