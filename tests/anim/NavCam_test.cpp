// The navigation camera's values, its module (attachment, defaults, controller, binding and
// rebinding, the list, ResetAll), its keys, and its copy.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "anim/SingleContributionValue.h"
#include "anim/SingleValue.h"
#include "anim/support/NavCamWorld.h"
#include "core/ComputedValueDerived.h"
#include "meta/Set.h"

namespace {

using animtest::NavCamWorld;
using Base = AnimationValueInterfaceBase;

TEST(NavCamValues, TransformIsConstantAndContributionWeighsFloat) {
    // A new transform value: the identity at weight c, whatever the time.
    SingleValue<Transform> transform;
    for (float time : {0.0f, 3.5f, -1.0f})
        for (float c : {0.0f, 0.25f, 1.0f}) {
            ComputedValue<Transform> r;
            transform.ComputeValue(&r, nullptr, time, &c);
            EXPECT_EQ(r.mValue, Transform()) << time;
            EXPECT_EQ(r.mRotationContribution, c);
            EXPECT_EQ(r.mTranslationContribution, c);
        }

    struct Case {
        float value, contribution, c;
        bool additive;
        float outValue, outAdditive, outWeight;
    } cases[] = {
        {40, 0, 1, false, 40, 0, 0},       // no influence, value still given
        {40, 1, 0.25f, false, 40, 0, 0.25f},
        {40, 0.5f, 0.5f, false, 40, 0, 0.25f},
        {40, 0.5f, 1, true, 0, 20, 0},     // additive: scaled, weight 0
        {40, 1, 1, true, 0, 40, 0},
    };
    for (const Case& k : cases) {
        SingleContributionValue<float> v;
        v.mValue = k.value;
        v.mContribution = k.contribution;
        if (k.additive) v.mFlags = Base::eValueAdditive;
        ComputedValue<float> r;
        r.mValue = r.mAdditiveValue = 0;
        v.ComputeValue(&r, nullptr, 7.0f, &k.c);
        EXPECT_EQ(r.mValue, k.outValue) << k.contribution << " " << k.c;
        EXPECT_EQ(r.mAdditiveValue, k.outAdditive) << k.contribution << " " << k.c;
        EXPECT_EQ(r.mContribution, k.outWeight) << k.contribution << " " << k.c;
    }

    // Its description has the base part only and no serializer of its own.
    MetaClassDescription* d = GetMetaClassDescription<SingleContributionValue<float>>();
    EXPECT_EQ(d->GetTypeName(), String("SingleContributionValue<float>"));
    ASSERT_NE(d->GetFirstMember(), nullptr);
    EXPECT_STREQ(d->GetFirstMember()->mpName, "Baseclass_AnimationValueInterfaceBase");
    EXPECT_EQ(d->GetFirstMember()->mpNextMember, nullptr);
    EXPECT_EQ(d->FindOperation(MetaOperation_Serialize), nullptr);
    auto* made = static_cast<SingleContributionValue<float>*>(d->NewObject());
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->mValue, 0.0f);
    EXPECT_EQ(made->mContribution, 1.0f);
    d->DeleteObject(made);
}

class NavCamModule : public NavCamWorld {};

