#include "meta/ContainerMeta.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/CRC32.h"
#include "meta/DArray.h"
#include "meta/DCArray.h"
#include "meta/Deque.h"
#include "meta/List.h"
#include "meta/Map.h"
#include "meta/SArray.h"
#include "meta/Set.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/support/MemoryMetaStream.h"

namespace {

template <class C> int Serialize(C& c, MetaStreamInterface& s) {
    return Meta::PerformOperation(&c, GetMetaClassDescription<C>(), nullptr, MetaOperation_Serialize, &s);
}

// Written, then read into a fresh container; the bytes written are kept for inspection.
template <class C> C RoundTrip(C& src, std::vector<unsigned char>* bytes = nullptr) {
    MemoryMetaStream w(MetaStreamInterface::eMode_Write);
    EXPECT_EQ(Serialize(src, w), eMetaOp_Succeed);
    if (bytes) *bytes = w.mBytes;
    MemoryMetaStream r = MemoryMetaStream::ReaderOf(w);
    C out;
    EXPECT_EQ(Serialize(out, r), eMetaOp_Succeed);
    EXPECT_EQ(r.GetBytesLeft(), 0u);
    return out;
}

template <class C> bool Equivalent(C& a, C& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<C>(), nullptr, MetaOperation_Equivalence, &args),
              eMetaOp_Succeed);
    return args.mbEqual;
}

template <class C> uint32_t Crc(C& c) {
    MetaObjectCrcArgs args;
    EXPECT_EQ(Meta::PerformOperation(&c, GetMetaClassDescription<C>(), nullptr, MetaOperation_ObjectCrc, &args),
              eMetaOp_Succeed);
    return args.mCrc;
}

std::vector<const char*> MemberNames(MetaClassDescription* d) {
    std::vector<const char*> names;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) names.push_back(m->mpName);
    return names;
}

std::vector<int> OperationIds(MetaClassDescription* d) {
    std::vector<int> ids; // newest first, as installed
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) ids.push_back(op->mId);
    return ids;
}

