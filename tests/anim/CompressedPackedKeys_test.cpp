// The bit-packed Vector3, Quaternion and Transform tracks: loads from encoded bytes,
// the segment rules, restarts, additive results and damaged bytes.
#include <gtest/gtest.h>

#include <cmath>

#include "anim/CompressedPackedKeys.h"
#include "anim/support/HandWrittenKeys.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyEncoder.h"
#include "anim/support/KeyMutations.h"
#include "core/ComputedValueDerived.h"
#include "meta/IntrinsicTypes.h"
#include "meta/ValueTypes.h"

namespace {

using keyenc::BitWriter;
using keyenc::PackedKey;

template <class V> struct TrackOf;
template <> struct TrackOf<Vector3> { using Type = CompressedVector3Keys2; };
template <> struct TrackOf<Quaternion> { using Type = CompressedQuaternionKeys2; };
template <> struct TrackOf<Transform> { using Type = CompressedTransformKeys; };

// A track loaded from a stored record; the key-data block is exactly as large as the
// record's bytes allow (rounded to 4 per piece).
template <class T> struct Track {
    explicit Track(const std::vector<uint8_t>& record, uint32_t flags = 0) : fx(record, uint32_t(record.size() + 8)) {
        value.mFlags = flags;
        loaded = value.LoadKeyData(fx.context, 0);
    }
    ComputedValue<T> At(float time, float c = 1.0f) {
        ComputedValue<T> out;
        out.mAdditivePassThrough = 0.5f; // never written by a value
        value.ComputeValue(&out, nullptr, time, &c);
        EXPECT_EQ(out.mAdditivePassThrough, 0.5f);
        return out;
    }
    KeyDataFixture fx;
    typename TrackOf<T>::Type value;
    bool loaded = false;
};

template <class T> constexpr uint32_t kComponents = CompressedPackedKeys<T>::kComponents;

template <class T> std::vector<uint8_t> Record(const std::vector<PackedKey>& keys, const std::vector<float>& times,
                                               const std::vector<uint8_t>& codes = {}, uint8_t defaultCode = 1) {
    return keyenc::PackedRecord(keyenc::EncodePackedValues(kComponents<T>, keys, codes, defaultCode), times);
}

std::vector<float> Components(const Vector3& v) { return {v.x, v.y, v.z}; }
std::vector<float> Components(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }
std::vector<float> Components(const Transform& t) {
    return {t.mRot.x, t.mRot.y, t.mRot.z, t.mRot.w, t.mTrans.x, t.mTrans.y, t.mTrans.z};
}
float Contribution(const ComputedValue<Transform>& r) {
    EXPECT_EQ(r.mRotationContribution, r.mTranslationContribution);
    return r.mRotationContribution;
}
template <class T> float Contribution(const ComputedValue<T>& r) { return r.mContribution; }

template <class T> void ExpectNear(const T& got, const std::vector<float>& want, float tolerance, const std::string& what) {
    const std::vector<float> g = Components(got);
    for (size_t i = 0; i < want.size(); ++i) EXPECT_NEAR(g[i], want[i], tolerance) << what << " component " << i;
}

template <class T> class PackedTrack : public ::testing::Test {};
using Kinds = ::testing::Types<Vector3, Quaternion, Transform>;
TYPED_TEST_SUITE(PackedTrack, Kinds);

// N = 0: the empty value and contribution 0, in either slot.
TYPED_TEST(PackedTrack, NoKeysGiveTheEmptyValue) {
    using T = TypeParam;
    for (bool additive : {false, true}) {
        Track<T> t(Record<T>({}, {}), additive ? uint32_t(AnimationValueInterfaceBase::eValueAdditive) : 0u);
        ASSERT_TRUE(t.loaded);
        EXPECT_EQ(t.value.GetKeyCount(), 0);
        for (float time : {-1.0f, 0.0f, 3.0f}) {
            const ComputedValue<T> r = t.At(time, 0.7f);
            EXPECT_EQ(Contribution(r), 0.0f);
            const T& slot = additive ? r.mAdditiveValue : r.mValue;
            if constexpr (std::is_same_v<T, Vector3>) EXPECT_EQ(slot, Vector3());
            else if constexpr (std::is_same_v<T, Quaternion>) EXPECT_EQ(slot, Quaternion::Identity);
            else EXPECT_EQ(slot, additive ? Transform() : Transform({0, 0, 0, 0}, Vector3()));
        }
    }
}

// Keys whose components are 0 or the block's whole range decode exactly.
template <class T> PackedKey Exact(float v) {
    if constexpr (std::is_same_v<T, Vector3>) return {v, -v, v};
    else if constexpr (std::is_same_v<T, Quaternion>) return {0, 0, 0, 1};
    else return {0, 0, 0, 1, v, -v, v};
}

TYPED_TEST(PackedTrack, OneKeyEverywhere) {
    using T = TypeParam;
    Track<T> t(Record<T>({Exact<T>(2.0f)}, {0.5f}));
    ASSERT_TRUE(t.loaded);
    const PackedKey key = Exact<T>(2.0f);
    const std::vector<float> want(key.begin(), key.begin() + kComponents<T>);
    for (float time : {-1.0f, 0.5f, 0.7f, 50.0f}) {
        const ComputedValue<T> r = t.At(time, 0.25f);
        ExpectNear(r.mValue, want, 0.0f, "time " + std::to_string(time));
        EXPECT_EQ(Contribution(r), 0.25f);
    }
}

// Playing back and forth gives what a fresh value gives at each time.
TYPED_TEST(PackedTrack, EvaluationOrderDoesNotMatter) {
    using T = TypeParam;
    std::vector<PackedKey> keys;
    for (int k = 0; k < 7; ++k) {
        const float a = 0.3f * float(k);
        if constexpr (std::is_same_v<T, Vector3>) keys.push_back({std::sin(a) * 3, float(k), -a});
        else keys.push_back({std::sin(a) * 0.5f, 0, 0, std::sqrt(1 - 0.25f * std::sin(a) * std::sin(a)), a, 2 * a, -a});
    }
    const std::vector<float> times = {0, 1, 2, 3, 4, 5, 6};
    const std::vector<uint8_t> codes = {2, 2, 1, 3, 0, 2, 2}; // smooth, knot, flat, stepped
    const std::vector<uint8_t> record = Record<T>(keys, times, codes);
    Track<T> played(record);
    ASSERT_TRUE(played.loaded);
    for (float time : {5.0f, 1.0f, 5.0f, 0.5f, 2.25f, 3.5f, 5.9f, -1.0f, 9.0f, 4.5f}) {
        Track<T> fresh(record);
        const std::vector<float> want = Components(fresh.At(time).mValue);
        ExpectNear(played.At(time).mValue, want, 0.0f, "time " + std::to_string(time));
    }
}

// Within one quantisation step of the encoded keys, at every key time.
TYPED_TEST(PackedTrack, EncoderRoundTrip) {
    using T = TypeParam;
    std::vector<PackedKey> keys;
    for (int k = 0; k < 20; ++k) {
        const float a = 0.37f * float(k);
        Quaternion q;
        q.SetEuler(a, 0.5f * a, -0.25f * a);
        if constexpr (std::is_same_v<T, Vector3>) keys.push_back({std::cos(a) * 4, a, -0.5f * a});
        else keys.push_back({q.x, q.y, q.z, q.w, std::cos(a) * 4, a, -0.5f * a});
    }
    std::vector<float> times;
    for (int k = 0; k < 20; ++k) times.push_back(0.5f * float(k));
    Track<T> t(Record<T>(keys, times));
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.value.GetKeyCount(), 20);
    for (int k = 0; k < 20; ++k) {
        // The largest step between keys is below 5; a 16-bit code is 10/65535 wide.
        const std::vector<float> want(keys[k].begin(), keys[k].begin() + kComponents<T>);
        ExpectNear(t.At(times[k]).mValue, want, 2e-4f, "key " + std::to_string(k));
    }
}

