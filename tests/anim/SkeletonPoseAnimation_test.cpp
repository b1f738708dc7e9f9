// Pose values inside stored animations, and an animation added to a chore: compressed pose
// data rounded up to 32 bytes of key data, the reflected pose value with the version
// records of the types it reads, pose data outside the format failing the load, and meta
// operation 3 handing the values to a recording chore agent instance.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimatedValueRegistration.h"
#include "anim/Animation.h"
#include "anim/CompressedSkeletonPoseKeys.h"
#include "anim/KeyframedValue.h"
#include "anim/SingleValue.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "anim/SkeletonPoseValue.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/HandleObjectInfo.h"
#include "support/AnimEncoder.h"
#include "support/MixerTestKit.h"
#include "support/PoseEncoder.h"
#include "support/PoseTestKit.h"

namespace {

using namespace posetest;
using anmenc::StoredValue;
using V = AnimationValueInterfaceBase;
using mixertest::PC;

bool Load(Animation& a, const std::vector<uint8_t>& file) {
    MetaStream meta;
    if (!meta.Open(StreamOf(file), MetaStreamInterface::eMode_Read, 0)) return false;
    return Meta::PerformOperation(&a, GetMetaClassDescription<Animation>(), nullptr, MetaOperation_Serialize, &meta) ==
           eMetaOp_Succeed;
}

keyenc::PoseData TwoKeyframes() {
    keyenc::PoseData p;
    for (int i = 0; i < 4; ++i) p.bones.push_back(BoneName(i).GetCRC());
    p.keyTranslationMin = {-8, -1, -1};
    p.keyTranslationScale = {16, 2, 2};
    for (float x : {0.0f, 2.0f}) {
        keyenc::PoseFrame f;
        for (int b = 0; b < 4; ++b) {
            f.t.push_back({x + float(b), 0, 0});
            f.r.push_back({0, 0, 0, 1});
        }
        p.keyframes.push_back(f);
    }
    p.times = {0, 1};
    p.runs = {0, 0, 0}; // an unused third entry: S is not a multiple of 32
    return p;
}

StoredValue PoseRecordValue(const std::vector<uint8_t>& data, const char* name) {
    return {GetMetaClassDescription<CompressedSkeletonPoseKeys>(), keyenc::PoseValueRecord(data),
            {keyenc::PoseKeyDataBytes(uint32_t(data.size()))}, 8u << 24, Symbol(name)};
}

// A reflected pose value with the version records of the types read inside it: the
// value, its entry, its sample, their arrays and the arrays' Transform (a member-wise read
// without them fails).
StoredValue StoredPose(SkeletonPoseValue& value, const char* name) {
    MetaClassDescription* d = GetMetaClassDescription<SkeletonPoseValue>();
    StoredValue v{d, anmenc::StoredFormOf(&value, d), {}, 8u << 24, Symbol(name)};
    v.records = {GetMetaClassDescription<SkeletonPoseValue::BoneEntry>(),
                 GetMetaClassDescription<SkeletonPoseValue::Sample>(), GetMetaClassDescription<DCArray<Transform>>(),
                 GetMetaClassDescription<DCArray<int32_t>>(), GetMetaClassDescription<Transform>()};
    return v;
}

// A value made by its description (engine heap), as an animation deletes it.
template <class T> T* Made() { return static_cast<T*>(GetMetaClassDescription<T>()->NewObject()); }

struct Recorder final : ChoreAgentInstInterface {
    std::vector<V*> values;
    ~Recorder() override {
        for (V* v : values)
            if (v->HasFlags(V::eValueOwnedByMixer)) delete v;
    }
    void AddValue(AddToChoreContext&, V* value) override { values.push_back(value); }
};

class PoseAnimationTest : public mixertest::MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        ThreadScratch::CreateDefault();
        GetMetaClassDescription<CompressedSkeletonPoseKeys>();
        GetMetaClassDescription<SkeletonPoseValue>();
    }
};

} // namespace

TEST_F(PoseAnimationTest, PoseValuesLoadFromAStoredAnimation) {
    const std::vector<uint8_t> data = keyenc::EncodePoseData(TwoKeyframes());
    ASSERT_NE(data.size() % 32, 0u);
    SkeletonPoseValue pose;
    pose.mBones.PushBack({BoneName(2), 0, -1});
    SkeletonPoseValue::Sample s;
    s.mRecipTimeToNextSample = 1.0f;
    s.mValues.PushBack(Transform{Quaternion::Identity, {7, 0, 0}});
    s.mTangents.PushBack(eTangentKnot);
    pose.mSamples.PushBack(s);
    const std::vector<StoredValue> stored = {PoseRecordValue(data, "compressed"), StoredPose(pose, "pose"),
                                             PoseRecordValue(data, "again")};
    for (const StoredValue& one : stored) {
        Animation single;
        EXPECT_TRUE(Load(single, anmenc::EncodeAnimation({}, {one}))) << one.name.DisplayText().c_str();
    }
    Animation a;
    ASSERT_TRUE(Load(a, anmenc::EncodeAnimation({}, stored)));
    ASSERT_EQ(a.GetNumValues(), 3);
    auto* keys = dynamic_cast<CompressedSkeletonPoseKeys*>(a.GetValue(0));
    auto* again = dynamic_cast<CompressedSkeletonPoseKeys*>(a.GetValue(2));
    auto* loadedPose = dynamic_cast<SkeletonPoseValue*>(a.GetValue(1));
    ASSERT_TRUE(keys && again && loadedPose);
    // Each value's key data starts on a 32-byte boundary; the pose data takes S rounded up.
    const auto* block = static_cast<const uint8_t*>(a.GetKeyDataBlock());
    EXPECT_EQ(keys->GetData(), block);
    EXPECT_EQ(again->GetData(), block + keyenc::PoseKeyDataBytes(uint32_t(data.size())));
    EXPECT_EQ(keys->mDataSize, data.size());

    auto skeleton = MakeSkeleton(4);
    PC* c = Playing();
    {
        PoseScope scope(skeleton.get());
        keys->ComputeValue(&scope.rec, c, 0.5f, kFullWeights);
        EXPECT_NEAR(scope.rec.GetBoneTransform(3).mTrans.x, 4.0f, 1e-4f);
        EXPECT_EQ(scope.rec.mContributionState, 1);
    }
    PoseScope scope(skeleton.get());
    loadedPose->ComputeValue(&scope.rec, c, 0.0f, kFullWeights);
    EXPECT_EQ(scope.rec.GetBoneTransform(2).mTrans.x, 7.0f);
}

