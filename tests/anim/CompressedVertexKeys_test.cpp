// Compressed vertex tracks: the blend between two decoded keys, restarts, private results,
// refused tracks and damaged bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "anim/CompressedVertexKeys.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyEncoder.h"
#include "anim/support/KeyMutations.h"
#include "core/ComputedValueDerived.h"

namespace {

using keyenc::BitWriter;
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

// A hand-made track whose codes all have width 0: every sample costs no bits, so a few
// bytes per key decode a whole mesh. Key 0 is a chain (positions: one repeat bit a sample),
// each later key an offsets stream; header: range bits 0, component widths 0, run bits 15.
std::vector<uint8_t> VertexTrackOfFreeSamples(bool normals, uint16_t keys, uint16_t vertices) {
    BitWriter w;
    auto stream = [&](uint32_t components, bool repeatBits) {
        w.WriteBits(0, 4);
        for (uint32_t i = 0; i < components; ++i) w.WriteBits(0, 3);
        w.WriteBits(15, 4).WriteFloat(0.0f).WriteFloat(1.0f);
        for (uint32_t done = 0; done < vertices;) {
            const uint32_t run = std::min<uint32_t>(vertices - done, 32767);
            w.WriteBits(1, 1).WriteBits(run, 15); // a coded range of 0 bits, widths of 0 bits
            if (repeatBits)
                for (uint32_t i = 0; i < run; ++i) w.WriteBits(1, 1);
            done += run;
        }
    };
    stream(normals ? 2 : 3, !normals);
    for (uint16_t k = 1; k < keys; ++k) stream(3, false);
    std::vector<float> times;
    for (uint16_t k = 0; k < keys; ++k) times.push_back(float(k));
    const std::vector<uint8_t>& bytes = w.Bytes();
    std::vector<uint8_t> out = {uint8_t(bytes.size()), uint8_t(bytes.size() >> 8)};
    out.insert(out.end(), bytes.begin(), bytes.end());
    for (uint16_t x : {keys, vertices}) out.insert(out.end(), {uint8_t(x), uint8_t(x >> 8)});
    const std::vector<uint8_t> stored = keyenc::EncodeKeyTimes(times);
    out.insert(out.end(), stored.begin(), stored.end());
    return out;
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
    // Every wrap back to the start gives the same samples without decoding again.
    const std::vector<float> first = modest.At(2.5f);
    EXPECT_EQ(first.size(), 3000u);
    EXPECT_EQ(modest.At(0.5f).size(), 3000u);
    EXPECT_EQ(modest.At(2.5f), first);
}

} // namespace
