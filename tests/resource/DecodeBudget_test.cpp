// Small compressed files that decode to many cheap elements: every load keeps its heap
// growth within a few times the bytes it decoded, and no load decodes more than the cap.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "meta/BinaryBuffer.h"
#include "meta/DCArray.h"
#include "meta/List.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"
#include "resource/ResourceMetaOperations.h"
#include "support/HeapGauge.h"

namespace {

using Bytes = std::vector<uint8_t>;

// A load may grow the heap by this many times the bytes it decoded, plus kAllowance.
constexpr int64_t kHeapPerDecodedByte = 8;
constexpr int64_t kAllowance = 1 << 20;
// Elements of the empty-element rows: a few MB of zeros that deflate to a few KB.
constexpr int32_t kEmptyElements = 1 << 20;

// The compressed stored form of what write puts in the main section.
Bytes Compressed(const std::function<void(MetaStream&)>& write) {
    MetaStream w;
    EXPECT_TRUE(w.OpenForWrite(Symbol("budget.test"), true));
    write(w);
    return BytesOf(w.CloseToStream());
}

// A u32 count and then count empty Strings (their u32 lengths): every container of
// Strings stores this way.
Bytes EmptyStrings(int32_t count) {
    return Compressed([count](MetaStream& w) {
        uint32_t n = uint32_t(count);
        w.Serialize4Bytes(&n);
        const Bytes zeros(size_t(count) * 4, 0);
        w.SerializeBytes(const_cast<uint8_t*>(zeros.data()), uint32_t(zeros.size()));
    });
}

template <class T> bool ReadsValue(const Bytes& stored) {
    MetaStream s;
    T value{};
    return s.Open(StreamOf(stored), MetaStream::eMode_Read, 0) &&
           Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, &s) ==
               eMetaOp_Succeed;
}

// Reads stored as a desc resource; the reason it failed, empty when it read.
String ResourceFailure(MetaClassDescription* desc, const Bytes& stored) {
    int code = 0;
    uint64_t consumed = 0;
    String why;
    void* object = ReadObjectFromStream(desc, StreamOf(stored, Symbol("prefs.prop")), &code, &consumed, &why);
    if (object) desc->DeleteObject(object);
    return object && code == eMetaOp_Succeed ? String() : (why.empty() ? String("failed") : why);
}

// The bytes the main section decodes to.
uint64_t DecodedSize(const Bytes& stored) {
    MetaStream s;
    return s.Open(StreamOf(stored), MetaStream::eMode_Read, 0) ? s.GetSectionSize() : 0;
}

} // namespace

TEST(DecodeBudget, ManyEmptyElementsFromASmallFileAreRefusedWithinTheBudget) {
    const Bytes strings = EmptyStrings(kEmptyElements);
    Bytes prefs;
    {
        PropertySet set;
        DCArray<String> empties;
        empties.Resize(kEmptyElements);
        set.SetKeyValue(Symbol("names"), empties, true);
        prefs = Compressed([&](MetaStream& w) {
            Meta::PerformOperation(&set, GetMetaClassDescription<PropertySet>(), nullptr, MetaOperation_Serialize, &w);
        });
    }
    ASSERT_LT(strings.size(), 64u << 10);
    ASSERT_LT(prefs.size(), 64u << 10);
    struct Row {
        const char* mWhat;
        const Bytes& mStored;
        std::function<bool()> mRead;
    };
    const Row rows[] = {
        {"DCArray<String>", strings, [&] { return ReadsValue<DCArray<String>>(strings); }},
        {"List<String>", strings, [&] { return ReadsValue<List<String>>(strings); }},
        {"prefs.prop holding a DCArray<String>", prefs, [&] {
             const String why = ResourceFailure(GetMetaClassDescription<PropertySet>(), prefs);
             EXPECT_NE(why.find("memory"), String::npos) << why;
             return why.empty();
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.mWhat);
        const int64_t decoded = int64_t(DecodedSize(row.mStored));
        ASSERT_GT(decoded, int64_t(kEmptyElements) * 4);
        const test::HeapPeak peak;
        EXPECT_FALSE(row.mRead());
        if (test::HeapGauge::kGauged) {
            EXPECT_LE(peak.Growth(), kHeapPerDecodedByte * decoded + kAllowance);
        }
    }
}

TEST(DecodeBudget, ElementsThatCostNoMoreThanTheirBytesStillRead) {
    // The same count of elements whose stored bytes pay for them.
    const Bytes names = Compressed([](MetaStream& w) {
        DCArray<String> a;
        for (int i = 0; i < 100000; ++i) a.EmplaceBack(String("agent_name_") + std::to_string(i));
        Meta::PerformOperation(&a, GetMetaClassDescription<DCArray<String>>(), nullptr, MetaOperation_Serialize, &w);
    });
    EXPECT_TRUE(ReadsValue<DCArray<String>>(names));
    EXPECT_TRUE(ReadsValue<DCArray<int32_t>>(EmptyStrings(kEmptyElements)));
}

TEST(DecodeBudget, NoLoadDecodesMoreThanTheCap) {
    const Bytes big = Compressed([](MetaStream& w) {
        const Bytes zeros(3 << 20, 0);
        BinaryBuffer b;
        b.Resize(int32_t(zeros.size()), zeros.data());
        Meta::PerformOperation(&b, GetMetaClassDescription<BinaryBuffer>(), nullptr, MetaOperation_Serialize, &w);
    });
    ASSERT_LT(big.size(), 64u << 10);
    EXPECT_EQ(MetaStream::GetDecodeCap(), uint64_t(256) << 20);
    EXPECT_TRUE(ReadsValue<BinaryBuffer>(big));

    MetaStream::SetDecodeCap(2 << 20);
    MetaStream s;
    EXPECT_FALSE(s.Open(StreamOf(big), MetaStream::eMode_Read, 0));
    EXPECT_TRUE(s.IsOverBudget());
    const String why = ResourceFailure(GetMetaClassDescription<BinaryBuffer>(), big);
    EXPECT_NE(why.find("MB"), String::npos) << why;
    MetaStream::SetDecodeCap(0); // back to the default
    EXPECT_EQ(MetaStream::GetDecodeCap(), uint64_t(256) << 20);
    EXPECT_TRUE(ReadsValue<BinaryBuffer>(big));
}
