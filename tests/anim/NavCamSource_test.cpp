// The navigation camera's animation source (animations, chores, the empty source) and the
// search for the best-framing time.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "anim/support/NavCamWorld.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"

namespace {

using animtest::NavCamWorld;
using Base = AnimationValueInterfaceBase;

// A camera track: the transform at a time, with every asked time recorded.
struct TrackValue final : Base {
    std::function<Vector3(float)> position;
    std::vector<float> times;
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<Transform>(); }
    void ComputeValue(void* result, PlaybackController*, float time, const float* c) override {
        times.push_back(time);
        auto& r = *static_cast<ComputedValue<Transform>*>(result);
        r.mValue = Transform(Quaternion(), position(time));
        r.mRotationContribution = r.mTranslationContribution = c ? *c : 1.0f;
    }
};

class NavCamSource : public NavCamWorld {
protected:
    // An animation of length in the cache as name; values added unowned (0x20000) when given.
    Animation* MakeAnimation(const char* name, float length, std::vector<Base*> values) {
        MetaClassDescription* desc = GetMetaClassDescription<Animation>();
        auto* animation = static_cast<Animation*>(desc->NewObject());
        animation->mName = Symbol(name);
        animation->mLength = length;
        for (Base* v : values) animation->AddValue(v);
        mRecords.push_back(mCache->CreateHandleObjectInfo(ResourceAddress(name), animation, desc));
        return animation;
    }
    AnimOrChore SourceOf(const char* name) {
        AnimOrChore a;
        HandleObjectInfo* record = nullptr;
        for (const Ptr<HandleObjectInfo>& r : mRecords)
            if (r->GetObjectName() == Symbol(name)) record = r.get();
        if (String(name).ends_with(".chore")) a.SetChore(record);
        else a.SetAnimation(record);
        return a;
    }
    void MakeChore(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<AnimOrChore::Chore>();
        mRecords.push_back(mCache->CreateHandleObjectInfo(ResourceAddress(name), desc->NewObject(), desc));
    }
    void TearDown() override {
        mNav->SetAnimation(AnimOrChore());
        mRecords.clear();
        NavCamWorld::TearDown();
    }

    std::vector<Ptr<HandleObjectInfo>> mRecords;
    TrackValue mTrack; // listed unowned by an animation the cache keeps until TearDown
};

TEST_F(NavCamSource, AChoreGivesTheAnimationOfItsCameraAgent) {
    MakeChore("talk.chore");
    Animation* embedded = MakeAnimation("embedded.anm", 2.5f, {});
    struct Case {
        std::vector<std::string> agents;
        int index; // -1: no instance made
    } cases[] = {
        {{"x", "cam", "default"}, 1},
        {{"x", "default"}, 1},
        {{"x", "y"}, 0},
        {{}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.agents.size());
        mServices.choreAgents = k.agents;
        mServices.instances.assign(4, embedded);
        mServices.made.clear();
        mNav->mbMoving = false;
        const int removedBefore = mServices.removed;
        mNav->SetAnimation(SourceOf("talk.chore"));
        EXPECT_EQ(mServices.removed, removedBefore + 1) << "a previous instance is dropped first";
        if (k.index < 0) {
            EXPECT_TRUE(mServices.made.empty());
            EXPECT_EQ(mNav->mpNavAnimation, nullptr);
        } else {
            EXPECT_EQ(mServices.made, std::vector<int>{k.index});
            EXPECT_EQ(mNav->mpNavAnimation, embedded);
            EXPECT_EQ(mNav->mpController->GetLength(), 2.5f);
        }
        EXPECT_TRUE(mNav->mbMoving);
        EXPECT_TRUE(mNav->mhNavCamAnim.IsLocked());
    }
}

