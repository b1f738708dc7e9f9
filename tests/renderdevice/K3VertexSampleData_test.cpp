// Vertex sample buffers: the arithmetic against a plain sample-by-sample reference, the
// stored form (with the damaged counts a file may hold), the pointer helpers and the two
// value types that hold a buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "core/K3Allocator.h"
#include "core/ThreadScratch.h"
#include "core/Vector.h"
#include "meta/MetaFlags.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "renderdevice/K3VertexSampleDataBase.h"
#include "scene/support/SceneStreams.h"
#include "resource/support/ShortChunkBytes.h"
#include "support/HeapGauge.h"

namespace {

using namespace scenetest;
using Floats = std::vector<float>; // three a sample

// A heap allocator that counts, so a test sees what was allocated and given back.
struct CountingAllocator final : K3Allocator {
    int allocs = 0;
    int frees = 0;
    void* Alloc(size_t bytes) override {
        ++allocs;
        return K3HeapAllocator::Get()->Alloc(bytes);
    }
    void Free(void* block) override {
        ++frees;
        K3HeapAllocator::Get()->Free(block);
    }
};

Floats SamplesOf(const K3VertexSampleDataBase& b) {
    const auto* f = static_cast<const float*>(b.GetData());
    return f ? Floats(f, f + size_t(b.GetNumVerts()) * 3) : Floats();
}

// A held buffer with these samples.
K3VertexSampleDataBasePtr BufferOf(const Floats& samples, K3Allocator* allocator = nullptr) {
    K3VertexSampleDataBasePtr p = K3VertexSampleDataBase::Create(allocator);
    EXPECT_TRUE(p->Resize(int32_t(samples.size() / 3)));
    if (!samples.empty()) std::memcpy(p->GetData(), samples.data(), samples.size() * sizeof(float));
    return p;
}

// n samples of distinct values, seeded so two arrays differ.
Floats Ramp(int n, float seed) {
    Floats f;
    for (int i = 0; i < n * 3; ++i) f.push_back(seed + float(i % 7) * 0.75f - float(i) * 0.125f);
    return f;
}

void ExpectSamples(const Floats& got, const Floats& want, const std::string& what) {
    ASSERT_EQ(got.size(), want.size()) << what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_FLOAT_EQ(got[i], want[i]) << what << " float " << i;
}

enum class Op { Lerp, Add, AddScaled, Subtract };

// The reference: sample by sample, growing to start + n first (Subtract starts at 0).
Floats Reference(Op op, Floats d, const Floats& s, float t, int start) {
    const int n = int(s.size() / 3);
    if (n < 1) return d;
    if (op == Op::Subtract) start = 0;
    if (int(d.size() / 3) < start + n) d.resize(size_t(start + n) * 3, 0.0f);
    for (int i = 0; i < n * 3; ++i) {
        float& x = d[size_t(start) * 3 + size_t(i)];
        const float y = s[size_t(i)];
        switch (op) {
        case Op::Lerp: x = x + (y - x) * t; break;
        case Op::Add: x = x + y; break;
        case Op::AddScaled: x = x + y * t; break;
        case Op::Subtract: x = x - y; break;
        }
    }
    return d;
}

bool RunOnBuffer(Op op, K3VertexSampleDataBase& d, const K3VertexSampleDataBase& s, float t, int start) {
    switch (op) {
    case Op::Lerp: return d.Lerp(s, t, start);
    case Op::Add: return d.Add(s, start);
    case Op::AddScaled: return d.AddScaled(s, t, start);
    case Op::Subtract: return d.Subtract(s);
    }
    return false;
}

bool RunOnArray(Op op, K3VertexSampleDataBase& d, const Floats& s, float t, int start) {
    const auto* v = reinterpret_cast<const Vector3*>(s.data());
    const int32_t n = int32_t(s.size() / 3);
    switch (op) {
    case Op::Lerp: return d.Lerp(v, n, t, start);
    case Op::Add: return d.Add(v, n, start);
    case Op::AddScaled: return d.AddScaled(v, n, t, start);
    case Op::Subtract: return d.Subtract(v, n);
    }
    return false;
}

const char* NameOf(Op op) {
    switch (op) {
    case Op::Lerp: return "Lerp";
    case Op::Add: return "Add";
    case Op::AddScaled: return "AddScaled";
    case Op::Subtract: return "Subtract";
    }
    return "?";
}

class SampleBufferTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ThreadScratch::CreateDefault());
        ThreadScratch::Unlock();
        mLive = K3VertexSampleDataBase::GetLiveCount();
    }
    void TearDown() override {
        ThreadScratch::Unlock();
        ThreadScratch::SetMark(0);
        EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), mLive) << "a test left buffers behind";
    }
    int32_t mLive = 0;
};