MemoryMetaStream ReaderOfBytes(std::vector<unsigned char> bytes) {
    MemoryMetaStream r(MetaStreamInterface::eMode_Read);
    r.mBytes = std::move(bytes);
    r.SetStreamFlags(MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return r;
}

// A count word, little-endian, then the given bytes.
std::vector<unsigned char> CountThen(int32_t count, std::vector<unsigned char> rest = {}) {
    const auto u = uint32_t(count);
    std::vector<unsigned char> b = {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
    for (unsigned char c : rest) b.push_back(c);
    return b;
}

struct DescriptionCase {
    MetaClassDescription* desc;
    const char* name;
    uint32_t flags;
    std::vector<const char*> members;
    std::vector<int> opsNewestFirst;
};

} // namespace

TEST(ContainerDescriptions, NamesFlagsMembersAndOperations) {
    const int kSer = MetaOperation_Serialize, kCrc = MetaOperation_ObjectCrc, kEq = MetaOperation_Equivalence;
    const char* kBase = "Baseclass_ContainerInterface";
    const DescriptionCase cases[] = {
        {GetMetaClassDescription<DCArray<int32_t>>(), "DCArray<int>", 0x100, {kBase, "mSize", "mCapacity"},
         {MetaOperation_PreloadDependantResources, MetaOperation_ToString, MetaOperation_FromString, kEq, kCrc, kSer}},
        {GetMetaClassDescription<DCArray<String>>(), "DCArray<String>", 0x100, {kBase, "mSize", "mCapacity"},
         {MetaOperation_PreloadDependantResources, MetaOperation_ToString, MetaOperation_FromString, kEq, kCrc, kSer}},
        {GetMetaClassDescription<DCArray<DCArray<String>>>(), "DCArray<DCArray<String>>", 0x100,
         {kBase, "mSize", "mCapacity"},
         {MetaOperation_PreloadDependantResources, MetaOperation_ToString, MetaOperation_FromString, kEq, kCrc, kSer}},
        {GetMetaClassDescription<DCArray<unsigned char>>(), "DCArray<unsignedchar>", 0x100,
         {kBase, "mSize", "mCapacity"},
         {MetaOperation_PreloadDependantResources, MetaOperation_ToString, MetaOperation_FromString, kEq, kCrc, kSer}},
        {GetMetaClassDescription<Map<Symbol, String>>(), "Map<Symbol,String,less<Symbol>>", 0x100, {kBase},
         {kEq, kCrc, kSer}},
        {GetMetaClassDescription<Map<String, DCArray<String>>>(), "Map<String,DCArray<String>,less<String>>", 0x100,
         {kBase}, {kEq, kCrc, kSer}},
        {GetMetaClassDescription<Set<String>>(), "Set<String,less<String>>", 0x100, {kBase}, {kCrc, kEq, kSer}},
        {GetMetaClassDescription<Set<MetaULong>>(), "Set<unsignedlong,less<unsignedlong>>", 0x100, {kBase},
         {kCrc, kEq, kSer}},
        {GetMetaClassDescription<List<int32_t>>(), "List<int>", 0x100, {kBase}, {kEq, kCrc, kSer}},
        {GetMetaClassDescription<SArray<float, 3>>(), "SArray<float,3>", 0, {}, {MetaOperation_SerializedVersionInfo, kSer}},
        {GetMetaClassDescription<DArray<bool>>(), "DArray<bool>", 0, {"mSize", "mCapacity"}, {kCrc, kSer}},
        {GetMetaClassDescription<ContainerInterface>(), "ContainerInterface", 0, {},
         {kCrc, MetaOperation_CollectObjectsOfType, MetaOperation_ScriptUnlock, MetaOperation_ScriptLock}},
    };
    for (const DescriptionCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.desc->GetTypeName(), c.name);
        EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol(c.name)), c.desc);
        EXPECT_EQ(c.desc->mFlags & ~uint32_t(MetaFlag_Initialized), c.flags);
        std::vector<const char*> names = MemberNames(c.desc);
        ASSERT_EQ(names.size(), c.members.size());
        for (size_t i = 0; i < names.size(); ++i) EXPECT_STREQ(names[i], c.members[i]);
        if (!names.empty() && std::strcmp(names[0], kBase) == 0) {
            EXPECT_EQ(c.desc->GetFirstMember()->mFlags & ~uint32_t(MemberFlag_TypeResolved),
                      uint32_t(MemberFlag_BaseClass));
        }
        EXPECT_EQ(OperationIds(c.desc), c.opsNewestFirst);
    }
}

TEST(ContainerDescriptions, AnotherGrowthMinimumRegistersUnderTheSameName) {
    MetaClassDescription* ten = GetMetaClassDescription<DCArray<int32_t, 10>>();
    EXPECT_EQ(ten->GetTypeName(), "DCArray<int>");
    EXPECT_EQ(ten->GetSerializedVersionInfo()->mVersionCrc,
              GetMetaClassDescription<DCArray<int32_t>>()->GetSerializedVersionInfo()->mVersionCrc);
    DCArray<int32_t, 10> a;
    a.PushBack(3);
    std::vector<unsigned char> bytes;
    DCArray<int32_t, 10> b = RoundTrip(a, &bytes);
    EXPECT_EQ(bytes, CountThen(1, {3, 0, 0, 0}));
    ASSERT_EQ(b.GetSize(), 1);
    EXPECT_EQ(b[0], 3);
}

TEST(ContainerDescriptions, AnSArrayVersionDependsOnItsNameOnly) {
    const char* name = "SArray<float,3>";
    const uint32_t expected = CRC32_Compute(0, name, std::strlen(name));
    using Floats = SArray<float, 3>;
    EXPECT_EQ(GetMetaClassDescription<Floats>()->GetSerializedVersionInfo()->mVersionCrc, expected);
}

