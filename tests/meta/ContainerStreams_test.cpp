// The engine containers through the real meta streams, binary and JSON: every shape and
// size reads back equal, and a JSON document read back writes the binary stream's bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/EngineHeap.h"
#include "core/Transform.h"
#include "meta/DCArray.h"
#include "meta/List.h"
#include "meta/Map.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/MetaStream_JSON.h"
#include "meta/PtrBase.h"
#include "meta/ValueTypes.h"
#include "meta/Set.h"
#include "meta/support/StreamBytes.h"

namespace {

// n elements of each shape, distinct enough that a dropped or reordered one shows.
void Fill(DCArray<int>& c, int n) {
    for (int i = 0; i < n; ++i) c.PushBack(i * 7 - 3);
}
void Fill(Set<int>& c, int n) {
    for (int i = 0; i < n; ++i) c.insert(i * 13 - 50);
}
void Fill(List<String>& c, int n) {
    for (int i = 0; i < n; ++i) c.push_back(String("item " + std::to_string(i)));
}
void Fill(Map<String, DCArray<int>>& c, int n) {
    for (int i = 0; i < n; ++i) Fill(c[String("key" + std::to_string(i))], i % 5);
}
void Fill(DCArray<DCArray<int>>& c, int n) {
    for (int i = 0; i < n; ++i) Fill(*c.EmplaceBack(), i % 4 + 1);
}

template <class C> int Serialize(MetaStreamInterface& s, C& c) {
    return Meta::PerformOperation(&c, GetMetaClassDescription<C>(), nullptr, MetaOperation_Serialize, &s);
}

template <class C> bool Equivalent(C& a, C& b) {
    MetaEquivalenceArgs eq;
    eq.mpOther = &b;
    Meta::PerformOperation(&a, GetMetaClassDescription<C>(), nullptr, MetaOperation_Equivalence, &eq);
    return eq.mbEqual;
}

template <class C> std::vector<uint8_t> WriteBinary(C& c) {
    MetaStream s;
    EXPECT_TRUE(s.OpenForWrite(Symbol("containers.test"), false));
    EXPECT_EQ(Serialize(s, c), eMetaOp_Succeed);
    return BytesOf(s.CloseToStream());
}

template <class C> std::vector<uint8_t> WriteJson(C& c) {
    Ptr<DataStream> out = EmptyStream();
    MetaStream_JSON s(MetaStream::eMode_Write);
    EXPECT_TRUE(s.Open(out, 0, 0));
    EXPECT_EQ(Serialize(s, c), eMetaOp_Succeed);
    EXPECT_TRUE(s.Close());
    return BytesOf(out);
}

template <class C> bool ReadBinary(const std::vector<uint8_t>& bytes, C& into) {
    MetaStream s;
    return s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0) && Serialize(s, into) == eMetaOp_Succeed;
}

template <class C> bool ReadJson(const std::vector<uint8_t>& bytes, C& into) {
    MetaStream_JSON s(MetaStream::eMode_Read);
    return s.Open(StreamOf(bytes), 0, 0) && Serialize(s, into) == eMetaOp_Succeed;
}

template <class C> void CheckShape(const char* shape) {
    for (int n : {0, 1, 3, 100}) {
        SCOPED_TRACE(std::string(shape) + " of " + std::to_string(n));
        C original;
        Fill(original, n);
        const std::vector<uint8_t> binary = WriteBinary(original);
        const std::vector<uint8_t> json = WriteJson(original);

        C fromBinary;
        ASSERT_TRUE(ReadBinary(binary, fromBinary));
        EXPECT_TRUE(Equivalent(fromBinary, original));

        C fromJson;
        ASSERT_TRUE(ReadJson(json, fromJson)) << std::string(json.begin(), json.end()).substr(0, 300);
        EXPECT_TRUE(Equivalent(fromJson, original));
        EXPECT_EQ(WriteBinary(fromJson), binary);
    }
}

} // namespace

TEST(ContainerStreams, EveryShapeAndSizeReadsBackFromBinaryAndJson) {
    CheckShape<DCArray<int>>("DCArray<int>");
    CheckShape<Set<int>>("Set<int>");
    CheckShape<List<String>>("List<String>");
    CheckShape<Map<String, DCArray<int>>>("Map<String,DCArray<int>>");
    CheckShape<DCArray<DCArray<int>>>("DCArray<DCArray<int>>");
}

