#include "meta/Meta.h"

#include <gtest/gtest.h>

#include "core/Color.h"
#include "core/Transform.h"
#include "meta/DCArray.h"
#include "meta/DebugString.h"
#include "meta/Flags.h"
#include "meta/IntrinsicTypes.h"
#include "core/CRC32.h"
#include "meta/PtrBase.h"
#include "meta/SerializedVersionInfo.h"
#include "meta/Set.h"
#include "meta/ValueTypes.h"
#include "meta/support/MemoryMetaStream.h"
#include "meta/support/TestTypes.h"

using namespace MetaTest;

namespace {

bool Equivalent(Record& a, Record& b) {
    MetaEquivalenceArgs args;
    args.mpOther = &b;
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<Record>(), nullptr, MetaOperation_Equivalence, &args),
              eMetaOp_Succeed);
    return args.mbEqual;
}

uint32_t Crc(Record& r) {
    MetaObjectCrcArgs args;
    EXPECT_EQ(Meta::PerformOperation(&r, GetMetaClassDescription<Record>(), nullptr, MetaOperation_ObjectCrc, &args),
              eMetaOp_Succeed);
    return args.mCrc;
}

Record Sample() {
    Record r;
    r.mId = 12;
    r.mWeight = 1.5f;
    r.mNote = "note";
    r.mCache = 99;
    r.mKey = Symbol("key");
    return r;
}

} // namespace

TEST(MetaEquivalence, ComparesMembersButSkipsThoseFlagged0x20) {
    Record a = Sample(), b = Sample();
    EXPECT_TRUE(Equivalent(a, b));
    b.mNote = "another note"; // 0x20
    EXPECT_TRUE(Equivalent(a, b));
    b.mCache = 1; // compared: only the CRC skips it
    EXPECT_FALSE(Equivalent(a, b));
    b = Sample();
    b.mKey = Symbol("other");
    EXPECT_FALSE(Equivalent(a, b));
    b = Sample();
    b.mWeight = -0.0f;
    a.mWeight = 0.0f;
    EXPECT_TRUE(Equivalent(a, b)); // floats compare as values, not bytes
}

TEST(MetaEquivalence, MemberlessTypesCompareBytesAndNullOtherFails) {
    Flags f{3}, g{3};
    MetaEquivalenceArgs args;
    args.mpOther = &g;
    MetaClassDescription* ptr = GetMetaClassDescription<Ptr<PtrBase>>();
    int x = 0, y = 0;
    Ptr<PtrBase> p(reinterpret_cast<PtrBase*>(&x)), q(reinterpret_cast<PtrBase*>(&y));
    args.mpOther = &q;
    EXPECT_EQ(Meta::PerformOperation(&p, ptr, nullptr, MetaOperation_Equivalence, &args), eMetaOp_Succeed);
    EXPECT_FALSE(args.mbEqual);
    q = p;
    EXPECT_EQ(Meta::PerformOperation(&p, ptr, nullptr, MetaOperation_Equivalence, &args), eMetaOp_Succeed);
    EXPECT_TRUE(args.mbEqual);
    args.mpOther = nullptr;
    EXPECT_EQ(Meta::PerformOperation(&f, GetMetaClassDescription<Flags>(), nullptr, MetaOperation_Equivalence, &args),
              eMetaOp_Fail);
    EXPECT_FALSE(args.mbEqual);
}

TEST(MetaObjectCrc, FoldsMembersButSkipsThoseFlagged0x2000) {
    Record a = Sample(), b = Sample();
    EXPECT_EQ(Crc(a), Crc(b));
    b.mCache = 12345; // 0x2000
    EXPECT_EQ(Crc(a), Crc(b));
    b.mNote = "changed"; // in the CRC
    EXPECT_NE(Crc(a), Crc(b));
    b = Sample();
    b.mId = 13;
    EXPECT_NE(Crc(a), Crc(b));

    // The fold is exactly the members' bytes in order: mId, mWeight, mNote's text, the
    // Symbol's 8 bytes.
    uint32_t expect = CRC32_Compute(0, &a.mId, 4);
    expect = CRC32_Compute(expect, &a.mWeight, 4);
    expect = CRC32_Compute(expect, a.mNote.data(), a.mNote.size());
    expect = CRC32_Compute(expect, &a.mKey.mCrc64, 8);
    EXPECT_EQ(Crc(a), expect);
}