TEST_F(SampleBufferTest, ResizeKeepsTheFirstSamplesAndZeroFillsNewOnes) {
    const Floats start = Ramp(3, 1.0f);
    struct Case {
        int32_t n;
        Floats want;
    } cases[] = {
        {3, start},
        {2, Floats(start.begin(), start.begin() + 6)},
        {5, [&] {
             Floats f = start;
             f.resize(15, 0.0f);
             return f;
         }()},
        {0, {}},
    };
    for (const Case& c : cases) {
        K3VertexSampleDataBasePtr b = BufferOf(start);
        void* before = b->GetData();
        ASSERT_TRUE(b->Resize(c.n));
        EXPECT_EQ(b->GetNumVerts(), c.n);
        ExpectSamples(SamplesOf(*b), c.want, "Resize " + std::to_string(c.n));
        if (c.n == 3) {
            EXPECT_EQ(b->GetData(), before) << "the same count does nothing";
        }
        if (c.n == 0) {
            EXPECT_EQ(b->GetData(), nullptr);
        }
    }
    K3VertexSampleDataBasePtr b = BufferOf(start);
    EXPECT_FALSE(b->Resize(-1));
    EXPECT_EQ(b->GetNumVerts(), 3);
}

// Every operation, both source forms, counts 1 to 9 (whole groups of four and the rest),
// starts 0 and above: the same as the reference.
TEST_F(SampleBufferTest, ArithmeticAgreesWithThePlainReference) {
    struct Shape {
        int dest, start;
    } shapes[] = {{0, 0}, {9, 0}, {4, 2}, {12, 3}, {2, 5}};
    for (Op op : {Op::Lerp, Op::Add, Op::AddScaled, Op::Subtract}) {
        for (const Shape& shape : shapes) {
            for (int n = 1; n <= 9; ++n) {
                const Floats d = Ramp(shape.dest, 2.0f), s = Ramp(n, -1.5f);
                const Floats want = Reference(op, d, s, 0.3f, shape.start);
                const std::string what = std::string(NameOf(op)) + " dest " + std::to_string(shape.dest) + " start " +
                                         std::to_string(shape.start) + " n " + std::to_string(n);
                K3VertexSampleDataBasePtr viaBuffer = BufferOf(d), source = BufferOf(s);
                ASSERT_TRUE(RunOnBuffer(op, *viaBuffer, *source, 0.3f, shape.start)) << what;
                ExpectSamples(SamplesOf(*viaBuffer), want, what + " (buffer)");
                K3VertexSampleDataBasePtr viaArray = BufferOf(d);
                ASSERT_TRUE(RunOnArray(op, *viaArray, s, 0.3f, shape.start)) << what;
                ExpectSamples(SamplesOf(*viaArray), want, what + " (array)");
                ExpectSamples(SamplesOf(*source), s, what + ": the source is not touched");
            }
        }
    }
}

