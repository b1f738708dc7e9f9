// The animation resource: its stored versions (what each loads, the two blocks, flag and
// name fix-ups, refused files), its value list operations and its installed operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "anim/AnimatedValueRegistration.h"
#include "anim/Animation.h"
#include "anim/AnimationMixer.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/CompressedPackedKeys.h"
#include "anim/CompressedPhonemeKeys.h"
#include "anim/CompressedVertexKeys.h"
#include "anim/support/AnimEncoder.h"
#include "anim/support/HandWrittenKeys.h"
#include "anim/support/KeyEncoder.h"
#include "anim/support/KeyMutations.h"
#include "core/ComputedValueBase.h"
#include "core/ComputedValueDerived.h"
#include "core/EngineHeap.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/HandleObjectInfo.h"
#include "scene/support/SceneStreams.h"
#include "support/HeapGauge.h"

namespace {

using Base = AnimationValueInterfaceBase;
using anmenc::StoredValue;

constexpr uint32_t kRuntime = Base::eValueRuntimeProperty;
constexpr uint32_t kTransient = Base::eValueTransientProperty;

// A value that counts its destructions and the mixer queries made of it.
struct ProbeValue final : AnimationValueInterfaceBase {
    static inline int sDestroyed = 0;
    static inline int sMixerQueries = 0;
    bool mConstant = true;
    bool mEmpty = false;

    ~ProbeValue() override { ++sDestroyed; }
    MetaClassDescription* GetValueType() override { return ::GetMetaClassDescription<float>(); }
    MetaClassDescription* GetMetaClassDescription() override { return ::GetMetaClassDescription<ProbeValue>(); }
    AnimationMixerBase* GetMixer() override {
        ++sMixerQueries;
        return nullptr;
    }
    void ComputeValue(void*, PlaybackController*, float, const float*) override {}
    bool IsConstantValue() override { return mConstant; }
    bool IsEmptyValue() override { return mEmpty; }

