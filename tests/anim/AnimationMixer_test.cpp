// Typed mixers: operations 7 and 48, the computed-value box, and the mixing rules of
// continuous, rotation, discrete and handle values, with real controllers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "anim/AnimOrChore.h"
#include "anim/AnimationMixerHandles.h"
#include "anim/PhonemeKey.h"
#include "anim/ResourceStandIns.h"
#include "core/BlockPool.h"
#include "meta/Meta.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Scene.h"
#include "script/ScriptEnum.h"
#include "anim/support/MixerTestKit.h"

namespace {

using namespace mixertest;
using V = AnimationValueInterfaceBase;

constexpr float kHalfRoot = 0.70710678f;
const Quaternion kZ90{0.0f, 0.0f, kHalfRoot, kHalfRoot};

// The angle of a unit rotation about z, in degrees.
float ZDegrees(const Quaternion& q) { return 2.0f * std::atan2(q.z, q.w) * 57.2957795f; }

using OperationTest = MixerTest;

TEST_F(OperationTest, CreateAnimationMixerMakesAnEmptyMixerUnlessTheInputIsSet) {
    MetaClassDescription* d = GetMetaClassDescription<Vector3>();
    MetaCreateAnimationMixerArgs args;
    ASSERT_EQ(Meta::PerformOperation(nullptr, d, nullptr, MetaOperation_CreateAnimationMixer, &args), eMetaOp_Succeed);
    ASSERT_NE(args.mpMixer, nullptr);
    EXPECT_EQ(args.mpMixer->GetValueType(), d);
    EXPECT_EQ(args.mpMixer->GetMetaClassDescription()->GetTypeName(), "AnimationMixer<Vector3>");
    EXPECT_EQ(args.mpMixer->GetMinAdditivePriority(), AnimationMixerBase::kNoAdditivePriority);
    EXPECT_EQ(args.mpMixer->GetFlags(), 0u);
    EXPECT_NE(args.mpMixer->GetMetaClassDescription()->GetMemberDescription("Baseclass_AnimationValueInterfaceBase"),
              nullptr);
    delete args.mpMixer;

    int input = 1;
    MetaCreateAnimationMixerArgs refused;
    refused.mpInput = &input;
    EXPECT_EQ(Meta::PerformOperation(nullptr, d, nullptr, MetaOperation_CreateAnimationMixer, &refused),
              eMetaOp_Succeed);
    EXPECT_EQ(refused.mpMixer, nullptr);

    // A type without the operation has no mixer and no computed value.
    MetaCreateAnimationMixerArgs none;
    EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<Vector2>(), nullptr,
                                     MetaOperation_CreateAnimationMixer, &none),
              eMetaOp_Fail);
    EXPECT_EQ(none.mpMixer, nullptr);
    EXPECT_EQ(CreateComputedValue(GetMetaClassDescription<Vector2>()), nullptr);

    // The description's lifecycle takes pool blocks and constructs empty mixers.
    MetaClassDescription* md = GetMetaClassDescription<AnimationMixer<float>>();
    void* made = md->NewObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(static_cast<AnimationMixer<float>*>(made)->GetActiveValues().IsEmpty());
    md->DeleteObject(made);
}

