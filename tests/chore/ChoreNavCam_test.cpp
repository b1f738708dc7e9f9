// A navigation camera given a real chore as its source (what CameraSetNavChore writes) plays
// the chore's "default" agent through an agent instance of its own and reads its values; the
// empty source drops the instance.
#include <gtest/gtest.h>

#include <vector>

#include "anim/SingleValue.h"
#include "anim/support/NavCamWorld.h"
#include "chore/Chore.h"
#include "chore/ChoreAgentInst.h"
#include "chore/ChoreMetaClasses.h"
#include "chore/ChoreNavCamServices.h"
#include "core/ComputedValueDerived.h"
#include "meta/IntrinsicTypes.h"

namespace {

class ChoreNavCamTest : public animtest::NavCamWorld {
protected:
    void SetUp() override {
        NavCamWorld::SetUp();
        RegisterChoreMetaClasses();
        SetNavCamServices(&mChoreServices);
    }
    void TearDown() override {
        mNav->SetAnimation(AnimOrChore());
        mRecords.clear();
        NavCamWorld::TearDown();
    }

    ChoreNavCamServices mChoreServices;
    std::vector<Ptr<HandleObjectInfo>> mRecords;
};

} // namespace

TEST_F(ChoreNavCamTest, TheCameraPlaysTheDefaultAgentOfARealChoreAndDropsItForTheEmptySource) {
    MetaClassDescription* desc = GetMetaClassDescription<Chore>();
    auto* chore = static_cast<Chore*>(desc->NewObject());
    chore->mName = "orbit.chore";
    chore->mLength = 3.0f;
    mRecords.push_back(mCache->CreateHandleObjectInfo(ResourceAddress("orbit.chore"), chore, desc));
    chore->AddAgent("guard");
    const int32_t agent = chore->AddAgent("default");
    const int32_t index = chore->AddResource(Symbol("sweep"), nullptr, 0);
    chore->GetAgent(agent)->AddResource(index);
    Animation& control = chore->GetResource(index)->mControlAnimation;
    control.ClearValues();
    auto* track = static_cast<SingleValue<Transform>*>(GetMetaClassDescription<SingleValue<Transform>>()->NewObject());
    track->SetName(Symbol("absoluteNode"));
    track->mValue = Transform(Quaternion(), Vector3(1, 2, 3));
    ASSERT_TRUE(control.AddValue(track));

    AnimOrChore source;
    source.SetChore(mRecords.back().get());
    mNav->SetAnimation(source);
    auto* inst = mNav->GetObjData<ChoreAgentInst>(Symbol(), false);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->GetChoreAgent(), chore->GetAgent(agent)) << "the camera is no chore agent: \"default\" plays";
    EXPECT_EQ(inst->GetAgent(), mCam);
    EXPECT_EQ(mNav->mpNavAnimation, &inst->GetAnimation());
    EXPECT_EQ(mNav->mpController->GetLength(), 3.0f);
    ASSERT_NE(mNav->mpAnimTransformValue, nullptr);
    mNav->mpController->Play();
    ComputedValue<Transform> sample;
    const float weight = 1.0f;
    mNav->mpAnimTransformValue->ComputeValue(&sample, mNav->mpController.get(), 0.5f, &weight);
    EXPECT_EQ(sample.mValue.mTrans, Vector3(1, 2, 3)) << "the chore's value reaches the camera";

    mNav->SetAnimation(AnimOrChore());
    EXPECT_EQ(mNav->GetObjData<ChoreAgentInst>(Symbol(), false), nullptr);
    EXPECT_EQ(mNav->mpNavAnimation, nullptr);
    EXPECT_EQ(mNav->mpAnimTransformValue, nullptr);
}
