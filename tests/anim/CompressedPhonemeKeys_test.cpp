// Compressed phoneme tracks: stepped keys, the block rules, the sample data, refused
// streams and damaged bytes.
#include <gtest/gtest.h>

#include "anim/CompressedPhonemeKeys.h"
#include "anim/KeyframedValue.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyEncoder.h"
#include "anim/support/KeyMutations.h"

namespace {

using keyenc::BitWriter;
using keyenc::PhonemeCode;

struct Phonemes {
    explicit Phonemes(const std::vector<uint8_t>& record, uint32_t flags = 0)
        : fx(record, uint32_t(record.size() + 8)) {
        keys.mFlags = flags;
        loaded = keys.LoadKeyData(fx.context, 0);
    }
    ComputedValue<PhonemeKey> At(float time, float c = 1.0f) {
        ComputedValue<PhonemeKey> r;
        keys.ComputeValue(&r, nullptr, time, &c);
        return r;
    }
    KeyDataFixture fx;
    CompressedPhonemeKeys keys;
    bool loaded = false;
};

std::vector<uint8_t> Record(const std::vector<PhonemeCode>& keys, const std::vector<float>& times) {
    return keyenc::PackedRecord(keyenc::EncodePhonemeValues(keys), times);
}

// Each key holds from its time up to and including the next key's time.
TEST(CompressedPhonemeKeys, KeysAreHeldUpToTheNextKeysTime) {
    Phonemes p(Record({{0, 0.1f, 0.2f, 0.3f, 1.0f}, {5, 0.5f, 0.0f, 0.25f, 0.5f}}, {1.0f, 2.0f}));
    ASSERT_TRUE(p.loaded);
    struct Case {
        float time;
        const char* phoneme;
    } cases[] = {{0.0f, "AA"}, {1.0f, "AA"}, {1.5f, "AA"}, {2.0f, "AA"}, {2.01f, "MM"}, {9.0f, "MM"}, {1.2f, "AA"}};
    for (const Case& c : cases) {
        const ComputedValue<PhonemeKey> r = p.At(c.time, 0.5f);
        EXPECT_EQ(r.mValue.mPhoneme, Symbol(c.phoneme)) << c.time;
        EXPECT_EQ(r.mContribution, 0.5f);
    }
    const PhonemeKey k = p.At(5.0f).mValue;
    EXPECT_NEAR(k.mFadeInTime, 0.5f, 1e-6f);
    EXPECT_NEAR(k.mHoldTime, 0.0f, 1e-6f);
    EXPECT_NEAR(k.mFadeOutTime, 0.25f, 1e-5f);
    EXPECT_NEAR(k.mTargetContribution, 0.5f, 1e-4f);
    // Additive: the key goes to the additive slot with contribution 0.
    Phonemes additive(Record({{3, 0.1f, 0.1f, 0.1f, 1.0f}}, {0.0f}), AnimationValueInterfaceBase::eValueAdditive);
    const ComputedValue<PhonemeKey> r = additive.At(0.0f, 0.5f);
    EXPECT_EQ(r.mAdditiveValue.mPhoneme, Symbol("O"));
    EXPECT_EQ(r.mValue, PhonemeKey());
    EXPECT_EQ(r.mContribution, 0.0f);
}

// A block whose four widths are 0: fade-in and fade-out are the range, hold 0, target 1.
TEST(CompressedPhonemeKeys, ZeroWidthsTakeTheRange) {
    BitWriter w;
    w.WriteBits(2, 14).WriteBits(2, 3).WriteBits(2, 3).WriteBits(2, 3).WriteBits(2, 3).WriteBits(1, 3).WriteBits(4, 3);
    w.WriteBits(0, 2).WriteBits(0, 2).WriteBits(0, 2).WriteBits(0, 2).WriteBits(2, 2).WriteFloat(0.75f);
    w.WriteBits(12, 4).WriteBits(10, 4); // "Neutral", then "SH"
    Phonemes p(keyenc::PackedRecord(w.Bytes(), {0.0f, 1.0f}));
    ASSERT_TRUE(p.loaded);
    for (float time : {0.0f, 3.0f}) {
        const PhonemeKey k = p.At(time).mValue;
        EXPECT_EQ(k.mPhoneme, Symbol(time > 1.0f ? "SH" : "Neutral"));
        EXPECT_EQ(k.mFadeInTime, 0.75f);
        EXPECT_EQ(k.mHoldTime, 0.0f);
        EXPECT_EQ(k.mFadeOutTime, 0.75f);
        EXPECT_EQ(k.mTargetContribution, 1.0f);
    }
}

TEST(CompressedPhonemeKeys, SampleDataHandsOutEveryKey) {
    Phonemes p(Record({{1, 0.1f, 0, 0.1f, 1}, {2, 0.2f, 0, 0.2f, 1}, {4, 0.3f, 0, 0.3f, 1}}, {0.0f, 0.5f, 1.25f}));
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(p.At(1.0f).mValue.mPhoneme, Symbol("I"));
    EXPECT_EQ(p.keys.GetSampleData(nullptr, nullptr, nullptr), 3);
    float times[3];
    int32_t modes[3];
    PhonemeKey keys[3];
    EXPECT_EQ(p.keys.GetSampleData(times, modes, keys), 3);
    const float want[3] = {0.0f, 0.5f, 1.25f};
    const char* names[3] = {"EE", "I", "U"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(times[i], want[i] + 0.000001f);
        EXPECT_EQ(modes[i], eTangentFlat);
        EXPECT_EQ(keys[i].mPhoneme, Symbol(names[i]));
    }
    // The decoding state was left on the last key: an earlier time restarts.
    EXPECT_EQ(p.At(0.2f).mValue.mPhoneme, Symbol("EE"));
    EXPECT_EQ(p.At(0.7f).mValue.mPhoneme, Symbol("I"));
}

TEST(CompressedPhonemeKeys, EmptyTrackGivesTheNeutralKey) {
    Phonemes p(Record({}, {}));
    ASSERT_TRUE(p.loaded);
    ComputedValue<PhonemeKey> r;
    r.mValue.mPhoneme = Symbol("AA");
    const float c = 0.5f;
    p.keys.ComputeValue(&r, nullptr, 1.0f, &c);
    EXPECT_EQ(r.mValue.mPhoneme, Symbol("Neutral"));
    EXPECT_EQ(r.mValue.mTargetContribution, 1.0f);
    EXPECT_EQ(r.mContribution, 0.0f);
    EXPECT_EQ(p.keys.GetSampleData(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(::GetMetaClassDescription<CompressedPhonemeKeys>()->GetTypeName(), String("CompressedPhonemeKeys"));
    EXPECT_EQ(p.keys.GetValueType(), ::GetMetaClassDescription<PhonemeKey>());
}

TEST(CompressedPhonemeKeys, RefusesStreamsOutsideTheFormat) {
    std::vector<uint8_t> cut = keyenc::EncodePhonemeValues({{1, 0.1f, 0, 0.1f, 1}, {2, 0.2f, 0, 0.2f, 1}});
    cut.resize(cut.size() - 6);
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"phoneme index 13", Record({{13, 0.1f, 0, 0.1f, 1}}, {0.0f})},
        {"bits end before the last key", keyenc::PackedRecord(cut, {0.0f, 1.0f})},
        {"header cut", keyenc::PackedRecord({1, 0, 0}, {})},
    };
    for (const Case& c : cases) {
        Phonemes p(c.record);
        EXPECT_FALSE(p.loaded) << c.what;
        EXPECT_EQ(p.At(0.0f).mContribution, 0.0f) << c.what; // evaluates as empty
    }
}

TEST(CompressedPhonemeKeys, SeededMutationsLoadOrFailCleanly) {
    const std::vector<uint8_t> record =
        Record({{1, 0.1f, 0, 0.1f, 1}, {2, 0.2f, 0.1f, 0.2f, 0.5f}, {4, 0.3f, 0, 0.3f, 1}}, {0.0f, 0.5f, 1.25f});
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Phonemes p(MutatedBytes(record, seed));
        if (!p.loaded) continue;
        for (float time : {1.0f, -1.0f, 0.3f, 50.0f, 0.6f}) p.At(time);
        std::vector<float> times(p.keys.GetKeyCount());
        std::vector<PhonemeKey> keys(p.keys.GetKeyCount());
        EXPECT_EQ(p.keys.GetSampleData(times.data(), nullptr, keys.data()), int(keys.size()));
    }
}

} // namespace
