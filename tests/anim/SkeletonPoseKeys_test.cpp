// Whole-skeleton tracks: the compressed pose keys (keyframes, deltas, extrapolation, the
// per-controller contexts, contributions, coverage, the load's checks and damaged data)
// and the reflected SkeletonPoseValue (segments, names, skeletons, stored form).
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "anim/CompressedSkeletonPoseKeys.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/SkeletonPoseValue.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/StreamBytes.h"
#include "support/KeyDataFixture.h"
#include "support/KeyMutations.h"
#include "support/MixerTestKit.h"
#include "support/PoseEncoder.h"
#include "support/PoseTestKit.h"

namespace {

using namespace posetest;
using namespace keyenc;
using Ctx = CompressedSkeletonPoseContext;
using mixertest::PC;

Quaternion AboutZ(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {0.0f, 0.0f, std::sin(h), std::cos(h)};
}
Quat Q(const Quaternion& q) { return {q.x, q.y, q.z, q.w}; }

std::vector<uint64_t> Bones(int n) {
    std::vector<uint64_t> names;
    for (int i = 0; i < n; ++i) names.push_back(BoneName(i).GetCRC());
    return names;
}

// Every bone of the frame at translation x (times bone + 1) and rotation r.
PoseFrame Frame(int bones, float x, Quat r = {0, 0, 0, 1}) {
    PoseFrame f;
    for (int b = 0; b < bones; ++b) {
        f.t.push_back({x * float(b + 1), 0.0f, 0.0f});
        f.r.push_back(r);
    }
    return f;
}

// Keyframes only: translations x at times t.
PoseData Keyframes(const std::vector<float>& xs, const std::vector<float>& times, int bones = 4) {
    PoseData p;
    p.bones = Bones(bones);
    p.keyTranslationMin = {-10, -1, -1};
    p.keyTranslationScale = {40, 2, 2};
    for (float x : xs) p.keyframes.push_back(Frame(bones, x));
    p.times = times;
    p.runs = {0};
    return p;
}

// A loaded track over its own key-data block.
struct Track {
    explicit Track(const std::vector<uint8_t>& data, uint32_t block = 4096)
        : fixture(PoseValueRecord(data), block) {
        loaded = value.LoadKeyData(fixture.context, 0);
    }
    KeyDataFixture fixture;
    CompressedSkeletonPoseKeys value;
    bool loaded = false;
};

struct Result {
    std::vector<Transform> bones;
    std::vector<Transform> additive;
    std::vector<float> contributions;
    int32_t state = 0;
};

template <class V> Result Evaluate(V& value, PlaybackController* c, Skeleton* skeleton, float time,
                                   const float* contributions = kFullWeights) {
    PoseScope scope(skeleton);
    value.ComputeValue(&scope.rec, c, time, contributions);
    Result r;
    for (uint32_t b = 0; b < scope.rec.mBoneCount; ++b) {
        r.bones.push_back(scope.rec.GetBoneTransform(b));
        r.additive.push_back(scope.rec.GetAdditiveBoneTransform(b));
        r.contributions.push_back(scope.rec.mpContributions[b]);
    }
    r.state = scope.rec.mContributionState;
    return r;
}

class PoseKeysTest : public mixertest::MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        ThreadScratch::CreateDefault();
    }
    std::unique_ptr<Skeleton> skeleton = MakeSkeleton(4);
};

constexpr float kStep20 = 40.0f / 1048575.0f; // one keyframe translation step of x

} // namespace

TEST_F(PoseKeysTest, KeyframesInterpolateAndExtrapolate) {
    struct Case {
        std::vector<float> xs, times;
        float time, want;
    };
    const Case cases[] = {
        {{3}, {0}, -1.0f, 3},       {{3}, {0}, 0.0f, 3},         {{3}, {0}, 5.0f, 3}, // one key
        {{0, 2}, {0, 1}, 0.5f, 1},  {{0, 2}, {0, 1}, 2.0f, 4},   // u is not clamped
        {{0, 2}, {0, 1}, -1.0f, 0}, // two keys: before the first gives the first
        {{0, 2, 4}, {0, 1, 2}, -1.0f, -2}, {{0, 2, 4}, {0, 1, 2}, 1.5f, 3},
    };
    for (const Case& c : cases) {
        Track t(EncodePoseData(Keyframes(c.xs, c.times)));
        ASSERT_TRUE(t.loaded);
        const Result r = Evaluate(t.value, Playing(), skeleton.get(), c.time);
        for (int b = 0; b < 4; ++b)
            EXPECT_NEAR(r.bones[b].mTrans.x, c.want * float(b + 1), 4 * kStep20 * float(b + 1))
                << c.xs.size() << " keys at " << c.time << " bone " << b;
        EXPECT_NEAR(r.bones[0].mRot.w, 1.0f, 1e-6f);
        EXPECT_EQ(r.state, 1);
    }
}