    GE_META_CLASS("AnimationTestProbe", 0);
};
void ProbeValue::BuildMetaClass(MetaClassDescription& d) { GE_META_BASE(d, ProbeValue, AnimationValueInterfaceBase); }

// A value made by its description (engine heap), as an animation deletes it.
template <class V> V* Made() { return static_cast<V*>(::GetMetaClassDescription<V>()->NewObject()); }

template <class V> StoredValue Stored(V& value, const char* name, uint32_t flags) {
    MetaClassDescription* d = ::GetMetaClassDescription<V>();
    return {d, anmenc::StoredFormOf(&value, d), {}, flags, Symbol(name)};
}

template <class V> StoredValue Record(const std::vector<uint8_t>& bytes, std::vector<uint32_t> pieces,
                                      const char* name, uint32_t flags = kRuntime) {
    return {::GetMetaClassDescription<V>(), bytes, std::move(pieces), flags, Symbol(name)};
}

// Loads a whole stored stream; the stream's flags after the load in streamFlags.
bool Load(Animation& a, const std::vector<uint8_t>& file, uint32_t* streamFlags = nullptr) {
    MetaStream meta;
    if (!meta.Open(StreamOf(file), MetaStreamInterface::eMode_Read, 0)) return false;
    const int r =
        Meta::PerformOperation(&a, GetMetaClassDescription<Animation>(), nullptr, MetaOperation_Serialize, &meta);
    if (streamFlags) *streamFlags = meta.GetStreamFlags();
    return r == eMetaOp_Succeed;
}

// ---- fixtures

// Values of the kinds every version can hold (none reads key data).
struct PlainValues {
    PlainValues() {
        keys.AddSample(0.0f, 1.0f, eTangentKnot);
        keys.AddSample(2.0f, 3.0f, eTangentKnot);
        text.mValue = "abc";
    }
    std::vector<StoredValue> List() {
        return {Stored(keys, "keys", kRuntime | 0x10000), Stored(single, "single", kTransient | 3u << 24),
                Stored(text, "text", 0x1000),
                // A packed vector: code 0 is (-1, -1, -1).
                {GetMetaClassDescription<SingleVector3Value>(), ByteBuilder().U32(0).Get(), {}, kRuntime,
                 Symbol("packed")}};
    }
    KeyframedValue<float> keys;
    SingleValue<float> single{2.5f};
    SingleValue<String> text;
};

// The flat compressed record of float keys (values, times, tangent codes), and its pieces.
StoredValue FloatKeys(const char* name, const std::vector<std::pair<float, float>>& keys) {
    ByteBuilder b;
    b.Bytes({uint8_t(keys.size()), uint8_t(keys.size() >> 8)});
    for (const auto& [time, value] : keys) b.F32(value).F32(time);
    const uint32_t n = uint32_t(keys.size()), codeBytes = (n + 3) / 4;
    for (uint32_t i = 0; i < codeBytes; ++i) b.U8(0x55); // knots
    return Record<CompressedKeys<float>>(b.Get(), n ? std::vector<uint32_t>{4 * n, 4 * n, codeBytes}
                                                    : std::vector<uint32_t>{},
                                         name);
}

// A bit-packed or phoneme record: the value bits and the key times are the two pieces.
template <class V> StoredValue Packed(const std::vector<uint8_t>& valueBits, const std::vector<float>& times,
                                      const char* name) {
    return Record<V>(keyenc::PackedRecord(valueBits, times),
                     {uint32_t(valueBits.size()), anmenc::ByteCountPayload(keyenc::EncodeKeyTimes(times))}, name);
}

template <class V> StoredValue Vertex(const std::vector<std::vector<keyenc::Element>>& keys, bool normals,
                                      const char* name) {
    const std::vector<float> times = {0.0f, 1.0f};
    const std::vector<uint8_t> record = keyenc::VertexTrackRecord(keys, normals, times);
    const uint32_t bytes = uint32_t(record[0]) | uint32_t(record[1]) << 8;
    return Record<V>(record, {bytes, anmenc::ByteCountPayload(keyenc::EncodeKeyTimes(times))}, name);
}

// Every track kind, ending with a keyframed value that allocates nothing after the last
// compressed one (it aligns past the stored total).
struct EveryKind : PlainValues {
    std::vector<StoredValue> List() {
        std::vector<StoredValue> v = PlainValues::List();
        SingleQuaternionValue turn;
        turn.mValue = Quaternion(0, 0.6f, 0, 0.8f);
        v.push_back(Stored(turn, "turn", kRuntime));
        v.push_back(FloatKeys("flat", {{0.0f, 1.0f}, {1.0f, 2.0f}, {2.0f, 4.0f}}));
        ByteBuilder words;
        words.Bytes({2, 0}).Str("first").F32(0.0f).Str("second").F32(1.0f).U8(0);
        v.push_back(Record<CompressedKeys<String>>(words.Get(), {8, 1}, "words"));
        const std::vector<float> times = {0.0f, 1.0f};
        v.push_back(Packed<CompressedVector3Keys2>(
            keyenc::EncodePackedValues(3, {{1, 2, 3, 0, 0, 0, 0}, {4, 5, 6, 0, 0, 0, 0}}), times, "vector"));
        v.push_back(Packed<CompressedQuaternionKeys2>(
            keyenc::EncodePackedValues(4, {{0, 0, 0, 1, 0, 0, 0}, {0, 0.6f, 0, 0.8f, 0, 0, 0}}), times, "rotation"));
        v.push_back(Packed<CompressedTransformKeys>(
            keyenc::EncodePackedValues(7, {{0, 0, 0, 1, 1, 2, 3}, {0, 0.6f, 0, 0.8f, 4, 5, 6}}), times, "transform"));
        v.push_back(Packed<CompressedPhonemeKeys>(
            keyenc::EncodePhonemeValues({{0, 0.1f, 0.2f, 0.3f, 1.0f}, {5, 0.5f, 0.0f, 0.25f, 0.5f}}), {1.0f, 2.0f},
            "phonemes"));
        v.push_back(Vertex<CompressedVertexPositionKeys>(
            {{{0.5f, 0, 0}, {1, 2, 3}, {1, 2, 3}}, {{2, 0, 0}, {1, 4, 3}, {1, 4, 3}}}, false, "positions"));
        v.push_back(Vertex<CompressedVertexNormalKeys>({{{0, 0, 1}, {1, 0, 0}}, {{1, 0, 0}, {0, 1, 0}}}, true,
                                                       "normals"));
        v.push_back(Stored(keys, "last", kRuntime));
        return v;
    }
};

class AnimationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // What the start-up registration builds, so files find the classes by name.
        RegisterAnimatedValueType<float>();
        RegisterAnimatedValueType<String>();
        GetMetaClassDescription<SingleVector3Value>();
        GetMetaClassDescription<SingleQuaternionValue>();
        GetMetaClassDescription<ProbeValue>();
        ProbeValue::sDestroyed = 0;
        ProbeValue::sMixerQueries = 0;
    }
    void TearDown() override { EngineHeap::FailNthAllocation(0); }
};

// ---- loading