// ---- counts that lie ----

namespace {

// Reads C from stored bytes; the engine heap's peak above what was in use before, in bytes.
template <class C> uint64_t PeakWhileReading(const std::vector<uint8_t>& stored, bool* read) {
    Ptr<DataStream> in = StreamOf(stored);
    EngineHeap::ResetPeakBytesInUse();
    const uint64_t before = EngineHeap::GetBytesInUse();
    {
        MetaStream s;
        C c;
        *read = s.Open(in, MetaStream::eMode_Read, 0) && Serialize(s, c) == eMetaOp_Succeed;
    }
    return EngineHeap::GetPeakBytesInUse() - before;
}

// A stored form whose main section is a count and then zeros, sectionSize bytes in all.
std::vector<uint8_t> ClaimingSection(uint32_t count, size_t sectionSize, bool compress) {
    std::vector<uint8_t> main(sectionSize, 0);
    std::memcpy(main.data(), &count, 4);
    MetaStream w;
    EXPECT_TRUE(w.OpenForWrite(Symbol("claims.test"), compress));
    w.AddVersionInfo(GetMetaClassDescription<Transform>()); // so every element really reads
    EXPECT_TRUE(w.SerializeBytes(main.data(), uint32_t(main.size())));
    return BytesOf(w.CloseToStream());
}

} // namespace

TEST(ContainerStreams, ACountCostsNoMoreThanTheBytesLeftCouldHold) {
    // 28 bytes: header, no records, an 8-byte main section claiming 100,000,000 pointers.
    std::vector<uint8_t> pointers = {'5', 'V', 'S', 'M', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    const uint32_t claim = 100000000;
    pointers.insert(pointers.end(), reinterpret_cast<const uint8_t*>(&claim), reinterpret_cast<const uint8_t*>(&claim) + 4);
    pointers.insert(pointers.end(), 4, 0);
    ASSERT_EQ(pointers.size(), 28u);
    bool read = true;
    EXPECT_LT(PeakWhileReading<DCArray<Ptr<PtrBase>>>(pointers, &read), 1u << 20);
    EXPECT_FALSE(read);
    read = true;
    EXPECT_LT(PeakWhileReading<List<Ptr<PtrBase>>>(pointers, &read), 1u << 20);
    EXPECT_FALSE(read);

    // 4 MB of section claiming 4,000,000 Transforms (28 stored bytes each): plain and QMCZ.
    for (bool compress : {false, true}) {
        SCOPED_TRACE(compress ? "compressed" : "plain");
        read = true;
        EXPECT_LT(PeakWhileReading<DCArray<Transform>>(ClaimingSection(4000000, 4 << 20, compress), &read), 8u << 20);
        EXPECT_FALSE(read);
    }
    // A count the bytes can hold still reads whole.
    const std::vector<uint8_t> fits = ClaimingSection(1000, 4 + 1000 * 28, false);
    MetaStream s;
    ASSERT_TRUE(s.Open(StreamOf(fits), MetaStream::eMode_Read, 0));
    DCArray<Transform> c;
    EXPECT_EQ(Serialize(s, c), eMetaOp_Succeed);
    EXPECT_EQ(c.GetSize(), 1000);
}
TEST(ContainerStreams, SmallestStoredSizesFollowTheStoredForm) {
    EXPECT_EQ(Meta::GetMinStoredSize(GetMetaClassDescription<Transform>()), 28u);
    EXPECT_EQ(Meta::GetMinStoredSize(GetMetaClassDescription<Ptr<PtrBase>>()), 0u);
    EXPECT_EQ(Meta::GetMinStoredSize(GetMetaClassDescription<bool>()), 1u);
    EXPECT_EQ(Meta::GetMinStoredSize(GetMetaClassDescription<Symbol>()), 8u);
    EXPECT_EQ(Meta::GetMinStoredSize(GetMetaClassDescription<String>()), 4u);
    EXPECT_EQ(Meta::GetMinStoredSize(GetMetaClassDescription<DCArray<Transform>>()), 4u);
}

// ---- arrays of elements that store as their own bytes ----

namespace {

// A main section of a count and then the given element bytes, plain or QMCZ.
std::vector<uint8_t> ArraySection(int32_t count, const std::vector<uint8_t>& elements, bool compress) {
    std::vector<uint8_t> main(4);
    std::memcpy(main.data(), &count, 4);
    main.insert(main.end(), elements.begin(), elements.end());
    MetaStream w;
    EXPECT_TRUE(w.OpenForWrite(Symbol("array.test"), compress));
    EXPECT_TRUE(w.SerializeBytes(main.data(), uint32_t(main.size())));
    return BytesOf(w.CloseToStream());
}

// The stored bytes of values: the elements' bytes as a block would read them.
template <class T> std::vector<uint8_t> BytesOfValues(const std::vector<T>& values) {
    std::vector<uint8_t> out(values.size() * sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), values.data(), out.size());
    return out;
}

// Reads count elements of T (after the existing ones of into) from a section holding the
// bytes of stored; whether it read, and into's elements as bytes.
template <class T>
bool ReadArray(int32_t count, const std::vector<uint8_t>& stored, bool compress, DCArray<T>& into) {
    MetaStream s;
    return s.Open(StreamOf(ArraySection(count, stored, compress)), MetaStream::eMode_Read, 0) &&
           Serialize(s, into) == eMetaOp_Succeed;
}

template <class T> std::vector<uint8_t> BytesOfArray(const DCArray<T>& a) {
    std::vector<uint8_t> out(size_t(a.GetSize()) * sizeof(T));
    if (!out.empty()) std::memcpy(out.data(), a.begin(), out.size());
    return out;
}

// Written element by element, read back as a block: the same values, bit for bit (a NaN
// pattern too), appended after what the array held; a count the section cannot hold
// reads nothing and fails.
template <class T> void CheckOwnBytes(const char* type, std::vector<T> values) {
    for (bool compress : {false, true}) {
        SCOPED_TRACE(std::string(type) + (compress ? " compressed" : " plain"));
        DCArray<T> original;
        for (const T& v : values) original.PushBack(v);
        const std::vector<uint8_t> written = WriteBinary(original);
        DCArray<T> back;
        ASSERT_TRUE(ReadBinary(written, back));
        EXPECT_EQ(BytesOfArray(back), BytesOfValues(values));

        DCArray<T> appended;
        appended.PushBack(values.back());
        ASSERT_TRUE(ReadArray(int32_t(values.size()), BytesOfValues(values), compress, appended));
        std::vector<T> expected = {values.back()};
        expected.insert(expected.end(), values.begin(), values.end());
        EXPECT_EQ(BytesOfArray(appended), BytesOfValues(expected));

        // A compressed section's size is whole chunks, so only a plain one ends at its bytes.
        if (compress) continue;
        std::vector<uint8_t> cut = BytesOfValues(values);
        cut.resize(cut.size() - sizeof(T) - 1);
        DCArray<T> partial;
        EXPECT_FALSE(ReadArray(int32_t(values.size()), cut, compress, partial));
        EXPECT_EQ(partial.GetSize(), 0);
    }
}

} // namespace