TEST_F(PoseKeysTest, DeltaFramesApplyInTurnAndMatchThePackings) {
    // Run table (0, 2): key 0 is the keyframe, keys 1 and 2 deltas on the key before.
    PoseData p;
    p.bones = Bones(4);
    p.keyTranslationMin = {-4, -4, -4};
    p.keyTranslationScale = {8, 8, 8};
    p.deltaTranslationMin = {-3, -3, -3};
    p.deltaTranslationScale = {6, 6, 6};
    p.deltaRotationMin = {-0.5f, -0.5f, -0.5f};
    p.deltaRotationScale = {1, 1, 1};
    const Quaternion q0 = AboutZ(-40), d = AboutZ(10);
    p.keyframes = {Frame(4, 1.0f, Q(q0))};
    p.deltas = {Frame(4, 0.5f, Q(d)), Frame(4, 0.25f, Q(d))};
    p.times = {0, 1, 2};
    p.runs = {0, 2};
    Track t(EncodePoseData(p));
    ASSERT_TRUE(t.loaded);
    const float deltaStep = 6.0f / 1023.0f, rotationStep = 1.0f / 1023.0f;
    struct Case {
        float time;
        float x;       // bone 0's translation
        int rotations; // deltas applied to q0
    };
    PC* c = Playing();
    for (Case k : {Case{0, 1.0f, 0}, Case{1, 1.5f, 1}, Case{2, 1.75f, 2}, Case{0.5f, 1.25f, -1}}) {
        const Result r = Evaluate(t.value, c, skeleton.get(), k.time);
        EXPECT_NEAR(r.bones[0].mTrans.x, k.x, 8.0f / 1048575.0f + 2 * deltaStep) << k.time;
        EXPECT_NEAR(r.bones[3].mTrans.x, 4 * k.x, 8.0f / 1048575.0f + 2 * deltaStep) << k.time;
        if (k.rotations < 0) continue;
        Quaternion want = q0;
        for (int i = 0; i < k.rotations; ++i) want = want * d;
        const Quaternion got = r.bones[0].mRot;
        EXPECT_NEAR(std::abs(Dot(got, want)), 1.0f, 4 * rotationStep) << k.time;
    }
    // The packings themselves: the decode of each code lies within one step of the value.
    const Vec3 min{-1, -1, -1}, scale{2, 2, 2};
    for (Vec3 v : {Vec3{0.5f, -0.25f, 0.999f}, Vec3{-1, 1, 0}, Vec3{3, -3, 0.1f}}) {
        const Vec3 d32 = UnpackVector32(PackVector32(v, min, scale), min, scale);
        const Vec3 d64 = UnpackVector64(PackVector64(v, min, scale), min, scale);
        for (int i = 0; i < 3; ++i) {
            const float clamped = std::min(std::max(v[i], -1.0f), 1.0f);
            EXPECT_NEAR(d32[i], clamped, 2.0f / (i == 0 ? 1023.0f : 2047.0f));
            EXPECT_LE(d32[i], clamped + 1e-6f); // truncated, never above
            EXPECT_NEAR(d64[i], clamped, 2.0f / (i == 0 ? 1048575.0f : 4194303.0f) + 1e-6f);
        }
    }
    // A rotation with w < 0 is stored negated, so its rebuilt w is positive: the same turn.
    const Vec3 r = UnpackVector64(PackRotation64({0.0f, 0.0f, 0.6f, -0.8f}), {-1, -1, -1}, {2, 2, 2});
    EXPECT_NEAR(r[2], -0.6f, 1e-6f);
    EXPECT_EQ(PackVector16({1, 1, 1}, {0, 0, 0}, {1, 1, 1}), 0xFFFFu);
    EXPECT_EQ(PoseKeyDataBytes(129), 160u);
    EXPECT_EQ(PoseKeyDataBytes(160), 160u);
}

