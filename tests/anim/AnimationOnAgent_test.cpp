// From a stored animation to a posed, animated agent: PlayAnimation on an agent with a
// skeleton, frames stepped as the frame loop steps them (controllers first, then the
// managers with every bit but the skeleton's), the skeleton posed when the renderer asks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "anim/AnimatedPropertyValue.h"
#include "anim/AnimatedValueRegistration.h"
#include "anim/Animation.h"
#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/KeyframedValue.h"
#include "anim/PlaybackController.h"
#include "anim/SkeletonInstanceAnim.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/AnimScriptFamilies.h"
#include "anim/support/KnightRoom.h"
#include "core/EngineLastError.h"
#include "core/ThreadScratch.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/Skeleton.h"
#include "scene/support/SceneStreams.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using PC = PlaybackController;
namespace SIA = SkeletonInstanceAnim;

const Symbol kGlow("Glow");

int32_t gFrame = 1;
int32_t FrameNumber() { return gFrame; }

Transform Compose(const Transform& a, const Transform& b) {
    return {a.mRot * b.mRot, a.mTrans + QuaternionRotateVector(b.mTrans, a.mRot)};
}
Transform Inverse(const Transform& t) {
    const Quaternion r = t.mRot.Conjugate();
    return {r, QuaternionRotateVector(-t.mTrans, r)};
}
Quaternion AboutX(float degrees) {
    const float h = degrees * 3.14159265f / 360.0f;
    return {std::sin(h), 0.0f, 0.0f, std::cos(h)};
}

class AnimationOnAgentTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        ScriptCacheFixture::SetUp();
        ThreadScratch::CreateDefault();
        StartAnimationSystem();
        gFrame = 1;
        ResourceRuntimeHooks::SetFrameCounter(&FrameNumber);
        PC::CollectReleased();
        mBaseline = PC::GetCount();

        Put("module_skeleton.prop", PropertySet());
        Put("two.skl", animtest::TwoBones());
        InitModulePropertyHandles(nullptr);
        SIA::InstallHooks();
        PropertySet knight = animtest::SkeletonClassSet("two.skl");
        knight.SetKeyValue(kGlow, 0.0f, true);
        Put("knight.prop", knight);

        mSpine.AddSample(0.0f, Transform{AboutX(20), Vector3(0, 1, 0)}, eTangentKnot);
        mSpine.AddSample(2.0f, Transform{AboutX(60), Vector3(0, 0, 1)}, eTangentKnot);
        mGlow.AddSample(0.0f, 1.0f, eTangentKnot);
        mGlow.AddSample(2.0f, 5.0f, eTangentKnot);
        MetaClassDescription* transforms = GetMetaClassDescription<KeyframedValue<Transform>>();
        MetaClassDescription* floats = GetMetaClassDescription<KeyframedValue<float>>();
        anmenc::Header header;
        header.length = 2.0f;
        const std::vector<uint8_t> wave = anmenc::EncodeAnimation(
            header, {{transforms, anmenc::StoredFormOf(&mSpine, transforms), {}, 0x03000200u, Symbol("spine")},
                     {floats, anmenc::StoredFormOf(&mGlow, floats), {}, 0x05080000u, kGlow}});
        WriteScript("wave.anm", std::string(wave.begin(), wave.end()));

        mRoom = animtest::KeptRoom(mCache);
    }
    void TearDown() override {
        ScriptManager::Shutdown();
        mRoom->DestroyAgents();
        mRoom->LeaveSceneList();
        mRoom.Clear();
        PC::CollectReleased();
        EXPECT_EQ(PC::GetCount(), mBaseline) << "a controller outlived its holders";
        animtest::RemoveSkeletonHooks();
        ShutdownModulePropertyHandles();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        ClearEngineLastError();
        ScriptCacheFixture::TearDown();
    }
    // The stored form of object as the file name in the script folder.
    template <class T> void Put(const char* name, const T& object) {
        const std::vector<uint8_t> bytes =
            scenetest::StreamBytesOf(const_cast<T*>(&object), GetMetaClassDescription<T>());
        WriteScript(name, std::string(bytes.begin(), bytes.end()));
    }
    // One engine frame's animation steps.
    void Frame(float step) {
        ++gFrame;
        PC::UpdateAll(step, step);
        AnimationManager::UpdateAll(AnimationManager::kFrameTargets);
    }

    KeyframedValue<Transform> mSpine;
    KeyframedValue<float> mGlow;
    Handle<Scene> mRoom;
    int32_t mBaseline = 0;
};