TEST_F(OperationTest, ComputedValueTakesTheBufferOnlyWhenItFitsAndStartsAtTheInitialState) {
    using Box = ComputedValueDerived<Quaternion>;
    alignas(Box) unsigned char exact[sizeof(Box)];
    const Quaternion initial(0.0f, 1.0f, 0.0f, 0.0f);
    ComputedValueBase* inPlace =
        CreateComputedValue(GetMetaClassDescription<Quaternion>(), &initial, exact, sizeof exact);
    ASSERT_EQ(static_cast<void*>(inPlace), static_cast<void*>(exact));
    auto* record = static_cast<ComputedValue<Quaternion>*>(inPlace->GetComputedValue());
    EXPECT_EQ(record->mValue, initial);
    EXPECT_EQ(record->mAdditiveValue, Quaternion::Identity);
    EXPECT_EQ(record->mContribution, 0.0f);
    EXPECT_EQ(record->mAdditivePassThrough, 1.0f);
    ComputedValueBase::Release(inPlace);

    BlockPool* pool = BlockPool::FindForSize(sizeof(Box));
    ASSERT_NE(pool, nullptr);
    const size_t inUse = pool->GetBytesInUse();
    ComputedValueBase* pooled = CreateComputedValue(GetMetaClassDescription<Quaternion>(), nullptr, exact, sizeof exact - 1);
    ASSERT_NE(pooled, nullptr);
    EXPECT_NE(static_cast<void*>(pooled), static_cast<void*>(exact));
    EXPECT_EQ(pool->GetBytesInUse(), inUse + pool->GetBlockSize());
    EXPECT_EQ(static_cast<ComputedValue<Quaternion>*>(pooled->GetComputedValue())->mValue, Quaternion(0, 0, 0, 0));
    ComputedValueBase::Release(pooled);
    EXPECT_EQ(pool->GetBytesInUse(), inUse);

    // Initial states of the other maths types.
    auto* color = static_cast<ComputedValueDerived<Color>*>(CreateComputedValue(GetMetaClassDescription<Color>()));
    auto* polar = static_cast<ComputedValueDerived<Polar>*>(CreateComputedValue(GetMetaClassDescription<Polar>()));
    auto* tr = static_cast<ComputedValueDerived<Transform>*>(CreateComputedValue(GetMetaClassDescription<Transform>()));
    ASSERT_TRUE(color && polar && tr);
    EXPECT_EQ(color->mValue, Color(0, 0, 0, 0));
    EXPECT_EQ(color->mAdditiveValue, Color(0, 0, 0, 1));
    EXPECT_EQ(polar->mAdditiveValue.mR, 1.0f);
    EXPECT_EQ(tr->mValue.mRot, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(tr->mAdditiveValue.mRot, Quaternion::Identity);
    EXPECT_EQ(tr->mTranslationContribution + tr->mRotationContribution, 0.0f);
    for (ComputedValueBase* v : std::initializer_list<ComputedValueBase*>{color, polar, tr}) ComputedValueBase::Release(v);
}

TEST_F(OperationTest, ContributionAndApplyByType) {
    ComputedValueDerived<float> f;
    f.mContribution = 0.3f;
    EXPECT_EQ(f.GetContribution(), 1.0f);
    ComputedValueDerived<Transform> t;
    t.mTranslationContribution = 0.2f;
    t.mRotationContribution = 0.7f;
    EXPECT_FLOAT_EQ(t.GetContribution(), 0.7f);

    // Transform: translation by its own contribution, rotation slerped by the other.
    t.mValue = Transform(kZ90, Vector3(10, 0, 0));
    t.mTranslationContribution = 0.5f;
    t.mRotationContribution = 1.0f;
    Transform target;
    t.ApplyToValue(&target, 1.0f);
    EXPECT_FLOAT_EQ(target.mTrans.x, 5.0f);
    EXPECT_NEAR(ZDegrees(target.mRot), 90.0f, 1e-3f);

    ComputedValueDerived<int32_t> i;
    i.mValue = 3;
    i.mContribution = 0.5f;
    int32_t ten = 10;
    i.ApplyToValue(&ten, 1.0f);
    EXPECT_EQ(ten, 7);

    ComputedValueDerived<Vector3> v;
    v.mValue = Vector3(2, 4, 6);
    v.mContribution = 0.5f;
    Vector3 zero;
    v.ApplyToValue(&zero, 1.0f);
    EXPECT_EQ(zero, Vector3(1, 2, 3));

    ComputedValueDerived<ScriptEnum> e;
    e.mValue.mCurValue = "open";
    ScriptEnum shut{"shut"};
    e.mContribution = 0.4f;
    e.ApplyToValue(&shut, 1.0f);
    EXPECT_EQ(shut.mCurValue, "shut");
    e.mContribution = 0.5f;
    e.ApplyToValue(&shut, 1.0f);
    EXPECT_EQ(shut.mCurValue, "open");

    // A handle is copied whatever the contribution.
    HandleObjectInfo* info = HandleObjectInfo::Create(ResourceAddress("apply.scene"), GetMetaClassDescription<Scene>(), nullptr);
    ASSERT_NE(info, nullptr);
    {
        ComputedValueDerived<Handle<Scene>> h;
        h.mValue = Handle<Scene>(info);
        Handle<Scene> empty;
        h.ApplyToValue(&empty, 1.0f);
        EXPECT_EQ(empty.GetHandleObjectInfo(), info);
        EXPECT_EQ(h.GetContribution(), 0.0f);
    }
    HandleObjectInfo::DestroyUnreferenced();
}

// ---- continuous

using ContinuousTest = MixerTest;

struct FloatEntry {
    int32_t priority;
    float contribution;
    float value;
};
struct FloatCase {
    const char* name;
    std::vector<FloatEntry> entries;  // in insertion order; a fresh mixer lists ties newest first
    float value, contribution;
};

TEST_F(ContinuousTest, FloatGroupsAverageAndLayer) {
    const FloatCase cases[] = {
        {"one full entry", {{0, 1.0f, 4.0f}}, 4.0f, 1.0f},
        {"one group, two halves", {{0, 0.5f, 0.0f}, {0, 0.5f, 10.0f}}, 5.0f, 0.5f},
        {"half over full", {{0, 1.0f, 0.0f}, {10, 0.5f, 10.0f}}, 5.0f, 1.0f},
        {"stronger group hides a weaker one below", {{0, 0.3f, 0.0f}, {10, 0.5f, 10.0f}}, 10.0f, 0.5f},
        {"weights within a group", {{0, 0.25f, 0.0f}, {0, 0.75f, 8.0f}}, 6.0f, 0.75f},
    };
    for (const FloatCase& c : cases) {
        std::vector<std::unique_ptr<TestValue<float>>> values;
        AnimationMixer<float> m;
        for (const FloatEntry& e : c.entries) {
            values.push_back(std::make_unique<TestValue<float>>(e.value, e.contribution));
            m.AddValue(Playing(e.priority), values.back().get(), kFullWeights, 1);
        }
        const ComputedValue<float> out = MixOf(m, -1.0f);
        EXPECT_FLOAT_EQ(out.mValue, c.value) << c.name;
        EXPECT_FLOAT_EQ(out.mContribution, c.contribution) << c.name;
        EXPECT_FLOAT_EQ(out.mAdditivePassThrough, 1.0f) << c.name;
        for (auto& ctl : mControllers) m.RemoveValues(ctl.get());
    }
}

TEST_F(ContinuousTest, AFullPlainGroupStopsTheWalk) {
    TestValue<float> top(1.0f), below(2.0f);
    AnimationMixer<float> m;
    m.AddValue(Playing(0), &below, kFullWeights, 1);
    m.AddValue(Playing(5), &top, kFullWeights, 1);
    EXPECT_FLOAT_EQ(MixOf(m).mValue, 1.0f);
    EXPECT_EQ(top.evaluations, 1);
    EXPECT_EQ(below.evaluations, 0);
    for (auto& c : mControllers) m.RemoveValues(c.get());
}

TEST_F(ContinuousTest, AdditiveMixOfTheCoveringGroupDecidesWhetherLowerAdditiveShows) {
    for (float mix : {0.0f, 1.0f}) {
        TestValue<float> top(1.0f), add;
        add.additive = 2.0f;
        add.SetFlags(V::eValueAdditive);
        AnimationMixer<float> m;
        m.AddValue(Playing(5), &add, kFullWeights, 1);
        m.AddValue(Playing(10, 1.0f, mix), &top, kFullWeights, 1);
        const ComputedValue<float> out = MixOf(m);
        EXPECT_FLOAT_EQ(out.mAdditiveValue, mix == 0.0f ? 0.0f : 2.0f) << mix;
        EXPECT_EQ(add.evaluations, mix == 0.0f ? 0 : 1) << mix;
        EXPECT_FLOAT_EQ(out.mValue, 1.0f);
        EXPECT_FLOAT_EQ(out.mAdditivePassThrough, mix);
        for (auto& c : mControllers) m.RemoveValues(c.get());
        mControllers.clear();
    }
}

TEST_F(ContinuousTest, ADroppedEntryStaysOutOfTheAverageButLowersThePassThrough) {
    TestValue<float> kept(4.0f), faint(100.0f, 1e-5f), add;
    faint.passThrough = 0.5f;
    add.SetFlags(V::eValueAdditive);
    AnimationMixer<float> m;
    PC* c = Playing(3);
    m.AddValue(c, &add, kFullWeights, 1);
    m.AddValue(c, &faint, kFullWeights, 1);
    m.AddValue(c, &kept, kFullWeights, 1);
    const ComputedValue<float> out = MixOf(m);
    EXPECT_FLOAT_EQ(out.mValue, 4.0f);
    EXPECT_FLOAT_EQ(out.mContribution, 1.0f);
    EXPECT_FLOAT_EQ(out.mAdditivePassThrough, 0.5f);
    m.RemoveValues(c);
}

TEST_F(ContinuousTest, IntTermsAndLayersTruncateTowardZero) {
    struct Case {
        int32_t a, b, result;
    } const cases[] = {{3, 4, 3}, {-7, 0, -3}, {7, 0, 3}};
    for (const Case& k : cases) {
        TestValue<int32_t> a(k.a, 0.5f), b(k.b, 0.5f);
        AnimationMixer<int32_t> m;
        PC* c = Playing();
        m.AddValue(c, &a, kFullWeights, 1);
        m.AddValue(c, &b, kFullWeights, 1);
        EXPECT_EQ(MixOf(m).mValue, k.result) << k.a << " and " << k.b;
        m.RemoveValues(c);
    }
    // Layering: 10 below, 3 above at half: 10 + trunc(-7 * 0.5) = 7.
    TestValue<int32_t> low(10), high(3, 0.5f);
    AnimationMixer<int32_t> m;
    m.AddValue(Playing(0), &low, kFullWeights, 1);
    m.AddValue(Playing(1), &high, kFullWeights, 1);
    EXPECT_EQ(MixOf(m).mValue, 7);
    for (auto& c : mControllers) m.RemoveValues(c.get());
}

TEST_F(ContinuousTest, ColorAndPolarKeepTheAdditiveIdentityVectorsSumIt) {
    TestValue<Color> color;
    color.additive = Color(1, 1, 1, 0);
    color.SetFlags(V::eValueAdditive);
    TestValue<Polar> polar;
    polar.additive = Polar(5, 1, 1);
    polar.SetFlags(V::eValueAdditive);
    TestValue<Vector3> vec, vecAdd;
    vec.value = Vector3(1, 2, 3);
    vecAdd.additive = Vector3(1, 0, 0);
    vecAdd.SetFlags(V::eValueAdditive);
    AnimationMixer<Color> mc;
    AnimationMixer<Polar> mp;
    AnimationMixer<Vector3> mv;
    PC* c = Playing();
    mc.AddValue(c, &color, kFullWeights, 1);
    mp.AddValue(c, &polar, kFullWeights, 1);
    mv.AddValue(c, &vec, kFullWeights, 1);
    mv.AddValue(c, &vecAdd, kFullWeights, 1);
    EXPECT_EQ(MixOf(mc).mAdditiveValue, Color(0, 0, 0, 1));
    const ComputedValue<Polar> p = MixOf(mp);
    EXPECT_EQ(p.mAdditiveValue.mR, 1.0f);
    EXPECT_EQ(p.mAdditiveValue.mTheta, 0.0f);
    const ComputedValue<Vector3> v = MixOf(mv);
    EXPECT_EQ(v.mValue, Vector3(1, 2, 3));
    EXPECT_EQ(v.mAdditiveValue, Vector3(1, 0, 0));
    mc.RemoveValues(c);
    mp.RemoveValues(c);
    mv.RemoveValues(c);
}

TEST_F(ContinuousTest, SkipPausedLeavesTheResultAloneWhenItsOnlyRootIsPaused) {
    TestValue<float> v(3.0f);
    AnimationMixer<float> m;
    m.SetFlags(V::eMixerSkipPaused);
    PC* root = Playing();
    PC* child = Playing();
    child->SetParent(root);
    m.AddValue(child, &v, kFullWeights, 1);
    EXPECT_FLOAT_EQ(MixOf(m).mValue, 3.0f);
    root->Pause();
    const ComputedValue<float> out = MixOf(m, 8.0f);
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue, 8.0f);
    m.RemoveValues(child);
    child->SetParent(nullptr);
}

