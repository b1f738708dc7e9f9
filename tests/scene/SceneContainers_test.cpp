// The container instances of the scene data types: stored forms, CRCs, equivalence, JSON,
// interface edits and the check of stored counts.
#include <gtest/gtest.h>

#include <vector>

#include "core/CRC32.h"
#include "core/IntrusiveList.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/List.h"
#include "meta/Map.h"
#include "meta/SArray.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/ValueTypes.h"
#include "meta/support/MemoryMetaStream.h"
#include "core/WeakPtr.h"
#include "scene/Camera.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

template <class T> std::vector<uint8_t> Stored(T& v) { return MainSectionOf(&v, GetMetaClassDescription<T>()); }
template <class T> int Read(T& v, const std::vector<uint8_t>& section) {
    return ReadSection(&v, GetMetaClassDescription<T>(), section);
}
// A reader that cannot tell how many bytes are left.
class UnboundedReader : public MemoryMetaStream {
public:
    UnboundedReader() : MemoryMetaStream(eMode_Read) {}
    uint64_t GetBytesLeft() const override { return kBytesLeftUnknown; }
};
template <class T> int ReadUnbounded(T& v, const std::vector<uint8_t>& bytes) {
    UnboundedReader r;
    r.mBytes = bytes;
    r.SetStreamFlags(MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&v, GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, &r);
}
Symbol SymbolOf(uint64_t value) {
    Symbol s;
    s.SetCRC(value);
    return s;
}

TEST(SceneContainers, AnSArrayIsItsElementsAloneAndVersionsByItsName) {
    SArray<int32_t, 3> a;
    a[0] = 1, a[1] = 2, a[2] = 3;
    EXPECT_EQ(Stored(a), ByteBuilder().U32(1).U32(2).U32(3).Get());

    MetaClassDescription* d = GetMetaClassDescription<SArray<int32_t, 3>>();
    SerializedVersionInfo info;
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_SerializedVersionInfo, &info), eMetaOp_Succeed);
    EXPECT_EQ(info.mTypeSymbol, Symbol("SArray<int,3>"));
    EXPECT_EQ(info.mSize, 12u);
    EXPECT_EQ(info.mbFilled, 1);
    EXPECT_EQ(info.mVersionCrc, CRC32_Compute(0, "SArray<int,3>", 13));
    MetaMemberDescription neverStored;
    neverStored.mFlags = MetaFlag_NotSerialized;
    SerializedVersionInfo untouched;
    EXPECT_EQ(Meta::PerformOperation(&a, d, &neverStored, MetaOperation_SerializedVersionInfo, &untouched),
              eMetaOp_NotApplicable);
    EXPECT_EQ(untouched.mbFilled, 0);
}

TEST(SceneContainers, DArrayCapacitiesOnReadAndOnAppend) {
    const std::vector<uint8_t> three = ByteBuilder().U32(3).U32(7).U32(8).U32(9).Get();
    DArray<int32_t> empty;
    ASSERT_EQ(Read(empty, three), eMetaOp_Succeed);
    EXPECT_EQ(empty.GetSize(), 3);
    EXPECT_EQ(empty.GetCapacity(), 3);

    // A record copy may carry a capacity without storage: every path allocates first.
    DArray<int32_t> reserved;
    reserved.mCapacity = 16;
    ASSERT_EQ(Read(reserved, three), eMetaOp_Succeed);
    ASSERT_NE(reserved.GetData(), nullptr);
    EXPECT_EQ(reserved.GetCapacity(), 19);
    EXPECT_EQ(reserved[2], 9);

    DArray<int32_t> appended;
    appended.mCapacity = 16;
    ASSERT_NE(appended.PushBack(5), nullptr);
    ASSERT_NE(appended.GetData(), nullptr);
    EXPECT_EQ(appended.GetCapacity(), 16);
    EXPECT_EQ(appended.GetSize(), 1);
    EXPECT_EQ(appended[0], 5);
}