TEST_F(AnimationTest, EachVersionLoadsItsValuesInListOrderWithFlagsAndNames) {
    PlainValues plain;
    const std::vector<StoredValue> stored = plain.List();
    MetaClassDescription* types[] = {GetMetaClassDescription<KeyframedValue<float>>(),
                                     GetMetaClassDescription<SingleValue<float>>(),
                                     GetMetaClassDescription<SingleValue<String>>(),
                                     GetMetaClassDescription<SingleVector3Value>()};
    for (int32_t version : {0, 1, 3, 4}) {
        SCOPED_TRACE(version);
        anmenc::Header header;
        header.version = version;
        header.name = Symbol("walk");
        header.length = 2.5f;
        Animation a;
        uint32_t streamFlags = 0;
        ASSERT_TRUE(Load(a, anmenc::EncodeAnimation(header, stored), &streamFlags));
        EXPECT_EQ(a.mVersion, version);
        EXPECT_EQ(a.mName, Symbol("walk"));
        EXPECT_EQ(a.mLength, 2.5f);
        ASSERT_EQ(a.GetNumValues(), 4);
        for (int32_t i = 0; i < 4; ++i) {
            EXPECT_EQ(a.GetValue(i)->GetMetaClassDescription(), types[i]) << i;
            if (version >= 3) {
                // A word with neither property kind gains the runtime one (and marks the stream).
                const uint32_t want = stored[size_t(i)].flags & (kRuntime | kTransient)
                                          ? stored[size_t(i)].flags
                                          : stored[size_t(i)].flags | kRuntime;
                EXPECT_EQ(a.GetValue(i)->mFlags, want) << i;
                EXPECT_EQ(a.GetValue(i)->mName, stored[size_t(i)].name) << i;
            } else {
                // No flag words, no names: every value carries 0x80000.
                EXPECT_EQ(a.GetValue(i)->mFlags, kRuntime) << i;
                EXPECT_EQ(a.GetValue(i)->mName, Symbol()) << i;
            }
        }
        EXPECT_EQ((streamFlags & MetaStreamInterface::eStreamFlag_Corrected) != 0, version >= 3);
        auto* keys = static_cast<KeyframedValue<float>*>(a.GetValue(0)->GetObjectPtr());
        ASSERT_EQ(keys->GetNumKeys(), 2);
        EXPECT_EQ(keys->mSamples[1].mValue, 3.0f);
        EXPECT_EQ(static_cast<SingleValue<float>*>(a.GetValue(1))->mValue, 2.5f);
        EXPECT_EQ(static_cast<SingleValue<String>*>(a.GetValue(2))->mValue, String("abc"));
        EXPECT_EQ(static_cast<SingleVector3Value*>(a.GetValue(3))->mValue, Vector3(-1, -1, -1));
        // Only version 4 places its values in the value block; these read no key data.
        EXPECT_EQ(a.GetValueBlock() != nullptr, version == 4);
        EXPECT_EQ(a.GetKeyDataBlock(), nullptr);
    }
}

TEST_F(AnimationTest, Version4KeepsValuesAndKeyDataInTwoAlignedBlocks) {
    EveryKind kinds;
    const std::vector<StoredValue> stored = kinds.List();
    Animation a;
    ASSERT_TRUE(Load(a, anmenc::EncodeAnimation({}, stored)));
    ASSERT_EQ(a.GetNumValues(), int32_t(stored.size()));
    const auto* values = static_cast<const uint8_t*>(a.GetValueBlock());
    const auto* keyData = static_cast<const uint8_t*>(a.GetKeyDataBlock());
    ASSERT_NE(values, nullptr);
    ASSERT_NE(keyData, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(values) % 32, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(keyData) % 32, 0u);
    for (int32_t i = 0; i < a.GetNumValues(); ++i) {
        Base* v = a.GetValue(i);
        EXPECT_EQ(v->GetMetaClassDescription(), stored[size_t(i)].type) << i;
        EXPECT_EQ(v->mName, stored[size_t(i)].name) << i;
        const auto* p = static_cast<const uint8_t*>(v->GetObjectPtr());
        EXPECT_TRUE(p >= values && p + v->GetMetaClassDescription()->mClassSize <= values + a.GetValueBlockSize()) << i;
    }
    // The first piece of each flat track starts on a 32-byte boundary of the key data.
    const auto* flat = static_cast<CompressedKeys<float>*>(a.FindValue(Symbol("flat")).get());
    const auto* words = static_cast<CompressedKeys<String>*>(a.FindValue(Symbol("words")).get());
    ASSERT_TRUE(flat && words);
    EXPECT_EQ((reinterpret_cast<const uint8_t*>(flat->GetValues()) - keyData) % 32, 0);
    EXPECT_EQ((reinterpret_cast<const uint8_t*>(words->GetTimes()) - keyData) % 32, 0);
    EXPECT_GT(reinterpret_cast<const uint8_t*>(words->GetTimes()), reinterpret_cast<const uint8_t*>(flat->GetValues()));
    EXPECT_EQ(flat->GetKeyCount(), 3);
    EXPECT_EQ(static_cast<SingleQuaternionValue*>(a.FindValue(Symbol("turn")).get())->mValue.y,
              Quaternion::Decompress32(Quaternion::Compress32(Quaternion(0, 0.6f, 0, 0.8f))).y);
    EXPECT_FALSE(a.AreAllValuesConstant());
}