TEST_F(ContinuousTest, AnEmptyMixerAnswersNothingAndKeepsTheResult) {
    AnimationMixer<float> m;
    ComputedValue<float> out{7.0f, 2.0f, 0.6f, 0.3f};
    const float scale = 1.0f;
    m.ComputeValue(&out, nullptr, 0.0f, &scale);
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue, 7.0f);
    EXPECT_EQ(out.mAdditiveValue, 2.0f);
    EXPECT_EQ(out.mAdditivePassThrough, 0.3f);
}

TEST_F(ContinuousTest, ANestedMixerIsOneContribution) {
    TestValue<float> a(2.0f), b(6.0f);
    AnimationMixer<float> inner, outer;
    PC* c = Playing();
    inner.AddValue(c, &a, kFullWeights, 1);
    inner.AddValue(c, &b, kFullWeights, 1);
    outer.AddValue(c, &inner, kFullWeights, 1);
    const ComputedValue<float> out = MixOf(outer);
    EXPECT_FLOAT_EQ(out.mValue, 4.0f);
    EXPECT_FLOAT_EQ(out.mContribution, 1.0f);
    outer.RemoveValues(c);
    inner.RemoveValues(c);
}

// ---- rotations

using RotationTest = MixerTest;

TEST_F(RotationTest, GroupsSumWithAlignedSignsAndNormalise) {
    struct Case {
        Quaternion a, b, expected;
    } const cases[] = {
        {kZ90, -kZ90, kZ90},
        {Quaternion(0, 0, 0, 1), Quaternion(0, 0, 1, 0), kZ90},
    };
    for (const Case& k : cases) {
        TestValue<Quaternion> a(k.a, 0.5f), b(k.b, 0.5f);
        AnimationMixer<Quaternion> m;
        PC* c = Playing();
        m.AddValue(c, &b, kFullWeights, 1);  // newest first: a leads the group
        m.AddValue(c, &a, kFullWeights, 1);
        const Quaternion q = MixOf(m).mValue;
        EXPECT_NEAR(q.x, k.expected.x, 1e-5f);
        EXPECT_NEAR(q.y, k.expected.y, 1e-5f);
        EXPECT_NEAR(q.z, k.expected.z, 1e-5f);
        EXPECT_NEAR(q.w, k.expected.w, 1e-5f);
        m.RemoveValues(c);
    }
    // Transform groups are normalised too.
    TestTransform a, b;
    a.value = Transform(Quaternion(0, 0, 0, 1), Vector3(0, 0, 0));
    b.value = Transform(Quaternion(0, 0, 1, 0), Vector3(2, 0, 0));
    AnimationMixer<Transform> m;
    PC* c = Playing();
    m.AddValue(c, &a, kFullWeights, 1);
    m.AddValue(c, &b, kFullWeights, 1);
    const ComputedValue<Transform> t = MixOf(m);
    EXPECT_NEAR(ZDegrees(t.mValue.mRot), 90.0f, 1e-3f);
    EXPECT_NEAR(t.mValue.mTrans.x, 1.0f, 1e-6f);
    m.RemoveValues(c);
}