TEST_F(PoseKeysTest, ControllersKeepTheirOwnContexts) {
    Track t(EncodePoseData(Keyframes({0, 2, 4, 6}, {0, 1, 2, 3})));
    ASSERT_TRUE(t.loaded);
    PC* first = Playing();
    PC* second = Playing();
    EXPECT_NEAR(Evaluate(t.value, first, skeleton.get(), 2.5f).bones[0].mTrans.x, 5.0f, 1e-4f);
    Ctx* a = first->GetObjData<Ctx>(t.value.ContextName(), false);
    ASSERT_NE(a, nullptr);
    const int32_t newest = a->mNewestKey;
    EXPECT_NEAR(Evaluate(t.value, second, skeleton.get(), 0.5f).bones[0].mTrans.x, 1.0f, 1e-4f);
    Ctx* b = second->GetObjData<Ctx>(t.value.ContextName(), false);
    ASSERT_NE(b, nullptr);
    EXPECT_NE(a, b);
    EXPECT_EQ(a->mNewestKey, newest); // not restarted by the other controller
    EXPECT_LT(b->mNewestKey, newest);
    EXPECT_NEAR(Evaluate(t.value, first, skeleton.get(), 2.75f).bones[0].mTrans.x, 5.5f, 1e-4f);
    // A copy of the value is another identity, with contexts of its own.
    CompressedSkeletonPoseKeys copy(t.value);
    EXPECT_NE(copy.ContextName(), t.value.ContextName());
    Evaluate(copy, first, skeleton.get(), 0.0f);
    EXPECT_EQ(a->mNewestKey, newest);
}

TEST_F(PoseKeysTest, ABoneLeftOutAtTheFirstEvaluationStaysOutForThatController) {
    Track t(EncodePoseData(Keyframes({1}, {0})));
    ASSERT_TRUE(t.loaded);
    PC* c = Playing();
    const std::vector<float> bone1Off = {1, 0, 1, 1};
    Result r = Evaluate(t.value, c, skeleton.get(), 0.0f, bone1Off.data());
    EXPECT_EQ(r.contributions, bone1Off);
    EXPECT_EQ(r.state, 2);
    r = Evaluate(t.value, c, skeleton.get(), 0.0f);
    EXPECT_EQ(r.contributions, bone1Off);
    EXPECT_EQ(r.bones[1].mTrans.x, 0.0f);
    // Another controller builds its own map.
    r = Evaluate(t.value, Playing(), skeleton.get(), 0.0f);
    EXPECT_EQ(r.contributions, (std::vector<float>{1, 1, 1, 1}));
    // Bones the skeleton does not have, and bones of a skeleton that lacks some.
    auto partial = MakeSkeleton(2, 3); // bone3, bone4
    r = Evaluate(t.value, Playing(), partial.get(), 0.0f);
    EXPECT_EQ(r.contributions, (std::vector<float>{1, 0, 0, 0}));
    EXPECT_NEAR(r.bones[0].mTrans.x, 4.0f, 1e-4f); // bone3's track
}

TEST_F(PoseKeysTest, AdditiveTracksAndCoverage) {
    PoseData p = Keyframes({1}, {0});
    p.keyframes[0].r.assign(4, Q(AboutZ(60)));
    Track t(EncodePoseData(p));
    ASSERT_TRUE(t.loaded);
    struct Case {
        bool additive;
        float c;
        int32_t state;
    };
    for (Case k : {Case{false, 1.0f, 1}, Case{false, 0.5f, 2}, Case{true, 0.5f, 0}}) {
        if (k.additive) t.value.SetFlags(AnimationValueInterfaceBase::eValueAdditive);
        const std::vector<float> c(4, k.c);
        const Result r = Evaluate(t.value, Playing(), skeleton.get(), 0.0f, c.data());
        EXPECT_EQ(r.state, k.state);
        if (k.additive) {
            EXPECT_NEAR(r.additive[1].mTrans.x, 2.0f * 0.5f, 1e-4f);
            EXPECT_NEAR(std::abs(Dot(r.additive[1].mRot, AboutZ(30))), 1.0f, 1e-5f);
            EXPECT_EQ(r.contributions[1], 0.0f);
        } else {
            EXPECT_NEAR(r.bones[1].mTrans.x, 2.0f, 1e-4f);
            EXPECT_EQ(r.contributions[1], k.c);
        }
    }
}