TEST_F(NavCamModule, NeedsBothModuleFilesAndTakesTheDefaults) {
    // Only the nav-camera file: no NavCam (and no camera).
    Handle<PropertySet> navOnly = StoredSet("navonly.prop", [](PropertySet& set) {
        set.AddParent(GetModulePropertyHandle(eModuleFile_NavCam), false);
    });
    Agent* lone = mRoom->CreateAgent("lone", navOnly, Vector3(), Quaternion(), false);
    ASSERT_TRUE(lone);
    EXPECT_EQ(NavOf(lone), nullptr);
    EXPECT_FALSE(mMovers.Logged("Make lone"));

    // Both: a Mover, an AnimationManager and the NavCam on the root node.
    Node* root = mCam->mpNode;
    EXPECT_TRUE(mMovers.Logged("Make cam"));
    AnimationManager* manager = root->GetObjData<AnimationManager>(Symbol(), false);
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(manager->mpAgent, mCam);
    EXPECT_TRUE(Logged("AnimationManager::ApplyAnimation -1 cam"));
    EXPECT_EQ(mNav->mpAgent, mCam);
    EXPECT_EQ(mNav->mpCamera, CameraOf(mCam));

    // The file holds the 22 keys; the NavCam took their values.
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("module_nav_cam.prop"), stored));
    Set<Symbol> keys;
    stored.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 22u);
    EXPECT_EQ(mNav->mMode, NavCam::eLookAt);
    EXPECT_EQ(mNav->mHorizontalTriggerPercentage, 0.4f);
    EXPECT_EQ(mNav->mVerticalTriggerPercentage, 0.4f);
    EXPECT_EQ(mNav->mTargetNodeName, String("LookHere"));
    EXPECT_EQ(mNav->mTargetOffset, Vector3(0, 0, 0.5f));
    EXPECT_EQ(mNav->mDampenValue, 5.0f);
    EXPECT_TRUE(mNav->mbResetOnActivate);
    EXPECT_TRUE(mNav->mbResetPending);
    EXPECT_EQ(mNav->mDynamicConversationReferenceAgent, String("cam_nav"));
    EXPECT_EQ(mNav->mDynamicConversationDistance, 2.0f);
    EXPECT_EQ(mNav->mAnimationMaxTime, 1000.0f);
    EXPECT_EQ(mNav->mOrbitMin.mR, 0.0001f);
    EXPECT_EQ(mNav->mOrbitMin.mTheta, -99999.0f);
    EXPECT_EQ(mNav->mOrbitMax.mR, 9999.0f);
    EXPECT_EQ(mNav->mOrbitMax.mPhi, 99999.0f);
    EXPECT_EQ(mNav->mOrbitFlags & 0x3u, 0x3u);

    // The internal controller and the two own values.
    PlaybackController* c = mNav->mpController.get();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetName(), Symbol("cam - Internal NavCam controller"));
    EXPECT_EQ(c->GetPriority(), -1000);
    EXPECT_EQ(c->GetLength(), 1.0f);
    EXPECT_TRUE(c->HasFlags(PlaybackController::eLooping));
    EXPECT_FALSE(c->HasFlags(PlaybackController::eActive));
    ASSERT_EQ(mNav->GetNumValues(), 2);
    EXPECT_EQ(mNav->GetValue(0)->GetName(), Symbol("absoluteNode"));
    EXPECT_EQ(mNav->GetValue(0)->GetFlagsHighByte(), 4u);
    EXPECT_EQ(mNav->GetValue(1)->GetName(), Symbol("Field of View"));
    EXPECT_EQ(mNav->GetValue(1)->GetFlagsHighByte(), 5u);
    EXPECT_TRUE(mNav->GetValue(1)->HasFlags(0x100000));
    EXPECT_EQ(mNav->mpFOVValue->mContribution, 0.0f);
    EXPECT_EQ(Goal().mTrans, Vector3(0, 0, -5)) << "the node's world placement";

    // The mode's description.
    MetaClassDescription* mode = GetMetaClassDescription<NavCam::EnumMode>();
    EXPECT_EQ(mode->GetTypeName(), String("NavCam::EnumMode"));
}