TEST_F(RotationTest, AdditiveRotationUnderHalfPassThroughAddsHalfTheTurnInBothMixers) {
    TestValue<Quaternion> topQ(Quaternion::Identity), addQ;
    addQ.additive = kZ90;
    addQ.SetFlags(V::eValueAdditive);
    TestTransform topT, addT;
    addT.additive = Transform(kZ90, Vector3());
    addT.SetFlags(V::eValueAdditive);
    AnimationMixer<Quaternion> mq;
    AnimationMixer<Transform> mt;
    PC* low = Playing(5);
    PC* top = Playing(10, 1.0f, 0.5f);
    mq.AddValue(low, &addQ, kFullWeights, 1);
    mq.AddValue(top, &topQ, kFullWeights, 1);
    mt.AddValue(low, &addT, kFullWeights, 1);
    mt.AddValue(top, &topT, kFullWeights, 1);
    const ComputedValue<Quaternion> q = MixOf(mq);
    const ComputedValue<Transform> t = MixOf(mt);
    EXPECT_NEAR(ZDegrees(q.mAdditiveValue), 45.0f, 1e-3f);
    EXPECT_NEAR(ZDegrees(t.mAdditiveValue.mRot), 45.0f, 1e-3f);
    EXPECT_FLOAT_EQ(q.mAdditivePassThrough, 0.5f);
    for (PC* c : {low, top}) {
        mq.RemoveValues(c);
        mt.RemoveValues(c);
    }
}