TEST_F(PoseKeysTest, TheLoadTakesRoundedDataAndRefusesDataOutsideTheFormat) {
    const PoseData good = Keyframes({0, 2}, {0, 1});
    const std::vector<uint8_t> bytes = EncodePoseData(good);
    {
        Track t(bytes);
        ASSERT_TRUE(t.loaded);
        EXPECT_EQ(t.fixture.context.mOffset, PoseKeyDataBytes(uint32_t(bytes.size())));
        EXPECT_EQ(t.value.mDataSize, bytes.size());
        EXPECT_EQ(t.value.GetKeyCount(), 2u);
    }
    auto patched = [&](uint32_t offset, uint32_t value) {
        std::vector<uint8_t> b = bytes;
        for (int i = 0; i < 4; ++i) b[offset + i] = uint8_t(value >> (8 * i));
        return b;
    };
    PoseData deltas = good;
    deltas.keyframes.resize(1);
    deltas.deltas = {Frame(4, 0.5f)};
    deltas.runs = {0, 1};
    PoseData negative = deltas;
    negative.runs = {2, -1};
    PoseData noRuns = good;
    noRuns.runs.clear();
    PoseData fewDeltas = deltas;
    fewDeltas.runs = {0, 0};
    struct Case {
        const char* what;
        std::vector<uint8_t> data;
        uint32_t block;
    };
    std::vector<uint8_t> truncated = bytes;
    truncated.pop_back();
    const Case cases[] = {
        {"B not a multiple of 4", patched(96, 5), 4096},
        {"F above N", patched(104, 3), 4096},
        {"N above what the bytes hold", patched(100, 100), 4096},
        {"B beyond 2^32 bytes of names", patched(96, 0x40000000), 4096},
        {"no run table", EncodePoseData(noRuns), 4096},
        {"a negative run entry", EncodePoseData(negative), 4096},
        {"runs not adding up to N - F", EncodePoseData(fewDeltas), 4096},
        {"the data cut short", truncated, 4096},
        {"a header cut short", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), 4096},
        {"a key-data block too small", bytes, uint32_t(bytes.size())},
    };
    for (const Case& c : cases) {
        Track t(c.data, c.block);
        EXPECT_FALSE(t.loaded) << c.what;
        EXPECT_EQ(t.value.GetData(), nullptr) << c.what;
        Evaluate(t.value, Playing(), skeleton.get(), 0.5f); // nothing to write, no crash
    }
    EXPECT_TRUE(Track(EncodePoseData(deltas)).loaded);
    // Stored counts that leave the stream short.
    KeyDataFixture cut(PoseValueRecord(bytes), 4096);
    cut.stream.mBytes.resize(cut.stream.mBytes.size() - 8);
    CompressedSkeletonPoseKeys v;
    EXPECT_FALSE(v.LoadKeyData(cut.context, 0));
}

TEST_F(PoseKeysTest, DamagedTracksLoadOrFailCleanlyAndEvaluateInBounds) {
    PoseData p = Keyframes({0, 2}, {0, 1}, 8);
    p.deltas = {Frame(8, 0.5f), Frame(8, 0.25f)};
    p.runs = {1, 1};
    p.times = {0, 1, 2, 3};
    const std::vector<uint8_t> record = PoseValueRecord(EncodePoseData(p));
    auto big = MakeSkeleton(8);
    int loaded = 0;
    for (uint32_t seed = 0; seed < 3000; ++seed) {
        const std::vector<uint8_t> bytes = MutatedBytes(record, seed);
        KeyDataFixture f(bytes, 1024);
        CompressedSkeletonPoseKeys v;
        if (!v.LoadKeyData(f.context, 0)) continue;
        ++loaded;
        PC* c = Playing();
        for (float time : {-1.0f, 0.5f, 2.5f, 0.0f, 9.0f}) Evaluate(v, c, big.get(), time);
        mControllers.clear();
    }
    EXPECT_GT(loaded, 0);
}