TEST_F(AnimationOnAgentTest, PlayAnimationPosesTheSkeletonAndDrivesThePropertyUntilItEnds) {
    Agent* knight = mRoom->CreateAgent("Knight", Handle<PropertySet>(ResourceAddress("knight.prop")), Vector3(2, 0, 1),
                                       AboutX(-30), false);
    ASSERT_TRUE(knight);
    Agent::ProcessPendingSetups();
    SkeletonInstance* skeleton = knight->mpNode->GetObjData<SkeletonInstance>(Symbol(), false);
    ASSERT_TRUE(skeleton) << "the skeleton module made the instance";

    ASSERT_TRUE(Run("c = PlayAnimation('knight', 'wave')"));
    AnimationManager* manager = knight->mpNode->GetObjData<AnimationManager>(Symbol(), false);
    ASSERT_TRUE(manager);
    ASSERT_EQ(manager->mpControllers.size(), 1u);
    PC* c = manager->mpControllers.begin()->get();
    for (int i = 0; i < 8 && c->GetTime() < 0.5f; ++i) Frame(0.25f);
    ASSERT_EQ(c->GetTime(), 0.5f);

    // The property holds the keys' value at 0.5 s.
    float glow = -1.0f;
    ASSERT_TRUE(knight->mhRuntimeProps->GetKeyValue(kGlow, glow, false));
    EXPECT_FLOAT_EQ(glow, mGlow.Evaluate(0.5f));

    // The renderer asks for the pose, then reads one skinning matrix per bone.
    ++gFrame;
    SIA::Update(*skeleton);
    const Matrix4* m = SIA::GetSkinningMatrices(*skeleton);
    ASSERT_TRUE(m);
    const Skeleton::Entry* e = skeleton->mhSkeleton.GetObject()->mEntries.GetData();
    const Transform sample = mSpine.Evaluate(0.5f);
    // A homogenous sample is in unit bone directions, out through the bone's scale rotation.
    const Transform spineLocal{sample.mRot, QuaternionRotateVector(sample.mTrans * e[1].mBoneLength, e[1].mScaleRotation)};
    const Transform hip{e[0].mLocalQuat, e[0].mLocalPos};
    const Transform skins[] = {Compose(hip, Inverse(e[0].mRestXform)),
                               Compose(Compose(hip, spineLocal), Inverse(e[1].mRestXform))};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        Matrix4 want;
        MatrixRotationTranslation(want, skins[i].mRot, skins[i].mTrans);
        for (int r = 0; r < 4; ++r)
            for (int col = 0; col < 4; ++col) EXPECT_NEAR(m[i].m[r][col], want.m[r][col], 1e-4f);
    }

    // Past the end: the controller completes and leaves every mixer, and is collected.
    for (int i = 0; i < 12 && !manager->mpControllers.empty(); ++i) Frame(0.25f);
    EXPECT_TRUE(manager->mpControllers.empty());
    for (const auto& [key, record] : manager->GetRuntimeRecords()) {
        EXPECT_TRUE(record->GetMixer()->GetActiveValues().IsEmpty());
        EXPECT_TRUE(record->GetMixer()->GetInactiveValues().IsEmpty());
    }
    AnimationMixerBase* pose = SIA::GetAnimData(*skeleton, true)->mpPoseMixer;
    ASSERT_TRUE(pose);
    EXPECT_TRUE(pose->GetActiveValues().IsEmpty());
    EXPECT_TRUE(pose->GetInactiveValues().IsEmpty());
    ASSERT_TRUE(Run("c = nil"));
    PC::CollectReleased();
    EXPECT_EQ(PC::GetCount(), mBaseline) << "collected";
}

} // namespace
