// The vertex-buffer mixers (positions and normals) with real controllers: creation through
// operation 7, the layering of whole buffers, the additive part, where every buffer's
// memory comes from, and a mix the thread's scratch cannot serve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/ThreadScratch.h"
#include "meta/Meta.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "anim/support/MixerTestKit.h"

namespace {

using namespace mixertest;
using V = AnimationValueInterfaceBase;
using Floats = std::vector<float>; // three a sample

K3VertexSampleDataBasePtr BufferOf(const Floats& samples) {
    K3VertexSampleDataBasePtr p = K3VertexSampleDataBase::Create();
    EXPECT_TRUE(p->Resize(int32_t(samples.size() / 3)));
    if (!samples.empty()) std::memcpy(p->GetData(), samples.data(), samples.size() * sizeof(float));
    return p;
}

Floats SamplesOf(const K3VertexSampleDataBase* b) {
    if (!b || !b->GetData()) return {};
    const auto* f = static_cast<const float*>(b->GetData());
    return Floats(f, f + size_t(b->GetNumVerts()) * 3);
}

template <class T> T ValueOf(const K3VertexSampleDataBasePtr& buffer) {
    T v;
    v.mpData = buffer;
    return v;
}

void ExpectNear(const Floats& got, const Floats& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " float " << i;
}

// a x ka + b x kb, sample by sample (the shorter one counts as zeros).
Floats Blend(const Floats& a, float ka, const Floats& b, float kb) {
    Floats out(std::max(a.size(), b.size()), 0.0f);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = (i < a.size() ? a[i] * ka : 0.0f) + (i < b.size() ? b[i] * kb : 0.0f);
    return out;
}

// from moved toward to by t, grown (zero-filled) to to's length first.
Floats LerpToward(Floats from, const Floats& to, float t) {
    if (from.size() < to.size()) from.resize(to.size(), 0.0f);
    for (size_t i = 0; i < to.size(); ++i) from[i] += (to[i] - from[i]) * t;
    return from;
}

const Floats kA = {1, 2, 3, -1, 0, 4, 0.5f, 0.5f, 0.5f};
const Floats kB = {3, 0, 0, 2, 2, 1, -4, 0, 3};

// A value that records the entry buffer the mixer hands it, then writes nothing of its own
// but its contribution.
template <class T> struct Probe final : AnimationValueInterfaceBase {
    int32_t seenCount = -1;
    K3Allocator* seenAllocator = nullptr;
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<T>(); }
    void ComputeValue(void* result, PlaybackController*, float, const float* contribution) override {
        auto& r = *static_cast<ComputedValue<T>*>(result);
        if (K3VertexSampleDataBase* b = r.mValue.mpData.get()) {
            seenCount = b->GetNumVerts();
            seenAllocator = b->GetAllocator();
        }
        r.mContribution = *contribution;
    }
};

template <class T> class VertexMixerTest : public MixerTest {
protected:
    void SetUp() override {
        MixerTest::SetUp();
        ASSERT_TRUE(ThreadScratch::CreateDefault());
        ThreadScratch::Unlock();
        mMark = ThreadScratch::GetMark();
        mLive = K3VertexSampleDataBase::GetLiveCount();
    }
    void TearDown() override {
        // The caller of a mix restores the scratch mark.
        ThreadScratch::Unlock();
        ThreadScratch::SetMark(mMark);
        MixerTest::TearDown();
        EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), mLive) << "a test left buffers behind";
    }
    // Mixes into out at full scale.
    static void Mix(AnimationMixer<T>& m, ComputedValue<T>& out) {
        const float scale = 1.0f;
        m.ComputeValue(&out, nullptr, 0.0f, &scale);
    }
    static constexpr bool kNormals = std::is_same_v<T, K3NormalBufferSample>;
    // What the mixer of T makes of blended samples.
    static Floats Finished(Floats f) {
        if (kNormals) {
            for (size_t i = 0; i + 2 < f.size(); i += 3) {
                const float l2 = f[i] * f[i] + f[i + 1] * f[i + 1] + f[i + 2] * f[i + 2];
                if (l2 < 1e-20f) continue;
                const float l = std::sqrt(l2);
                for (size_t c = 0; c < 3; ++c) f[i + c] /= l;
            }
        }
        return f;
    }
    size_t mMark = 0;
    int32_t mLive = 0;
};