TEST_F(SampleBufferTest, EdgeCasesOfTheArithmetic) {
    const Floats a = Ramp(5, 1.0f), s = Ramp(3, -4.0f);
    K3VertexSampleDataBasePtr source = BufferOf(s);

    // t = 0 changes nothing; t = 1 copies the covered samples and leaves the rest.
    K3VertexSampleDataBasePtr b = BufferOf(a);
    ASSERT_TRUE(b->Lerp(*source, 0.0f, 0));
    ExpectSamples(SamplesOf(*b), a, "Lerp 0");
    ASSERT_TRUE(b->Lerp(*source, 1.0f, 1));
    Floats want = a;
    std::copy(s.begin(), s.end(), want.begin() + 3);
    ExpectSamples(SamplesOf(*b), want, "Lerp 1 from sample 1");

    // Adding into an empty buffer grows it with zeros: the result is the source.
    K3VertexSampleDataBasePtr empty = K3VertexSampleDataBase::Create();
    ASSERT_TRUE(empty->Add(*source, 0));
    ExpectSamples(SamplesOf(*empty), s, "Add into empty");

    // An empty source does nothing, whatever the start.
    K3VertexSampleDataBasePtr none = K3VertexSampleDataBase::Create();
    K3VertexSampleDataBasePtr c = BufferOf(a);
    EXPECT_TRUE(c->Lerp(*none, 0.5f, 7));
    EXPECT_TRUE(c->Add(nullptr, 0, 0));
    ExpectSamples(SamplesOf(*c), a, "empty source");

    // Refused, unchanged: a negative start, a null array with a count.
    EXPECT_FALSE(c->AddScaled(*source, 1.0f, -1));
    EXPECT_FALSE(c->Lerp(static_cast<const Vector3*>(nullptr), 2, 0.5f, 0));
    ExpectSamples(SamplesOf(*c), a, "refused");
}

TEST_F(SampleBufferTest, GrowthTheScratchRefusesChangesNothing) {
    K3VertexSampleDataBasePtr b = BufferOf(Ramp(2, 1.0f), K3FastTempAllocator::Get());
    K3VertexSampleDataBasePtr source = BufferOf(Ramp(4, 3.0f));
    const Floats before = SamplesOf(*b);
    ThreadScratch::Lock();
    EXPECT_FALSE(b->Add(*source, 0));
    EXPECT_FALSE(b->Lerp(*source, 0.5f, 1));
    ThreadScratch::Unlock();
    EXPECT_EQ(b->GetNumVerts(), 2);
    ExpectSamples(SamplesOf(*b), before, "after refused growth");
    EXPECT_TRUE(b->AddScaled(*source, 0.5f, 1));
    EXPECT_EQ(b->GetNumVerts(), 5);
}

TEST_F(SampleBufferTest, NormalizeAllMakesUnitSamplesAndKeepsTinyOnes) {
    struct Case {
        Vector3 in, want;
    } cases[] = {
        {{3, 4, 0}, {0.6f, 0.8f, 0}},
        {{0, 0, 0}, {0, 0, 0}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1e-11f, 0, 0}, {1e-11f, 0, 0}}, // squared length below 1e-20
        {{1, 1, 1}, {0.57735026f, 0.57735026f, 0.57735026f}},
        {{0, 0, 5}, {0, 0, 1}},
    };
    Floats in, want;
    for (const Case& c : cases) {
        in.insert(in.end(), {c.in.x, c.in.y, c.in.z});
        want.insert(want.end(), {c.want.x, c.want.y, c.want.z});
    }
    K3VertexSampleDataBasePtr b = BufferOf(in);
    b->NormalizeAll();
    ExpectSamples(SamplesOf(*b), want, "NormalizeAll");
}

// Stored form.

