// An animation's values handed to a chore agent instance: what is left out, single bones
// gathered into one compound handed over last, the others at once and in order, the
// handle lock on the controller.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "anim/AddToChore.h"
#include "anim/AnimationMixer.h"
#include "anim/SkeletonPoseCompoundValue.h"
#include "resource/HandleObjectInfo.h"
#include "support/MixerTestKit.h"

namespace {

using V = AnimationValueInterfaceBase;
using mixertest::PC;

struct Value final : AnimationValueInterfaceBase {
    bool constant = false;
    Value(const char* name, uint32_t kind, uint32_t flags = 0, bool isConstant = false) : constant(isConstant) {
        mName = Symbol(name);
        SetFlags(flags);
        SetFlagsHighByte(kind);
    }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Transform>(); }
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
    bool IsConstantValue() override { return constant; }
};

// Records what it is given; deletes the owned values it receives.
struct Recorder final : ChoreAgentInstInterface {
    std::vector<AnimationValueInterfaceBase*> values;
    ~Recorder() override {
        for (AnimationValueInterfaceBase* v : values)
            if (v->HasFlags(V::eValueOwnedByMixer)) delete v;
    }
    void AddValue(AddToChoreContext& context, AnimationValueInterfaceBase* value) override {
        EXPECT_NE(context.mpController, nullptr);
        values.push_back(value);
    }
};

class AddToChoreTest : public mixertest::MixerTest {};

} // namespace

TEST_F(AddToChoreTest, ValuesGoAtOnceAndSingleBonesAsOneCompoundAfterThem) {
    Value volume("volume", 4);
    Value still("still", 2, 0, true);
    Value hip("hip", 3, V::eValueHomogenous);
    Value plainBone("plainBone", 3); // no 0x200: the compound drops it
    AnimationMixer<Transform> boneMixer; // class 3 but a mixer: at once
    boneMixer.SetFlagsHighByte(3);
    Value knee("knee", 3, V::eValueHomogenous | V::eValueAdditive);
    Value face("face", 8);
    const std::vector<AnimationValueInterfaceBase*> animation = {&volume, &still, &hip, &plainBone,
                                                                 &boneMixer, &knee, &face};
    struct Case {
        bool noPose;
        uint32_t resourceFlags;
        std::vector<AnimationValueInterfaceBase*> atOnce;
    };
    const Case cases[] = {
        {false, 0, {&volume, &still, &boneMixer, &face}},
        {true, 0, {&volume, &boneMixer, &face}},
        {false, AddToChoreContext::eResourceNoClass4, {&still, &boneMixer, &face}},
    };
    for (const Case& c : cases) {
        PC* controller = Playing();
        if (c.noPose) controller->SetFlags(PC::eNoPose);
        Recorder recorder;
        AddToChoreContext context{&recorder, c.resourceFlags, nullptr, controller};
        AddToChoreGatherer gatherer(context, nullptr);
        for (AnimationValueInterfaceBase* v : animation) gatherer.Add(v);
        EXPECT_EQ(recorder.values, c.atOnce) << "nothing waits for the end but the compound";
        EXPECT_EQ(gatherer.Finish(), 1);
        ASSERT_EQ(recorder.values.size(), c.atOnce.size() + 1);
        auto* compound = dynamic_cast<SkeletonPoseCompoundValue*>(recorder.values.back());
        ASSERT_NE(compound, nullptr);
        EXPECT_EQ(compound->mName, Symbol("SkeletonPose"));
        EXPECT_EQ(compound->GetFlagsHighByte(), 8u);
        EXPECT_TRUE(compound->HasFlags(V::eValueOwnedByMixer));
        ASSERT_EQ(compound->GetAbsoluteEntries().GetSize(), 1);
        EXPECT_EQ(compound->GetAbsoluteEntries()[0].mpValue, &hip);
        EXPECT_EQ(compound->GetAbsoluteEntries()[0].mWeight, 1.0f);
        ASSERT_EQ(compound->GetAdditiveEntries().GetSize(), 1);
        EXPECT_EQ(compound->GetAdditiveEntries()[0].mpValue, &knee);
    }
}

TEST_F(AddToChoreTest, NoBonesNoCompoundAndTheHandleStaysLockedOnTheController) {
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress(), nullptr, nullptr);
    ASSERT_NE(record, nullptr);
    record->ModifyRefCount(1);
    {
        PC* controller = Playing();
        Value volume("volume", 4); // outlives the recorder, which reads it when it goes
        Recorder recorder;
        AddToChoreContext context{&recorder, 0, nullptr, controller};
        AddToChoreGatherer gatherer(context, record);
        gatherer.Add(&volume);
        gatherer.Add(nullptr);
        EXPECT_EQ(gatherer.Finish(), 1);
        EXPECT_EQ(recorder.values, (std::vector<AnimationValueInterfaceBase*>{&volume}));
        EXPECT_EQ(controller->GetHandleLockCount(), 1);
        EXPECT_EQ(record->GetLockCount(), 1);
        // Without an agent instance a compound made is deleted, not leaked.
        Value hip("hip", 3, V::eValueHomogenous);
        AddToChoreContext nobody{nullptr, 0, nullptr, controller};
        AddToChoreGatherer lost(nobody, nullptr);
        lost.Add(&hip);
        EXPECT_EQ(lost.Finish(), 1);
        mControllers.clear();
    }
    PC::UpdateAll(0, 0);
    EXPECT_EQ(record->GetLockCount(), 0);
    record->ModifyRefCount(-1);
    HandleObjectInfo::DestroyUnreferenced();
}
