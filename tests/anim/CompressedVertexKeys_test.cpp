// Compressed vertex tracks: the blend between two decoded keys, restarts, private results,
// refused tracks and damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "anim/Animation.h"
#include "anim/CompressedVertexKeys.h"
#include "core/KeyDataBuffer.h"
#include "core/VertexDeltaStreams.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyEncoder.h"
#include "anim/support/KeyMutations.h"
#include "core/ComputedValueDerived.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "support/HeapGauge.h"

namespace {

using keyenc::BitWriter;
using keyenc::VertexTrackOfFreeSamples;
using keyenc::Element;

template <class V> struct SampleOf;
template <> struct SampleOf<CompressedVertexPositionKeys> { using Type = K3PositionBufferSample; };
template <> struct SampleOf<CompressedVertexNormalKeys> { using Type = K3NormalBufferSample; };

template <class V> struct Track {
    using Sample = typename SampleOf<V>::Type;
    explicit Track(const std::vector<uint8_t>& record, uint32_t flags = 0) : fx(record, uint32_t(record.size() + 8)) {
        value.mFlags = flags;
        loaded = value.LoadKeyData(fx.context, 0);
    }
    // The result's samples at time (and its contribution).
    std::vector<float> At(float time, float c = 1.0f, float* contribution = nullptr) {
        ComputedValue<Sample> r;
        value.ComputeValue(&r, nullptr, time, &c);
        if (contribution) *contribution = r.mContribution;
        EXPECT_EQ(r.mAdditiveValue.mpData, nullptr);
        if (!r.mValue.mpData) return {};
        EXPECT_NE(r.mValue.mpData.get(), value.GetCurrent()); // a private copy
        EXPECT_NE(r.mValue.mpData.get(), value.GetNext());
        const auto* f = static_cast<const float*>(r.mValue.mpData->GetData());
        return std::vector<float>(f, f + 3 * r.mValue.mpData->GetNumVerts());
    }
    KeyDataFixture fx;
    V value;
    bool loaded = false;
};

std::vector<float> Flat(const std::vector<Element>& key) {
    std::vector<float> out;
    for (const Element& e : key) out.insert(out.end(), e.begin(), e.end());
    return out;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-3f) << what << " float " << i;
}

const float kS = std::sqrt(0.5f);
// An offsets stream cannot move a sample whose base equals the base before it (the first
// against (0, 0, 0)): such samples keep their equal neighbours' values here.
const std::vector<std::vector<Element>> kPositions = {
    {{0.5f, 0, 0}, {1, 2, 3}, {1, 2, 3}}, {{2, 0, 0}, {1, 4, 3}, {1, 4, 3}}, {{2, 2, 0}, {0, 0, 0}, {0, 0, 0}}};
const std::vector<std::vector<Element>> kNormals = {
    {{0, 0, 1}, {1, 0, 0}, {kS, 0, kS}}, {{1, 0, 0}, {0, 1, 0}, {kS, 0, kS}}, {{0, 1, 0}, {0, 0, 1}, {0, 0, -1}}};

template <class V> const std::vector<std::vector<Element>>& Keys() {
    if constexpr (std::is_same_v<V, CompressedVertexNormalKeys>) return kNormals;
    else return kPositions;
}
template <class V> constexpr bool kNormal = std::is_same_v<V, CompressedVertexNormalKeys>;

template <class V> class VertexTrack : public ::testing::Test {};
using Kinds = ::testing::Types<CompressedVertexPositionKeys, CompressedVertexNormalKeys>;
TYPED_TEST_SUITE(VertexTrack, Kinds);

// t0 gives key 0, halfway the midpoints (not normalised), t1 and later key 1.
TYPED_TEST(VertexTrack, TwoKeysBlendLinearly) {
    const auto& keys = Keys<TypeParam>();
    Track<TypeParam> t(keyenc::VertexTrackRecord({keys[0], keys[1]}, kNormal<TypeParam>, {1.0f, 3.0f}));
    ASSERT_TRUE(t.loaded);
    std::vector<float> mid = Flat(keys[0]);
    const std::vector<float> last = Flat(keys[1]);
    for (size_t i = 0; i < mid.size(); ++i) mid[i] = (mid[i] + last[i]) / 2;
    ExpectNear(t.At(0.0f), Flat(keys[0]), "before t0");
    ExpectNear(t.At(1.0f), Flat(keys[0]), "t0");
    ExpectNear(t.At(2.0f), mid, "halfway");
    ExpectNear(t.At(3.0f), last, "t1");
    ExpectNear(t.At(9.0f), last, "after t1");
}