TEST_F(NavCamModule, ListRebindingAndResetAll) {
    Agent* second = mRoom->CreateAgent("cam2", mNavClass, Vector3(), Quaternion(), false);
    NavCam* other = NavOf(second);
    ASSERT_TRUE(other);
    NavCam::List& list = NavCam::GetList();
    EXPECT_EQ(list.GetHead(), mNav);
    EXPECT_EQ(NavCam::List::Next(mNav), other);
    EXPECT_EQ(list.GetTail(), other);

    // Rebinding to another agent: the first controller is killed, its callbacks go.
    PropertySet* firstSet = Props(mCam);
    Ptr<PlaybackController> firstController = mNav->mpController;
    mNav->mOrbitFlags = 0x7;
    mNav->SetAgent(second);
    EXPECT_TRUE(firstController->HasFlags(PlaybackController::eCompleted));
    EXPECT_NE(mNav->mpController, firstController);
    EXPECT_FALSE(firstSet->HasKeyCallback(NavCamKey::kMode));
    EXPECT_FALSE(firstSet->HasKeyCallback(NavCamKey::kOrbitMax));
    EXPECT_EQ(mNav->mOrbitFlags, 0x3u) << "cleared, then the new agent's limits arrive again";
    SetKey(mCam, "NavCam - Dampen", 9.0f);
    EXPECT_EQ(mNav->mDampenValue, 5.0f);
    SetKey(second, "NavCam - Dampen", 7.0f);
    EXPECT_EQ(mNav->mDampenValue, 7.0f);
    firstController = nullptr;

    mNav->mbResetPending = other->mbResetPending = false;
    scenetest::FakeWindow::renderDelay = 0;
    NavCam::ResetAll();
    EXPECT_TRUE(mNav->mbResetPending);
    EXPECT_TRUE(other->mbResetPending);
    EXPECT_EQ(scenetest::FakeWindow::renderDelay, 1);

    // Destroying the first leaves the second alone in the list.
    mCam->mpNode->RemoveObjData<NavCam>(Symbol());
    mNav = nullptr;
    EXPECT_EQ(list.GetHead(), other);
    EXPECT_EQ(list.GetTail(), other);
}

TEST_F(NavCamModule, KeysReachTheFields) {
    struct Case {
        float set, stored;
    } times[] = {{-3, 0}, {0.5f, 0.5f}, {5, 1}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& k : times) {
        SetKey(mCam, "NavCam - Animation Time", k.set);
        EXPECT_EQ(mNav->mAnimationTime, k.stored) << k.set;
        EXPECT_EQ(mNav->mpController->GetTime(), k.stored) << k.set;
    }

    // Limits known: the offset is clamped at once.
    SetKey(mCam, "NavCam - Orbit Min", Polar(1, -1, -1));
    SetKey(mCam, "NavCam - Orbit Max", Polar(4, 1, 1));
    SetKey(mCam, "NavCam - Orbit Offset", Polar(5, 2, 0));
    EXPECT_EQ(mNav->mOrbitPos.mR, 4.0f);
    EXPECT_EQ(mNav->mOrbitPos.mTheta, 1.0f);
    EXPECT_EQ(mNav->mOrbitPos.mPhi, 0.0f);

    // Before the limits: it waits, and the next frame applies it clamped.
    mNav->mOrbitFlags = 0;
    SetKey(mCam, "NavCam - Orbit Offset", Polar(0.5f, -3, 0.25f));
    EXPECT_EQ(mNav->mOrbitPos.mR, 4.0f);
    mNav->mOrbitFlags = 0x3;
    Activate();
    NavCam::UpdateAll();
    EXPECT_EQ(mNav->mOrbitPos.mR, 1.0f);
    EXPECT_EQ(mNav->mOrbitPos.mTheta, -1.0f);
    EXPECT_EQ(mNav->mOrbitPos.mPhi, 0.25f);
    EXPECT_TRUE(mNav->mOrbitFlags & 0x4);

    // A new target name is looked up at the next step only.
    SetKey(mCam, "NavCam - Target Agent", String("hero"));
    EXPECT_FALSE(mNav->mbTargetResolved);
    EXPECT_EQ(mNav->mpTarget.Get(), nullptr);
    NavCam::UpdateAll();
    EXPECT_EQ(mNav->mpTarget.Get(), mHero);
    SetKey(mCam, "NavCam - Target Agent", String("nobody"));
    EXPECT_EQ(mNav->mpTarget.Get(), mHero);
    NavCam::UpdateAll();
    EXPECT_EQ(mNav->mpTarget.Get(), nullptr);
    EXPECT_TRUE(ConsoleSaid("nobody")) << "a name no agent has is reported";

    struct Flag {
        const char* key;
        bool NavCam::*field;
    } flags[] = {{"NavCam - Locked", &NavCam::mbLocked},
                 {"NavCam - Orbit Relative", &NavCam::mbOrbitRelative},
                 {"NavCam - Always Active", &NavCam::mbAlwaysActive}};
    for (const Flag& f : flags) {
        SetKey(mCam, f.key, true);
        EXPECT_TRUE(mNav->*f.field) << f.key;
        SetKey(mCam, f.key, false);
        EXPECT_FALSE(mNav->*f.field) << f.key;
    }
    mNav->mbResetPending = false;
    SetKey(mCam, "NavCam - Reset on Activate", false);
    SetKey(mCam, "NavCam - Reset on Activate", true);
    EXPECT_TRUE(mNav->mbResetPending);

    // The mode setter of the set: without createIfAbsent only an existing key is written.
    PropertySet loose;
    const NavCam::EnumMode orbit(NavCam::eOrbit);
    SetNavCamModeKey(loose, NavCamKey::kMode, &orbit, false);
    EXPECT_FALSE(loose.HasKey(NavCamKey::kMode, true));
    SetNavCamModeKey(loose, NavCamKey::kMode, &orbit, true);
    NavCam::EnumMode back;
    EXPECT_TRUE(loose.GetKeyValue(NavCamKey::kMode, back, false) && back.mVal == NavCam::eOrbit);
}