using Kinds = ::testing::Types<K3PositionBufferSample, K3NormalBufferSample>;
TYPED_TEST_SUITE(VertexMixerTest, Kinds);

TYPED_TEST(VertexMixerTest, OperationSevenMakesAnEmptyMixerOnlyWithoutInput) {
    MetaClassDescription* d = GetMetaClassDescription<TypeParam>();
    MetaCreateAnimationMixerArgs args;
    ASSERT_EQ(Meta::PerformOperation(nullptr, d, nullptr, MetaOperation_CreateAnimationMixer, &args), eMetaOp_Succeed);
    ASSERT_NE(args.mpMixer, nullptr);
    EXPECT_EQ(args.mpMixer->GetValueType(), d);
    EXPECT_EQ(args.mpMixer->GetMetaClassDescription()->GetTypeName(), "AnimationMixer<" + d->GetTypeName() + ">");
    EXPECT_TRUE(args.mpMixer->GetActiveValues().IsEmpty());
    delete args.mpMixer;

    const int input = 1;
    MetaCreateAnimationMixerArgs refused;
    refused.mpInput = &input;
    EXPECT_EQ(Meta::PerformOperation(nullptr, d, nullptr, MetaOperation_CreateAnimationMixer, &refused),
              eMetaOp_Succeed);
    EXPECT_EQ(refused.mpMixer, nullptr);
}

TYPED_TEST(VertexMixerTest, AnEmptyMixerLeavesTheResultsBuffers) {
    AnimationMixer<TypeParam> m;
    ComputedValue<TypeParam> out{ValueOf<TypeParam>(BufferOf(kA)), ValueOf<TypeParam>(BufferOf(kB)), 0.7f, 0.5f};
    K3VertexSampleDataBase* value = out.mValue.mpData.get();
    K3VertexSampleDataBase* additive = out.mAdditiveValue.mpData.get();
    this->Mix(m, out);
    EXPECT_EQ(out.mContribution, 0.0f);
    EXPECT_EQ(out.mValue.mpData.get(), value);
    EXPECT_EQ(out.mAdditiveValue.mpData.get(), additive);
    EXPECT_EQ(SamplesOf(value), kA);
}