// An additive value is scaled by c below 0.99999 into the additive slot, contribution 0;
// the value slot keeps what the caller put there.
TYPED_TEST(PackedTrack, AdditiveScalesBelowFullContribution) {
    using T = TypeParam;
    PackedKey key = Exact<T>(2.0f);
    if constexpr (!std::is_same_v<T, Vector3>) key[2] = 1.0f, key[3] = 0.0f; // a half turn about z
    Track<T> t(Record<T>({key}, {0.0f}), AnimationValueInterfaceBase::eValueAdditive);
    ASSERT_TRUE(t.loaded);
    for (float c : {0.5f, 1.0f, 0.999995f}) {
        ComputedValue<T> r;
        const T sentinel = r.mValue;
        if constexpr (std::is_same_v<T, Transform>) r.mRotationContribution = r.mTranslationContribution = 5.0f;
        else r.mContribution = 5.0f;
        t.value.ComputeValue(&r, nullptr, 0.0f, &c);
        EXPECT_EQ(Contribution(r), 0.0f);
        EXPECT_EQ(r.mValue, sentinel);
        const float scale = c < 0.99999f ? c : 1.0f;
        std::vector<float> want(key.begin(), key.begin() + kComponents<T>);
        if constexpr (std::is_same_v<T, Vector3>) {
            for (float& v : want) v *= scale;
        } else {
            const float half = std::sin(scale * 3.14159265f / 2), whole = std::cos(scale * 3.14159265f / 2);
            want[2] = half, want[3] = whole;
            for (size_t i = 4; i < want.size(); ++i) want[i] *= scale;
        }
        // The transform's range is that of its translation: its rotation codes are inexact.
        ExpectNear(r.mAdditiveValue, want, 1e-4f, "c " + std::to_string(c));
    }
}