TEST(MetaVersionInfo, MemberlessTypesUseTheirNameAndRecordsWithMembersFoldThem) {
    SerializedVersionInfo* intInfo = GetMetaClassDescription<int32_t>()->GetSerializedVersionInfo();
    EXPECT_EQ(intInfo->mTypeSymbol, Symbol("int"));
    EXPECT_EQ(intInfo->mVersionCrc, CRC32_Compute(0, "int", 3));
    EXPECT_EQ(intInfo->mSize, 4u);
    EXPECT_EQ(intInfo->mbFilled, 1);

    // Dog: name, then "Baseclass_Mammal" and "mTricks" with their types' CRCs and block bytes.
    auto version = [](MetaClassDescription* d) { return d->GetSerializedVersionInfo()->mVersionCrc; };
    auto fold = [](uint32_t crc, const char* name, uint32_t nested, uint8_t block) {
        crc = CRC32_Compute(crc, name, std::strlen(name));
        crc = CRC32_Compute(crc, &nested, 4); // little-endian host
        return CRC32_Compute(crc, &block, 1);
    };
    uint32_t animal = fold(CRC32_Compute(0, "Animal", 6), "mLegs", version(GetMetaClassDescription<int32_t>()), 0);
    EXPECT_EQ(version(GetMetaClassDescription<Animal>()), animal);
    uint32_t mammal = fold(CRC32_Compute(0, "Mammal", 6), "Baseclass_Animal", animal, 1);
    mammal = fold(mammal, "mFur", version(GetMetaClassDescription<String>()), 1);
    EXPECT_EQ(version(GetMetaClassDescription<Mammal>()), mammal);

    // Members that are never stored stay out: Record's Tracker has flag 0x1.
    MetaClassDescription* rec = GetMetaClassDescription<Record>();
    uint32_t withTracker = version(rec);
    uint32_t expect = CRC32_Compute(0, "MetaTest::Record", 16);
    expect = fold(expect, "mId", version(GetMetaClassDescription<int32_t>()), 0);
    expect = fold(expect, "mWeight", version(GetMetaClassDescription<float>()), 0);
    expect = fold(expect, "mNote", version(GetMetaClassDescription<String>()), 1);
    expect = fold(expect, "mCache", version(GetMetaClassDescription<int32_t>()), 0);
    expect = fold(expect, "mKey", version(GetMetaClassDescription<Symbol>()), 0);
    EXPECT_EQ(withTracker, expect);

    SerializedVersionInfo none;
    EXPECT_EQ(Meta::PerformOperation(nullptr, GetMetaClassDescription<Ptr<PtrBase>>(), nullptr,
                                     MetaOperation_SerializedVersionInfo, &none),
              eMetaOp_NotApplicable);
}

TEST(MetaSerialize, MembersAreStoredBareOrInBlocksAndReadBack) {
    Record a = Sample();
    MetaClassDescription* d = GetMetaClassDescription<Record>();
    MemoryMetaStream out(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_Serialize, &out), eMetaOp_Succeed);
    // mId 4, mWeight 4, mNote in a block (4 + 4 + 4), mCache 4, mKey 8; the tracker is not stored.
    EXPECT_EQ(out.mBytes.size(), 4u + 4 + 12 + 4 + 8);
    EXPECT_NE(out.FindVersionInfo(Symbol("MetaTest::Record")), nullptr);

    Record b;
    MemoryMetaStream in = MemoryMetaStream::ReaderOf(out);
    ASSERT_EQ(Meta::PerformOperation(&b, d, nullptr, MetaOperation_Serialize, &in), eMetaOp_Succeed);
    EXPECT_EQ(b.mId, 12);
    EXPECT_EQ(b.mWeight, 1.5f);
    EXPECT_EQ(b.mNote, "note");
    EXPECT_EQ(b.mCache, 99);
    EXPECT_EQ(b.mKey, Symbol("key"));
}

TEST(MetaSerialize, AMissingOrChangedVersionRecordRefusesToRead) {
    Record a = Sample();
    MetaClassDescription* d = GetMetaClassDescription<Record>();
    MemoryMetaStream out(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_Serialize, &out), eMetaOp_Succeed);

    MemoryMetaStream changed = MemoryMetaStream::ReaderOf(out);
    changed.mVersions[Symbol("MetaTest::Record")].mVersionCrc ^= 1;
    Record b;
    EXPECT_EQ(Meta::PerformOperation(&b, d, nullptr, MetaOperation_Serialize, &changed), eMetaOp_Fail);
    EXPECT_EQ(b.mId, 0); // nothing read

    MemoryMetaStream missing = MemoryMetaStream::ReaderOf(out);
    missing.mVersions.clear();
    EXPECT_EQ(Meta::PerformOperation(&b, d, nullptr, MetaOperation_Serialize, &missing), eMetaOp_Fail);

    missing.SetStreamFlags(MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    EXPECT_EQ(Meta::PerformOperation(&b, d, nullptr, MetaOperation_Serialize, &missing), eMetaOp_Succeed);
    EXPECT_EQ(b.mId, 12);
}