// A version-4 file written out by hand: a bit-packed vector track and flat float keys,
// their type table, the key-data total, flag words and names. Type and value names are
// stored as their 64-bit CRCs, written here as numbers.
TEST_F(AnimationTest, AHandWrittenVersion4FileLoadsAndPlays) {
    ByteBuilder block;
    block.U32(2).U32(52).U32(2); // two values; key data: 12 bytes, then 20 from 32; two types
    block.U64(0xF8E76EC13E469046ull).Bytes({1, 0, 0, 0}); // "CompressedVector3Keys2", one, parameter 0
    block.U64(0x79AC7384BA26F801ull).Bytes({1, 0, 0, 0}); // "CompressedKeys<float>"
    block.Bytes(handkeys::kVectorTrack);
    block.Bytes({2, 0}).Floats({1.0f, 0.0f, 3.0f, 2.0f}).U8(0x05); // 1 at 0 s, 3 at 2 s, both knots
    block.U32(0x80000).U32(0x110000); // runtime; transient and additive
    block.Bytes({0, 0}).U64(0xE45CB9C739CA05EDull).U64(0x4406DE138EB5E841ull); // "move", "fade"
    ByteBuilder file;
    file.U32(4).U32(0).U64(0x8BB4898E77D72B9Eull).F32(2.0f).F32(0.0f).U8('0').Block(block); // "walk", 2 s

    GetMetaClassDescription<CompressedVector3Keys2>(); // as the start-up registration does
    MemoryMetaStream stream(MetaStreamInterface::eMode_Read);
    stream.mBytes = file.Get();
    MetaClassDescription* desc = GetMetaClassDescription<Animation>();
    stream.AddVersionInfo(desc);
    for (MetaMemberDescription* m = desc->GetFirstMember(); m; m = m->mpNextMember)
        if (MetaClassDescription* md = m->GetMemberClassDescription()) stream.AddVersionInfo(md);
    Animation a;
    ASSERT_EQ(Meta::PerformOperation(&a, desc, nullptr, MetaOperation_Serialize, &stream), eMetaOp_Succeed);
    EXPECT_EQ(stream.GetBytesLeft(), 0u);
    EXPECT_EQ(a.mVersion, 4);
    EXPECT_EQ(a.mName, Symbol("walk"));
    EXPECT_EQ(a.mLength, 2.0f);
    ASSERT_EQ(a.GetNumValues(), 2);
    EXPECT_EQ(stream.GetStreamFlags() & MetaStreamInterface::eStreamFlag_Corrected, 0u);

    auto* move = dynamic_cast<CompressedVector3Keys2*>(a.FindValue(Symbol("move")).get());
    auto* fade = dynamic_cast<CompressedKeys<float>*>(a.FindValue(Symbol("fade")).get());
    ASSERT_TRUE(move && fade);
    EXPECT_EQ(a.GetValue(0), move);
    EXPECT_EQ(move->mFlags, kRuntime);
    EXPECT_EQ(fade->mFlags, 0x110000u);
    const auto* values = static_cast<const uint8_t*>(a.GetValueBlock());
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(move), values);
    ASSERT_NE(a.GetKeyDataBlock(), nullptr);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(fade->GetValues()) - static_cast<const uint8_t*>(a.GetKeyDataBlock()), 32);

    const float full = 1.0f;
    ComputedValue<Vector3> at;
    move->ComputeValue(&at, nullptr, 0.5f, &full);
    EXPECT_FLOAT_EQ(at.mValue.x, 2.25f);
    EXPECT_FLOAT_EQ(at.mValue.y, -0.75f);
    EXPECT_FLOAT_EQ(at.mValue.z, 0.25f);
    ComputedValue<float> level;
    fade->ComputeValue(&level, nullptr, 1.0f, &full);
    EXPECT_FLOAT_EQ(level.mAdditiveValue, 2.0f);
    EXPECT_EQ(level.mContribution, 0.0f);
}

TEST_F(AnimationTest, EmptyTablesAllocateNoBlocks) {
    // A type table whose counts sum to zero bytes, and a key-data size of 0.
    ByteBuilder block;
    block.U32(0).U32(0).U32(1).Sym("SingleValue<float>").U32(0).Bytes({0, 0});
    anmenc::Damage hand;
    hand.block = block.Get();
    Animation empty;
    ASSERT_TRUE(Load(empty, anmenc::EncodeAnimation({}, {}, hand)));
    EXPECT_EQ(empty.GetNumValues(), 0);
    EXPECT_EQ(empty.GetValueBlock(), nullptr);
    EXPECT_EQ(empty.GetValueBlockSize(), 0u);
    EXPECT_EQ(empty.GetKeyDataBlock(), nullptr);

    PlainValues plain;
    Animation noKeyData;
    ASSERT_TRUE(Load(noKeyData, anmenc::EncodeAnimation({}, plain.List())));
    EXPECT_NE(noKeyData.GetValueBlock(), nullptr);
    EXPECT_EQ(noKeyData.GetKeyDataBlock(), nullptr);
}

TEST_F(AnimationTest, OmittedNamesStayEmpty) {
    PlainValues plain;
    for (uint16_t omitted : {1, 0x100}) {
        anmenc::Damage damage;
        damage.namesOmitted = omitted;
        Animation a;
        ASSERT_TRUE(Load(a, anmenc::EncodeAnimation({}, plain.List(), damage)));
        ASSERT_EQ(a.GetNumValues(), 4);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(a.GetValue(i)->mName, Symbol()) << omitted;
    }
}

anmenc::Damage TypeHash(const char* type) {
    anmenc::Damage d;
    d.typeSymbol = Symbol(type).GetCRC();
    return d;
}
anmenc::Damage TypeName(const char* type) {
    anmenc::Damage d;
    d.typeName = type;
    return d;
}
anmenc::Damage Count(uint32_t n) {
    anmenc::Damage d;
    d.count = n;
    return d;
}
anmenc::Damage KeyData(uint32_t size) {
    anmenc::Damage d;
    d.keyDataSize = size;
    return d;
}