TEST_F(RotationTest, TransformTranslationAndRotationMixApart) {
    TestTransform top, below;
    top.value = Transform(kZ90, Vector3(4, 0, 0));
    top.rotationFactor = 0.3f;
    below.value = Transform(Quaternion::Identity, Vector3(0, 8, 0));
    AnimationMixer<Transform> m;
    m.AddValue(Playing(0), &below, kFullWeights, 1);
    m.AddValue(Playing(10), &top, kFullWeights, 1);
    const ComputedValue<Transform> out = MixOf(m);
    EXPECT_EQ(below.evaluations, 1);  // a rotation at 0.3 does not cover
    EXPECT_NEAR(out.mValue.mTrans.x, 4.0f, 1e-6f);
    EXPECT_NEAR(out.mValue.mTrans.y, 0.0f, 1e-6f);
    // 30% of the way by a normalised lerp.
    Quaternion expected = Quaternion::Identity + (kZ90 - Quaternion::Identity) * 0.3f;
    expected.Normalize();
    EXPECT_NEAR(out.mValue.mRot.z, expected.z, 1e-6f);
    EXPECT_NEAR(out.mValue.mRot.w, expected.w, 1e-6f);
    EXPECT_FLOAT_EQ(out.mTranslationContribution, 1.0f);
    EXPECT_FLOAT_EQ(out.mRotationContribution, 1.0f);
    for (auto& c : mControllers) m.RemoveValues(c.get());

    AnimationMixer<Transform> empty;
    ComputedValue<Transform> none{};
    none.mTranslationContribution = none.mRotationContribution = 1.0f;
    const float scale = 1.0f;
    empty.ComputeValue(&none, nullptr, 0.0f, &scale);
    EXPECT_EQ(none.mTranslationContribution + none.mRotationContribution, 0.0f);
}