TEST(SceneContainers, MapsStoreInAscendingKeyOrderAndNewValuesStartEmpty) {
    const uint64_t high = 0x8000000000000001ull, mid = 0x7FFFFFFF00000000ull, low = 5;
    Map<Symbol, Symbol> m;
    m[SymbolOf(high)] = SymbolOf(1);
    m[SymbolOf(low)] = SymbolOf(2);
    m[SymbolOf(mid)] = SymbolOf(3);
    EXPECT_EQ(Stored(m), ByteBuilder().U32(3).U64(low).U64(2).U64(mid).U64(3).U64(high).U64(1).Get());

    // A value cut short leaves the new entry's value as the type's default (a stream that
    // cannot tell its length lets the count through).
    Map<Symbol, float> floats;
    EXPECT_EQ(ReadUnbounded(floats, ByteBuilder().U32(1).U64(low).U8(0).Get()), eMetaOp_Fail);
    ASSERT_EQ(floats.size(), 1u);
    EXPECT_EQ(floats[SymbolOf(low)], 0.0f);
    Map<Symbol, Symbol> symbols;
    EXPECT_EQ(ReadUnbounded(symbols, ByteBuilder().U32(1).U64(low).U32(7).Get()), eMetaOp_Fail);
    ASSERT_EQ(symbols.size(), 1u);
    EXPECT_TRUE(symbols[SymbolOf(low)].IsEmpty());

    // SetElement without a value stores the empty Symbol, over a present value too.
    Symbol key = SymbolOf(low);
    Symbol value = SymbolOf(9);
    m.SetElement(0, &key, &value, nullptr);
    EXPECT_EQ(m[key], value);
    m.SetElement(0, &key, nullptr, nullptr);
    EXPECT_TRUE(m[key].IsEmpty());
    Symbol fresh = SymbolOf(77);
    m.AddElement(0, &fresh, nullptr, nullptr);
    EXPECT_TRUE(m.count(fresh) && m[fresh].IsEmpty());
}

TEST(SceneContainers, OnlyTheArrayCrcStepsAfterEachElement) {
    int32_t one = 1;
    const uint32_t intCrc = Crc(one);
    DCArray<int32_t> array;
    array.PushBack(1);
    EXPECT_EQ(Crc(array), intCrc + 1);
    DArray<int32_t> plain;
    plain.PushBack(1);
    EXPECT_EQ(Crc(plain), intCrc);
    Map<Symbol, float> map;
    Symbol key("k");
    float value = 2.5f;
    map[key] = value;
    EXPECT_EQ(Crc(map), Crc(value, Crc(key)));
}

TEST(SceneContainers, DifferentSizesAreNeverEquivalent) {
    DCArray<int32_t> a, b;
    a.PushBack(1);
    b.PushBack(1);
    EXPECT_TRUE(Equivalent(a, b));
    b.PushBack(1);
    EXPECT_FALSE(Equivalent(a, b));
    EXPECT_FALSE(Equivalent(b, a));
    Map<Symbol, Symbol> m, n;
    m[Symbol("a")] = Symbol("x");
    n[Symbol("a")] = Symbol("x");
    EXPECT_TRUE(Equivalent(m, n));
    n[Symbol("b")] = Symbol();
    EXPECT_FALSE(Equivalent(m, n));
    EXPECT_FALSE(Equivalent(n, m));
}

template <class T> void ExpectJsonRoundTrip(T& value) {
    SCOPED_TRACE(GetMetaClassDescription<T>()->GetTypeName().c_str());
    T back;
    JsonRoundTrip(&value, &back, GetMetaClassDescription<T>());
    EXPECT_EQ(Stored(back), Stored(value));
}