TEST(SkeletonPoseValue, SegmentsEndsNamesAndSkeletons) {
    AnimationMixerInitFullWeights();
    SkeletonPoseValue v;
    v.mBones.PushBack({BoneName(0), 0, -1});
    v.mBones.PushBack({BoneName(1), AnimationValueInterfaceBase::eValueHomogenous, -1});
    for (float t : {0.0f, 1.0f}) {
        SkeletonPoseValue::Sample s;
        s.mTime = t;
        s.mValues.PushBack(Transform{AboutZ(80 * t), {4 * t, 0, 0}});
        s.mValues.PushBack(Transform{Quaternion::Identity, {-t, 0, 0}});
        s.mTangents.PushBack(eTangentKnot);
        s.mTangents.PushBack(eTangentKnot);
        v.mSamples.PushBack(s);
    }
    v.UpdateReciprocals();
    auto skeleton = MakeSkeleton(2);
    struct Case {
        float time, x;
        float degrees;
    };
    for (Case c : {Case{0.25f, 1.0f, 20}, Case{-1.0f, 0.0f, 0}, Case{1.0f, 4.0f, 80}, Case{3.0f, 4.0f, 80}}) {
        const Result r = Evaluate(v, nullptr, skeleton.get(), c.time);
        EXPECT_NEAR(r.bones[0].mTrans.x, c.x, 1e-5f) << c.time;
        EXPECT_NEAR(std::abs(Dot(r.bones[0].mRot, AboutZ(c.degrees))), 1.0f, 1e-6f) << c.time;
        EXPECT_EQ(r.state, 2);
    }
    Set<Symbol> names;
    v.CollectNames(names);
    EXPECT_EQ(std::vector<Symbol>(names.begin(), names.end()), std::vector<Symbol>{BoneName(0)});
    // Another skeleton, with the bones the other way round: resolved again.
    auto reversed = std::make_unique<Skeleton>();
    for (int i : {1, 0}) {
        Skeleton::Entry e;
        e.mJointName = BoneName(i);
        reversed->mEntries.PushBack(e);
    }
    const Result r = Evaluate(v, nullptr, reversed.get(), 1.0f);
    EXPECT_EQ(v.GetResolvedSkeleton(), reversed.get());
    EXPECT_EQ(r.bones[1].mTrans.x, 4.0f);
    EXPECT_EQ(r.bones[0].mTrans.x, -1.0f);
    // Additive: the additive part, scaled, and coverage 0.
    v.SetFlags(AnimationValueInterfaceBase::eValueAdditive);
    const std::vector<float> half(4, 0.5f);
    const Result a = Evaluate(v, nullptr, reversed.get(), 1.0f, half.data());
    EXPECT_NEAR(a.additive[1].mTrans.x, 2.0f, 1e-6f);
    EXPECT_EQ(a.state, 0);
}

namespace {

std::vector<uint8_t> WriteBinary(SkeletonPoseValue& v) {
    MetaStream s;
    EXPECT_TRUE(s.OpenForWrite(Symbol(), false));
    EXPECT_EQ(v.Serialize(&s, 0), eMetaOp_Succeed);
    return BytesOf(s.CloseToStream());
}

} // namespace

TEST(SkeletonPoseValue, StoredFormsKeepTheReciprocalAndRefuseShortSamples) {
    SkeletonPoseValue v;
    v.mName = Symbol("pose");
    v.mFlags = 0x08010000;
    v.mBones.PushBack({BoneName(0), 0x200, -1});
    SkeletonPoseValue::Sample s;
    s.mTime = 0.5f;
    s.mRecipTimeToNextSample = 0.3f; // stored as it is, not derived from the times
    s.mValues.PushBack(Transform{AboutZ(10), {1, 2, 3}});
    s.mTangents.PushBack(eTangentSmooth);
    v.mSamples.PushBack(s);
    const std::vector<uint8_t> bytes = WriteBinary(v);

    SkeletonPoseValue binary;
    MetaStream r;
    ASSERT_TRUE(r.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0));
    EXPECT_EQ(binary.Serialize(&r, 0), eMetaOp_Succeed);
    EXPECT_EQ(WriteBinary(binary), bytes);

    Ptr<DataStream> out = EmptyStream();
    MetaStream_JSON jw(MetaStreamInterface::eMode_Write);
    ASSERT_TRUE(jw.Open(out, 0, 0));
    EXPECT_EQ(Meta::PerformOperation(&v, v.GetMetaClassDescription(), nullptr, MetaOperation_Serialize, &jw),
              eMetaOp_Succeed);
    EXPECT_TRUE(jw.Close());
    const std::string text = TextOf(out);
    SkeletonPoseValue json;
    MetaStream_JSON jr(MetaStreamInterface::eMode_Read);
    ASSERT_TRUE(jr.Open(StreamOf(text), 0, 0)) << text;
    EXPECT_EQ(Meta::PerformOperation(&json, json.GetMetaClassDescription(), nullptr, MetaOperation_Serialize, &jr),
              eMetaOp_Succeed)
        << text;
    for (SkeletonPoseValue* got : {&binary, &json}) {
        ASSERT_EQ(got->mSamples.GetSize(), 1);
        EXPECT_EQ(got->mSamples[0].mRecipTimeToNextSample, 0.3f);
        EXPECT_EQ(got->mSamples[0].mTangents[0], eTangentSmooth);
        EXPECT_EQ(got->mBones[0].mFlags, 0x200u);
        EXPECT_EQ(got->mFlags, 0x08010000u);
    }
    EXPECT_EQ(WriteBinary(json), bytes);

    // A sample with fewer values or tangent modes than bones does not load.
    for (int short_ : {0, 1}) {
        SkeletonPoseValue bad = v;
        if (short_ == 0) bad.mSamples[0].mValues.PopBack();
        else bad.mSamples[0].mTangents.PopBack();
        const std::vector<uint8_t> b = WriteBinary(bad);
        SkeletonPoseValue read;
        MetaStream br;
        ASSERT_TRUE(br.Open(StreamOf(b), MetaStreamInterface::eMode_Read, 0));
        EXPECT_EQ(read.Serialize(&br, 0), eMetaOp_Fail) << short_;
    }
}