TEST_F(RotationTest, AdditiveTransformsComposeInOrder) {
    TestTransform turn, move;
    turn.additive = Transform(kZ90, Vector3());
    move.additive = Transform(Quaternion::Identity, Vector3(1, 0, 0));
    turn.SetFlags(V::eValueAdditive);
    move.SetFlags(V::eValueAdditive);
    AnimationMixer<Transform> m;
    PC* c = Playing();
    m.AddValue(c, &move, kFullWeights, 1);  // ties list newest first: turn, then move
    m.AddValue(c, &turn, kFullWeights, 1);
    const ComputedValue<Transform> out = MixOf(m);
    EXPECT_NEAR(out.mAdditiveValue.mTrans.x, 0.0f, 1e-6f);
    EXPECT_NEAR(out.mAdditiveValue.mTrans.y, 1.0f, 1e-6f);
    EXPECT_NEAR(ZDegrees(out.mAdditiveValue.mRot), 90.0f, 1e-3f);
    m.RemoveValues(c);
}

// ---- discrete and handles

using DiscreteTest = MixerTest;

TEST_F(DiscreteTest, TheLastKeptMemberOfAGroupStands) {
    TestValue<String> strong(String("strong"), 0.9f), weak(String("weak"), 0.1f);
    TestValue<bool> on(true, 0.9f), off(false, 0.1f);
    AnimationMixer<String> ms;
    AnimationMixer<bool> mb;
    PC* c = Playing();
    // Newest first: the 0.1 member comes later in the list.
    ms.AddValue(c, &weak, kFullWeights, 1);
    ms.AddValue(c, &strong, kFullWeights, 1);
    mb.AddValue(c, &off, kFullWeights, 1);
    mb.AddValue(c, &on, kFullWeights, 1);
    const ComputedValue<String> s = MixOf(ms);
    EXPECT_EQ(s.mValue, "weak");
    EXPECT_FLOAT_EQ(s.mContribution, 0.9f);
    EXPECT_EQ(MixOf(mb, true).mValue, false);
    ms.RemoveValues(c);
    mb.RemoveValues(c);
}

TEST_F(DiscreteTest, AHigherGroupWinsAtHalfTheStrongestHandlesAlwaysWin) {
    struct Case {
        float high;
        const char* text;
    } const cases[] = {{0.2f, "low"}, {0.25f, "high"}};
    for (const Case& k : cases) {
        TestValue<String> high(String("high"), k.high), low(String("low"), 0.5f);
        AnimationMixer<String> m;
        PC* p10 = Playing(10);
        PC* p5 = Playing(5);
        m.AddValue(p5, &low, kFullWeights, 1);
        m.AddValue(p10, &high, kFullWeights, 1);
        EXPECT_EQ(MixOf(m).mValue, k.text) << k.high;
        m.RemoveValues(p10);
        m.RemoveValues(p5);
    }
    HandleObjectInfo* a = HandleObjectInfo::Create(ResourceAddress("high.scene"), GetMetaClassDescription<Scene>(), nullptr);
    HandleObjectInfo* b = HandleObjectInfo::Create(ResourceAddress("low.scene"), GetMetaClassDescription<Scene>(), nullptr);
    ASSERT_TRUE(a && b);
    {
        TestValue<Handle<Scene>> high(Handle<Scene>(a), 0.01f), low(Handle<Scene>(b), 1.0f);
        const int32_t countA = a->GetHandleCount(), countB = b->GetHandleCount();
        AnimationMixer<Handle<Scene>> m;
        m.AddValue(Playing(0), &low, kFullWeights, 1);
        m.AddValue(Playing(10), &high, kFullWeights, 1);
        {
            const ComputedValue<Handle<Scene>> out = MixOf(m);
            EXPECT_EQ(out.mValue.GetHandleObjectInfo(), a);
            EXPECT_TRUE(out.mAdditiveValue.IsEmpty());
            // Only the result holds a new reference; nothing was locked or loaded.
            EXPECT_EQ(a->GetHandleCount(), countA + 1);
            EXPECT_EQ(b->GetHandleCount(), countB);
            for (HandleObjectInfo* r : {a, b}) {
                EXPECT_EQ(r->GetLockCount(), 0);
                EXPECT_FALSE(r->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::LoadFailed));
            }
        }
        for (auto& c : mControllers) m.RemoveValues(c.get());
    }
    HandleObjectInfo::DestroyUnreferenced();
}