// Each refused file fails the load and leaves an animation without values or blocks.
TEST_F(AnimationTest, RefusedFilesLeaveNoValues) {
    EveryKind kinds;
    const std::vector<StoredValue> every = kinds.List();
    PlainValues plain;
    const std::vector<StoredValue> plainList = plain.List();
    std::vector<StoredValue> withEmptyTrack = plainList;
    withEmptyTrack.push_back(FloatKeys("empty", {}));
    std::vector<StoredValue> refused = every;
    refused[11] = Vertex<CompressedVertexPositionKeys>({{{0.5f, 0, 0}}}, false, "one key"); // tracks need two
    struct Case {
        const char* what;
        int32_t version;
        const std::vector<StoredValue>* values;
        anmenc::Damage damage;
    } cases[] = {
        {"unknown type", 4, &every, TypeHash("NoSuchValueClass")},
        {"a type that is no animated value", 4, &every, TypeHash("String")},
        {"an interface", 1, &plainList, TypeHash("AnimationValueInterfaceBase")},
        {"unknown type name", 0, &plainList, TypeName("NoSuchValueClass")},
        {"fewer values than N", 4, &every, Count(uint32_t(every.size() + 1))},
        {"fewer values than N, groups", 3, &plainList, Count(5)},
        {"a value that does not load", 4, &refused, {}},
        {"key data short of the rule", 4, &every, KeyData(anmenc::KeyDataTotal(every) - 4)},
        {"key data the bytes cannot fill", 4, &every, KeyData(0xFFFFFF00u)},
        {"a compressed value in version 3", 3, &withEmptyTrack, {}},
        {"a compressed value in version 1", 1, &withEmptyTrack, {}},
        {"version 5", 5, &every, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        anmenc::Header header;
        header.version = c.version;
        header.length = 3.0f;
        Animation a;
        EXPECT_FALSE(Load(a, anmenc::EncodeAnimation(header, *c.values, c.damage)));
        EXPECT_EQ(a.GetNumValues(), 0);
        EXPECT_EQ(a.GetValueBlock(), nullptr);
        EXPECT_EQ(a.GetKeyDataBlock(), nullptr);
    }
}

// The stored stream file rewritten with its main section compressed (the version records
// kept), as a small file whose bytes left are a promise until inflated.
static std::vector<uint8_t> AnimationCompressedMainSection(const std::vector<uint8_t>& file) {
    MetaStream r;
    if (!r.Open(StreamOf(file), MetaStreamInterface::eMode_Read, 0)) return {};
    std::vector<uint8_t> main(size_t(r.GetSectionSize()));
    if (!r.SerializeBytes(main.data(), uint32_t(main.size()))) return {};
    MetaStream w;
    if (!w.OpenForWrite(Symbol("claim.anm"), true)) return {};
    for (const SerializedVersionInfo& record : r.GetVersionRecords())
        w.AddVersionInfo(MetaClassDescription::FindBySymbol(record.mTypeSymbol));
    if (!w.WriteData(main.data(), main.size())) return {};
    return BytesOf(w.CloseToStream());
}

// About 80 KB inflating to 16 MB of zeros behind counts that claim them all: what is
// reserved ahead of the values is bounded, and the rest grows only as values arrive.
TEST_F(AnimationTest, ReservationsFollowTheValuesThatArriveNotTheStoredCounts) {
    constexpr uint32_t kZeros = 16u << 20;
    struct Case {
        const char* what;
        uint32_t count, typeCount;
    } cases[] = {
        {"a value count", kZeros, 0},
        {"a type count", 1, kZeros / 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ByteBuilder block;
        block.U32(c.count).U32(0).U32(c.typeCount); // N, key-data size, type count
        std::vector<uint8_t> content = block.Get();
        content.resize(content.size() + kZeros, 0);
        anmenc::Damage damage;
        damage.block = content;
        anmenc::Header header;
        header.length = 1.0f;
        const std::vector<uint8_t> file = AnimationCompressedMainSection(anmenc::EncodeAnimation(header, {}, damage));
        ASSERT_FALSE(file.empty());
        EXPECT_LT(file.size(), 128u << 10);
        Animation a;
        const test::HeapPeak peak;
        EXPECT_FALSE(Load(a, file));
        if (test::HeapGauge::kGauged) {
            EXPECT_LE(peak.Growth(), 16 << 20);
        }
    }
}

TEST_F(AnimationTest, BlocksTheHeapCannotSupplyFailTheLoad) {
    EveryKind kinds;
    const std::vector<uint8_t> file = anmenc::EncodeAnimation({}, kinds.List());
    int failed = 0;
    for (uint32_t n = 1; n <= 60; ++n) {
        Animation a;
        MetaStream meta;
        ASSERT_TRUE(meta.Open(StreamOf(file), MetaStreamInterface::eMode_Read, 0));
        EngineHeap::FailNthAllocation(n);
        const bool loaded = Meta::PerformOperation(&a, GetMetaClassDescription<Animation>(), nullptr,
                                                   MetaOperation_Serialize, &meta) == eMetaOp_Succeed;
        EngineHeap::FailNthAllocation(0);
        if (loaded) {
            EXPECT_EQ(a.GetNumValues(), 14) << n;
        } else {
            ++failed;
            EXPECT_EQ(a.GetNumValues(), 0) << n;
            EXPECT_EQ(a.GetValueBlock(), nullptr) << n;
        }
    }
    EXPECT_GT(failed, 0);
}

// Every damaged copy of a version-4 file with every track kind loads or fails cleanly, and
// what loads evaluates without reading outside its data (the sanitizer build checks).
TEST_F(AnimationTest, DamagedFilesLoadOrFailCleanly) {
    InstallComputedValueOperations();
    EveryKind kinds;
    const std::vector<uint8_t> file = anmenc::EncodeAnimation({}, kinds.List());
    int loaded = 0;
    for (uint32_t seed = 1; seed <= 10000; ++seed) {
        Animation a;
        if (!Load(a, MutatedBytes(file, seed))) {
            ASSERT_EQ(a.GetNumValues(), 0) << seed;
            continue;
        }
        ++loaded;
        for (const Ptr<Base>& v : a.GetValues()) {
            ComputedValueBase* r = CreateComputedValue(v->GetValueType());
            if (!r) continue;
            for (float t : {-1.0f, 0.0f, 0.5f, 1.0f, 1.5f, 0.25f, 3.0f}) {
                const float c = 0.5f;
                v->ComputeValue(r->GetComputedValue(), nullptr, t, &c);
            }
            ComputedValueBase::Release(r);
        }
    }
    EXPECT_GT(loaded, 0);
}

// ---- the value list

TEST_F(AnimationTest, FindValueMatchesNameThenTypeAndClass) {
    Animation a;
    auto* byClass = Made<SingleValue<float>>();
    byClass->mName = Symbol("a");
    byClass->SetFlagsHighByte(2);
    auto* vector = Made<SingleValue<Vector3>>();
    vector->mName = Symbol("b");
    auto* sameName = Made<SingleValue<Vector3>>();
    sameName->mName = Symbol("a");
    sameName->SetFlagsHighByte(3);
    for (Base* v : std::initializer_list<Base*>{byClass, vector, sameName}) ASSERT_TRUE(a.AddValue(v));
    struct Case {
        const char* name;
        MetaClassDescription* type;
        uint32_t classNumber;
        Base* want;
    } cases[] = {
        {"a", nullptr, 0, byClass},
        {"a", GetMetaClassDescription<Vector3>(), 0, sameName},
        {"a", nullptr, 3, sameName},
        {"a", GetMetaClassDescription<float>(), 3, nullptr},
        {"b", GetMetaClassDescription<float>(), 0, nullptr},
        {"b", GetMetaClassDescription<Vector3>(), 0, vector},
        {"c", nullptr, 0, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(a.FindValue(Symbol(c.name), c.type, c.classNumber).get(), c.want) << c.name << " " << c.classNumber;
    EXPECT_TRUE(a.HasValueOfClass(3));
    EXPECT_TRUE(a.HasValueOfClass(0));
    EXPECT_FALSE(a.HasValueOfClass(4));
}

TEST_F(AnimationTest, ClearingReleasesOwnedValuesAndKeepsTheOthersAlive) {
    ProbeValue kept;
    kept.mFlags = Base::eValueNotOwned;
    Animation a;
    a.mLength = 3.0f;
    ASSERT_TRUE(a.AddValue(Made<ProbeValue>()));
    ASSERT_TRUE(a.AddValue(&kept));
    a.ClearValues();
    EXPECT_EQ(a.mLength, 0.0f);
    EXPECT_EQ(a.GetNumValues(), 0);
    EXPECT_EQ(ProbeValue::sDestroyed, 1) << "only the owned value goes";
    EXPECT_EQ(kept.mFlags, uint32_t(Base::eValueNotOwned));
}

TEST_F(AnimationTest, RemoveValueReleasesTheFirstEqualEntry) {
    ProbeValue shared;
    shared.mFlags = Base::eValueNotOwned;
    ProbeValue* owned = Made<ProbeValue>();
    Animation a;
    for (Base* v : std::initializer_list<Base*>{&shared, owned, &shared}) ASSERT_TRUE(a.AddValue(v));

    Ptr<Base> ref(&shared);
    a.RemoveValue(ref);
    EXPECT_EQ(ref, nullptr) << "the caller's reference is cleared";
    ASSERT_EQ(a.GetNumValues(), 2);
    EXPECT_EQ(a.GetValue(0), owned);
    EXPECT_EQ(a.GetValue(1), &shared);
    EXPECT_EQ(ProbeValue::sDestroyed, 0);

    ProbeValue stranger;
    Ptr<Base> unlisted(&stranger);
    a.RemoveValue(unlisted);
    EXPECT_EQ(unlisted.get(), &stranger);
    EXPECT_EQ(a.GetNumValues(), 2);

    Ptr<Base> heap(owned);
    a.RemoveValue(heap);
    EXPECT_EQ(ProbeValue::sDestroyed, 1) << "an owned value outside the block is deleted";
    EXPECT_EQ(a.GetNumValues(), 1);

    // Values in the value block are destroyed in place; the block goes with the clear.
    ProbeValue stored;
    Animation loaded;
    ASSERT_TRUE(Load(loaded, anmenc::EncodeAnimation({}, {Stored(stored, "p", kRuntime), Stored(stored, "q", kRuntime)})));
    ASSERT_EQ(loaded.GetNumValues(), 2);
    const int before = ProbeValue::sDestroyed;
    Ptr<Base> first(loaded.GetValue(0));
    loaded.RemoveValue(first);
    EXPECT_EQ(ProbeValue::sDestroyed, before + 1);
    EXPECT_NE(loaded.GetValueBlock(), nullptr);
    loaded.ClearValues();
    EXPECT_EQ(ProbeValue::sDestroyed, before + 2);
    EXPECT_EQ(loaded.GetValueBlock(), nullptr);
}

TEST_F(AnimationTest, MoveConstructLeavesTheSourceWithoutValuesOrBlocks) {
    EveryKind kinds;
    anmenc::Header header;
    header.name = Symbol("run");
    header.length = 1.5f;
    Animation source;
    ASSERT_TRUE(Load(source, anmenc::EncodeAnimation(header, kinds.List())));
    const void* values = source.GetValueBlock();
    const void* keyData = source.GetKeyDataBlock();
    Base* first = source.GetValue(0);
    Animation target;
    ASSERT_TRUE(target.AddValue(Made<ProbeValue>()));
    target.MoveConstruct(source);
    EXPECT_EQ(ProbeValue::sDestroyed, 1) << "the target's own values are released first";
    EXPECT_EQ(target.mName, Symbol("run"));
    EXPECT_EQ(target.mLength, 1.5f);
    EXPECT_EQ(target.GetNumValues(), 14);
    EXPECT_EQ(target.GetValue(0), first);
    EXPECT_EQ(target.GetValueBlock(), values);
    EXPECT_EQ(target.GetKeyDataBlock(), keyData);
    EXPECT_EQ(source.GetNumValues(), 0);
    EXPECT_EQ(source.GetValueBlock(), nullptr);
    EXPECT_EQ(source.GetValueBlockSize(), 0u);
    EXPECT_EQ(source.GetKeyDataBlock(), nullptr);
}

TEST_F(AnimationTest, ValueQueriesOverTheList) {
    ProbeValue p[3]; // outlive the animation that lists them
    Animation a;
    EXPECT_TRUE(a.AreAllValuesConstant());
    EXPECT_TRUE(a.AreAllValuesEmpty());
    EXPECT_FALSE(a.HasAdditiveValues());

    for (ProbeValue& v : p) {
        v.mFlags = Base::eValueNotOwned;
        ASSERT_TRUE(a.AddValue(&v));
    }
    p[0].mFlags |= Base::eValueListDirty;
    p[1].mFlags |= Base::eValueListDirty | Base::eValueAdditive;
    p[2].mFlags |= Base::eValueListDirty;
    // Stops at the first additive value; the dirty values visited are sorted on the way.
    EXPECT_TRUE(a.HasAdditiveValues());
    EXPECT_EQ(ProbeValue::sMixerQueries, 2);
    p[1].mFlags &= ~uint32_t(Base::eValueAdditive);
    EXPECT_FALSE(a.HasAdditiveValues());
    EXPECT_EQ(ProbeValue::sMixerQueries, 5);

    EXPECT_TRUE(a.AreAllValuesConstant());
    EXPECT_FALSE(a.AreAllValuesEmpty());
    p[1].mConstant = false;
    for (ProbeValue& v : p) v.mEmpty = true;
    EXPECT_FALSE(a.AreAllValuesConstant());
    EXPECT_TRUE(a.AreAllValuesEmpty());
}

TEST_F(AnimationTest, ValueListGrowsByTenOrItsSize) {
    std::vector<ProbeValue> probes(21);
    Animation a;
    std::vector<int32_t> capacities;
    for (ProbeValue& p : probes) {
        p.mFlags = Base::eValueNotOwned;
        ASSERT_TRUE(a.AddValue(&p));
        capacities.push_back(a.GetValues().GetCapacity());
    }
    EXPECT_EQ(capacities[0], 10);
    EXPECT_EQ(capacities[9], 10);
    EXPECT_EQ(capacities[10], 20);
    EXPECT_EQ(capacities[20], 40);
}

// ---- operations and the written form

TEST_F(AnimationTest, WrittenHeaderFollowsTheMembersAndReadsBackWithoutValues) {
    Animation a;
    a.mVersion = 1;
    a.mFlags.mFlags = 7;
    a.mName = Symbol("walk");
    a.mLength = 2.5f;
    a.mAdditiveMask = 0.5f;
    ASSERT_TRUE(a.AddValue(Made<SingleValue<float>>()));
    MetaClassDescription* d = GetMetaClassDescription<Animation>();
    ByteBuilder want;
    // The block holds the count of the values written: none, whatever the animation holds.
    want.U32(4).U32(7).Sym("walk").F32(2.5f).F32(0.5f).U8('0').Block(ByteBuilder().U32(0));
    EXPECT_EQ(MainSectionOf(&a, d), want.Get());
    EXPECT_EQ(a.mVersion, 4);

    MetaStream meta;
    Ptr<DataStream> out = EmptyStream();
    ASSERT_TRUE(meta.Open(out, MetaStreamInterface::eMode_Write, 0));
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_Serialize, &meta), eMetaOp_Succeed);
    ASSERT_TRUE(meta.Close());
    Animation back;
    ASSERT_TRUE(Load(back, BytesOf(out)));
    EXPECT_EQ(back.mVersion, 4);
    EXPECT_EQ(back.mName, Symbol("walk"));
    EXPECT_EQ(back.mLength, 2.5f);
    EXPECT_EQ(back.mAdditiveMask, 0.5f);
    EXPECT_EQ(back.GetNumValues(), 0);

    // The description: members in stored order, mValues never stored.
    std::vector<std::string> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mVersion", "mFlags", "mName", "mLength", "mAdditiveMask", "mValues",
                                                 "mToolProps"}));
    EXPECT_EQ(d->GetMemberDescription("mValues")->mFlags & MetaFlag_NotSerialized, uint32_t(MetaFlag_NotSerialized));
    EXPECT_EQ(d->GetMemberDescription("mToolProps")->mFlags & ~uint32_t(MemberFlag_TypeResolved),
              uint32_t(MemberFlag_NoEquivalence));
    EXPECT_EQ(MetaClassDescription::FindByExtension("anm"), d);
}