// A late time, then an early one: the same samples as a fresh value gives.
TYPED_TEST(VertexTrack, GoingBackRestarts) {
    const std::vector<uint8_t> record = keyenc::VertexTrackRecord(Keys<TypeParam>(), kNormal<TypeParam>, {0, 1, 2});
    Track<TypeParam> played(record);
    ASSERT_TRUE(played.loaded);
    for (float time : {1.75f, 0.25f, 1.5f, 9.0f, 0.0f, 1.0f}) {
        Track<TypeParam> fresh(record);
        EXPECT_EQ(played.At(time), fresh.At(time)) << time;
    }
    ExpectNear(played.At(2.0f), Flat(Keys<TypeParam>()[2]), "last key");
}

TYPED_TEST(VertexTrack, ContributionIgnoresTheAdditiveFlag) {
    Track<TypeParam> t(keyenc::VertexTrackRecord(Keys<TypeParam>(), kNormal<TypeParam>, {0, 1, 2}),
                       AnimationValueInterfaceBase::eValueAdditive);
    ASSERT_TRUE(t.loaded);
    float c = -1.0f;
    EXPECT_FALSE(t.At(0.5f, 0.3f, &c).empty());
    EXPECT_EQ(c, 0.3f);
}

TYPED_TEST(VertexTrack, RefusesTracksOutsideTheFormat) {
    const auto& keys = Keys<TypeParam>();
    std::vector<uint8_t> cut = keyenc::VertexTrackRecord(keys, kNormal<TypeParam>, {0, 1, 2});
    cut[0] = uint8_t(cut[0] - 8); // the value bytes end before the last key
    cut.erase(cut.begin() + 2 + cut[0], cut.begin() + 2 + cut[0] + 8);
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"one key", keyenc::VertexTrackRecord({keys[0]}, kNormal<TypeParam>, {0})},
        {"no keys", keyenc::VertexTrackRecord({}, kNormal<TypeParam>, {})},
        {"bits end early", cut},
        {"no time bits", [&] {
             std::vector<uint8_t> r = keyenc::VertexTrackRecord(keys, kNormal<TypeParam>, {});
             r.resize(r.size() - 3); // the empty stream's count and 2 header bytes
             r.push_back(0);
             return r;
         }()},
    };
    for (const Case& c : cases) {
        Track<TypeParam> t(c.record);
        EXPECT_FALSE(t.loaded) << c.what;
        float contribution = 1.0f;
        EXPECT_TRUE(t.At(0.5f, 1.0f, &contribution).empty()) << c.what;
        EXPECT_EQ(contribution, 0.0f) << c.what;
    }
}

TYPED_TEST(VertexTrack, SeededMutationsLoadOrFailCleanly) {
    const std::vector<uint8_t> record = keyenc::VertexTrackRecord(Keys<TypeParam>(), kNormal<TypeParam>, {0, 1, 2});
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Track<TypeParam> t(MutatedBytes(record, seed));
        if (!t.loaded) continue;
        for (float time : {1.5f, 0.2f, 7.0f, -1.0f, 1.0f}) t.At(time);
    }
}

// Decoding costs by samples, not by bits: a track asking for far more samples than its
// bytes could reasonably carry is refused at load; a modest one of the same kind plays.
TYPED_TEST(VertexTrack, SamplesAreBoundedByTheStoredBytes) {
    const std::vector<uint8_t> hostile = VertexTrackOfFreeSamples(kNormal<TypeParam>, 200, 65535);
    ASSERT_LT(hostile.size(), 65536u);
    Track<TypeParam> refused(hostile);
    EXPECT_FALSE(refused.loaded);
    EXPECT_TRUE(refused.At(3.5f).empty());

    Track<TypeParam> modest(VertexTrackOfFreeSamples(kNormal<TypeParam>, 4, 1000));
    ASSERT_TRUE(modest.loaded);
    // Every wrap back to the start decodes again and gives the same samples.
    const std::vector<float> first = modest.At(2.5f);
    EXPECT_EQ(first.size(), 3000u);
    EXPECT_EQ(modest.At(0.5f).size(), 3000u);
    EXPECT_EQ(modest.At(2.5f), first);
}

// Every key of a track decoded at once, one after another, as the bits lay them out.
template <class V> std::vector<std::vector<float>> AllKeysOf(const std::vector<uint8_t>& record) {
    const uint32_t byteCount = uint32_t(record[0]) | uint32_t(record[1]) << 8;
    const uint8_t* after = record.data() + 2 + byteCount;
    const uint16_t keys = uint16_t(after[0] | after[1] << 8), vertices = uint16_t(after[2] | after[3] << 8);
    KeyDataBuffer bits;
    bits.Attach(record.data() + 2, byteCount);
    std::vector<std::vector<float>> all(keys, std::vector<float>(size_t(vertices) * 3));
    for (uint16_t k = 0; k < keys; ++k) {
        float* out = all[k].data();
        bool ok;
        if (k == 0)
            ok = kNormal<V> ? DecodeVertexNormalChain(out, vertices, 12, bits)
                            : DecodeVertexPositionChain(out, vertices, 12, bits);
        else
            ok = kNormal<V> ? DecodeVertexNormalOffsets(out, all[k - 1].data(), vertices, 12, 12, bits)
                            : DecodeVertexPositionOffsets(out, all[k - 1].data(), vertices, 12, 12, bits);
        EXPECT_TRUE(ok) << "key " << k;
    }
    return all;
}