TEST(ContainerStoredForms, RoundTripsKeepContentsInTheStoredShape) {
    {
        DCArray<int32_t> a;
        a.PushBack(1);
        a.PushBack(-2);
        std::vector<unsigned char> bytes;
        DCArray<int32_t> b = RoundTrip(a, &bytes);
        EXPECT_EQ(bytes, CountThen(2, {1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
        EXPECT_TRUE(Equivalent(a, b));
    }
    {
        DCArray<String> a;
        a.PushBack("ab");
        a.PushBack("");
        std::vector<unsigned char> bytes;
        DCArray<String> b = RoundTrip(a, &bytes);
        // Elements are not blocked: count, then each String as length and bytes.
        EXPECT_EQ(bytes, CountThen(2, {2, 0, 0, 0, 'a', 'b', 0, 0, 0, 0}));
        ASSERT_EQ(b.GetSize(), 2);
        EXPECT_EQ(b[0], "ab");
        EXPECT_EQ(b[1], "");
    }
    {
        Map<Symbol, String> a;
        a[Symbol("beta")] = "b";
        a[Symbol("alpha")] = "a";
        std::vector<unsigned char> bytes;
        Map<Symbol, String> b = RoundTrip(a, &bytes);
        ASSERT_EQ(bytes.size(), 4u + 2 * (8 + 4 + 1));
        uint64_t first;
        std::memcpy(&first, bytes.data() + 4, 8);
        EXPECT_EQ(first, a.begin()->first.GetCRC()); // ascending hash order
        EXPECT_TRUE(Equivalent(a, b));
        EXPECT_EQ(b[Symbol("alpha")], "a");
    }
    {
        Set<String> a;
        a.insert("b");
        a.insert("B");
        a.insert("a");
        std::vector<unsigned char> bytes;
        Set<String> b = RoundTrip(a, &bytes);
        EXPECT_EQ(bytes, CountThen(3, {1, 0, 0, 0, 'B', 1, 0, 0, 0, 'a', 1, 0, 0, 0, 'b'}));
        EXPECT_TRUE(Equivalent(a, b));
    }
    {
        List<int32_t> a;
        a.push_back(5);
        a.push_back(5);
        a.push_back(-1);
        List<int32_t> b = RoundTrip(a);
        EXPECT_EQ(std::vector<int32_t>(b.begin(), b.end()), (std::vector<int32_t>{5, 5, -1}));
    }
    {
        SArray<float, 3> a;
        a[0] = 1.0f;
        a[2] = -2.0f;
        std::vector<unsigned char> bytes;
        SArray<float, 3> b = RoundTrip(a, &bytes);
        EXPECT_EQ(bytes.size(), 12u); // no count
        EXPECT_EQ(b, a);
    }
    {
        DArray<bool> a;
        a.PushBack(true);
        a.PushBack(false);
        std::vector<unsigned char> bytes;
        DArray<bool> b = RoundTrip(a, &bytes);
        EXPECT_EQ(bytes, CountThen(2, {'1', '0'}));
        ASSERT_EQ(b.GetSize(), 2);
        EXPECT_TRUE(b[0]);
        EXPECT_FALSE(b[1]);
    }
}

TEST(ContainerStoredForms, ReadingAppendsAndMapsLetTheLaterKeyWin) {
    DCArray<int32_t> a;
    a.PushBack(1);
    a.PushBack(2);
    MemoryMetaStream r = ReaderOfBytes(CountThen(3, {3, 0, 0, 0, 4, 0, 0, 0, 5, 0, 0, 0}));
    ASSERT_EQ(Serialize(a, r), eMetaOp_Succeed);
    EXPECT_EQ(std::vector<int32_t>(a.begin(), a.end()), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(a.GetCapacity(), 4 + 3); // reserved once before the first element

    Map<int32_t, int32_t> m;
    MemoryMetaStream mr = ReaderOfBytes(CountThen(2, {7, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 2, 0, 0, 0}));
    ASSERT_EQ(Serialize(m, mr), eMetaOp_Succeed);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[7], 2);

    Set<int32_t> s;
    MemoryMetaStream sr = ReaderOfBytes(CountThen(2, {7, 0, 0, 0, 7, 0, 0, 0}));
    ASSERT_EQ(Serialize(s, sr), eMetaOp_Succeed);
    EXPECT_EQ(s.size(), 1u);

    DCArray<int32_t> empty;
    MemoryMetaStream er = ReaderOfBytes(CountThen(0));
    ASSERT_EQ(Serialize(empty, er), eMetaOp_Succeed);
    EXPECT_EQ(empty.GetCapacity(), 0);
}

// A hostile count must not reserve memory for elements that cannot be there.
TEST(ContainerStoredForms, ACountBeyondTheBytesLeftReservesNothingAndFails) {
    const std::vector<unsigned char> bytes = CountThen(1'000'000'000, {1, 0, 0, 0});
    {
        DCArray<int32_t> a;
        MemoryMetaStream r = ReaderOfBytes(bytes);
        EXPECT_EQ(Serialize(a, r), eMetaOp_Fail);
        EXPECT_EQ(a.GetCapacity(), 0);
        EXPECT_EQ(a.GetSize(), 0);
    }
    {
        DArray<int32_t> a;
        MemoryMetaStream r = ReaderOfBytes(bytes);
        EXPECT_EQ(Serialize(a, r), eMetaOp_Fail);
        EXPECT_EQ(a.GetCapacity(), 0);
    }
    {
        Map<int32_t, String> m;
        MemoryMetaStream r = ReaderOfBytes(bytes);
        EXPECT_EQ(Serialize(m, r), eMetaOp_Fail);
        EXPECT_TRUE(m.empty());
    }
    {
        Set<String> s;
        MemoryMetaStream r = ReaderOfBytes(bytes);
        EXPECT_EQ(Serialize(s, r), eMetaOp_Fail);
        EXPECT_TRUE(s.empty());
    }
    {
        List<int32_t> l;
        MemoryMetaStream r = ReaderOfBytes(bytes);
        EXPECT_EQ(Serialize(l, r), eMetaOp_Fail);
        EXPECT_TRUE(l.empty());
    }
    // Three ints cannot fit in 6 bytes: refused before anything is reserved.
    {
        DCArray<int32_t> a;
        MemoryMetaStream r = ReaderOfBytes(CountThen(3, {1, 0, 0, 0, 2, 0}));
        EXPECT_EQ(Serialize(a, r), eMetaOp_Fail);
        EXPECT_EQ(a.GetCapacity(), 0);
    }
    // A count that fits at the smallest element size (three empty Strings, 12 bytes) but
    // whose elements run short reads what is there and fails.
    DCArray<String> a;
    MemoryMetaStream r = ReaderOfBytes(CountThen(3, {1, 0, 0, 0, 'a', 100, 0, 0, 0, 'x', 'y', 'z'}));
    EXPECT_EQ(Serialize(a, r), eMetaOp_Fail);
    EXPECT_GE(a.GetSize(), 1);
    EXPECT_EQ(a[0], "a");
}

// A stored count is unsigned: one with its top bit set is not "empty" but far more than
// the bytes hold, and one past the elements written is short. Both fail the read.
template <class C> void ContainerCountExpectFail(C written, const char* kind) {
    std::vector<unsigned char> bytes;
    RoundTrip(written, &bytes);
    const uint32_t held = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
    for (uint32_t count : {0x80000000u, 0xFFFFFFF0u, 0xFFFFFFFFu, held + 1}) {
        SCOPED_TRACE(testing::Message() << kind << " count " << std::hex << count);
        std::vector<unsigned char> damaged = bytes;
        for (int k = 0; k < 4; ++k) damaged[size_t(k)] = uint8_t(count >> (8 * k));
        MemoryMetaStream r = ReaderOfBytes(damaged);
        C out;
        EXPECT_EQ(Serialize(out, r), eMetaOp_Fail);
    }
}

TEST(ContainerStoredForms, ACountWithItsTopBitSetOrPastTheDataFailsForEveryKind) {
    DCArray<int32_t> ints;
    DCArray<String> strings;
    DArray<int32_t> dints;
    Map<int32_t, String> map;
    Set<String> set;
    List<int32_t> list;
    for (int32_t i : {7, 9}) {
        ints.PushBack(i);
        strings.PushBack(String(std::to_string(i).c_str()));
        dints.PushBack(i);
        map[i] = String("v");
        set.insert(String(std::to_string(i).c_str()));
        list.push_back(i);
    }
    ContainerCountExpectFail(ints, "DCArray<int>");
    ContainerCountExpectFail(strings, "DCArray<String>");
    ContainerCountExpectFail(dints, "DArray<int>");
    ContainerCountExpectFail(map, "Map<int,String>");
    ContainerCountExpectFail(set, "Set<String>");
    ContainerCountExpectFail(list, "List<int>");
}

// A damaged stored container that still reads holds exactly what its bytes say: as many
// elements as its count claims, and written back it gives the bytes it read. A read that
// succeeds with elements silently dropped (an emptied container) fails here.
template <class C> void ContainerDamageReadsWhatWasWritten(C written, const char* kind) {
    std::vector<unsigned char> bytes;
    RoundTrip(written, &bytes);
    const uint32_t held = uint32_t(written.GetSize());
    std::vector<std::vector<unsigned char>> damaged;
    for (uint32_t count : {0u, 1u, held - 1, held + 1, 0x7FFFFFFFu, 0x80000000u, 0x80000001u,
                           0xFFFFFFF0u, 0xFFFFFFFFu}) {
        std::vector<unsigned char> b = bytes;
        for (int k = 0; k < 4; ++k)
            b[size_t(k)] = uint8_t(count >> (8 * k));
        damaged.push_back(b);
    }
    for (size_t cut = 0; cut < bytes.size(); ++cut)
        damaged.emplace_back(bytes.begin(), bytes.begin() + long(cut));
    int read = 0;
    for (const std::vector<unsigned char>& b : damaged) {
        uint32_t count = 0;
        if (b.size() >= 4) std::memcpy(&count, b.data(), 4);
        SCOPED_TRACE(testing::Message() << kind << " count " << std::hex << count << std::dec
                                        << " of " << b.size() << " bytes");
        MemoryMetaStream r = ReaderOfBytes(b);
        C out;
        if (Serialize(out, r) != eMetaOp_Succeed) continue;
        ++read;
        EXPECT_EQ(uint64_t(out.GetSize()), uint64_t(count));
        const size_t used = b.size() - size_t(r.GetBytesLeft());
        MemoryMetaStream w(MetaStreamInterface::eMode_Write);
        ASSERT_EQ(Serialize(out, w), eMetaOp_Succeed);
        EXPECT_EQ(w.mBytes, std::vector<unsigned char>(b.begin(), b.begin() + long(used)));
    }
    EXPECT_GE(read, 3) << "the counts 0, 1 and one less read";
}

TEST(ContainerStoredForms, ADamagedReadThatSucceedsHoldsEveryElementItsCountClaims) {
    DCArray<int32_t> ints;
    DCArray<String> strings;
    Map<int32_t, String> map;
    Set<String> set;
    List<int32_t> list;
    for (int32_t i : {7, 9, 11, 13}) {
        ints.PushBack(i);
        strings.PushBack(String(std::to_string(i).c_str()));
        map[i] = String("v");
        set.insert(String(std::to_string(i).c_str()));
        list.push_back(i);
    }
    ContainerDamageReadsWhatWasWritten(ints, "DCArray<int>");
    ContainerDamageReadsWhatWasWritten(strings, "DCArray<String>");
    ContainerDamageReadsWhatWasWritten(map, "Map<int,String>");
    ContainerDamageReadsWhatWasWritten(set, "Set<String>");
    ContainerDamageReadsWhatWasWritten(list, "List<int>");
}

TEST(ContainerReads, AFixedArrayStopsAtTheFirstElementThatFails) {
    // The first String claims 100 bytes that are not there; reading on would take the
    // bytes behind its length word as the next elements.
    SArray<String, 3> a;
    MemoryMetaStream r = ReaderOfBytes({100, 0, 0, 0, 1, 0, 0, 0, 'q', 1, 0, 0, 0, 'r'});
    EXPECT_EQ(Serialize(a, r), eMetaOp_Fail);
    EXPECT_EQ(a[1], "");
    EXPECT_EQ(a[2], "");
}

TEST(ContainerEquivalence, ComparesContents) {
    Set<Symbol> a, b;
    a.insert(Symbol("one"));
    b.insert(Symbol("one"));
    EXPECT_TRUE(Equivalent(a, b));
    b.erase(Symbol("one"));
    b.insert(Symbol("two"));
    EXPECT_FALSE(Equivalent(a, b)); // same count, other contents
    b.insert(Symbol("one"));
    EXPECT_FALSE(Equivalent(a, b));

    List<String> la, lb;
    la.push_back("x");
    lb.push_back("y");
    EXPECT_FALSE(Equivalent(la, lb));
    lb.front() = "x";
    EXPECT_TRUE(Equivalent(la, lb));

    Map<String, int32_t> ma, mb;
    ma["a"] = 1;
    mb["b"] = 1;
    EXPECT_FALSE(Equivalent(ma, mb)); // equal values under different keys
    mb.clear();
    mb["a"] = 1;
    EXPECT_TRUE(Equivalent(ma, mb));

    DCArray<int32_t> da, db;
    da.PushBack(1);
    da.PushBack(2);
    db.PushBack(1);
    db.PushBack(2);
    db.PushBack(3);
    EXPECT_FALSE(Equivalent(da, db));
    db.PopBack();
    EXPECT_TRUE(Equivalent(da, db));
    DCArray<int32_t> e1, e2;
    EXPECT_TRUE(Equivalent(e1, e2));
}

TEST(ContainerObjectCrc, ElementStepsInOrder) {
    DCArray<int32_t> a;
    a.PushBack(9);
    // The element's CRC step, then one added to the running value.
    EXPECT_EQ(Crc(a), CRC32_Compute(0, &a[0], 4) + 1);
    DCArray<int32_t> empty;
    EXPECT_EQ(Crc(empty), 0u);

    // A set's CRC follows its contents, not the bytes of its String objects.
    Set<String> s1, s2;
    s1.insert("same");
    s2.insert("same");
    EXPECT_EQ(Crc(s1), Crc(s2));
    EXPECT_EQ(Crc(s1), CRC32_Compute(0, "same", 4));

    Map<int32_t, String> m;
    m[2] = "v";
    int32_t key = 2;
    EXPECT_EQ(Crc(m), CRC32_Compute(CRC32_Compute(0, &key, 4), "v", 1));
}

TEST(ContainerText, ArraysEmptyOnFromTextAndGiveNoText) {
    DCArray<String> a;
    a.PushBack("x");
    String text = "a,b";
    MetaClassDescription* d = GetMetaClassDescription<DCArray<String>>();
    EXPECT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
    EXPECT_EQ(a.GetSize(), 0);
    String out = "kept";
    EXPECT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_ToString, &out), eMetaOp_Succeed);
    EXPECT_EQ(out, "kept");
    // The shared body leaves a keyed container alone.
    Map<String, int32_t> m;
    m["k"] = 1;
    EXPECT_EQ(ContainerMeta::FromString(&m, GetMetaClassDescription<Map<String, int32_t>>(), nullptr, &text),
              eMetaOp_Succeed);
    EXPECT_EQ(m.size(), 1u);
}

TEST(ContainerInterfaceWalk, EmptyContainersAreAtTheirEndAtOnce) {
    DCArray<int32_t> a;
    Map<String, int32_t> m;
    Set<int32_t> s;
    List<int32_t> l;
    Deque<int32_t> q;
    ContainerInterface* all[] = {&a, &m, &s, &l, &q};
    for (ContainerInterface* c : all) {
        EXPECT_EQ(c->GetSize(), 0);
        EXPECT_EQ(c->GetElementDescription(), GetMetaClassDescription<int32_t>());
        ContainerInterface::Iterator it = c->CreateIterator();
        EXPECT_TRUE(c->IteratorAtEnd(it));
        EXPECT_FALSE(c->IteratorAdvance(it));
        EXPECT_EQ(c->GetElementAtIterator(it), nullptr);
        EXPECT_EQ(c->GetKeyAtIterator(it), nullptr);
        EXPECT_EQ(c->GetElementNameAtIterator(it), "");
        c->ResetIterator(it);
        EXPECT_TRUE(c->IteratorAtEnd(it));
    }
    EXPECT_EQ(m.GetKeyDescription(), GetMetaClassDescription<String>());
    EXPECT_EQ(a.GetKeyDescription(), nullptr);
    EXPECT_EQ(m.GetElementName(0), "");
}

TEST(ContainerInterfaceWalk, ElementNames) {
    DCArray<int32_t> a;
    a.PushBack(0);
    a.PushBack(0);
    EXPECT_EQ(a.GetElementName(1), "1");
    Map<int32_t, String> byInt;
    byInt[-5] = "x";
    byInt[3] = "y";
    EXPECT_EQ(byInt.GetElementName(0), "-5");
    EXPECT_EQ(byInt.GetElementName(-1), "-5");
    EXPECT_EQ(byInt.GetElementName(2), "");
    Map<String, int32_t> byText;
    byText["key"] = 1;
    Map<Symbol, int32_t> bySymbol;
    bySymbol[Symbol("key")] = 1;
    EXPECT_EQ(byText.GetElementName(0), "key");
    EXPECT_EQ(bySymbol.GetElementName(0), ""); // a Symbol has no text form
    Set<String> set;
    set.insert("z");
    EXPECT_EQ(set.GetElementName(0), "0");

    List<int32_t> l;
    for (int i = 0; i < 3; ++i) l.push_back(i * 10);
    ContainerInterface::Iterator it = l.CreateIterator();
    l.IteratorAdvance(it);
    l.IteratorAdvance(it);
    EXPECT_EQ(l.GetElementNameAtIterator(it), "2");
    ContainerInterface::Iterator mit = byInt.CreateIterator();
    byInt.IteratorAdvance(mit);
    EXPECT_EQ(byInt.GetElementNameAtIterator(mit), "3");
}

TEST(ContainerInterfaceEdits, AddAndSetThroughTheInterface) {
    DCArray<String> a;
    a.PushBack("a");
    a.PushBack("b");
    const String c = "c";
    ContainerInterface& ia = a;
    ia.AddElement(0, nullptr, &c, nullptr);
    ia.AddElement(3, nullptr, nullptr, nullptr);
    ASSERT_EQ(a.GetSize(), 4);
    EXPECT_EQ(a[0], "c");
    EXPECT_EQ(a[1], "a");
    EXPECT_EQ(a[3], "");
    ia.SetElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(a[1], "");
    ia.SetElement(9, nullptr, &c, nullptr); // outside: nothing
    EXPECT_EQ(a.GetSize(), 4);

    Map<String, int32_t> m;
    const String k = "k";
    const int32_t one = 1, two = 2;
    ContainerInterface& im = m;
    im.AddElement(0, &k, &one, nullptr);
    im.AddElement(5, &k, &two, nullptr); // maps set: never two elements per key
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m["k"], 2);
    im.SetElement(0, &k, nullptr, nullptr);
    EXPECT_EQ(m["k"], 0);
    im.SetElement(0, nullptr, &one, nullptr); // no key: nothing
    EXPECT_EQ(m.size(), 1u);

    Set<int32_t> s;
    ContainerInterface& is = s;
    is.AddElement(0, nullptr, &one, nullptr);
    is.AddElement(0, nullptr, &one, nullptr);
    is.AddElement(0, nullptr, nullptr, nullptr);
    is.SetElement(0, nullptr, &two, nullptr);
    EXPECT_EQ(std::vector<int32_t>(s.begin(), s.end()), (std::vector<int32_t>{0, 1}));

    List<int32_t> l;
    ContainerInterface& il = l;
    il.SetElement(0, nullptr, &one, nullptr); // empty: nothing
    il.AddElement(7, nullptr, &one, nullptr);
    il.AddElement(0, nullptr, &two, nullptr);
    il.SetElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::vector<int32_t>(l.begin(), l.end()), (std::vector<int32_t>{2, 0}));

    Deque<int32_t> q;
    ContainerInterface& iq = q;
    iq.AddElement(3, nullptr, &one, nullptr);
    iq.AddElement(0, nullptr, &two, nullptr);
    iq.SetElement(1, nullptr, nullptr, nullptr);
    EXPECT_EQ(std::vector<int32_t>(q.begin(), q.end()), (std::vector<int32_t>{2, 0}));
}