// Copies through the description share the loaded bits and evaluate alike; a copy of a
// copy outlives its source.
TYPED_TEST(PackedTrack, DescriptionCopiesEvaluateAlike) {
    using T = TypeParam;
    using V = typename TrackOf<T>::Type;
    MetaClassDescription* desc = ::GetMetaClassDescription<V>();
    ASSERT_NE(desc->mLifecycle.mpNew, nullptr);
    auto* made = static_cast<V*>(desc->mLifecycle.mpNew());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetMetaClassDescription(), desc);
    EXPECT_EQ(made->GetValueType(), ::GetMetaClassDescription<T>());
    Track<T> t(Record<T>({Exact<T>(1.0f), Exact<T>(3.0f)}, {0.0f, 1.0f}));
    ASSERT_TRUE(t.loaded);
    desc->mLifecycle.mpDestroy(made);
    desc->mLifecycle.mpCopyConstruct(made, &t.value);
    EXPECT_EQ(made->GetFirstKeyTime(), 10000.0f);
    EXPECT_EQ(made->GetLastKeyTime(), 0.0f);
    EXPECT_FALSE(made->IsConstantValue());
    EXPECT_FALSE(made->IsEmptyValue());
    for (float time : {0.25f, 0.75f, 0.1f}) {
        ComputedValue<T> a, b;
        const float c = 1.0f;
        made->ComputeValue(&a, nullptr, time, &c);
        t.value.ComputeValue(&b, nullptr, time, &c);
        EXPECT_EQ(Components(a.mValue), Components(b.mValue)) << time;
    }
    desc->mLifecycle.mpDelete(made);
}