TEST_F(PoseAnimationTest, PoseDataOutsideTheFormatFailsTheLoad) {
    keyenc::PoseData five = TwoKeyframes();
    five.bones.push_back(BoneName(4).GetCRC()); // B = 5
    keyenc::PoseData runs = TwoKeyframes();
    runs.runs = {1, 0}; // one delta that is not there
    SkeletonPoseValue shortSample;
    shortSample.mBones.PushBack({BoneName(0), 0, -1});
    shortSample.mSamples.PushBack(SkeletonPoseValue::Sample());
    const std::vector<std::vector<StoredValue>> files = {
        {PoseRecordValue(keyenc::EncodePoseData(five), "five")},
        {PoseRecordValue(keyenc::EncodePoseData(runs), "runs")},
        {StoredPose(shortSample, "short")},
    };
    for (const auto& values : files) {
        Animation a;
        EXPECT_FALSE(Load(a, anmenc::EncodeAnimation({}, values))) << values[0].name.DisplayText().c_str();
        EXPECT_EQ(a.GetNumValues(), 0);
    }
}

TEST_F(PoseAnimationTest, AddToChoreHandsTheValuesOverAndLocksTheRecord) {
    // Values with two different keys are not constant.
    auto* volume = Made<KeyframedValue<float>>();
    volume->AddSample(0.0f, 1.0f, eTangentKnot);
    volume->AddSample(1.0f, 2.0f, eTangentKnot);
    volume->SetFlagsHighByte(4);
    auto* constant = Made<SingleValue<float>>();
    constant->SetFlagsHighByte(2);
    auto* hip = Made<KeyframedValue<Transform>>();
    hip->mName = BoneName(0);
    hip->AddSample(0.0f, Transform(), eTangentKnot);
    hip->AddSample(1.0f, Transform{Quaternion::Identity, {1, 0, 0}}, eTangentKnot);
    hip->SetFlags(V::eValueHomogenous);
    hip->SetFlagsHighByte(3);
    auto* loose = Made<KeyframedValue<Transform>>(); // no 0x200: the compound drops it
    loose->SetFlagsHighByte(3);
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress(), nullptr, nullptr);
    ASSERT_NE(record, nullptr);
    record->ModifyRefCount(1);
    struct Case {
        bool noPose;
        uint32_t resourceFlags;
        std::vector<V*> atOnce;
    };
    {
        Animation a;
        for (V* v : std::initializer_list<V*>{volume, constant, hip, loose}) ASSERT_TRUE(a.AddValue(v));
        a.AttachToHandle(record);
        const Case cases[] = {{false, 0, {volume, constant}},
                              {true, 0, {volume}},
                              {false, AddToChoreContext::eResourceNoClass4, {constant}}};
        int locks = 0;
        for (const Case& k : cases) {
            PC* c = Playing();
            if (k.noPose) c->SetFlags(PC::eNoPose);
            Recorder recorder;
            AddToChoreContext context{&recorder, k.resourceFlags, nullptr, c};
            EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<Animation>(), nullptr,
                                             MetaOperation_AddToChore, &context),
                      1);
            ASSERT_EQ(recorder.values.size(), k.atOnce.size() + 1);
            EXPECT_EQ(std::vector<V*>(recorder.values.begin(), recorder.values.end() - 1), k.atOnce);
            auto* compound = dynamic_cast<SkeletonPoseCompoundValue*>(recorder.values.back());
            ASSERT_NE(compound, nullptr);
            EXPECT_EQ(compound->mName, Symbol("SkeletonPose"));
            EXPECT_EQ(compound->GetFlagsHighByte(), 8u);
            ASSERT_EQ(compound->GetAbsoluteEntries().GetSize(), 1);
            EXPECT_EQ(compound->GetAbsoluteEntries()[0].mpValue, hip);
            EXPECT_EQ(c->GetHandleLockCount(), 1);
            EXPECT_EQ(record->GetLockCount(), ++locks);
        }
        a.AttachToHandle(nullptr);
        mControllers.clear();
    }
    PC::UpdateAll(0, 0);
    EXPECT_EQ(record->GetLockCount(), 0);
    record->ModifyRefCount(-1);
    HandleObjectInfo::DestroyUnreferenced();
}