TEST(ContainerConversion, ElementByElementIntoAnyContainer) {
    DCArray<String> src;
    src.PushBack("x");
    src.PushBack("y");
    MetaConvertFromArgs args;
    args.mpFromObject = &src;
    args.mpFromObjDescription = GetMetaClassDescription<DCArray<String>>();

    // Unkeyed into keyed: the index becomes the key.
    Map<int32_t, String> byIndex;
    EXPECT_EQ(Meta::PerformOperation(&byIndex, GetMetaClassDescription<Map<int32_t, String>>(), nullptr,
                                     MetaOperation_ConvertFrom, &args),
              eMetaOp_Succeed);
    ASSERT_EQ(byIndex.size(), 2u);
    EXPECT_EQ(byIndex[0], "x");
    EXPECT_EQ(byIndex[1], "y");

    List<String> list;
    EXPECT_EQ(Meta::PerformOperation(&list, GetMetaClassDescription<List<String>>(), nullptr,
                                     MetaOperation_ConvertFrom, &args),
              eMetaOp_Succeed);
    EXPECT_EQ(std::vector<String>(list.begin(), list.end()), (std::vector<String>{"x", "y"}));

    // Elements that cannot convert still add one element each (String -> int fails).
    DCArray<int32_t> ints;
    EXPECT_EQ(Meta::PerformOperation(&ints, GetMetaClassDescription<DCArray<int32_t>>(), nullptr,
                                     MetaOperation_ConvertFrom, &args),
              eMetaOp_Succeed);
    EXPECT_EQ(std::vector<int32_t>(ints.begin(), ints.end()), (std::vector<int32_t>{0, 0}));

    // Keys convert through their own operation: int keys into unsigned long keys.
    Map<int32_t, String> keyed;
    keyed[4] = "four";
    MetaConvertFromArgs keyedArgs;
    keyedArgs.mpFromObject = &keyed;
    keyedArgs.mpFromObjDescription = GetMetaClassDescription<Map<int32_t, String>>();
    Map<uint32_t, String> unsignedKeys;
    EXPECT_EQ(Meta::PerformOperation(&unsignedKeys, GetMetaClassDescription<Map<uint32_t, String>>(), nullptr,
                                     MetaOperation_ConvertFrom, &keyedArgs),
              eMetaOp_Succeed);
    ASSERT_EQ(unsignedKeys.size(), 1u);
}