TEST_F(AnimationTest, InstalledOperations) {
    MetaClassDescription* d = GetMetaClassDescription<Animation>();
    Animation a;
    a.mLength = 4.0f;
    float length = 0.0f;
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_EQ(length, 4.0f);
    const String name("run.anm");
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_SetObjectName, const_cast<String*>(&name)),
              eMetaOp_Succeed);
    EXPECT_EQ(a.mName, Symbol("run.anm"));

    EXPECT_EQ(a.GetHandle(), nullptr);
    HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress("run.anm"), d, nullptr);
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_AttachToHandle, record), eMetaOp_Succeed);
    EXPECT_EQ(a.GetHandle(), record);
    HandleObjectInfo::DestroyUnreferenced();

    // The CRC covers every value through its own class.
    auto* keys = Made<KeyframedValue<float>>();
    keys->AddSample(0.0f, 1.0f, eTangentKnot);
    keys->AddSample(1.0f, 2.0f, eTangentKnot);
    ASSERT_TRUE(a.AddValue(keys));
    auto crc = [&] {
        MetaObjectCrcArgs args;
        EXPECT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_ObjectCrc, &args), eMetaOp_Succeed);
        return args.mCrc;
    };
    const uint32_t before = crc();
    EXPECT_EQ(crc(), before);
    keys->mSamples[1].mValue = 5.0f;
    EXPECT_NE(crc(), before);
}

} // namespace