TEST_F(DiscreteTest, AContributionOfExactlyTheThresholdIsDropped) {
    TestValue<String> faint(String("faint"), 1e-5f);
    AnimationMixer<String> m;
    PC* c = Playing();
    m.AddValue(c, &faint, kFullWeights, 1);
    const ComputedValue<String> out = MixOf(m, String("kept"));
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue, "kept");
    m.RemoveValues(c);
}

TEST_F(DiscreteTest, ADefinedScriptEnumMixesItsTextLikeAString) {
    const String values[] = {"Open", "Shut"};
    MetaClassDescription* type = ScriptEnumSetValues("MixerTestDoor", values, 2);
    ASSERT_NE(type, nullptr);
    AnimationMixerBase* made = CreateAnimationMixer(type);
    ASSERT_NE(made, nullptr);
    EXPECT_NE(CreateAnimationMixer(GetMetaClassDescription<ScriptEnum>()), nullptr);
    auto* m = static_cast<AnimationMixer<ScriptEnum>*>(made);
    TestValue<ScriptEnum> open(ScriptEnum{"Open"}, 0.25f), shut(ScriptEnum{"Shut"}, 0.5f);
    m->AddValue(Playing(10), &open, kFullWeights, 1);
    m->AddValue(Playing(5), &shut, kFullWeights, 1);
    EXPECT_EQ(MixOf(*m).mValue.mCurValue, "Open");
    delete made;
    ComputedValueBase* v = CreateComputedValue(type);
    ASSERT_NE(v, nullptr);
    ComputedValueBase::Release(v);
    delete CreateAnimationMixer(GetMetaClassDescription<ScriptEnum>());
}

TEST_F(DiscreteTest, HandleTypesCarryTheMixerAndTheComputedValue) {
    struct Case {
        MetaClassDescription* desc;
        bool mixer;
    } const cases[] = {
        {GetMetaClassDescription<Handle<Scene>>(), true},
        {GetMetaClassDescription<Handle<ResourceStandIn::Chore>>(), true},
        {GetMetaClassDescription<Handle<ResourceStandIn::Font>>(), true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(k.desc->FindOperation(MetaOperation_CreateAnimationMixer) != nullptr, k.mixer) << k.desc->GetTypeName();
        EXPECT_NE(k.desc->FindOperation(MetaOperation_CreateComputedValue), nullptr) << k.desc->GetTypeName();
    }
    AnimationMixerBase* m = CreateAnimationMixer(GetMetaClassDescription<Handle<ResourceStandIn::Chore>>());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetMetaClassDescription()->GetTypeName(), "AnimationMixer<Handle<Chore>>");
    delete m;
    // A stand-in has its type's name and extension, and refuses to load.
    MetaClassDescription* rules = GetMetaClassDescription<ResourceStandIn::Rules>();
    EXPECT_EQ(rules->GetTypeName(), "Rules");
    EXPECT_STREQ(rules->GetExtension(), "rules");
    EXPECT_EQ(rules->FindOperation(MetaOperation_Serialize)(nullptr, rules, nullptr, nullptr), eMetaOp_Fail);
    // The font, whose class is the text layer's, is known here by its name and extension.
    MetaClassDescription* font = GetMetaClassDescription<ResourceStandIn::Font>();
    EXPECT_EQ(font->GetTypeName(), "Font");
    EXPECT_STREQ(font->GetExtension(), "font");
}

} // namespace

TEST_F(DiscreteTest, PhonemeKeysTakeTheLowestGroupReachedAndNeverApply) {
    EXPECT_NE(GetMetaClassDescription<PhonemeKey>()->FindOperation(MetaOperation_CreateAnimationMixer), nullptr);
    EXPECT_NE(GetMetaClassDescription<PhonemeKey>()->FindOperation(MetaOperation_CreateComputedValue), nullptr);
    PhonemeKey aa, ee;
    aa.mPhoneme = Symbol("AA");
    ee.mPhoneme = Symbol("EE");
    struct Case {
        float high;
        const PhonemeKey* want;
    } const cases[] = {{0.6f, &ee}, {1.0f, &aa}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.high);
        TestValue<PhonemeKey> high(aa, k.high), low(ee, 0.7f);
        AnimationMixer<PhonemeKey> m;
        PC* p10 = Playing(10);
        PC* p5 = Playing(5);
        m.AddValue(p5, &low, kFullWeights, 1);
        m.AddValue(p10, &high, kFullWeights, 1);
        EXPECT_EQ(MixOf(m).mValue, *k.want);
        EXPECT_EQ(low.evaluations, k.high < 1.0f ? 1 : 0) << "a covering group ends the walk";
        m.RemoveValues(p10);
        m.RemoveValues(p5);
    }
    ComputedValueDerived<PhonemeKey> c;
    c.mValue = aa;
    c.mContribution = 1.0f;
    PhonemeKey target = ee;
    c.ApplyToValue(&target, 1.0f);
    EXPECT_EQ(target, ee);
    EXPECT_EQ(c.GetContribution(), 1.0f);
}