TEST(SceneContainers, EveryInstanceSurvivesAJsonRoundTrip) {
    DCArray<int32_t> ints;
    for (int32_t i = 0; i < 5; ++i) ints.PushBack(i * 3 - 4);
    DCArray<DCArray<int32_t>> nested;
    nested.PushBack(ints);
    nested.PushBack(DCArray<int32_t>());
    nested.PushBack(ints);
    DCArray<Vector3> vectors;
    vectors.PushBack(Vector3(1, 2, 3));
    vectors.PushBack(Vector3(-0.5f, 0, 1e-3f));
    vectors.PushBack(Vector3());
    SArray<int32_t, 3> fixed;
    fixed[1] = -7;
    SArray<TRange<float>, 3> ranges;
    ranges[2] = TRange<float>{-1.0f, 2.0f};
    DArray<int32_t> plain;
    for (int32_t v : {4, 5, 6, 7}) plain.PushBack(v);
    Map<Symbol, Symbol> symbols;
    symbols[Symbol("light")] = Symbol("group");
    symbols[SymbolOf(0x8000000000000000ull)] = Symbol();
    symbols[Symbol("other")] = Symbol("x");
    Map<Symbol, float> weights;
    weights[Symbol("a")] = 0.25f;
    weights[Symbol("b")] = -3.0f;
    weights[Symbol("c")] = 1.0f;
    Map<String, float> named;
    named["bone"] = 1.5f;
    named["arm"] = 0.0f;
    named["leg"] = 2.0f;
    ExpectJsonRoundTrip(ints);
    ExpectJsonRoundTrip(nested);
    ExpectJsonRoundTrip(vectors);
    ExpectJsonRoundTrip(fixed);
    ExpectJsonRoundTrip(ranges);
    ExpectJsonRoundTrip(plain);
    ExpectJsonRoundTrip(symbols);
    ExpectJsonRoundTrip(weights);
    ExpectJsonRoundTrip(named);
}

struct Item : ListNode<Item, 0> {
    int mId = 0;
};

// Every link agrees with its neighbour, the ends are the list's, and the count is the walk.
std::vector<int> CheckedIds(LinkedList<Item, 0>& list) {
    std::vector<int> ids;
    Item* prev = nullptr;
    for (Item* e = list.GetHead(); e; e = e->mpNext) {
        EXPECT_EQ(e->mpPrev, prev);
        ids.push_back(e->mId);
        prev = e;
    }
    EXPECT_EQ(list.GetTail(), prev);
    EXPECT_EQ(list.GetCount(), int32_t(ids.size()));
    return ids;
}

TEST(SceneContainers, LinkedListInsertionKeepsLinksAndCount) {
    Item items[5];
    for (int i = 0; i < 5; ++i) items[i].mId = i;
    LinkedList<Item, 0> list;
    struct Step {
        int position; // -1: at the end
        int element;
        std::vector<int> after;
    };
    const Step steps[] = {
        {-1, 2, {2}},          // into an empty list
        {2, 0, {0, 2}},        // at the head
        {-1, 4, {0, 2, 4}},    // at the end
        {2, 1, {0, 1, 2, 4}},  // in the middle
        {4, 3, {0, 1, 2, 3, 4}},
    };
    for (const Step& s : steps) {
        EXPECT_TRUE(list.InsertBefore(s.position < 0 ? nullptr : &items[s.position], &items[s.element]));
        EXPECT_EQ(CheckedIds(list), s.after);
    }
    while (list.GetHead()) list.Remove(list.GetHead());
}

TEST(SceneContainers, CameraListEditsMoveSlotCountsByOne) {
    Camera first, second;
    WeakPtr<Camera> a(&first), b(&second);
    auto count = [](Camera& c) { return c.mpWeakPointerSlot ? c.mpWeakPointerSlot->mWeakCount : 0; };
    List<WeakPtr<Camera>> list;
    ContainerInterface& c = list;
    c.AddElement(0, nullptr, &a, nullptr);
    EXPECT_EQ(count(first), 2);
    c.AddElement(0, nullptr, nullptr, nullptr); // an empty weak pointer in front
    EXPECT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().Get(), nullptr);
    c.SetElement(1, nullptr, &b, nullptr);
    EXPECT_EQ(count(first), 1);
    EXPECT_EQ(count(second), 2);
    c.RemoveElement(1);
    EXPECT_EQ(count(second), 1);
    c.RemoveElement(5); // past the end: nothing
    EXPECT_EQ(list.size(), 1u);
}

TEST(SceneContainers, ResizingNestedArraysUpAndDownOwnsEveryInnerBlock) {
    DCArray<DCArray<int32_t>> outer;
    outer.Resize(3);
    ASSERT_EQ(outer.GetSize(), 3);
    for (auto& inner : outer)
        for (int32_t i = 0; i < 9; ++i) inner.PushBack(i);
    outer.Resize(1); // destroys two inner arrays
    ASSERT_EQ(outer.GetSize(), 1);
    EXPECT_EQ(outer[0].GetSize(), 9);
    outer.Resize(4); // the kept one moves, three new ones are empty
    ASSERT_EQ(outer.GetSize(), 4);
    EXPECT_EQ(outer[0][8], 8);
    EXPECT_TRUE(outer[3].IsEmpty());
    outer.ClearElements();
    EXPECT_EQ(outer.GetSize(), 0);
}