TEST_F(SampleBufferTest, StoredFormIsTheCountsThenTheSamples) {
    MetaClassDescription* d = GetMetaClassDescription<K3VertexSampleDataBase>();
    EXPECT_EQ(d->mLifecycle.mpNew, nullptr) << "no creation operation";
    EXPECT_EQ(d->mLifecycle.mpConstruct, nullptr);

    // No samples: the two counts only; read back, the data goes.
    K3VertexSampleDataBasePtr empty = K3VertexSampleDataBase::Create();
    EXPECT_EQ(MainSectionOf(empty.get(), d), ByteBuilder().U32(0).U32(12).Get());
    K3VertexSampleDataBasePtr target = BufferOf(Ramp(2, 1.0f));
    ASSERT_EQ(ReadSection(target.get(), d, ByteBuilder().U32(0).U32(12).Get()), eMetaOp_Succeed);
    EXPECT_EQ(target->GetNumVerts(), 0);
    EXPECT_EQ(target->GetData(), nullptr);

    // Samples round-trip in both forms.
    const Floats s = Ramp(3, 0.25f);
    K3VertexSampleDataBasePtr full = BufferOf(s);
    ByteBuilder want;
    want.U32(3).U32(12);
    for (float f : s) want.F32(f);
    EXPECT_EQ(MainSectionOf(full.get(), d), want.Get());
    K3VertexSampleDataBasePtr binary = K3VertexSampleDataBase::Create();
    ASSERT_EQ(ReadStream(binary.get(), d, StreamBytesOf(full.get(), d)), eMetaOp_Succeed);
    ExpectSamples(SamplesOf(*binary), s, "binary");
    K3VertexSampleDataBasePtr json = K3VertexSampleDataBase::Create();
    JsonRoundTrip(full.get(), json.get(), d);
    ExpectSamples(SamplesOf(*json), s, "JSON");
    EXPECT_EQ(json->GetVertSize(), 12);
}

// Counts come from files: a block that cannot be right is refused before it is allocated,
// and the buffer keeps what it had.
TEST_F(SampleBufferTest, DamagedCountsAreRefusedBeforeAllocating) {
    MetaClassDescription* d = GetMetaClassDescription<K3VertexSampleDataBase>();
    struct Case {
        const char* what;
        int32_t verts, size;
        int extraBytes;
    } cases[] = {
        {"negative count", -1, 12, 0},
        {"negative stride", 2, -12, 0},
        {"both negative", -2, -12, 24},
        {"product over 32 bits", 0x10000, 0x10000, 0},
        {"product over the bytes left", 100, 12, 12},
        {"one byte short", 2, 12, 23},
    };
    for (const Case& c : cases) {
        CountingAllocator counting;
        K3VertexSampleDataBasePtr b = BufferOf({}, &counting);
        ASSERT_TRUE(b->Resize(1));
        static_cast<float*>(b->GetData())[0] = 7.0f;
        const int allocs = counting.allocs;
        ByteBuilder bytes;
        bytes.U32(uint32_t(c.verts)).U32(uint32_t(c.size));
        for (int i = 0; i < c.extraBytes; ++i) bytes.U8(0x11);
        EXPECT_EQ(ReadSection(b.get(), d, bytes.Get()), eMetaOp_Fail) << c.what;
        EXPECT_EQ(counting.allocs, allocs) << c.what << ": nothing allocated";
        EXPECT_EQ(b->GetNumVerts(), 1) << c.what;
        EXPECT_EQ(b->GetVertSize(), 12) << c.what;
        EXPECT_EQ(static_cast<float*>(b->GetData())[0], 7.0f) << c.what;
        b = nullptr;
        EXPECT_EQ(counting.allocs, counting.frees) << c.what;
    }
}

// Samples in a compressed section whose damaged chunks promise 57 MB: nothing is taken from
// the allocator until they have all arrived, and the heap grows only by what did.
TEST_F(SampleBufferTest, SamplesFromDamagedCompressedChunksTakeNothingFromTheAllocator) {
    ByteBuilder head;
    head.U32(uint32_t((kShortChunksUndecodable.Claim() - 64) / 12)).U32(12);
    const std::vector<uint8_t> stored =
        ShortChunkStoredForm(std::vector<uint8_t>(4, 0), HandShortChunkContainer(head.Get(), kShortChunksUndecodable));
    CountingAllocator counting;
    K3VertexSampleDataBasePtr b = BufferOf({}, &counting);
    const int allocs = counting.allocs;
    const test::HeapPeak peak;
    EXPECT_EQ(ReadStream(b.get(), GetMetaClassDescription<K3VertexSampleDataBase>(), stored, true), eMetaOp_Fail);
    EXPECT_EQ(counting.allocs, allocs);
    if (test::HeapGauge::kGauged) {
        EXPECT_LE(peak.Growth(), 16 << 20);
    }
}