TEST_F(NavCamSource, AnAnimationSourceAndTheEmptySource) {
    auto* fov = static_cast<SingleValue<float>*>(GetMetaClassDescription<SingleValue<float>>()->NewObject());
    fov->mValue = 45.0f;
    fov->SetName(Symbol("Field of View"));
    auto* xform = static_cast<SingleValue<Transform>*>(GetMetaClassDescription<SingleValue<Transform>>()->NewObject());
    xform->SetName(Symbol("absoluteNode"));
    Animation* shot = MakeAnimation("shot.anm", 3.0f, {xform, fov});
    mNav->mbMoving = false;
    mNav->SetAnimation(SourceOf("shot.anm"));
    EXPECT_EQ(mNav->mpNavAnimation, shot);
    EXPECT_EQ(mNav->mpAnimTransformValue, xform);
    EXPECT_EQ(mNav->mpAnimFOVValue, fov);
    EXPECT_EQ(mNav->mpController->GetLength(), 3.0f);
    EXPECT_EQ(mNav->mpFOVValue->mContribution, 1.0f);
    EXPECT_EQ(mNav->mpFOVValue->mValue, 60.0f) << "the camera's field of view";
    EXPECT_TRUE(mNav->mbMoving);

    // The empty source drops everything but leaves mbMoving alone, either way.
    for (bool moving : {false, true}) {
        mNav->SetAnimation(SourceOf("shot.anm"));
        mNav->mbMoving = moving;
        mNav->SetAnimation(AnimOrChore());
        EXPECT_EQ(mNav->mpNavAnimation, nullptr);
        EXPECT_EQ(mNav->mpAnimTransformValue, nullptr);
        EXPECT_EQ(mNav->mpAnimFOVValue, nullptr);
        EXPECT_EQ(mNav->mpFOVValue->mContribution, 0.0f);
        EXPECT_EQ(mNav->mbMoving, moving);
        EXPECT_FALSE(mNav->mhNavCamAnim.IsLocked());
    }

    // Without "absoluteNode" the source's name is reported, and the search answers 0.
    GetEngineConsole()->ClearLines();
    MakeAnimation("nonode.anm", 1.0f, {});
    mNav->SetAnimation(SourceOf("nonode.anm"));
    EXPECT_TRUE(ConsoleSaid("nonode.anm"));
    mNav->mpTarget = mHero;
    EXPECT_EQ(mNav->FindBestTrackTime(Vector3()), 0.0f);
}

TEST_F(NavCamSource, BestTimeSearch) {
    TrackValue& track = mTrack;
    track.SetFlags(Base::eValueNotOwned);
    track.SetName(Symbol("absoluteNode"));
    MakeAnimation("track.anm", 0.35f, {&track});
    mNav->SetAnimation(SourceOf("track.anm"));
    mNav->mpTarget = mHero;

    // A still camera that sees the target: every time ties, the earliest wins; the first
    // pass samples 0, 0.1, 0.2, 0.3, then three finer passes around the best.
    track.position = [](float) { return Vector3(0, 0, -5); };
    EXPECT_EQ(mNav->FindBestTrackTime(Vector3()), 0.0f);
    ASSERT_GE(track.times.size(), 4u);
    const float first[] = {0.0f, 0.1f, 0.2f, 0.3f};
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(track.times[size_t(i)], first[i], 1e-6f);
    int passes = 1;
    for (size_t i = 1; i < track.times.size(); ++i) passes += track.times[i] < track.times[i - 1];
    EXPECT_EQ(passes, 4);

    struct Case {
        float offset;         // camera x = 10 t - offset
        float targetZ;        // 500: beyond the far plane, never visible
        float minTime, maxTime;
        float expected;
    } cases[] = {
        {3, 0, 0, 1000, 0.3f},     // seen straight on at 0.3, refined
        {3, 0, 0, 0.1f, 0.1f},     // the maximum below the best gives it
        {2, 500, 0, 1000, 0.2f},   // never visible: nearest the view axis
        {2, 500, 0.25f, 1000, 0.25f}, // ... clamped to the minimum
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.offset + k.targetZ + k.maxTime);
        track.position = [&](float t) { return Vector3(10 * t - k.offset, 0, -5); };
        mNav->mAnimationMinTime = k.minTime;
        mNav->mAnimationMaxTime = k.maxTime;
        EXPECT_NEAR(mNav->FindBestTrackTime(Vector3(0, 0, k.targetZ)), k.expected, 1e-4f);
    }

    // No target agent: 0.
    mNav->mpTarget = nullptr;
    EXPECT_EQ(mNav->FindBestTrackTime(Vector3()), 0.0f);
}

} // namespace