// Structs whose first member is the container under test, followed by a word, so that
// only the bytes of the container's block count.
#define SCENE_TEST_HOLDER(Name, C)                                                               \
    struct Name {                                                                                \
        C mContainer;                                                                            \
        int32_t mAfter = 0;                                                                      \
        GE_META_CLASS("SceneTest::" #Name, 0) {                                                  \
            GE_META_MEMBER(d, Name, mContainer, 0);                                              \
            GE_META_MEMBER(d, Name, mAfter, 0);                                                  \
        }                                                                                        \
    }
using Vector3Array = DCArray<Vector3>;
using SymbolFloatMap = Map<Symbol, float>;
SCENE_TEST_HOLDER(VectorsHolder, Vector3Array);
SCENE_TEST_HOLDER(IntsHolder, DArray<int32_t>);
SCENE_TEST_HOLDER(WeightsHolder, SymbolFloatMap);
SCENE_TEST_HOLDER(StringsHolder, List<String>);
#undef SCENE_TEST_HOLDER

// A container block holding count and then the given bytes, then a long trailing word.
std::vector<uint8_t> CountInBlock(int32_t count, const std::vector<uint8_t>& rest) {
    ByteBuilder content;
    content.U32(uint32_t(count)).Bytes(rest);
    ByteBuilder b;
    b.Block(content);
    return b.U32(0).Bytes(std::vector<uint8_t>(64, 0)).Get();
}

TEST(SceneContainers, CountsTheirBlockCannotHoldAreRefusedBeforeAnythingChanges) {
    const std::vector<uint8_t> twenty(20, 0);
    {
        VectorsHolder h; // 12 bytes at least per element
        h.mContainer.PushBack(Vector3(1, 1, 1));
        const int32_t capacity = h.mContainer.GetCapacity();
        EXPECT_EQ(ReadSection(&h, GetMetaClassDescription<VectorsHolder>(), CountInBlock(2, twenty)),
                  eMetaOp_Fail);
        EXPECT_EQ(h.mContainer.GetSize(), 1);
        EXPECT_EQ(h.mContainer.GetCapacity(), capacity);
    }
    {
        IntsHolder h;
        h.mContainer.mCapacity = 16; // and no storage
        EXPECT_EQ(ReadSection(&h, GetMetaClassDescription<IntsHolder>(), CountInBlock(6, twenty)),
                  eMetaOp_Fail);
        EXPECT_EQ(h.mContainer.GetCapacity(), 16);
        EXPECT_EQ(h.mContainer.GetData(), nullptr);
        h.mContainer.mCapacity = 0;
    }
    {
        WeightsHolder h; // 12 bytes at least per entry, appended one by one
        h.mContainer[Symbol("kept")] = 1.0f;
        EXPECT_EQ(ReadSection(&h, GetMetaClassDescription<WeightsHolder>(), CountInBlock(2, twenty)),
                  eMetaOp_Fail);
        ASSERT_EQ(h.mContainer.size(), 1u);
        EXPECT_EQ(h.mContainer.begin()->second, 1.0f);
    }
    {
        StringsHolder h; // 4 bytes at least per element, appended one by one
        EXPECT_EQ(ReadSection(&h, GetMetaClassDescription<StringsHolder>(), CountInBlock(6, twenty)),
                  eMetaOp_Fail);
        EXPECT_TRUE(h.mContainer.empty());
    }
    // The same counts at the smallest sizes fit.
    VectorsHolder fits;
    EXPECT_EQ(ReadSection(&fits, GetMetaClassDescription<VectorsHolder>(),
                          CountInBlock(2, std::vector<uint8_t>(24, 0))),
              eMetaOp_Succeed);
    EXPECT_EQ(fits.mContainer.GetSize(), 2);
    StringsHolder strings;
    EXPECT_EQ(ReadSection(&strings, GetMetaClassDescription<StringsHolder>(), CountInBlock(5, twenty)),
              eMetaOp_Succeed);
    EXPECT_EQ(strings.mContainer.size(), 5u);
}

} // namespace