TEST(ContainerCollect, ElementsOfTheWantedTypeAreCollected) {
    struct Found {
        std::vector<void*> objects;
    } found;
    DCArray<Vector3> points;
    points.PushBack(Vector3(1, 2, 3));
    points.PushBack(Vector3(4, 5, 6));
    MetaCollectObjectsArgs args;
    args.mpWantedType = GetMetaClassDescription<Vector3>();
    args.mpContext = &found;
    args.mpCollect = [](void* context, void* obj, MetaClassDescription*) {
        static_cast<Found*>(context)->objects.push_back(obj);
    };
    EXPECT_EQ(Meta::PerformOperation(&points, GetMetaClassDescription<DCArray<Vector3>>(), nullptr,
                                     MetaOperation_CollectObjectsOfType, &args),
              eMetaOp_Succeed);
    EXPECT_EQ(found.objects, (std::vector<void*>{&points[0], &points[1]}));
}

TEST(ContainerRegistry, DescriptionsAreFoundAgainAfterReleaseAllAndReregistration) {
    const char* names[] = {"DCArray<int>", "Map<Symbol,String,less<Symbol>>", "Set<String,less<String>>",
                           "List<int>", "SArray<float,3>", "ContainerInterface", "Vector3", "Quaternion",
                           "TRange<float>", "Rect"};
    GetMetaClassDescription<DCArray<int32_t>>();
    GetMetaClassDescription<Map<Symbol, String>>();
    GetMetaClassDescription<Set<String>>();
    GetMetaClassDescription<List<int32_t>>();
    GetMetaClassDescription<SArray<float, 3>>();
    GetMetaClassDescription<ContainerInterface>(); // member types resolve lazily
    RegisterValueTypeMetaClasses();
    MetaClassDescription::ReleaseAll();
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("DCArray<int>")), nullptr);
    MetaClassDescription::RegisterKnownTypes();
    for (const char* name : names) {
        SCOPED_TRACE(name);
        MetaClassDescription* d = MetaClassDescription::FindBySymbol(Symbol(name));
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->GetTypeName(), name);
    }
    EXPECT_EQ(MemberNames(GetMetaClassDescription<DCArray<int32_t>>()).size(), 3u);
    EXPECT_NE(GetMetaClassDescription<Vector3>()->FindOperation(MetaOperation_ToString), nullptr);
    DCArray<int32_t> a;
    a.PushBack(4);
    DCArray<int32_t> b = RoundTrip(a);
    EXPECT_TRUE(Equivalent(a, b));
}