TEST_F(AnimationTest, AddedFloatCurvesAreEmptyTransientAndOfTheirClass) {
    Animation anim;
    Ptr<AnimationValueInterfaceBase> v = anim.AddKeyframedFloatValue(Symbol("time"), 3);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(anim.GetNumValues(), 1);
    EXPECT_EQ(v->GetMetaClassDescription(), GetMetaClassDescription<KeyframedValue<float>>());
    EXPECT_EQ(v->GetName(), Symbol("time"));
    EXPECT_EQ(v->GetFlagsHighByte(), 3u);
    EXPECT_EQ(v->GetFlags() & 0xFFFFFFu, uint32_t(AnimationValueInterfaceBase::eValueTransientProperty));
    EXPECT_TRUE(v->IsEmptyValue());
    EXPECT_EQ(anim.FindValue(Symbol("time"), nullptr, 3), v);
}

TEST_F(AnimationTest, AnAnimationWithoutValuesReadsBackFromJson) {
    Animation source;
    source.mName = Symbol("idle");
    source.mLength = 2.5f;
    Animation read;
    scenetest::JsonRoundTrip(&source, &read, GetMetaClassDescription<Animation>());
    EXPECT_EQ(read.mName, Symbol("idle"));
    EXPECT_EQ(read.mLength, 2.5f);
    EXPECT_EQ(read.GetNumValues(), 0);
}