// One priority group: the kept entries' buffers weighted by their contributions.
TYPED_TEST(VertexMixerTest, OneGroupIsTheWeightedAverageOfItsBuffers) {
    struct Entry {
        const Floats* samples;
        float contribution;
    };
    struct Case {
        const char* what;
        std::vector<Entry> entries;
        Floats want;
        float contribution;
    } cases[] = {
        {"one full record", {{&kA, 1.0f}}, kA, 1.0f},
        {"one record at 0.8", {{&kA, 0.8f}}, kA, 0.8f},
        {"0.3 A and 0.6 B", {{&kA, 0.3f}, {&kB, 0.6f}}, Blend(kA, 0.3f / 0.9f, kB, 0.6f / 0.9f), 0.6f},
        {"a dropped third", {{&kA, 0.3f}, {&kB, 0.6f}, {&kB, 1e-6f}}, Blend(kA, 0.3f / 0.9f, kB, 0.6f / 0.9f), 0.6f},
    };
    for (const Case& c : cases) {
        std::vector<K3VertexSampleDataBasePtr> buffers;
        std::vector<std::unique_ptr<TestValue<TypeParam>>> values;
        AnimationMixer<TypeParam> m;
        PC* ctl = this->Playing(1);
        for (const Entry& e : c.entries) {
            buffers.push_back(BufferOf(*e.samples));
            values.push_back(std::make_unique<TestValue<TypeParam>>(ValueOf<TypeParam>(buffers.back()), e.contribution));
            m.AddValue(ctl, values.back().get(), kFullWeights, 1);
        }
        ComputedValue<TypeParam> out;
        this->Mix(m, out);
        EXPECT_FLOAT_EQ(out.mContribution, c.contribution) << c.what;
        K3VertexSampleDataBase* result = out.mValue.mpData.get();
        ASSERT_NE(result, nullptr) << c.what;
        for (const K3VertexSampleDataBasePtr& b : buffers) EXPECT_NE(result, b.get()) << c.what << ": a private copy";
        EXPECT_EQ(result->GetRefCount(), 1) << c.what;
        EXPECT_EQ(result->GetAllocator(), K3HeapAllocator::Get()) << c.what;
        ExpectNear(SamplesOf(result), this->Finished(c.want), c.what);
        ExpectNear(SamplesOf(buffers[0].get()), *c.entries[0].samples, c.what + std::string(": sources untouched"));
        EXPECT_EQ(out.mAdditiveValue.mpData, nullptr) << c.what;
        EXPECT_FLOAT_EQ(out.mAdditivePassThrough, 1.0f) << c.what;
    }
}

// Groups of different priorities: each higher group pulls the result toward its buffer.
TYPED_TEST(VertexMixerTest, HigherGroupsPullTheLowerOnesTowardThem) {
    const Floats longB = {3, 0, 0, 2, 2, 1, -4, 0, 3, 1, 1, 1, 0, 0, 7};
    struct Case {
        const char* what;
        const Floats& low;
        float lowContribution;
        const Floats& high;
        float highContribution;
        Floats want;
        float contribution;
        bool lowEvaluated;
    } cases[] = {
        {"B at 0.5 over A", kA, 1.0f, kB, 0.5f, LerpToward(kA, kB, 0.5f), 1.0f, true},
        {"B full over A", kA, 1.0f, kB, 1.0f, kB, 1.0f, false},
        {"B at 0.5 over A at 0.5", kA, 0.5f, kB, 0.5f, kB, 0.5f, true},
        // The result starts at the lowest layer's count and grows to the highest's.
        {"longer B at 0.5 over A", kA, 1.0f, longB, 0.5f, LerpToward(kA, longB, 0.5f), 1.0f, true},
        {"B at 0.5 over longer A", longB, 1.0f, kB, 0.5f, LerpToward(longB, kB, 0.5f), 1.0f, true},
    };
    for (const Case& c : cases) {
        TestValue<TypeParam> low(ValueOf<TypeParam>(BufferOf(c.low)), c.lowContribution);
        TestValue<TypeParam> high(ValueOf<TypeParam>(BufferOf(c.high)), c.highContribution);
        AnimationMixer<TypeParam> m;
        m.AddValue(this->Playing(1), &low, kFullWeights, 1);
        m.AddValue(this->Playing(2), &high, kFullWeights, 1);
        ComputedValue<TypeParam> out;
        this->Mix(m, out);
        EXPECT_FLOAT_EQ(out.mContribution, c.contribution) << c.what;
        ExpectNear(SamplesOf(out.mValue.mpData.get()), this->Finished(c.want), c.what);
        EXPECT_EQ(low.evaluations, c.lowEvaluated ? 1 : 0) << c.what;
        EXPECT_EQ(high.evaluations, 1) << c.what;
    }
}

TYPED_TEST(VertexMixerTest, NormalsComeOutUnitLengthAndPositionsAsBlended) {
    const Floats samples = {3, 4, 0, 0, 0, 0, 0, 0, 2};
    TestValue<TypeParam> v(ValueOf<TypeParam>(BufferOf(samples)), 1.0f);
    AnimationMixer<TypeParam> m;
    m.AddValue(this->Playing(0), &v, kFullWeights, 1);
    ComputedValue<TypeParam> out;
    this->Mix(m, out);
    const Floats want = this->kNormals ? Floats{0.6f, 0.8f, 0, 0, 0, 0, 0, 0, 1} : samples;
    ExpectNear(SamplesOf(out.mValue.mpData.get()), want, "normalised only for normals");
}