TEST(SkeletonPoseDescriptions, MembersTypesAndTheMixerFactory) {
    struct Case {
        MetaClassDescription* desc;
        const char* name;
        std::vector<std::pair<std::string, std::string>> members; // name, type
    };
    const Case cases[] = {
        {GetMetaClassDescription<CompressedSkeletonPoseKeys>(), "CompressedSkeletonPoseKeys",
         {{"Baseclass_AnimationValueInterfaceBase", "AnimationValueInterfaceBase"}, {"mDataSize", "int"}}},
        {GetMetaClassDescription<SkeletonPoseValue>(), "SkeletonPoseValue",
         {{"Baseclass_AnimationValueInterfaceBase", "AnimationValueInterfaceBase"},
          {"mBones", "DCArray<SkeletonPoseValue::BoneEntry>"},
          {"mSamples", "DCArray<SkeletonPoseValue::Sample>"}}},
        {GetMetaClassDescription<SkeletonPoseValue::BoneEntry>(), "SkeletonPoseValue::BoneEntry",
         {{"mName", "Symbol"}, {"mFlags", "unsignedlong"}}},
        {GetMetaClassDescription<SkeletonPoseValue::Sample>(), "SkeletonPoseValue::Sample",
         {{"mTime", "float"}, {"mRecipTimeToNextSample", "float"}, {"mValues", "DCArray<Transform>"},
          {"mTangents", "DCArray<int>"}}},
        {GetMetaClassDescription<SkeletonPose>(), "SkeletonPose", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.desc->GetTypeName(), String(c.name));
        MetaMemberDescription* m = c.desc->GetFirstMember();
        for (const auto& [name, type] : c.members) {
            ASSERT_NE(m, nullptr) << c.name;
            EXPECT_EQ(std::string(m->mpName), name) << c.name;
            EXPECT_EQ(std::string(m->mpGetTypeDesc()->GetTypeName().c_str()), type) << c.name << "." << name;
            // Only the base class member carries a flag.
            EXPECT_EQ(m->mFlags & 0xFFu, name.rfind("Baseclass_", 0) == 0 ? 0x10u : 0u) << c.name << "." << name;
            m = m->mpNextMember;
        }
        EXPECT_EQ(m, nullptr) << c.name;
    }
    InstallAnimationMixerOperations();
    std::unique_ptr<AnimationMixerBase> mixer(CreateAnimationMixer(GetMetaClassDescription<SkeletonPose>()));
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetValueType(), GetMetaClassDescription<SkeletonPose>());
    EXPECT_EQ(mixer->GetMetaClassDescription()->GetTypeName(), String("AnimationMixer<SkeletonPose>"));
    EXPECT_EQ(CompressedSkeletonPoseKeys().GetValueType(), GetMetaClassDescription<SkeletonPose>());
    EXPECT_EQ(SkeletonPoseValue().GetValueType(), GetMetaClassDescription<SkeletonPose>());
}