TEST(MetaSerialize, ATruncatedStreamFailsButEveryMemberIsStillVisited) {
    Record a = Sample();
    MetaClassDescription* d = GetMetaClassDescription<Record>();
    MemoryMetaStream out(MetaStreamInterface::eMode_Write);
    ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_Serialize, &out), eMetaOp_Succeed);
    MemoryMetaStream in = MemoryMetaStream::ReaderOf(out);
    in.mBytes.resize(in.mBytes.size() - 3); // cut into mKey
    Record b;
    EXPECT_EQ(Meta::PerformOperation(&b, d, nullptr, MetaOperation_Serialize, &in), eMetaOp_Fail);
    EXPECT_EQ(b.mCache, 99);
    EXPECT_EQ(b.mKey, Symbol());

    Record c;
    GetMetaClassDescription<Ptr<PtrBase>>(); // never stored: not applicable
    EXPECT_EQ(Meta::PerformOperation(&c, GetMetaClassDescription<Ptr<PtrBase>>(), nullptr, MetaOperation_Serialize, &in),
              eMetaOp_NotApplicable);
}

TEST(MetaSerialize, IntrinsicStoredForms) {
    MemoryMetaStream out(MetaStreamInterface::eMode_Write);
    bool t = true;
    String s = "abc";
    DebugString dbg("dropped");
    Flags f{0x180};
    Meta::PerformOperation(&t, GetMetaClassDescription<bool>(), nullptr, MetaOperation_Serialize, &out);
    Meta::PerformOperation(&s, GetMetaClassDescription<String>(), nullptr, MetaOperation_Serialize, &out);
    Meta::PerformOperation(&dbg, GetMetaClassDescription<DebugString>(), nullptr, MetaOperation_Serialize, &out);
    Meta::PerformOperation(&f, GetMetaClassDescription<Flags>(), nullptr, MetaOperation_Serialize, &out);
    const std::vector<unsigned char> expect = {'1', 3, 0, 0, 0, 'a', 'b', 'c', 0, 0, 0, 0, 0x80, 0x01, 0, 0};
    EXPECT_EQ(out.mBytes, expect);

    MemoryMetaStream in = MemoryMetaStream::ReaderOf(out);
    bool t2 = false;
    String s2;
    DebugString dbg2("kept");
    Flags f2;
    EXPECT_EQ(Meta::PerformOperation(&t2, GetMetaClassDescription<bool>(), nullptr, MetaOperation_Serialize, &in), 1);
    EXPECT_EQ(Meta::PerformOperation(&s2, GetMetaClassDescription<String>(), nullptr, MetaOperation_Serialize, &in), 1);
    EXPECT_EQ(Meta::PerformOperation(&dbg2, GetMetaClassDescription<DebugString>(), nullptr, MetaOperation_Serialize, &in), 1);
    EXPECT_EQ(Meta::PerformOperation(&f2, GetMetaClassDescription<Flags>(), nullptr, MetaOperation_Serialize, &in), 1);
    EXPECT_TRUE(t2);
    EXPECT_EQ(s2, "abc");
    EXPECT_EQ(dbg2, "kept");
    EXPECT_EQ(f2.mFlags, 0x180u);
    int32_t more = 0;
    EXPECT_EQ(Meta::PerformOperation(&more, GetMetaClassDescription<int32_t>(), nullptr, MetaOperation_Serialize, &in),
              eMetaOp_Fail);
}

TEST(MetaDefaults, OperationsWithoutBodiesAnswerTheirDefaults) {
    Record r = Sample();
    MetaClassDescription* d = GetMetaClassDescription<Record>();
    String text = "unchanged";
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_ToString, &text), eMetaOp_Fail);
    EXPECT_EQ(text, "unchanged");
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Fail);
    EXPECT_EQ(r.mId, 12);
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_GetObjectName, &text), eMetaOp_Fail);
    EXPECT_EQ(text, "K3 Object");
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_SetObjectName, &text), eMetaOp_NotApplicable);
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_PreloadDependantResources, nullptr),
              eMetaOp_NotApplicable);
    MetaComparisonArgs cmp;
    cmp.mpOther = &r;
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_Comparison, &cmp), eMetaOp_Fail);
    MetaArithmeticArgs sum;
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_Arithmetic, &sum), eMetaOp_Fail);
    float length = 5.0f;
    EXPECT_EQ(Meta::PerformOperation(&r, d, nullptr, MetaOperation_GetLength, &length), eMetaOp_Fail);
    EXPECT_EQ(length, 0.0f);
    EXPECT_EQ(Meta::PerformOperation(&r, nullptr, nullptr, MetaOperation_ToString, &text), eMetaOp_Fail);
}