// The additive part: every entry of an additive priority feeds it, even one whose own
// contribution is nothing; the first at full pass-through is shared, later or weaker ones
// are summed into a private heap buffer.
TYPED_TEST(VertexMixerTest, AdditiveBuffersAndTheirPassThrough) {
    const Floats kD = {1, 1, 1, 0, 2, 0};
    const Floats kE = {0, 0, 4, 1, 0, 0};
    {
        // One additive entry beside a plain one, nothing above: shared as it is.
        TestValue<TypeParam> plain(ValueOf<TypeParam>(BufferOf(kA))), add;
        add.additive = ValueOf<TypeParam>(BufferOf(kD));
        add.passThrough = 0.5f;
        add.SetFlags(V::eValueAdditive);
        AnimationMixer<TypeParam> m;
        PC* ctl = this->Playing(1);
        m.AddValue(ctl, &add, kFullWeights, 1);
        m.AddValue(ctl, &plain, kFullWeights, 1);
        ComputedValue<TypeParam> out;
        this->Mix(m, out);
        EXPECT_EQ(add.evaluations, 1);
        EXPECT_EQ(out.mAdditiveValue.mpData.get(), add.additive.mpData.get()) << "shared, not copied";
        EXPECT_FLOAT_EQ(out.mAdditivePassThrough, 0.5f);
        EXPECT_FLOAT_EQ(out.mContribution, 1.0f);
        ExpectNear(SamplesOf(out.mValue.mpData.get()), this->Finished(kA), "plain value");
    }
    {
        // Above: an additive entry without a buffer that passes 0.5 through. Below, at one
        // priority, two additive entries passing 0.8 and 0.6: each adds its buffer x 0.5 to
        // a private heap accumulator; the pass-through is the group's smallest x 0.5.
        TestValue<TypeParam> top, d, e;
        top.passThrough = 0.5f;
        d.additive = ValueOf<TypeParam>(BufferOf(kD));
        d.passThrough = 0.8f;
        e.additive = ValueOf<TypeParam>(BufferOf(kE));
        e.passThrough = 0.6f;
        for (auto* v : {&top, &d, &e}) v->SetFlags(V::eValueAdditive);
        AnimationMixer<TypeParam> m;
        PC* low = this->Playing(1);
        m.AddValue(low, &d, kFullWeights, 1);
        m.AddValue(low, &e, kFullWeights, 1);
        m.AddValue(this->Playing(2), &top, kFullWeights, 1);
        ComputedValue<TypeParam> out;
        this->Mix(m, out);
        K3VertexSampleDataBase* sum = out.mAdditiveValue.mpData.get();
        ASSERT_NE(sum, nullptr);
        EXPECT_NE(sum, d.additive.mpData.get());
        EXPECT_NE(sum, e.additive.mpData.get());
        EXPECT_EQ(sum->GetAllocator(), K3HeapAllocator::Get());
        ExpectNear(SamplesOf(sum), Blend(kD, 0.5f, kE, 0.5f), "additive sum");
        ExpectNear(SamplesOf(d.additive.mpData.get()), kD, "the entry's buffer is untouched");
        EXPECT_FLOAT_EQ(out.mAdditivePassThrough, 0.6f * 0.5f);
        EXPECT_EQ(out.mContribution, 0.0f) << "no entry was kept";
    }
}