// In a JSON document the samples are one base64 text: counts asking for more than that
// text can hold are refused before anything is allocated.
TEST_F(SampleBufferTest, JsonCountsBeyondTheirTextAreRefusedBeforeAllocating) {
    MetaClassDescription* d = GetMetaClassDescription<K3VertexSampleDataBase>();
    K3VertexSampleDataBasePtr full = BufferOf(Ramp(3, 0.25f));
    Ptr<DataStream> text = EmptyStream();
    {
        MetaStream_JSON w(MetaStreamInterface::eMode_Write);
        ASSERT_TRUE(w.Open(text, MetaStreamInterface::eMode_Write, 0));
        ASSERT_EQ(Serialize(full.get(), d, w), eMetaOp_Succeed);
        ASSERT_TRUE(w.Close());
    }
    const std::string written = TextOf(text);
    const std::string stored = "\"mNumVerts\":{\"_0\":3}";
    const size_t at = written.find(stored);
    ASSERT_NE(at, std::string::npos) << written;
    for (const char* verts : {"4", "100000000"}) {
        SCOPED_TRACE(verts);
        std::string hostile = written;
        hostile.replace(at, stored.size(), std::string("\"mNumVerts\":{\"_0\":") + verts + "}");
        CountingAllocator counting;
        K3VertexSampleDataBasePtr b = BufferOf({}, &counting);
        const int allocs = counting.allocs;
        MetaStream_JSON r(MetaStreamInterface::eMode_Read);
        ASSERT_TRUE(r.Open(StreamOf(std::vector<uint8_t>(hostile.begin(), hostile.end())),
                           MetaStreamInterface::eMode_Read, 0));
        EXPECT_EQ(Serialize(b.get(), d, r), eMetaOp_Fail);
        EXPECT_EQ(counting.allocs, allocs) << "nothing allocated";
        EXPECT_EQ(b->GetNumVerts(), 0);
    }
}

TEST_F(SampleBufferTest, ANarrowStrideIsReadButNeverOverrun) {
    // A file may give a stride below three floats: the arithmetic refuses such a buffer.
    MetaClassDescription* d = GetMetaClassDescription<K3VertexSampleDataBase>();
    K3VertexSampleDataBasePtr narrow = K3VertexSampleDataBase::Create();
    ASSERT_EQ(ReadSection(narrow.get(), d, ByteBuilder().U32(3).U32(4).F32(1).F32(2).F32(3).Get()), eMetaOp_Succeed);
    K3VertexSampleDataBasePtr normal = BufferOf(Ramp(3, 1.0f));
    EXPECT_FALSE(narrow->Add(*normal, 0));
    EXPECT_FALSE(normal->Add(*narrow, 0));
    narrow->NormalizeAll();
    ExpectSamples(Floats(static_cast<float*>(narrow->GetData()), static_cast<float*>(narrow->GetData()) + 3), {1, 2, 3},
                  "narrow");
}

TEST_F(SampleBufferTest, TheLastReferenceFreesTheDataAndTheRecord) {
    CountingAllocator counting;
    K3VertexSampleDataBase* b = K3VertexSampleDataBase::Create(&counting);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), mLive + 1);
    b->AdjustRefCount(2);
    ASSERT_TRUE(b->Resize(4));
    EXPECT_EQ(b->AdjustRefCount(-1), -1);
    EXPECT_EQ(counting.frees, 0);
    b->AdjustRefCount(-1);
    EXPECT_EQ(counting.frees, 1);
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), mLive);
}