namespace {
int Refuse(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_Fail; }
int Skip(void*, MetaClassDescription*, MetaMemberDescription*, void*) { return eMetaOp_NotApplicable; }
int gVisited = 0;
int CountVisit(void*, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++gVisited;
    return eMetaOp_Succeed;
}
} // namespace

TEST(MetaDefaults, PerformOperationOnMembersIsTheAndOfEveryMember) {
    Record r;
    MetaClassDescription* d = GetMetaClassDescription<Record>();
    gVisited = 0;
    EXPECT_EQ(Meta::PerformOperationOnMembers(&r, d, nullptr, MetaOperation_Op30, &CountVisit, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(gVisited, 6);
    EXPECT_EQ(Meta::PerformOperationOnMembers(&r, d, nullptr, MetaOperation_Op30, &Skip, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(Meta::PerformOperationOnMembers(&r, d, nullptr, MetaOperation_Op30, &Refuse, nullptr), eMetaOp_Fail);
}

namespace {
void Collect(void* context, void* obj, MetaClassDescription*) {
    static_cast<std::vector<void*>*>(context)->push_back(obj);
}
} // namespace

TEST(MetaDefaults, CollectObjectsFindsEmbeddedObjectsOfAType) {
    Dog dog;
    std::vector<void*> found;
    MetaCollectObjectsArgs args;
    args.mpWantedType = GetMetaClassDescription<String>();
    args.mpCollect = &Collect;
    args.mpContext = &found;
    EXPECT_EQ(Meta::PerformOperation(&dog, GetMetaClassDescription<Dog>(), nullptr, MetaOperation_CollectObjectsOfType,
                                     &args),
              eMetaOp_Succeed);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], &dog.mFur);

    found.clear();
    args.mpWantedType = GetMetaClassDescription<Animal>();
    Meta::PerformOperation(&dog, GetMetaClassDescription<Dog>(), nullptr, MetaOperation_CollectObjectsOfType, &args);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], static_cast<Animal*>(&dog));
    found.clear();
    args.mFlags = MetaCollectObjectsArgs::eFlag_Derived; // Mammal derives from Animal
    Meta::PerformOperation(&dog, GetMetaClassDescription<Dog>(), nullptr, MetaOperation_CollectObjectsOfType, &args);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0], static_cast<Mammal*>(&dog));
}

// Fixed values worked out by hand from the version rule (CRC-32 of the type name, then per
// stored member its name, its type's CRC as 4 little-endian bytes and a block byte), so a
// change to the rule or to a stored layout shows here.
TEST(MetaVersionInfo, KnownTypesHaveTheirFixedVersionCrcs) {
    const struct {
        const char* type;
        MetaClassDescription* desc;
        uint32_t crc;
    } rows[] = {
        {"int", GetMetaClassDescription<int32_t>(), 0x1451dab1},
        {"float", GetMetaClassDescription<float>(), 0xc9a55e95},
        {"bool", GetMetaClassDescription<bool>(), 0x55813692},
        {"String", GetMetaClassDescription<String>(), 0x9912b79f},
        {"Symbol", GetMetaClassDescription<Symbol>(), 0x11091c1c},
        {"Vector2", GetMetaClassDescription<Vector2>(), 0x76861e23},
        {"Vector3", GetMetaClassDescription<Vector3>(), 0xfd808f5f},
        {"Quaternion", GetMetaClassDescription<Quaternion>(), 0xb7899ebc},
        {"Color", GetMetaClassDescription<Color>(), 0xe1cdbdf0},
        {"Transform", GetMetaClassDescription<Transform>(), 0x909be686},
        {"DCArray<int>", GetMetaClassDescription<DCArray<int32_t>>(), 0x5872d2b2},
        {"Set<int,less<int>>", GetMetaClassDescription<Set<int32_t>>(), 0xb89b33e3},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.desc->GetTypeName(), String(row.type));
        EXPECT_EQ(row.desc->GetSerializedVersionInfo()->mVersionCrc, row.crc) << row.type;
    }
}