TEST_F(AnimationTest, AnAnimationWithKeyframedValuesReadsBackFromJsonAsFromBinary) {
    Animation source;
    source.mName = Symbol("walk");
    source.mLength = 1.5f;
    source.mAdditiveMask = 0.25f;
    source.mFlags.mFlags = 3;
    auto* floats = Made<KeyframedValue<float>>();
    floats->SetName(Symbol("time"));
    floats->AddSample(0.0f, 1.0f, eTangentKnot);
    floats->AddSample(1.0f, 2.0f, eTangentKnot);
    ASSERT_TRUE(source.AddValue(floats));
    auto* transforms = Made<KeyframedValue<Transform>>();
    transforms->SetName(Symbol("spine"));
    transforms->AddSample(0.5f, Transform(), eTangentKnot);
    ASSERT_TRUE(source.AddValue(transforms));
    MetaClassDescription* d = GetMetaClassDescription<Animation>();

    Animation fromBinary;
    ASSERT_EQ(scenetest::ReadStream(&fromBinary, d, scenetest::StreamBytesOf(&source, d)), eMetaOp_Succeed);
    Animation fromJson;
    scenetest::JsonRoundTrip(&source, &fromJson, d);
    // The values are not stored: both forms give the members back and no values.
    for (Animation* read : {&fromBinary, &fromJson}) {
        SCOPED_TRACE(read == &fromJson ? "JSON" : "binary");
        EXPECT_EQ(read->mName, Symbol("walk"));
        EXPECT_EQ(read->mLength, 1.5f);
        EXPECT_EQ(read->mAdditiveMask, 0.25f);
        EXPECT_EQ(read->mFlags.mFlags, 3u);
        EXPECT_EQ(read->GetNumValues(), 0);
    }
    EXPECT_EQ(source.GetNumValues(), 2);
}
