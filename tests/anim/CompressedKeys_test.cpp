// Compressed keys: loads from hand-built stored bytes (with the engine's version records
// for the types read member by member), the segment rules, additive results, sharing of
// heap value arrays, and damaged bytes.
#include <gtest/gtest.h>

#include "anim/AnimatedValueRegistration.h"
#include "anim/CompressedKeys.h"
#include "anim/support/KeyDataFixture.h"
#include "anim/support/KeyMutations.h"
#include "meta/support/ByteBuilder.h"
#include "resource/PropertySet.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "scene/support/SceneFixture.h"

namespace {

// One key of a stored form: the value's bytes and the time.
struct StoredKey {
    ByteBuilder value;
    float time;
};

// u16 count, the keys, the tangent code bytes (codes are tangent modes - 1).
std::vector<uint8_t> Stored(const std::vector<StoredKey>& keys, const std::vector<uint8_t>& codes, int count = -1) {
    ByteBuilder b;
    const uint16_t n = uint16_t(count < 0 ? keys.size() : size_t(count));
    b.U8(uint8_t(n)).U8(uint8_t(n >> 8));
    for (const StoredKey& k : keys) b.Bytes(k.value.Get()).F32(k.time);
    std::vector<uint8_t> packed((keys.size() + 3) / 4, 0);
    for (size_t i = 0; i < keys.size(); ++i) packed[i / 4] |= uint8_t((i < codes.size() ? codes[i] : 1) << (2 * (i % 4)));
    return b.Bytes(packed).Get();
}

ByteBuilder F(float v) { return std::move(ByteBuilder().F32(v)); }
ByteBuilder I(int32_t v) { return std::move(ByteBuilder().U32(uint32_t(v))); }
ByteBuilder B(bool v) { return std::move(ByteBuilder().U8(v ? '1' : '0')); }
ByteBuilder S(const char* v) { return std::move(ByteBuilder().Str(v)); }
// Transform member by member: mRot then mTrans (both stored bare, without blocks).
ByteBuilder Tr(const Quaternion& q, const Vector3& t) {
    ByteBuilder b;
    b.Floats({q.x, q.y, q.z, q.w}).Floats({t.x, t.y, t.z});
    return b;
}

template <class T> struct Loaded {
    explicit Loaded(const std::vector<uint8_t>& stored, uint32_t flags = 0, uint32_t blockSize = 1024,
                    std::initializer_list<MetaClassDescription*> alsoRecorded = {})
        : fx(stored, blockSize) {
        fx.stream.AddVersionInfo(::GetMetaClassDescription<T>());
        for (MetaClassDescription* d : alsoRecorded) fx.stream.AddVersionInfo(d);
        keys.mFlags = flags;
        loaded = keys.LoadKeyData(fx.context, 0);
    }
    ComputedValue<T> At(float time, float c = 1.0f) {
        ComputedValue<T> r{};
        keys.ComputeValue(&r, nullptr, time, &c);
        return r;
    }
    T ValueAt(float time) { return At(time).mValue; }
    KeyDataFixture fx;
    CompressedKeys<T> keys;
    bool loaded = false;
};

enum : uint8_t { kStepped = 0, kKnot = 1, kSmooth = 2, kFlat = 3 };

TEST(CompressedKeys, FloatSegmentRules) {
    Loaded<float> one(Stored({{F(7), 1.0f}}, {kSmooth}));
    ASSERT_TRUE(one.loaded);
    for (float t : {-5.0f, 1.0f, 99.0f}) EXPECT_EQ(one.ValueAt(t), 7.0f);

    Loaded<float> k(Stored({{F(0), 0.0f}, {F(10), 1.0f}, {F(4), 2.0f}, {F(-2), 3.0f}}, {kKnot, kKnot, kSmooth, kSmooth}));
    ASSERT_TRUE(k.loaded);
    struct Case {
        float time, want;
    } cases[] = {
        {-1.0f, 0.0f}, {0.5f, 5.0f}, {1.0f, 10.0f}, // an inner key's own time gives that key
        {2.0f, 4.0f}, {3.0f, -2.0f}, {7.0f, -2.0f}, // the last key and beyond, unblended
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(k.ValueAt(c.time), c.want) << c.time;

    // Keys 0.00005 s apart: u is 0 between them.
    Loaded<float> close(Stored({{F(1), 0.0f}, {F(9), 0.00005f}}, {kKnot, kKnot}));
    EXPECT_EQ(close.ValueAt(0.00003f), 1.0f);
    // A stepped start key holds; flat ends make the cubic's middle the mean.
    Loaded<float> stepped(Stored({{F(1), 0.0f}, {F(9), 1.0f}}, {kStepped, kKnot}));
    EXPECT_EQ(stepped.ValueAt(0.99f), 1.0f);
    Loaded<float> flat(Stored({{F(0), 0.0f}, {F(10), 1.0f}}, {kFlat, kFlat}));
    EXPECT_FLOAT_EQ(flat.ValueAt(0.5f), 5.0f);
    EXPECT_FLOAT_EQ(flat.ValueAt(0.25f), 1.5625f);
}

TEST(CompressedKeys, BoolStringAndHandleRules) {
    Loaded<bool> flags(Stored({{B(false), 0.0f}, {B(true), 1.0f}}, {kKnot, kKnot}));
    ASSERT_TRUE(flags.loaded);
    EXPECT_FALSE(flags.ValueAt(0.49f));
    EXPECT_TRUE(flags.ValueAt(0.5f));

    Loaded<String> text(Stored({{S("first"), 0.0f}, {S("second"), 1.0f}}, {kKnot, kKnot}));
    ASSERT_TRUE(text.loaded);
    EXPECT_EQ(text.ValueAt(0.49f), String("first"));
    EXPECT_EQ(text.ValueAt(0.5f), String("second"));
    EXPECT_EQ(text.keys.GetOwnership(), CompressedKeys<String>::eOwnsValues);
}

class CompressedHandleKeys : public scenetest::SceneFixture {
protected:
    void TearDown() override {
        HandleObjectInfo::DestroyUnreferenced();
        SceneFixture::TearDown();
    }
};

TEST_F(CompressedHandleKeys, LinearSegmentGivesTheLaterKey) {
    using H = Handle<PropertySet>;
    ByteBuilder a, b, c;
    a.Sym("a.prop");
    b.Sym("b.prop");
    c.Sym("c.prop");
    Loaded<H> handles(Stored({{a, 0.0f}, {b, 1.0f}, {c, 2.0f}}, {kKnot, kKnot, kKnot}));
    ASSERT_TRUE(handles.loaded);
    // A linear handle segment gives its later key, also on the inner key's own time.
    EXPECT_EQ(handles.ValueAt(0.1f).GetObjectName(), Symbol("b.prop"));
    EXPECT_EQ(handles.ValueAt(1.0f).GetObjectName(), Symbol("c.prop"));
    EXPECT_EQ(handles.ValueAt(-1.0f).GetObjectName(), Symbol("a.prop"));
}

// Values read member by member go through their version record.
TEST(CompressedKeys, TransformLoadsThroughItsVersionRecord) {
    const Quaternion q(0, 0.6f, 0, 0.8f);
    const std::vector<uint8_t> stored = Stored({{Tr(q, {1, 2, 3}), 0.0f}, {Tr(q, {3, 2, 1}), 2.0f}}, {kKnot, kKnot});
    Loaded<Transform> t(stored);
    ASSERT_TRUE(t.loaded);
    EXPECT_EQ(t.fx.stream.GetBytesLeft(), 0u);
    const Transform mid = t.ValueAt(1.0f);
    EXPECT_FLOAT_EQ(mid.mTrans.x, 2.0f);
    EXPECT_NEAR(mid.mRot.y, 0.6f, 1e-6f);
    const ComputedValue<Transform> r = t.At(1.0f, 0.75f);
    EXPECT_EQ(r.mRotationContribution, 0.75f);
    EXPECT_EQ(r.mTranslationContribution, 0.75f);

    // Without the record nothing is read: the load fails instead of reading on.
    KeyDataFixture fx(stored);
    CompressedKeys<Transform> bare;
    EXPECT_FALSE(bare.LoadKeyData(fx.context, 0));
    EXPECT_EQ(bare.GetKeyCount(), 0);
}

// The bytes T's own serialise writes for v (a member-by-member type adds its record).
template <class T> ByteBuilder Written(T v) {
    MemoryMetaStream w(MetaStreamInterface::eMode_Write);
    EXPECT_EQ(Meta::PerformOperation(&v, ::GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, &w),
              eMetaOp_Succeed);
    ByteBuilder b;
    b.Bytes(std::vector<uint8_t>(w.mBytes.begin(), w.mBytes.end()));
    return b;
}

// Polar and PhonemeKey are read member by member too: with their records they load, without
// them nothing is read and the load fails.
TEST(CompressedKeys, MemberwiseTypesNeedTheirVersionRecords) {
    const Polar a(1, 2, 3), b(3, 2, 1);
    const std::vector<uint8_t> polars = Stored({{Written(a), 0.0f}, {Written(b), 1.0f}}, {kKnot, kKnot});
    Loaded<Polar> p(polars);
    ASSERT_TRUE(p.loaded);
    EXPECT_EQ(p.fx.stream.GetBytesLeft(), 0u);
    EXPECT_FLOAT_EQ(p.ValueAt(0.5f).mR, 2.0f);
    PhonemeKey k;
    k.mPhoneme = Symbol("MM");
    k.mHoldTime = 0.5f;
    const std::vector<uint8_t> phonemes = Stored({{Written(PhonemeKey()), 0.0f}, {Written(k), 1.0f}}, {kKnot, kKnot});
    Loaded<PhonemeKey> ph(phonemes);
    ASSERT_TRUE(ph.loaded);
    EXPECT_EQ(ph.ValueAt(0.5f), PhonemeKey()); // a linear phoneme segment holds its first key
    EXPECT_EQ(ph.ValueAt(1.0f), k);
    for (const std::vector<uint8_t>* bytes : {&polars, &phonemes}) {
        KeyDataFixture fx(*bytes);
        CompressedKeys<Polar> bare;
        CompressedKeys<PhonemeKey> barePhonemes;
        EXPECT_FALSE(bytes == &polars ? bare.LoadKeyData(fx.context, 0) : barePhonemes.LoadKeyData(fx.context, 0));
    }
}

// A vertex key stores its buffer's own form: vertex count, stride, then the samples.
ByteBuilder Vtx(std::initializer_list<float> xyz) {
    ByteBuilder b;
    b.U32(uint32_t(xyz.size() / 3)).U32(12).Floats(xyz);
    return b;
}

TEST(CompressedKeys, VertexKeysBlendIntoAPrivateBuffer) {
    const std::vector<uint8_t> stored = Stored({{Vtx({0, 0, 0, 2, 4, 6}), 0.0f}, {Vtx({10, 0, 0, 4, 8, 12}), 1.0f}}, {kKnot, kKnot});
    Loaded<K3PositionBufferSample> without(stored);
    EXPECT_FALSE(without.loaded) << "the buffer is read member by member, through its version record";
    Loaded<K3PositionBufferSample> k(stored, 0, 1024, {::GetMetaClassDescription<K3VertexSampleDataBase>()});
    ASSERT_TRUE(k.loaded);
    struct Case {
        float time;
        std::vector<float> want;
    } cases[] = {
        {-1.0f, {0, 0, 0, 2, 4, 6}}, {0.5f, {5, 0, 0, 3, 6, 9}}, {1.0f, {10, 0, 0, 4, 8, 12}}, {3.0f, {10, 0, 0, 4, 8, 12}},
    };
    for (const Case& c : cases) {
        ComputedValue<K3PositionBufferSample> r = k.At(c.time);
        const K3VertexSampleDataBase* data = r.mValue.mpData.get();
        ASSERT_NE(data, nullptr) << c.time;
        ASSERT_EQ(data->GetNumVerts(), 2) << c.time;
        const auto* f = static_cast<const float*>(data->GetData());
        for (size_t i = 0; i < c.want.size(); ++i) EXPECT_FLOAT_EQ(f[i], c.want[i]) << c.time << " [" << i << "]";
    }
    // Blending never writes into a key's own buffer: the first key is as stored.
    ComputedValue<K3PositionBufferSample> again = k.At(-1.0f);
    EXPECT_FLOAT_EQ(static_cast<const float*>(again.mValue.mpData->GetData())[0], 0.0f);
}

TEST(CompressedKeys, AdditiveAndEmptyResults) {
    const uint32_t additive = AnimationValueInterfaceBase::eValueAdditive;
    struct Case {
        float c, wantFloat;
    } cases[] = {{0.25f, 2.0f}, {0.999995f, 8.0f}, {1.0f, 8.0f}};
    for (const Case& c : cases) {
        Loaded<float> f(Stored({{F(8), 0.0f}}, {kKnot}), additive);
        ComputedValue<float> r;
        r.mValue = -3.0f;
        f.keys.ComputeValue(&r, nullptr, 0.0f, &c.c);
        EXPECT_EQ(r.mValue, -3.0f); // the value slot is left alone
        EXPECT_EQ(r.mAdditiveValue, c.wantFloat) << c.c;
        EXPECT_EQ(r.mContribution, 0.0f);
        Loaded<int32_t> i(Stored({{I(8), 0.0f}}, {kKnot}), additive);
        EXPECT_EQ(i.At(0.0f, c.c).mAdditiveValue, 8) << c.c; // ints are not scaled
    }
    Loaded<Quaternion> none(Stored({}, {}), 0);
    ASSERT_TRUE(none.loaded);
    ComputedValue<Quaternion> r = none.At(3.0f, 0.5f);
    EXPECT_EQ(r.mValue, Quaternion(0, 0, 0, 0));
    EXPECT_EQ(r.mContribution, 0.0f);
    Loaded<Quaternion> noneAdditive(Stored({}, {}), additive);
    r = noneAdditive.At(3.0f, 0.5f);
    EXPECT_EQ(r.mAdditiveValue, Quaternion::Identity);
    EXPECT_EQ(r.mContribution, 0.0f);
    Loaded<float> noFloats(Stored({}, {}));
    EXPECT_EQ(noFloats.At(1.0f, 0.5f).mValue, 0.0f);
}

// Key arrays sit in the key-data block, each piece rounded to 4 bytes; 5 keys store 2
// bytes of codes.
TEST(CompressedKeys, KeyDataLayout) {
    std::vector<StoredKey> keys;
    for (int i = 0; i < 5; ++i) keys.push_back({B(i % 2), float(i)});
    const std::vector<uint8_t> stored = Stored(keys, {kStepped, kStepped, kStepped, kStepped, kKnot});
    EXPECT_EQ(stored.size(), 2u + 5u * 5u + 2u);
    Loaded<bool> b(stored);
    ASSERT_TRUE(b.loaded);
    EXPECT_EQ(b.fx.stream.GetBytesLeft(), 0u);
    EXPECT_EQ(b.fx.context.mOffset, 8u + 20u + 4u);
    EXPECT_EQ(static_cast<const void*>(b.keys.GetValues()), b.fx.block.get());
    EXPECT_EQ(b.keys.GetOwnership(), 0);
    EXPECT_EQ(b.keys.GetFirstKeyTime(), 10000.0f);
    EXPECT_EQ(b.keys.GetLastKeyTime(), 0.0f);
    EXPECT_FALSE(b.keys.IsEmptyValue());
    EXPECT_EQ(b.keys.GetMixer(), nullptr);
}

// Copies share the heap value array; whichever is destroyed last frees it, once. (The
// key-data block, which holds the times, outlives both, as the animation's does.)
TEST(CompressedKeys, HeapValuesFreedOnceByTheLastHolder) {
    MetaClassDescription* desc = ::GetMetaClassDescription<CompressedKeys<String>>();
    EXPECT_EQ(desc->GetTypeName(), String("CompressedKeys<String>"));
    const char* text = "a long enough text to live on the heap";
    KeyDataFixture fx(Stored({{S(text), 0.0f}, {S("b"), 1.0f}}, {kKnot, kKnot}));
    auto* source = static_cast<CompressedKeys<String>*>(desc->mLifecycle.mpNew());
    ASSERT_TRUE(source->LoadKeyData(fx.context, 0));
    auto* copy = static_cast<CompressedKeys<String>*>(desc->mLifecycle.mpNew());
    desc->mLifecycle.mpDestroy(copy);
    desc->mLifecycle.mpCopyConstruct(copy, source);
    EXPECT_EQ(copy->GetValues(), source->GetValues());
    desc->mLifecycle.mpDelete(source);
    ComputedValue<String> r;
    const float c = 1.0f;
    copy->ComputeValue(&r, nullptr, 0.0f, &c);
    EXPECT_EQ(r.mValue, String(text));
    desc->mLifecycle.mpDelete(copy);
}

// Counts and sizes the stored bytes or the key-data block cannot hold fail the load.
TEST(CompressedKeys, RefusesWhatCannotBeThere) {
    struct Case {
        const char* what;
        std::vector<uint8_t> stored;
        uint32_t blockSize;
    } cases[] = {
        {"count beyond the bytes", Stored({{F(1), 0.0f}}, {kKnot}, 60000), 1u << 20},
        {"stream ends in a key", [] {
             std::vector<uint8_t> s = Stored({{F(1), 0.0f}, {F(2), 1.0f}}, {kKnot, kKnot});
             s.resize(s.size() - 3);
             return s;
         }(), 1024},
        {"block too small", Stored({{F(1), 0.0f}, {F(2), 1.0f}}, {kKnot, kKnot}), 8},
        {"no count", {1}, 1024},
    };
    for (const Case& c : cases) {
        Loaded<float> f(c.stored, 0, c.blockSize);
        EXPECT_FALSE(f.loaded) << c.what;
        EXPECT_EQ(f.keys.GetKeyCount(), 0) << c.what;
        EXPECT_EQ(f.At(0.5f).mContribution, 0.0f) << c.what; // evaluates as empty
    }
}

TEST(CompressedKeys, SeededMutationsLoadOrFailCleanly) {
    const std::vector<uint8_t> floats =
        Stored({{F(0), 0.0f}, {F(10), 1.0f}, {F(4), 2.0f}, {F(-2), 3.0f}, {F(1), 4.0f}}, {1, 2, 3, 0, 2});
    const std::vector<uint8_t> texts = Stored({{S("one"), 0.0f}, {S("two"), 0.5f}, {S("three"), 1.0f}}, {1, 1, 2});
    const Quaternion q(0, 0.6f, 0, 0.8f);
    const std::vector<uint8_t> transforms = Stored({{Tr(q, {1, 2, 3}), 0.0f}, {Tr(q, {3, 2, 1}), 2.0f}}, {2, 3});
    const float times[] = {-1.0f, 0.25f, 1.0f, 2.5f, 99.0f};
    for (uint32_t seed = 1; seed <= 300; ++seed) {
        Loaded<float> f(MutatedBytes(floats, seed), 0, uint32_t(floats.size()));
        Loaded<String> s(MutatedBytes(texts, seed), 0, uint32_t(texts.size()));
        Loaded<Transform> t(MutatedBytes(transforms, seed), 0, uint32_t(transforms.size()));
        for (float time : times) {
            f.At(time);
            s.At(time);
            t.At(time);
        }
    }
}

} // namespace