TEST_F(DiscreteTest, AnimOrChoreMixesAsAStringDoes) {
    HandleObjectInfo* a = HandleObjectInfo::Create(ResourceAddress("high.anm"), GetMetaClassDescription<Animation>(), nullptr);
    HandleObjectInfo* b = HandleObjectInfo::Create(ResourceAddress("low.anm"), GetMetaClassDescription<Animation>(), nullptr);
    {
        AnimOrChore va, vb;
        va.SetAnimation(a);
        vb.SetAnimation(b);
        const struct {
            float high;
            HandleObjectInfo* want;
        } cases[] = {{0.2f, b}, {0.25f, a}};
        for (const auto& k : cases) {
            TestValue<AnimOrChore> high(va, k.high), low(vb, 0.5f);
            AnimationMixer<AnimOrChore> m;
            PC* p10 = Playing(10);
            PC* p5 = Playing(5);
            m.AddValue(p5, &low, kFullWeights, 1);
            m.AddValue(p10, &high, kFullWeights, 1);
            EXPECT_EQ(MixOf(m).mValue.mhAnim.GetHandleObjectInfo(), k.want) << k.high;
            m.RemoveValues(p10);
            m.RemoveValues(p5);
        }
        ComputedValueDerived<AnimOrChore> c;
        c.mValue = va;
        c.mContribution = 0.4f;
        AnimOrChore target = vb;
        c.ApplyToValue(&target, 1.0f);
        EXPECT_EQ(target.mhAnim.GetHandleObjectInfo(), b);
        c.mContribution = 0.5f;
        c.ApplyToValue(&target, 1.0f);
        EXPECT_EQ(target.mhAnim.GetHandleObjectInfo(), a);
        ComputedValueBase* made = CreateComputedValue(GetMetaClassDescription<AnimOrChore>(), &va);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(static_cast<ComputedValueDerived<AnimOrChore>*>(made)->mValue.mhAnim.GetHandleObjectInfo(), a);
        ComputedValueBase::Release(made);
    }
    HandleObjectInfo::DestroyUnreferenced();
}

// Its own suite, so its process starts with nothing installed: one call brings up what an
// animation needs, and a second call (an engine restart) adds nothing.
TEST(AnimationStartUp, OneCallFillsTheWeightsInstallsTheFactoriesAndNamesTheKeyedClasses) {
    std::fill(std::begin(kFullWeights), std::end(kFullWeights), 0.0f);
    auto count = [](MetaClassDescription* d, int id) {
        int n = 0;
        for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) n += op->mId == id;
        return n;
    };
    for (int run = 0; run < 2; ++run) {
        StartAnimationSystem();
        EXPECT_TRUE(std::all_of(std::begin(kFullWeights), std::end(kFullWeights), [](float w) { return w == 1.0f; }));
        for (MetaClassDescription* d : {GetMetaClassDescription<float>(), GetMetaClassDescription<Transform>(),
                                        GetMetaClassDescription<Quaternion>(), GetMetaClassDescription<SkeletonPose>()}) {
            EXPECT_EQ(count(d, MetaOperation_CreateAnimationMixer), 1) << d->GetTypeName() << " run " << run;
            EXPECT_EQ(count(d, MetaOperation_CreateComputedValue), d == GetMetaClassDescription<SkeletonPose>() ? 0 : 1)
                << d->GetTypeName() << " run " << run;
        }
        for (const char* name : {"KeyframedValue<float>", "CompressedKeys<float>", "SingleValue<float>",
                                 "KeyframedValue<Transform>", "CompressedKeys<Transform>", "SingleValue<Transform>"})
            EXPECT_NE(MetaClassDescription::FindByHash(Symbol(MetaClassDescription::NormalizeTypeName(name)).GetCRC()), nullptr)
                << name;
    }
    std::unique_ptr<AnimationMixerBase> mixer(CreateAnimationMixer(GetMetaClassDescription<Transform>()));
    ASSERT_NE(mixer, nullptr);
    EXPECT_EQ(mixer->GetValueType(), GetMetaClassDescription<Transform>());
}