// Playing decodes forward from two kept keys and starts again on a seek back: at any time,
// in any order, the samples are the blend of the keys decoded all at once.
TYPED_TEST(VertexTrack, PosesMatchEveryKeyDecodedAtOnce) {
    std::vector<std::vector<Element>> keys;
    for (int k = 0; k < 6; ++k) {
        std::vector<Element> key;
        for (int v = 0; v < 5; ++v) {
            const float a = 0.7f * float(k) + 1.3f * float(v), b = 0.4f * float(k) - 0.9f * float(v);
            if (kNormal<TypeParam>) key.push_back({std::cos(a) * std::sin(b), std::sin(a) * std::sin(b), std::cos(b)});
            else key.push_back({float(k) - 2.0f * float(v), 0.25f * float(k * v), 3.0f - float(k)});
        }
        keys.push_back(key);
    }
    const std::vector<float> times = {0.0f, 1.0f, 2.0f, 4.0f, 5.0f, 7.0f};
    const std::vector<uint8_t> record = keyenc::VertexTrackRecord(keys, kNormal<TypeParam>, times);
    const std::vector<std::vector<float>> all = AllKeysOf<TypeParam>(record);
    Track<TypeParam> t(record);
    ASSERT_TRUE(t.loaded);
    for (float time : {0.5f, 1.25f, 2.0f, 6.0f, 0.25f, 3.5f, 3.5f, 9.0f, -1.0f, 4.5f, 1.0f, 7.0f}) {
        size_t s = 0;
        while (s + 2 < times.size() && time > times[s + 1]) ++s;
        std::vector<float> want = time >= times.back() ? all.back() : all[s];
        if (time < times.back()) {
            const float u = std::clamp((time - times[s]) / (times[s + 1] - times[s]), 0.0f, 1.0f);
            for (size_t i = 0; i < want.size(); ++i) want[i] += (all[s + 1][i] - all[s][i]) * u;
        }
        ExpectNear(t.At(time), want, "time " + std::to_string(time));
    }
}

// Tracks of many samples in a few compressed bytes: a loaded animation holds its bits, not
// its decoded keys, so its memory follows its stored bytes.
TYPED_TEST(VertexTrack, AnAnimationOfLargeTracksCostsMemoryByItsBytes) {
    const std::vector<uint8_t> record = VertexTrackOfFreeSamples(kNormal<TypeParam>, 16, 65535);
    const uint32_t bytes = uint32_t(record[0]) | uint32_t(record[1]) << 8;
    std::vector<float> times;
    for (int k = 0; k < 16; ++k) times.push_back(float(k));
    std::vector<anmenc::StoredValue> values;
    for (int i = 0; i < 8; ++i)
        values.push_back({::GetMetaClassDescription<TypeParam>(), record,
                          {bytes, anmenc::ByteCountPayload(keyenc::EncodeKeyTimes(times))}, 0x80000,
                          Symbol(String("track" + std::to_string(i)))});
    anmenc::Header header;
    header.length = 15.0f;
    const std::vector<uint8_t> file = anmenc::EncodeAnimation(header, values);
    MetaStream meta;
    ASSERT_TRUE(meta.Open(StreamOf(file), MetaStreamInterface::eMode_Read, 0));
    Animation a;
    const test::HeapPeak peak;
    ASSERT_EQ(Meta::PerformOperation(&a, ::GetMetaClassDescription<Animation>(), nullptr, MetaOperation_Serialize,
                                     &meta),
              eMetaOp_Succeed);
    if (test::HeapGauge::kGauged) {
        EXPECT_LE(peak.Growth(), 16 << 20) << "8 tracks of 16 keys x 65,535 samples";
    }
    auto* track = dynamic_cast<TypeParam*>(a.FindValue(Symbol("track3")).get());
    ASSERT_NE(track, nullptr);
    ComputedValue<typename SampleOf<TypeParam>::Type> r;
    const float c = 1.0f;
    track->ComputeValue(&r, nullptr, 7.5f, &c);
    ASSERT_NE(r.mValue.mpData, nullptr);
    EXPECT_EQ(r.mValue.mpData->GetNumVerts(), 65535);
}

} // namespace