// Pointer helpers.

TEST_F(SampleBufferTest, GetOrCreateAndCreate) {
    K3VertexSampleDataBasePtr p;
    K3VertexSampleDataBase* made = K3VertexSampleDataPtr_GetOrCreate(p);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(p.get(), made);
    EXPECT_EQ(made->GetRefCount(), 1);
    EXPECT_EQ(made->GetNumVerts(), 0);
    EXPECT_EQ(made->GetVertSize(), 12);
    EXPECT_EQ(made->GetAllocator(), K3HeapAllocator::Get());
    EXPECT_EQ(K3VertexSampleDataPtr_GetOrCreate(p), made) << "a held buffer is kept";

    // Create replaces what the reference held (its last holder: the record goes back).
    const int32_t live = K3VertexSampleDataBase::GetLiveCount();
    K3VertexSampleDataBase* fresh = K3VertexSampleDataPtr_Create(p, K3FastTempAllocator::Get());
    ASSERT_NE(fresh, nullptr);
    EXPECT_NE(fresh, made);
    EXPECT_EQ(p.get(), fresh);
    EXPECT_EQ(fresh->GetAllocator(), K3FastTempAllocator::Get());
    EXPECT_EQ(fresh->GetNumVerts(), 0);
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), live);

    // CopySamples: a private buffer with the source's samples; from itself it changes nothing.
    const Floats s = Ramp(2, 3.0f);
    K3VertexSampleDataBasePtr source = BufferOf(s), shared = source;
    ASSERT_NE(K3VertexSampleDataPtr_CopySamples(shared, source.get()), nullptr);
    EXPECT_NE(shared.get(), source.get());
    ExpectSamples(SamplesOf(*shared), s, "CopySamples");
    ASSERT_EQ(K3VertexSampleDataPtr_CopySamples(shared, shared.get()), shared.get());
    ExpectSamples(SamplesOf(*shared), s, "CopySamples from itself");
    ASSERT_NE(K3VertexSampleDataPtr_CopySamples(shared, nullptr), nullptr);
    EXPECT_EQ(shared->GetNumVerts(), 0);
}

TEST_F(SampleBufferTest, MakeUniqueCopiesOnlyASharedBuffer) {
    struct Case {
        const char* name;
        K3VertexSampleDataBase* (*helper)(K3VertexSampleDataBasePtr&);
        K3Allocator* allocator;
        bool scratch;
    } cases[] = {
        {"MakeUnique", &K3VertexSampleDataPtr_MakeUnique, K3HeapAllocator::Get(), false},
        {"MakeUniqueTemp", &K3VertexSampleDataPtr_MakeUniqueTemp, K3FastTempAllocator::Get(), true},
    };
    for (const Case& c : cases) {
        const Floats s = Ramp(3, 2.0f);
        K3VertexSampleDataBasePtr single = BufferOf(s);
        K3VertexSampleDataBase* held = single.get();
        EXPECT_EQ(c.helper(single), held) << c.name << ": a singly held buffer is kept";

        K3VertexSampleDataBasePtr other = single;
        const size_t mark = ThreadScratch::GetMark();
        K3VertexSampleDataBase* copy = c.helper(single);
        ASSERT_NE(copy, nullptr) << c.name;
        EXPECT_NE(copy, held) << c.name;
        EXPECT_EQ(single.get(), copy) << c.name;
        EXPECT_EQ(copy->GetRefCount(), 1) << c.name;
        EXPECT_EQ(held->GetRefCount(), 1) << c.name << ": the source keeps its other holder";
        EXPECT_EQ(copy->GetAllocator(), c.allocator) << c.name;
        EXPECT_EQ(ThreadScratch::GetMark() > mark, c.scratch) << c.name;
        ExpectSamples(SamplesOf(*copy), s, c.name);
        ExpectSamples(SamplesOf(*other), s, c.name);

        K3VertexSampleDataBasePtr null;
        K3VertexSampleDataBase* made = c.helper(null);
        ASSERT_NE(made, nullptr) << c.name;
        EXPECT_EQ(made->GetNumVerts(), 0) << c.name;
        EXPECT_EQ(made->GetVertSize(), 12) << c.name;
        EXPECT_EQ(made->GetAllocator(), c.allocator) << c.name;
    }

    // A copy the scratch cannot hold leaves the reference as it was.
    K3VertexSampleDataBasePtr a = BufferOf(Ramp(2, 1.0f)), b = a;
    ThreadScratch::Lock();
    EXPECT_EQ(K3VertexSampleDataPtr_MakeUniqueTemp(a), nullptr);
    ThreadScratch::Unlock();
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(a->GetRefCount(), 2);
}

