// Keyframed values: evaluation by the segment rules, sample upkeep, the key view that
// does not depend on the value type, and the sample arrays' container behaviour.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "anim/KeyframedValue.h"
#include "anim/ResourceStandIns.h"
#include "resource/HandleObjectInfo.h"

namespace {

using Chore = ResourceStandIn::Chore;
using AVI = AnimationValueInterfaceBase;

template <class T> KeyframedSample<T> Key(float time, const T& value, int32_t mode) {
    KeyframedSample<T> s;
    s.mTime = time;
    s.mValue = value;
    s.mTangentMode = mode;
    return s;
}

// A float track with keys (1 s, 10) and (3 s, 30) and the given tangent modes.
void TwoKeys(KeyframedValue<float>& v, int32_t first, int32_t second) {
    v.mSamples.PushBack(Key(1.0f, 10.0f, first));
    v.mSamples.PushBack(Key(3.0f, 30.0f, second));
    v.UpdateSamples();
}

template <class T> ComputedValue<T> Compute(KeyframedValue<T>& v, float time, float contribution = 1.0f) {
    ComputedValue<T> r{};
    r.mContribution = -1.0f;
    r.mAdditivePassThrough = 7.0f;
    v.ComputeValue(&r, nullptr, time, &contribution);
    EXPECT_EQ(r.mAdditivePassThrough, 7.0f) << "the caller's field is left alone";
    return r;
}

} // namespace

TEST(KeyframedValue, SegmentsFollowTheTangentModes) {
    struct Row {
        const char* what;
        int32_t first, second;
        float time, want;
    } const rows[] = {
        {"before the first key", eTangentKnot, eTangentKnot, 0.0f, 10.0f},
        {"at the first key", eTangentKnot, eTangentKnot, 1.0f, 10.0f},
        {"straight between knots", eTangentKnot, eTangentKnot, 2.0f, 20.0f},
        {"at the last key", eTangentKnot, eTangentKnot, 3.0f, 30.0f},
        {"after the last key", eTangentKnot, eTangentKnot, 5.0f, 30.0f},
        {"stepped holds the earlier key", eTangentStepped, eTangentKnot, 2.9f, 10.0f},
        {"flat keys ease symmetrically", eTangentFlat, eTangentFlat, 2.0f, 20.0f},
        {"flat keys start slowly", eTangentFlat, eTangentFlat, 1.5f, 13.125f},
        {"smooth without neighbours repeats the keys", eTangentSmooth, eTangentSmooth, 1.5f, 14.0625f},
        {"a knot beside a flat key reflects", eTangentKnot, eTangentFlat, 2.0f, 22.5f},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        KeyframedValue<float> v;
        TwoKeys(v, r.first, r.second);
        const ComputedValue<float> out = Compute(v, r.time, 0.75f);
        EXPECT_FLOAT_EQ(out.mValue, r.want);
        EXPECT_EQ(out.mContribution, 0.75f);
    }
}

TEST(KeyframedValue, SmoothKeysUseTheirRealNeighbours) {
    KeyframedValue<float> v;
    for (float t : {0.0f, 1.0f, 2.0f, 3.0f}) v.mSamples.PushBack(Key(t, t * t, eTangentSmooth));
    v.UpdateSamples();
    // Catmull-Rom through 0, 1, 4, 9 between 1 and 4 at u = 0.5.
    EXPECT_FLOAT_EQ(v.Evaluate(1.5f), 2.25f);
    EXPECT_FLOAT_EQ(v.Evaluate(2.0f), 4.0f) << "an inner key's time starts its own segment";
}