// Damaged bytes load or fail cleanly; those that load evaluate without reading outside.
TYPED_TEST(PackedTrack, SeededMutationsLoadOrFailCleanly) {
    using T = TypeParam;
    std::vector<PackedKey> keys;
    for (int k = 0; k < 6; ++k) keys.push_back({0.1f * float(k), 0.2f, 0.3f, 0.9f, float(k), 1.0f, -float(k)});
    const std::vector<uint8_t> record = Record<T>(keys, {0, 0.5f, 1, 1.5f, 2, 2.5f}, {0, 1, 2, 3, 2, 1});
    int loaded = 0;
    for (uint32_t seed = 1; seed <= 400; ++seed) {
        Track<T> t(MutatedBytes(record, seed));
        if (!t.loaded) continue;
        ++loaded;
        for (float time : {2.0f, -1.0f, 0.7f, 30.0f, 0.2f, 1.9f}) t.At(time, 0.5f);
    }
    EXPECT_GT(loaded, 0); // some damage keeps within the format
    EXPECT_LT(loaded, 400);
}

// Hand-built Vector3 bits for the block rules.
struct VectorBits {
    BitWriter w;
    VectorBits(uint32_t keys, uint32_t blockLengthBits, uint8_t defaultCode, bool perBlock) {
        w.WriteBits(keys, 14).WriteBits(2, 3).WriteBits(2, 3).WriteBits(2, 3); // width fields of 2 bits
        w.WriteBits(0, 4).WriteBits(15, 4).WriteBits(blockLengthBits - 1, 3);   // float ranges
        w.WriteBits(defaultCode, 2).WriteBits(perBlock ? 1 : 0, 1);
    }
};

// A track written out by hand: a replacing block, then an accumulating one that moves only
// z; knots blend straight between the keys, and times outside them hold the end keys.
TEST(CompressedVector3Keys2, AHandWrittenTrackGivesItsKeysAndBlends) {
    Track<Vector3> t(handkeys::kVectorTrack);
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.fx.stream.GetBytesLeft(), 0u);
    EXPECT_EQ(t.value.GetKeyCount(), 3);
    struct Case {
        float time;
        Vector3 want;
    } cases[] = {
        {0.0f, {1.5f, -0.5f, 0.0f}},   {1.0f, {3.0f, -1.0f, 0.5f}},      {2.0f, {4.5f, -1.5f, -0.5f}},
        {0.5f, {2.25f, -0.75f, 0.25f}}, {1.5f, {3.75f, -1.25f, 0.0f}},    {-1.0f, {1.5f, -0.5f, 0.0f}},
        {7.0f, {4.5f, -1.5f, -0.5f}},   {0.25f, {1.875f, -0.625f, 0.125f}},
    };
    for (const Case& c : cases) {
        const ComputedValue<Vector3> r = t.At(c.time);
        ExpectNear(r.mValue, Components(c.want), 1e-6f, "time " + std::to_string(c.time));
        EXPECT_EQ(r.mContribution, 1.0f);
    }
}

// An accumulating block whose widths are all 0 repeats the step: the keys go on in a line.
TEST(CompressedVector3Keys2, AccumulatingEmptyBlockContinuesTheLine) {
    VectorBits v(3, 2, 1, false);
    v.w.WriteBits(0, 1).WriteBits(1, 2).WriteBits(0, 2).WriteBits(0, 2).WriteBits(1, 2).WriteFloat(1.0f);
    v.w.WriteBits(1, 1); // key 0: +1 in x
    v.w.WriteBits(1, 1).WriteBits(0, 2).WriteBits(0, 2).WriteBits(0, 2).WriteBits(2, 2); // no range, no codes
    Track<Vector3> t(keyenc::PackedRecord(v.w.Bytes(), {0, 1, 2}));
    ASSERT_TRUE(t.loaded);
    const float cases[][2] = {{0, 1}, {1, 2}, {2, 3}, {1.5f, 2.5f}, {0.25f, 1.25f}, {9, 3}};
    for (const auto& c : cases) EXPECT_FLOAT_EQ(t.At(c[0]).mValue.x, c[1]) << "time " << c[0];
}