// Value types.

template <class V> struct ValueTypeTest : SampleBufferTest {};
using ValueTypes = ::testing::Types<K3PositionBufferSample, K3NormalBufferSample>;
TYPED_TEST_SUITE(ValueTypeTest, ValueTypes);

TYPED_TEST(ValueTypeTest, DescriptionAndStoredForm) {
    MetaClassDescription* d = GetMetaClassDescription<TypeParam>();
    const bool position = std::is_same_v<TypeParam, K3PositionBufferSample>;
    EXPECT_EQ(d->GetTypeName(), position ? "K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator>"
                                         : "K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator>");
    EXPECT_EQ(d->mFlags & MetaFlag_NoBlock, 0u);

    // Serialising a value without a buffer gives it an empty one first.
    TypeParam none;
    EXPECT_EQ(MainSectionOf(&none, d), ByteBuilder().U32(0).U32(12).Get());
    ASSERT_TRUE(none.mpData);
    EXPECT_EQ(none.mpData->GetNumVerts(), 0);

    TypeParam full;
    full.mpData = BufferOf(Ramp(4, 0.5f));
    TypeParam binary, json;
    ASSERT_EQ(ReadStream(&binary, d, StreamBytesOf(&full, d)), eMetaOp_Succeed);
    ASSERT_TRUE(binary.mpData);
    ExpectSamples(SamplesOf(*binary.mpData), SamplesOf(*full.mpData), "binary");
    JsonRoundTrip(&full, &json, d);
    ASSERT_TRUE(json.mpData);
    ExpectSamples(SamplesOf(*json.mpData), SamplesOf(*full.mpData), "JSON");

    TypeParam damaged;
    EXPECT_EQ(ReadSection(&damaged, d, ByteBuilder().U32(5).U32(12).Get()), eMetaOp_Fail);
}

TYPED_TEST(ValueTypeTest, CopiesTakeTheNewBufferBeforeDroppingTheOld) {
    TypeParam a;
    a.mpData = BufferOf(Ramp(1, 1.0f));
    K3VertexSampleDataBase* buffer = a.mpData.get();
    {
        TypeParam b = a;
        EXPECT_EQ(buffer->GetRefCount(), 2);
        TypeParam c;
        c.mpData = BufferOf(Ramp(2, 1.0f));
        const int32_t live = K3VertexSampleDataBase::GetLiveCount();
        c = a;
        EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), live - 1) << "the old buffer lost its last holder";
        EXPECT_EQ(buffer->GetRefCount(), 3);
    }
    // A value assigned its own only buffer keeps it: +1 comes first.
    TypeParam& self = a;
    a = self;
    EXPECT_EQ(a.mpData.get(), buffer);
    EXPECT_EQ(buffer->GetRefCount(), 1);

    // The description's copy takes a reference too.
    MetaClassDescription* d = GetMetaClassDescription<TypeParam>();
    alignas(TypeParam) unsigned char place[sizeof(TypeParam)];
    d->mLifecycle.mpCopyConstruct(place, &a);
    EXPECT_EQ(buffer->GetRefCount(), 2);
    d->mLifecycle.mpDestroy(place);
    EXPECT_EQ(buffer->GetRefCount(), 1);
}

} // namespace