TEST_F(NavCamModule, ACopyOwnsItsValuesAndStaysOutOfTheList) {
    mNav->mpTransformValue->SetValue(Transform(Quaternion(), Vector3(1, 2, 3)));
    MetaClassDescription* d = GetMetaClassDescription<NavCam>();
    alignas(NavCam) unsigned char place[sizeof(NavCam)];
    d->CopyConstructObject(place, mNav);
    auto* copy = reinterpret_cast<NavCam*>(place);
    EXPECT_EQ(copy->mpController, nullptr);
    EXPECT_FALSE(NavCam::GetList().IsLinked(copy));
    ASSERT_EQ(copy->GetNumValues(), 2);
    EXPECT_NE(copy->mpTransformValue, mNav->mpTransformValue);
    EXPECT_EQ(copy->mpTransformValue->mValue.mTrans, Vector3(1, 2, 3));
    EXPECT_EQ(copy->mDampenValue, mNav->mDampenValue);
    d->DestroyObject(copy);

    // The source keeps its values, controller and callbacks.
    ASSERT_EQ(mNav->GetNumValues(), 2);
    EXPECT_FALSE(mNav->mpController->HasFlags(PlaybackController::eCompleted));
    EXPECT_TRUE(Props(mCam)->HasKeyCallback(NavCamKey::kMode));
    Activate();
    NavCam::UpdateAll();
    EXPECT_EQ(mNav->mpTransformValue->mValue.mTrans, Vector3(0, 0, -5));
}

TEST_F(NavCamModule, DescribingTheControllerLeavesAnmFilesToAnimations) {
    // A NavCam is an animation in memory only: describing it must not claim "anm", or
    // loading a stored animation would make a camera controller.
    MetaClassDescription* nav = GetMetaClassDescription<NavCam>();
    EXPECT_EQ(nav->GetExtension(), nullptr);
    for (int i = 0; i < 2; ++i) // the look-up moves what it finds to the front
        EXPECT_EQ(MetaClassDescription::FindByExtension("anm"), GetMetaClassDescription<Animation>());
}

} // namespace