// Two keys 0 and 10 at 0 and 1 s: the tangent codes choose the blend.
TEST(CompressedVector3Keys2, TangentCodesChooseTheSegmentRule) {
    const std::vector<PackedKey> keys = {{0, 0, 0}, {10, 10, 10}};
    struct Case {
        std::vector<uint8_t> codes;
        uint8_t defaultCode;
        float time, want;
    } cases[] = {
        {{}, 1, 0.25f, 2.5f},        // knots, from the header's default
        {{}, 1, 2.0f, 10.0f},
        {{}, 1, -1.0f, 0.0f},
        {{}, 0, 0.9f, 0.0f},         // stepped holds the first key
        {{0, 1}, 1, 0.9f, 0.0f},     // per-block codes win over the default
        {{1, 1}, 0, 0.5f, 5.0f},
        {{3, 3}, 1, 0.5f, 5.0f},     // flat ends: the cubic's middle
        {{3, 3}, 1, 0.25f, 1.5625f}, // with zero slope: 10 (3u^2 - 2u^3)
    };
    for (const Case& c : cases) {
        Track<Vector3> t(keyenc::PackedRecord(keyenc::EncodePackedValues(3, keys, c.codes, c.defaultCode), {0, 1}));
        ASSERT_TRUE(t.loaded);
        EXPECT_FLOAT_EQ(t.At(c.time).mValue.y, c.want) << "time " << c.time << " default " << int(c.defaultCode);
    }
}

// A rotation whose sum reaches zero decodes as the identity.
TEST(CompressedQuaternionKeys2, ZeroSumDecodesAsIdentity) {
    Track<Quaternion> q(Record<Quaternion>({{0, 0, 0, 0}}, {0}));
    ASSERT_TRUE(q.loaded);
    EXPECT_EQ(q.At(0).mValue, Quaternion::Identity);
    Track<Transform> t(Record<Transform>({{0, 0, 0, 0, 1, 2, 3}}, {0}));
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.At(0).mValue.mRot, Quaternion::Identity);
}

// Bytes outside the format fail the load with nothing read past them.
TEST(CompressedVector3Keys2, RefusesBytesOutsideTheFormat) {
    const std::vector<uint8_t> good = keyenc::EncodePackedValues(3, {{1, 2, 3}, {4, 5, 6}});
    std::vector<uint8_t> fewer = good;
    fewer.resize(good.size() - 4); // ends before key 1
    VectorBits header(1, 1, 1, false);
    std::vector<uint8_t> shortHeader = header.w.Bytes();
    shortHeader.resize(4); // 32 of 37 header bits
    struct Case {
        const char* what;
        std::vector<uint8_t> record;
    } cases[] = {
        {"bits end before the last key", keyenc::PackedRecord(fewer, {0, 1})},
        {"no time bits", [&] {
             std::vector<uint8_t> r = keyenc::WithByteCount(good);
             r.push_back(0);
             return r;
         }()},
        {"header cut", keyenc::PackedRecord(shortHeader, {0})},
        {"no times", keyenc::WithByteCount(good)},
    };
    for (const Case& c : cases) {
        Track<Vector3> t(c.record);
        EXPECT_FALSE(t.loaded) << c.what;
        EXPECT_EQ(t.At(0.5f).mContribution, 0.0f) << c.what; // evaluates as empty
    }

    // A width above 31 (from a 7-bit width field).
    BitWriter w;
    w.WriteBits(1, 14).WriteBits(7, 3).WriteBits(0, 3).WriteBits(0, 3).WriteBits(0, 4).WriteBits(15, 4).WriteBits(0, 3);
    w.WriteBits(1, 2).WriteBits(0, 1);
    w.WriteBits(0, 1).WriteBits(40, 7).WriteBits(1, 1).WriteFloat(1.0f).WriteBits32(0).WriteBits32(0);
    EXPECT_FALSE(Track<Vector3>(keyenc::PackedRecord(w.Bytes(), {0})).loaded);
    // The key-data block cannot hold the value bits.
    const std::vector<uint8_t> record = keyenc::PackedRecord(good, {0, 1});
    KeyDataFixture small(record, 8);
    CompressedVector3Keys2 value;
    EXPECT_FALSE(value.LoadKeyData(small.context, 0));
}

} // namespace
