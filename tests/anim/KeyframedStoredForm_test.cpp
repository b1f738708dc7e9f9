// The stored form of keyframed values: exact bytes, the one-pass read and its fall-back
// to the member-by-member read, stored counts, the descriptions, and a round trip of
// every value type through the binary and the JSON meta streams.
#include <gtest/gtest.h>

#include <type_traits>
#include <utility>

#include "anim/KeyframedValue.h"
#include "anim/ResourceStandIns.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3Texture.h"
#include "scene/SoundReverbDefinition.h"
#include "scene/WalkBoxes.h"
#include "scene/support/SceneFixture.h"

namespace {

namespace S = ResourceStandIn;
using Mode = MetaStreamInterface;

template <class T> MetaClassDescription* KD() { return GetMetaClassDescription<KeyframedValue<T>>(); }

// The two base blocks around mName and mFlags.
ByteBuilder& Head(ByteBuilder& b, const char* name, uint32_t flags) {
    ByteBuilder inner;
    if (name) inner.Sym(name);
    else inner.U64(0);
    inner.U32(flags);
    ByteBuilder base;
    base.Block(inner);
    return b.Block(base);
}

// A float track's stored form: the head, bounds -1 and 1, and the samples' block.
std::vector<uint8_t> FloatTrack(const std::vector<std::pair<float, int32_t>>& keys, uint32_t count) {
    ByteBuilder b;
    Head(b, "track", 0x10000).F32(-1.0f).F32(1.0f);
    ByteBuilder samples;
    samples.U32(count);
    for (const auto& [time, mode] : keys) samples.F32(time).U8('1').U32(uint32_t(mode)).F32(time * 10.0f);
    b.Block(samples);
    return b.Get();
}

// A reader over hand-built bytes holding this build's version records of the types given.
MemoryMetaStream Reader(const std::vector<uint8_t>& bytes, const std::vector<MetaClassDescription*>& records) {
    MemoryMetaStream s(Mode::eMode_Read);
    s.mBytes.assign(bytes.begin(), bytes.end());
    for (MetaClassDescription* d : records) s.AddVersionInfo(d);
    return s;
}

// The types a member-by-member read of KeyframedValue<T> checks (T's own when given).
template <class T> std::vector<MetaClassDescription*> MemberwiseRecords() {
    return {KD<T>(), GetMetaClassDescription<AnimatedValueInterface<T>>(),
            GetMetaClassDescription<AnimationValueInterfaceBase>(), GetMetaClassDescription<KeyframedSample<T>>()};
}

template <class T> int Read(KeyframedValue<T>& v, MetaStreamInterface& s) {
    return Meta::PerformOperation(&v, KD<T>(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<float> Reciprocals(const KeyframedValue<float>& v) {
    std::vector<float> out;
    for (const auto& s : v.mSamples) out.push_back(s.mRecipTimeToNextSample);
    return out;
}

} // namespace

TEST(KeyframedStoredForm, ExactBytesOfBareAndBlockedValueTypes) {
    KeyframedValue<bool> flags;
    flags.mMinVal = flags.mMaxVal = false;
    ByteBuilder empty;
    Head(empty, nullptr, 0).U8('0').U8('0').Block(ByteBuilder().U32(0));
    EXPECT_EQ(empty.Size(), 30u);
    EXPECT_EQ(MainSectionOf(&flags, KD<bool>()), empty.Get());

    KeyframedSample<bool> key;
    key.mTime = 0.5f;
    key.mTangentMode = eTangentStepped;
    key.mValue = true;
    flags.mSamples.PushBack(key);
    const std::vector<uint8_t> one = MainSectionOf(&flags, KD<bool>());
    EXPECT_EQ(one.size(), 40u) << "a sample adds 10 bytes";
    ByteBuilder oneSample;
    Head(oneSample, nullptr, 0).U8('0').U8('0').Block(ByteBuilder().U32(1).F32(0.5f).U8('1').U32(1).U8('1'));
    EXPECT_EQ(one, oneSample.Get());

    KeyframedValue<String> text;
    text.mName = Symbol("caption");
    text.mMinVal = "a";
    text.mMaxVal = "bc";
    KeyframedSample<String> line;
    line.mTime = 2.0f;
    line.mTangentMode = eTangentKnot;
    line.mValue = "xyz";
    text.mSamples.PushBack(line);
    ByteBuilder blocked;
    Head(blocked, "caption", 0)
        .Block(ByteBuilder().Str("a"))
        .Block(ByteBuilder().Str("bc"))
        .Block(ByteBuilder().U32(1).F32(2.0f).U8('1').U32(2).Block(ByteBuilder().Str("xyz")));
    EXPECT_EQ(MainSectionOf(&text, KD<String>()), blocked.Get());
}

TEST(KeyframedStoredForm, TheFastReadSetsReciprocalsAndKeepsTheStoredModes) {
    struct Row {
        const char* what;
        std::vector<std::pair<float, int32_t>> keys;
        std::vector<float> reciprocals;
    } const rows[] = {
        {"three keys", {{0.0f, eTangentUnknown}, {0.5f, eTangentFlat}, {2.0f, eTangentKnot}}, {2.0f, 1.0f / 1.5f, 1.0f}},
        {"keys closer than 1e-4", {{1.0f, eTangentSmooth}, {1.00005f, eTangentSmooth}}, {0.0f, 1.0f}},
        {"one key", {{3.0f, eTangentStepped}}, {1.0f}},
        {"no keys", {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        MemoryMetaStream s = Reader(FloatTrack(r.keys, uint32_t(r.keys.size())), {KD<float>()});
        KeyframedValue<float> v;
        ASSERT_EQ(Read(v, s), eMetaOp_Succeed);
        EXPECT_EQ(s.GetBytesLeft(), 0u);
        EXPECT_EQ(v.mName, Symbol("track"));
        EXPECT_EQ(v.mFlags, 0x10000u);
        EXPECT_EQ(v.mMinVal, -1.0f);
        EXPECT_EQ(v.mMaxVal, 1.0f);
        ASSERT_EQ(v.GetNumKeys(), int32_t(r.keys.size()));
        EXPECT_EQ(v.mSamples.GetCapacity(), v.GetNumKeys()) << "one reservation for the stored count";
        for (size_t i = 0; i < r.keys.size(); ++i) {
            EXPECT_FLOAT_EQ(v.mSamples[int32_t(i)].mRecipTimeToNextSample, r.reciprocals[i]) << i;
            EXPECT_EQ(v.mSamples[int32_t(i)].mTangentMode, r.keys[i].second) << "kept as stored";
            EXPECT_EQ(v.mSamples[int32_t(i)].mValue, r.keys[i].first * 10.0f);
        }
    }
}

TEST(KeyframedStoredForm, AnotherVersionReadsMemberByMemberOnlyWhenTheStreamAllowsIt) {
    const std::vector<uint8_t> bytes = FloatTrack({{0.0f, eTangentFlat}, {0.5f, eTangentKnot}, {2.0f, eTangentKnot}}, 3);
    for (bool skipCheck : {false, true}) {
        SCOPED_TRACE(skipCheck);
        MemoryMetaStream s = Reader(bytes, MemberwiseRecords<float>());
        s.mVersions[KD<float>()->GetNameSymbol()].mVersionCrc ^= 1; // written by another build
        if (skipCheck) s.SetStreamFlags(Mode::eStreamFlag_SkipVersionCheck);
        KeyframedValue<float> v;
        EXPECT_EQ(Read(v, s), skipCheck ? eMetaOp_Succeed : eMetaOp_Fail);
        EXPECT_EQ(v.GetNumKeys(), skipCheck ? 3 : 0);
        if (skipCheck) {
            // The member-by-member read stores no reciprocals; they are recomputed after it.
            EXPECT_EQ(Reciprocals(v), (std::vector<float>{2.0f, 1.0f / 1.5f, 1.0f}));
            EXPECT_EQ(v.mSamples[0].mTangentMode, eTangentFlat);
        }
    }
}

TEST(KeyframedStoredForm, StoredCountsAreCheckedInBothReads) {
    struct Row {
        const char* what;
        uint32_t count;
        int result;
        int32_t keys;
    } const rows[] = {
        {"zero", 0, eMetaOp_Succeed, 0},
        {"top bit set", 0x80000000u, eMetaOp_Fail, -1},
        {"all ones", 0xFFFFFFFFu, eMetaOp_Fail, -1},
        {"more than the bytes hold", 0x7FFFFFFFu, eMetaOp_Fail, 0},
        {"one more than stored", 2, eMetaOp_Fail, -1},
    };
    for (bool fast : {true, false}) {
        for (const Row& r : rows) {
            SCOPED_TRACE(r.what);
            SCOPED_TRACE(fast ? "fast read" : "member by member");
            MemoryMetaStream s = Reader(FloatTrack({{1.0f, eTangentKnot}}, r.count),
                                        fast ? std::vector<MetaClassDescription*>{KD<float>()}
                                             : MemberwiseRecords<float>());
            if (!fast) s.mVersions.erase(KD<float>()->GetNameSymbol());
            if (!fast) s.SetStreamFlags(Mode::eStreamFlag_SkipVersionCheck);
            KeyframedValue<float> v;
            EXPECT_EQ(Read(v, s), r.result);
            if (r.keys >= 0) {
                EXPECT_EQ(v.GetNumKeys(), r.keys);
            }
            EXPECT_LE(v.mSamples.GetCapacity(), 2) << "nothing reserved beyond what the bytes hold";
        }
    }
}

TEST(KeyframedStoredForm, ATruncatedValueFailsTheFastRead) {
    std::vector<uint8_t> bytes = FloatTrack({{0.0f, eTangentKnot}, {1.0f, eTangentKnot}}, 2);
    for (size_t cut : {size_t(3), size_t(22), bytes.size() - 2}) {
        SCOPED_TRACE(cut);
        MemoryMetaStream s = Reader(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut)), {KD<float>()});
        KeyframedValue<float> v;
        EXPECT_EQ(Read(v, s), eMetaOp_Fail);
    }
}

TEST(KeyframedStoredForm, SampleArraysStoreACountAndReadIntoAFreshArray) {
    using A = DCArray<KeyframedSample<float>>;
    MetaClassDescription* d = GetMetaClassDescription<A>();
    A empty;
    EXPECT_EQ(MainSectionOf(&empty, d), ByteBuilder().U32(0).Get()) << "an empty array is its count alone";

    ByteBuilder b;
    b.U32(3);
    for (float t : {0.0f, 0.5f, 2.0f}) b.F32(t).U8('0').U32(eTangentSmooth).F32(t + 1.0f);
    MemoryMetaStream s = Reader(b.Get(), {GetMetaClassDescription<KeyframedSample<float>>()});
    A read;
    ASSERT_EQ(Meta::PerformOperation(&read, d, nullptr, MetaOperation_Serialize, &s), eMetaOp_Succeed);
    EXPECT_EQ(read.GetSize(), 3);
    EXPECT_EQ(read.GetCapacity(), 3);
    for (const auto& sample : read) {
        EXPECT_EQ(sample.mRecipTimeToNextSample, 1.0f) << "the array alone knows no times of neighbours";
        EXPECT_FALSE(sample.mbInterpolateToNextKey);
        EXPECT_EQ(sample.mValue, sample.mTime + 1.0f);
    }
}

TEST(KeyframedDescriptions, MembersFlagsAndNames) {
    MetaClassDescription* k = KD<Vector3>();
    MetaMemberDescription* m = k->GetFirstMember();
    const char* const names[] = {"Baseclass_AnimatedValueInterface<T>", "Baseclass_KeyframedValueInterface", "mMinVal",
                                 "mMaxVal", "mSamples"};
    for (const char* name : names) {
        ASSERT_NE(m, nullptr);
        EXPECT_STREQ(m->mpName, name);
        m = m->mpNextMember;
    }
    EXPECT_EQ(m, nullptr);
    EXPECT_STREQ(KD<int32_t>()->GetFirstMember()->mpName, "Baseclass_AnimatedValueInterface<T>");
    EXPECT_EQ(k->GetMemberDescription("mMaxVal")->mOffset, k->GetMemberDescription("mMinVal")->mOffset + sizeof(Vector3));
    EXPECT_EQ(k->FindOperation(MetaOperation_Serialize), &KeyframedMeta::Serialize<Vector3>);
    EXPECT_EQ(GetMetaClassDescription<KeyframedValueInterface>()->mFlags & MetaFlag_NotSerialized,
              uint32_t(MetaFlag_NotSerialized));
    EXPECT_EQ(GetMetaClassDescription<KeyframedValueInterface>()->GetFirstMember(), nullptr);
    EXPECT_EQ(GetMetaClassDescription<AnimationValueInterfaceBase>()->NewObject(), nullptr);

    MetaClassDescription* sample = GetMetaClassDescription<KeyframedSample<Vector3>>();
    MetaMemberDescription* mode = sample->GetMemberDescription("mTangentMode");
    ASSERT_NE(mode, nullptr);
    EXPECT_TRUE(mode->mFlags & MemberFlag_EnumIntValue);
    std::vector<std::pair<std::string, int32_t>> modes;
    for (MetaEnumDescription* e = mode->mpEnumDescriptions; e; e = e->mpNext) modes.emplace_back(e->mpEnumName, e->mEnumIntValue);
    EXPECT_EQ(modes, (std::vector<std::pair<std::string, int32_t>>{
                         {"eTangentFlat", 4}, {"eTangentSmooth", 3}, {"eTangentKnot", 2}, {"eTangentStepped", 1}, {"eTangentUnknown", 0}}));
    EXPECT_EQ(sample->GetMemberDescription("mRecipTimeToNextSample")->mFlags & 0xFFu, 0x21u);

    MetaClassDescription* array = GetMetaClassDescription<DCArray<KeyframedSample<Vector3>>>();
    EXPECT_TRUE(array->mFlags & MetaFlag_ContainerType);
    for (int id : {MetaOperation_Serialize, MetaOperation_ObjectCrc, MetaOperation_Equivalence, MetaOperation_FromString,
                   MetaOperation_ToString, MetaOperation_PreloadDependantResources})
        EXPECT_NE(array->FindOperation(id), nullptr) << id;

    // Names as the type records give them (with a blank before a nested closing bracket),
    // registered without blanks.
    struct Row {
        const char* declared;
        MetaClassDescription* desc;
    } const rows[] = {
        {"KeyframedValue<float>", KD<float>()},
        {"KeyframedValue<int>", KD<int32_t>()},
        {"KeyframedValue<Handle<D3DMesh> >", KD<Handle<D3DMesh>>()},
        {"KeyframedValue<Handle<Chore> >", KD<Handle<S::Chore>>()},
        {"KeyframedValue<Handle<SoundReverbDefinition> >", KD<Handle<SoundReverbDefinition>>()},
        {"KeyframedValue<float>::Sample", GetMetaClassDescription<KeyframedSample<float>>()},
        {"DCArray<KeyframedValue<Handle<D3DMesh> >::Sample>", GetMetaClassDescription<DCArray<KeyframedSample<Handle<D3DMesh>>>>()},
        {"AnimatedValueInterface<Handle<K3Texture> >", GetMetaClassDescription<AnimatedValueInterface<Handle<K3Texture>>>()},
        {"KeyframedValue<AnimOrChore>", KD<AnimOrChore>()},
        {"KeyframedValue<PhonemeKey>", KD<PhonemeKey>()},
        {"KeyframedValue<K3VertexBufferSample<K3NormalSampleData,K3HeapAllocator> >", KD<K3NormalBufferSample>()},
        {"DCArray<KeyframedValue<K3VertexBufferSample<K3PositionSampleData,K3HeapAllocator> >::Sample>",
         GetMetaClassDescription<DCArray<KeyframedSample<K3PositionBufferSample>>>()},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.desc->GetTypeName(), MetaClassDescription::NormalizeTypeName(r.declared)) << r.declared;
        EXPECT_EQ(MetaClassDescription::FindByHash(Symbol(MetaClassDescription::NormalizeTypeName(r.declared)).GetCRC()), r.desc);
    }
}

// Run alone (as ctest runs each test) the array is the first of the three to be asked for.
TEST(KeyframedDescriptions, AskingForTheSampleArrayFirstBuildsEachDescriptionOnce) {
    MetaClassDescription* array = GetMetaClassDescription<DCArray<KeyframedSample<Handle<WalkBoxes>>>>();
    auto count = [](MetaClassDescription* d) {
        int n = 0;
        for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) ++n;
        return n;
    };
    EXPECT_EQ(count(array), 3);
    EXPECT_EQ(count(GetMetaClassDescription<KeyframedSample<Handle<WalkBoxes>>>()), 5);
    EXPECT_EQ(count(KD<Handle<WalkBoxes>>()), 5);
    EXPECT_EQ(array->GetTypeName(), "DCArray<KeyframedValue<Handle<WalkBoxes>>::Sample>");
}

namespace {

// Two distinct values of each type for the round trips, chosen by the pointer's type.
std::pair<bool, bool> ValuesOf(bool*) { return {true, false}; }
std::pair<int32_t, int32_t> ValuesOf(int32_t*) { return {3, -4}; }
std::pair<float, float> ValuesOf(float*) { return {1.5f, -2.0f}; }
std::pair<Color, Color> ValuesOf(Color*) { return {Color(1, 0, 0, 1), Color(0, 1, 0, 0.5f)}; }
std::pair<Vector3, Vector3> ValuesOf(Vector3*) { return {Vector3(1, 2, 3), Vector3(-1, 0, 4)}; }
std::pair<Polar, Polar> ValuesOf(Polar*) { return {Polar(2, 0.5f, 0.25f), Polar(1, -1, 0)}; }
std::pair<Quaternion, Quaternion> ValuesOf(Quaternion*) { return {Quaternion(0, 0, 0.6f, 0.8f), Quaternion(0.6f, 0, 0, 0.8f)}; }
std::pair<Transform, Transform> ValuesOf(Transform*) {
    return {Transform(Quaternion(0, 0.6f, 0, 0.8f), Vector3(1, 2, 3)), Transform()};
}
std::pair<PhonemeKey, PhonemeKey> ValuesOf(PhonemeKey*) { return {PhonemeKey{Symbol("AA"), 0.1f, 0.2f, 0.3f, 0.5f}, PhonemeKey()}; }
std::pair<String, String> ValuesOf(String*) { return {String("a"), String("a much longer caption text")}; }
std::pair<ScriptEnum, ScriptEnum> ValuesOf(ScriptEnum*) { return {ScriptEnum{"open"}, ScriptEnum{"shut"}}; }
std::pair<AnimOrChore, AnimOrChore> ValuesOf(AnimOrChore*) {
    AnimOrChore a, b;
    a.SetFromString("walk.anm");
    b.SetFromString("idle.chore");
    return {a, b};
}
// A name is one record of one type in the cache, so each type names its own resources.
template <class X> std::pair<Handle<X>, Handle<X>> ValuesOf(Handle<X>*) {
    const String type = GetMetaClassDescription<X>()->GetTypeName();
    return {Handle<X>(ResourceAddress(type + ".first")), Handle<X>(ResourceAddress(type + ".second"))};
}
template <class K> std::pair<K3VertexBufferSample<K, K3HeapAllocator>, K3VertexBufferSample<K, K3HeapAllocator>> ValuesOf(
    K3VertexBufferSample<K, K3HeapAllocator>*) {
    std::pair<K3VertexBufferSample<K, K3HeapAllocator>, K3VertexBufferSample<K, K3HeapAllocator>> v;
    K3VertexSampleDataBase* a = K3VertexSampleDataPtr_Create(v.first.mpData, nullptr);
    EXPECT_TRUE(a && a->Resize(2));
    *static_cast<Vector3*>(a->GetSample(1)) = Vector3(0, 1, 0);
    K3VertexSampleDataPtr_Create(v.second.mpData, nullptr);
    return v;
}
template <class T> std::pair<T, T> Values() { return ValuesOf(static_cast<T*>(nullptr)); }

template <class T> void Fill(KeyframedValue<T>& v) {
    const auto [a, b] = Values<T>();
    v.mName = Symbol("track");
    v.mFlags = 0x03010000;
    v.mMinVal = a;
    v.mMaxVal = b;
    v.mSamples.PushBack({0.0f, 1.0f, true, eTangentKnot, a});
    v.mSamples.PushBack({1.5f, 1.0f, false, eTangentFlat, b});
}

template <class T> std::vector<uint8_t> WriteBinary(KeyframedValue<T>& v) {
    MetaStream s;
    EXPECT_TRUE(s.OpenForWrite(Symbol(), false));
    EXPECT_EQ(Meta::PerformOperation(&v, KD<T>(), nullptr, MetaOperation_Serialize, &s), eMetaOp_Succeed);
    return BytesOf(s.CloseToStream());
}

template <class T> std::string WriteJson(KeyframedValue<T>& v) {
    Ptr<DataStream> out = EmptyStream();
    MetaStream_JSON s(Mode::eMode_Write);
    EXPECT_TRUE(s.Open(out, 0, 0));
    EXPECT_EQ(Meta::PerformOperation(&v, KD<T>(), nullptr, MetaOperation_Serialize, &s), eMetaOp_Succeed);
    EXPECT_TRUE(s.Close());
    return TextOf(out);
}

template <class T> void RoundTrip() {
    SCOPED_TRACE(KD<T>()->GetTypeName().c_str());
    KeyframedValue<T> original;
    Fill(original);
    const std::vector<uint8_t> bytes = WriteBinary(original);

    KeyframedValue<T> binary;
    MetaStream r;
    ASSERT_TRUE(r.Open(StreamOf(bytes), Mode::eMode_Read, 0));
    EXPECT_EQ(Meta::PerformOperation(&binary, KD<T>(), nullptr, MetaOperation_Serialize, &r), eMetaOp_Succeed);
    EXPECT_EQ(WriteBinary(binary), bytes);
    // A vertex-sample value is equal only to the same buffer: its bytes are the check.
    if constexpr (!std::is_base_of_v<K3VertexBufferSampleBase, T>) {
        MetaEquivalenceArgs eq;
        eq.mpOther = &original;
        Meta::PerformOperation(&binary, KD<T>(), nullptr, MetaOperation_Equivalence, &eq);
        EXPECT_TRUE(eq.mbEqual);
    }

    const std::string text = WriteJson(original);
    KeyframedValue<T> json;
    MetaStream_JSON j(Mode::eMode_Read);
    ASSERT_TRUE(j.Open(StreamOf(text), 0, 0)) << text;
    EXPECT_EQ(Meta::PerformOperation(&json, KD<T>(), nullptr, MetaOperation_Serialize, &j), eMetaOp_Succeed) << text;
    EXPECT_EQ(WriteBinary(json), bytes) << text;
    for (const KeyframedValue<T>* v : {&binary, &json}) {
        ASSERT_EQ(v->GetNumKeys(), 2);
        EXPECT_FLOAT_EQ(v->mSamples[0].mRecipTimeToNextSample, 1.0f / 1.5f);
        EXPECT_EQ(v->mSamples[1].mRecipTimeToNextSample, 1.0f);
        EXPECT_FALSE(v->mSamples[1].mbInterpolateToNextKey);
    }
}

template <class... T> void RoundTripAll() { (RoundTrip<T>(), ...); }

class KeyframedRoundTrip : public scenetest::SceneFixture {
protected:
    void TearDown() override {
        HandleObjectInfo::DestroyUnreferenced();
        SceneFixture::TearDown();
    }
};

} // namespace

TEST_F(KeyframedRoundTrip, EveryValueTypeThroughBinaryAndJson) {
    GetMetaClassDescription<Animation>();
    GetMetaClassDescription<S::Chore>();
    RoundTripAll<bool, int32_t, float, Color, Vector3, Polar, Quaternion, Transform, PhonemeKey, String, ScriptEnum,
                 AnimOrChore, Handle<S::Chore>, Handle<D3DMesh>, Handle<S::Font>, Handle<S::Rules>,
                 Handle<PropertySet>, Handle<SoundReverbDefinition>, Handle<K3Texture>, Handle<WalkBoxes>,
                 K3PositionBufferSample, K3NormalBufferSample>();
}