TEST(ContainerStreams, ElementsStoredAsTheirOwnBytesReadBackBitForBit) {
    const float nan = [] {
        const uint32_t bits = 0x7FC01234u;
        float f;
        std::memcpy(&f, &bits, 4);
        return f;
    }();
    std::vector<char> bytes;
    std::vector<uint16_t> shorts;
    std::vector<int64_t> longs;
    std::vector<double> doubles;
    std::vector<float> floats;
    std::vector<Vector3> vectors;
    std::vector<Quaternion> rotations;
    for (int i = 0; i < 3000; ++i) {
        bytes.push_back(char(i * 7));
        shorts.push_back(uint16_t(i * 977));
        longs.push_back(int64_t(i) * -123456789123LL);
        doubles.push_back(i / 7.0);
        floats.push_back(i % 100 == 0 ? nan : float(i) / 3.0f);
        vectors.push_back({float(i), -float(i), i % 50 == 0 ? nan : 0.5f});
        rotations.push_back({0.0f, float(i), 1.0f, -0.25f});
    }
    CheckOwnBytes("char", bytes);
    CheckOwnBytes("uint16", shorts);
    CheckOwnBytes("int64", longs);
    CheckOwnBytes("double", doubles);
    CheckOwnBytes("float", floats);
    CheckOwnBytes("Vector3", vectors);
    CheckOwnBytes("Quaternion", rotations);
}