// Entries start as scratch buffers of the result's sample count; what a mix leaves in the
// scratch is the caller's to release, and only the result's buffers are on the heap.
TYPED_TEST(VertexMixerTest, EntryAndLayerBuffersComeFromTheScratch) {
    Probe<TypeParam> probe;
    TestValue<TypeParam> a(ValueOf<TypeParam>(BufferOf(kA)), 0.5f);
    AnimationMixer<TypeParam> m;
    PC* ctl = this->Playing(0);
    m.AddValue(ctl, &a, kFullWeights, 1);
    m.AddValue(ctl, &probe, kFullWeights, 1);

    // A result without a buffer gets an empty one, so entries start empty.
    ComputedValue<TypeParam> out;
    this->Mix(m, out);
    EXPECT_EQ(probe.seenCount, 0);
    EXPECT_EQ(probe.seenAllocator, K3FastTempAllocator::Get());
    ASSERT_TRUE(out.mValue.mpData);
    EXPECT_EQ(out.mValue.mpData->GetAllocator(), K3HeapAllocator::Get());

    // A result of 3 samples sizes every entry to 3; the two-entry layer is a scratch copy.
    const int32_t live = K3VertexSampleDataBase::GetLiveCount();
    const size_t before = ThreadScratch::GetMark();
    ComputedValue<TypeParam> sized;
    sized.mValue.mpData = BufferOf({9, 9, 9, 9, 9, 9, 9, 9, 9});
    this->Mix(m, sized);
    EXPECT_EQ(probe.seenCount, 3);
    EXPECT_GT(ThreadScratch::GetMark(), before) << "the mixer leaves the mark to its caller";
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), live + 1) << "only the result's buffer is held";
    EXPECT_EQ(sized.mValue.mpData->GetAllocator(), K3HeapAllocator::Get());
    // The probe's entry kept its zeroed scratch samples: the layer is (0.5 A + 1.0 x 0) / 1.5.
    ExpectNear(SamplesOf(sized.mValue.mpData.get()), this->Finished(Blend(kA, 0.5f / 1.5f, kA, 0.0f)), "layer");
    ThreadScratch::SetMark(before);
}

TYPED_TEST(VertexMixerTest, AMixTheScratchCannotServeGivesNothingAndSaysSoOnce) {
    ASSERT_TRUE(CreateEngineConsole(false));
    TestValue<TypeParam> a(ValueOf<TypeParam>(BufferOf(kA)), 0.5f), b(ValueOf<TypeParam>(BufferOf(kB)), 0.5f);
    AnimationMixer<TypeParam> m;
    PC* ctl = this->Playing(0);
    m.AddValue(ctl, &a, kFullWeights, 1);
    m.AddValue(ctl, &b, kFullWeights, 1);
    struct Case {
        const char* what;
        Floats start; // the result's samples: entries are sized to them
    } cases[] = {{"entry buffers", kA}, {"the layer copy", {}}};
    ThreadScratch::Lock();
    for (const Case& c : cases) {
        ComputedValue<TypeParam> out{ValueOf<TypeParam>(BufferOf(c.start)), {}, 0.9f, 1.0f};
        K3VertexSampleDataBase* held = out.mValue.mpData.get();
        this->Mix(m, out);
        EXPECT_EQ(out.mContribution, 0.0f) << c.what;
        EXPECT_EQ(out.mValue.mpData.get(), held) << c.what;
        EXPECT_EQ(SamplesOf(held), c.start) << c.what;
    }
    ThreadScratch::Unlock();
    size_t reports = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        reports += std::string(GetEngineConsole()->GetLine(i).mText.c_str()).find("vertex animation") != std::string::npos;
    EXPECT_EQ(reports, 1u) << "reported once";
    DestroyEngineConsole();

    // Once the scratch is back the same mix works.
    ComputedValue<TypeParam> out;
    this->Mix(m, out);
    EXPECT_FLOAT_EQ(out.mContribution, 0.5f);
    ExpectNear(SamplesOf(out.mValue.mpData.get()), this->Finished(Blend(kA, 0.5f, kB, 0.5f)), "after unlock");
}

} // namespace