TEST(KeyframedValue, EqualTimesTheLaterKeyWinsAndAddSampleLandsAfter) {
    KeyframedValue<float> v;
    v.AddSample(1.0f, 5.0f, 0);
    v.AddSample(2.0f, 7.0f, 0);
    v.AddSample(1.0f, 6.0f, 0);
    ASSERT_EQ(v.GetNumKeys(), 3);
    EXPECT_EQ(v.mSamples[0].mValue, 5.0f);
    EXPECT_EQ(v.mSamples[1].mValue, 6.0f) << "a key at an existing time sorts after it";
    EXPECT_EQ(v.mSamples[1].mTangentMode, eTangentKnot) << "mode 0 is stored as a knot";
    EXPECT_EQ(v.mSamples[0].mRecipTimeToNextSample, 0.0f);
    EXPECT_EQ(v.mSamples[1].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(v.mSamples[2].mRecipTimeToNextSample, 1.0f);
    EXPECT_EQ(v.Evaluate(1.0f), 6.0f);
    EXPECT_FLOAT_EQ(v.Evaluate(1.5f), 6.5f);
}

TEST(KeyframedValue, UpdateSamplesChoosesTheModesOfUnknownKeys) {
    KeyframedValue<bool> flags;
    flags.mSamples.PushBack(Key(0.0f, true, eTangentSmooth));
    flags.mSamples.PushBack(Key(0.00005f, false, eTangentUnknown));
    flags.mSamples.PushBack(Key(2.0f, true, eTangentKnot));
    flags.UpdateSamples();
    for (const auto& s : flags.mSamples) EXPECT_EQ(s.mTangentMode, eTangentStepped) << "flags always step";
    EXPECT_EQ(flags.mSamples[0].mRecipTimeToNextSample, 0.0f) << "keys closer than 1e-4 s";
    EXPECT_FLOAT_EQ(flags.mSamples[1].mRecipTimeToNextSample, 1.0f / (2.0f - 0.00005f));

    KeyframedValue<String> text;
    text.mSamples.PushBack(Key(0.0f, String("a"), eTangentUnknown));
    text.mSamples.PushBack(Key(1.0f, String("b"), eTangentSmooth));
    text.UpdateSamples();
    EXPECT_EQ(text.mSamples[0].mTangentMode, eTangentStepped) << "text steps whatever the flag";
    EXPECT_EQ(text.mSamples[1].mTangentMode, eTangentSmooth);

    KeyframedValue<ScriptEnum> choice;
    choice.mSamples.PushBack(Key(0.0f, ScriptEnum{"a"}, eTangentUnknown));
    choice.mSamples.PushBack(Key(1.0f, ScriptEnum{"b"}, eTangentUnknown));
    choice.mSamples[1].mbInterpolateToNextKey = false;
    choice.UpdateSamples();
    EXPECT_EQ(choice.mSamples[0].mTangentMode, eTangentKnot) << "an enum follows the flag";
    EXPECT_EQ(choice.mSamples[1].mTangentMode, eTangentStepped);
}

TEST(KeyframedValue, AnEmptyValueContributesNothing) {
    KeyframedValue<float> f;
    KeyframedValue<Quaternion> q;
    for (bool additive : {false, true}) {
        SCOPED_TRACE(additive);
        if (additive) {
            f.SetFlags(AVI::eValueAdditive);
            q.SetFlags(AVI::eValueAdditive);
        }
        const ComputedValue<float> rf = Compute(f, 1.0f, 0.5f);
        EXPECT_EQ(additive ? rf.mAdditiveValue : rf.mValue, 0.0f);
        EXPECT_EQ(rf.mContribution, 0.0f);
        const ComputedValue<Quaternion> rq = Compute(q, 1.0f, 0.5f);
        if (additive) EXPECT_EQ(rq.mAdditiveValue, Quaternion::Identity);
        else EXPECT_EQ(rq.mValue, Quaternion(0, 0, 0, 0));
        EXPECT_EQ(rq.mContribution, 0.0f);
    }
    EXPECT_EQ(f.GetFirstKeyTime(), 1000000.0f);
    EXPECT_EQ(f.GetLastKeyTime(), 0.0f);
    EXPECT_TRUE(f.IsEmptyValue());
    EXPECT_TRUE(f.IsConstantValue());
    KeyframedValue<Transform> t;
    ComputedValue<Transform> rt{};
    rt.mRotationContribution = rt.mTranslationContribution = 9.0f;
    const float c = 1.0f;
    t.ComputeValue(&rt, nullptr, 0.0f, &c);
    EXPECT_EQ(rt.mRotationContribution, 0.0f);
    EXPECT_EQ(rt.mTranslationContribution, 0.0f);
    EXPECT_EQ(rt.mValue.mRot, Quaternion(0, 0, 0, 0));
}

TEST(KeyframedValue, AdditiveResultsAreScaledOnlyWhereTheTypeScales) {
    KeyframedValue<float> f;
    f.mSamples.PushBack(Key(0.0f, 4.0f, eTangentKnot));
    f.SetFlags(AVI::eValueAdditive);
    ComputedValue<float> r = Compute(f, 0.0f, 0.5f);
    EXPECT_EQ(r.mAdditiveValue, 2.0f);
    EXPECT_EQ(r.mContribution, 0.0f);
    EXPECT_EQ(r.mValue, 0.0f) << "the value slot is left alone";
    EXPECT_EQ(Compute(f, 0.0f, 1.0f).mAdditiveValue, 4.0f);

    KeyframedValue<Color> c;
    c.mSamples.PushBack(Key(0.0f, Color(1, 1, 1, 1), eTangentKnot));
    c.SetFlags(AVI::eValueAdditive);
    EXPECT_EQ(Compute(c, 0.0f, 0.5f).mAdditiveValue, Color(1, 1, 1, 1));

    KeyframedValue<Transform> t;
    t.mSamples.PushBack(Key(0.0f, Transform(Quaternion::Identity, {2, 2, 2}), eTangentKnot));
    t.SetFlags(AVI::eValueAdditive);
    ComputedValue<Transform> rt{};
    const float half = 0.5f;
    t.ComputeValue(&rt, nullptr, 0.0f, &half);
    EXPECT_EQ(rt.mAdditiveValue.mTrans, Vector3(1, 1, 1));
    EXPECT_EQ(rt.mRotationContribution, 0.0f);
    EXPECT_EQ(rt.mTranslationContribution, 0.0f);
}

TEST(KeyframedValueInterface, TheKeyViewOfAnyValueType) {
    KeyframedValue<int32_t> v;
    v.mName = Symbol("track");
    v.mSamples.PushBack(Key(0.5f, 3, eTangentKnot));
    v.mSamples.PushBack(Key(1.5f, 4, eTangentStepped));
    KeyframedValueInterface& k = v;
    EXPECT_EQ(k.GetName(), Symbol("track"));
    EXPECT_EQ(k.GetNumKeys(), 2);
    for (int32_t index : {-1, 2}) {
        EXPECT_EQ(k.GetSample(index), nullptr) << index;
        EXPECT_EQ(k.GetSampleValue(index), nullptr) << index;
    }
    EXPECT_EQ(*static_cast<float*>(k.GetSample(1)), 1.5f) << "a sample starts with its time";
    EXPECT_EQ(*static_cast<int32_t*>(k.GetSampleValue(1)), 4);
    EXPECT_EQ(k.GetValueType(), GetMetaClassDescription<int32_t>());
    EXPECT_EQ(k.GetSampleMetaClassDescription(), GetMetaClassDescription<KeyframedSample<int32_t>>());
    EXPECT_EQ(k.GetMetaClassDescription(), GetMetaClassDescription<KeyframedValue<int32_t>>());
    EXPECT_EQ(k.GetObjectPtr(), static_cast<void*>(&v));

    k.SetFlags(0xFF000010);
    EXPECT_EQ(v.mFlags, 0xFF000010u);
    EXPECT_EQ(k.GetFlagsHighByte(), -1) << "the class number reads as a signed byte";
    EXPECT_TRUE(k.TestFlags(0x10));
    k.ClearFlags(0xFF000000);
    EXPECT_EQ(v.mFlags, 0x10u);
    EXPECT_FALSE(k.TestFlags(0xFF000000));
    k.SetFlags(0x05000000);
    EXPECT_EQ(k.GetFlagsHighByte(), 5);

    KeyframedValueInterface bare;
    EXPECT_EQ(bare.GetNumKeys(), 0);
    EXPECT_EQ(bare.GetSample(0), nullptr);
    EXPECT_EQ(bare.GetMetaClassDescription(), GetMetaClassDescription<KeyframedValueInterface>());
}

TEST(KeyframedValueInterface, GetSampleDataFillsTheArraysGiven) {
    KeyframedValue<float> v;
    v.AddSample(0.0f, 1.0f, eTangentFlat);
    v.AddSample(2.0f, 3.0f, eTangentSmooth);
    EXPECT_EQ(v.GetSampleData(nullptr, nullptr, nullptr), 2) << "null arrays only count";
    float times[2] = {-1, -1};
    EXPECT_EQ(v.GetSampleData(times, nullptr, nullptr), 2);
    EXPECT_EQ(times[0], 0.0f);
    EXPECT_EQ(times[1], 2.0f);
    int32_t modes[2] = {};
    float values[2] = {};
    EXPECT_EQ(v.GetSampleData(nullptr, modes, values), 2);
    EXPECT_EQ(modes[0], eTangentFlat);
    EXPECT_EQ(modes[1], eTangentSmooth);
    EXPECT_EQ(values[1], 3.0f);
}

TEST(KeyframedSampleArray, ContainerOperationsOnSamples) {
    DCArray<KeyframedSample<float>> a;
    ContainerInterface& c = a;
    const int32_t capacities[] = {4, 4, 4, 4, 8, 8, 8, 8, 16};
    for (int32_t i = 0; i < 9; ++i) {
        const KeyframedSample<float> s = Key(float(i), float(i), eTangentKnot);
        c.AddElement(a.GetSize(), nullptr, &s, nullptr);
        EXPECT_EQ(a.GetCapacity(), capacities[i]) << "after add " << i + 1;
    }
    const KeyframedSample<float> first = Key(-1.0f, -1.0f, eTangentFlat);
    c.AddElement(0, nullptr, &first, nullptr);
    EXPECT_EQ(a[0].mTime, -1.0f);
    EXPECT_EQ(a[1].mTime, 0.0f) << "the others moved up one place";
    c.RemoveElement(50);
    EXPECT_EQ(a.GetSize(), 9);
    EXPECT_EQ(a[8].mTime, 7.0f) << "an index past the end removes the last";
    c.SetElement(2, nullptr, nullptr, nullptr);
    EXPECT_EQ(a[2].mTime, 0.0f);
    EXPECT_EQ(a[2].mRecipTimeToNextSample, 1.0f);
    EXPECT_TRUE(a[2].mbInterpolateToNextKey);
    EXPECT_EQ(a[2].mTangentMode, eTangentUnknown);

    DCArray<KeyframedSample<Color>> colours;
    DCArray<KeyframedSample<Polar>> polars;
    colours.Resize(1);
    polars.Resize(1);
    colours.SetElement(0, nullptr, nullptr, nullptr);
    polars.SetElement(0, nullptr, nullptr, nullptr);
    EXPECT_EQ(colours[0].mValue, Color(0, 0, 0, 1));
    EXPECT_EQ(polars[0].mValue.mR, 1.0f);

    DCArray<KeyframedSample<String>> fresh;
    fresh.Resize(3);
    EXPECT_EQ(fresh.GetSize(), 3);
    EXPECT_EQ(fresh.GetCapacity(), 3);
}

TEST(KeyframedSampleArray, HandleSamplesHoldOneReferenceEach) {
    HandleObjectInfo* r = HandleObjectInfo::Create(ResourceAddress("x.chore"), GetMetaClassDescription<Chore>(), nullptr);
    {
        DCArray<KeyframedSample<Handle<Chore>>> a;
        for (int i = 0; i < 3; ++i) a.PushBack(Key(float(i), Handle<Chore>(r), eTangentKnot));
        EXPECT_EQ(r->GetHandleCount(), 3);
        a.Reserve(6);
        {
            const DCArray<KeyframedSample<Handle<Chore>>> copy(a);
            EXPECT_EQ(copy.GetCapacity(), 6) << "a copy keeps the capacity";
            EXPECT_EQ(copy.GetSize(), 3);
            EXPECT_EQ(r->GetHandleCount(), 6);
        }
        a.Resize(0);
        EXPECT_EQ(r->GetHandleCount(), 0) << "Resize(0) releases every handle";
        EXPECT_EQ(a.GetCapacity(), 6);
    }
    HandleObjectInfo::DestroyUnreferenced();
}

TEST(KeyframedSampleArray, EquivalenceAndCrcOverTheSamples) {
    using A = DCArray<KeyframedSample<float>>;
    MetaClassDescription* d = GetMetaClassDescription<A>();
    auto equal = [&](A& x, A& y) {
        MetaEquivalenceArgs eq;
        eq.mpOther = &y;
        EXPECT_EQ(Meta::PerformOperation(&x, d, nullptr, MetaOperation_Equivalence, &eq), eMetaOp_Succeed);
        return eq.mbEqual;
    };
    auto crc = [&](A& x) {
        MetaObjectCrcArgs args;
        Meta::PerformOperation(&x, d, nullptr, MetaOperation_ObjectCrc, &args);
        return args.mCrc;
    };
    A empty1, empty2, one, two;
    EXPECT_TRUE(equal(empty1, empty2));
    EXPECT_EQ(crc(empty1), 0u);
    one.PushBack(Key(1.0f, 2.0f, eTangentKnot));
    two.PushBack(Key(1.0f, 2.0f, eTangentKnot));
    two[0].mRecipTimeToNextSample = 0.25f;
    EXPECT_TRUE(equal(one, two)) << "reciprocals take no part";
    two.PushBack(Key(1.0f, 2.0f, eTangentKnot));
    EXPECT_FALSE(equal(one, two));
    // Each sample folds in, then the CRC rises by one.
    MetaObjectCrcArgs single;
    Meta::PerformOperation(&one[0], GetMetaClassDescription<KeyframedSample<float>>(), nullptr,
                           MetaOperation_ObjectCrc, &single);
    EXPECT_EQ(crc(one), single.mCrc + 1);
    EXPECT_NE(crc(two), crc(one));
}

TEST(KeyframedSampleAtTime, FindsTheSampleInEffect) {
    struct Row {
        const char* what;
        std::vector<float> keys;
        float time;
        int expect; // index of the sample; -1: none
    } const rows[] = {
        {"no samples", {}, 1.0f, -1},
        {"one sample, before", {5.0f}, 1.0f, 0},
        {"one sample, after", {5.0f}, 9.0f, 0},
        {"before the first", {1.0f, 2.0f, 3.0f}, 0.5f, 0},
        {"at the first", {1.0f, 2.0f, 3.0f}, 1.0f, 0},
        {"between", {1.0f, 2.0f, 3.0f}, 1.5f, 0},
        {"at the second", {1.0f, 2.0f, 3.0f}, 2.0f, 1},
        {"after the last", {1.0f, 2.0f, 3.0f}, 7.0f, 2},
        {"equal times: the first of them", {1.0f, 2.0f, 2.0f}, 2.0f, 1},
        {"equal times before: the later", {1.0f, 1.0f, 3.0f}, 2.0f, 1},
        {"NaN: the last", {1.0f, 2.0f, 3.0f}, std::nanf(""), 2},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        KeyframedValue<String> v;
        for (float t : r.keys) v.mSamples.PushBack(Key(t, String("k"), eTangentStepped));
        void* found = FindSampleAtTime(r.time, v);
        EXPECT_EQ(found, r.expect < 0 ? nullptr : &v.mSamples[r.expect]);
    }
}
