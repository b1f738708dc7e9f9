#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/ValueTypes.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/StreamBytes.h"
#include "resource/PropertySet.h"

namespace {

MetaClassDescription* SetDesc() { return GetMetaClassDescription<PropertySet>(); }

std::vector<uint8_t> Write(PropertySet& set) {
    MetaStream s;
    EXPECT_TRUE(s.OpenForWrite(Symbol("test.prop"), false));
    EXPECT_EQ(Meta::PerformOperation(&set, SetDesc(), nullptr, MetaOperation_Serialize, &s), eMetaOp_Succeed);
    return BytesOf(s.CloseToStream());
}

// Reads bytes into set; the serialise result (0 also when the stream does not open) and
// the stream's flags.
int Read(const std::vector<uint8_t>& bytes, PropertySet& set, uint32_t* flags = nullptr) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return 0;
    const int r = Meta::PerformOperation(&set, SetDesc(), nullptr, MetaOperation_Serialize, &s);
    if (flags) *flags = s.GetStreamFlags();
    return r;
}

std::vector<uint8_t> Stream(const ByteBuilder& main) {
    ByteBuilder b;
    b.Chars("5VSM").U32(uint32_t(main.Size())).U32(0).U32(0).U32(0);
    return b.Bytes(main.Get()).Get();
}

void FillSixTypes(PropertySet& set) {
    set.SetKeyValue(Symbol("on"), true, true);
    set.SetKeyValue(Symbol("count"), int32_t(-12), true);
    set.SetKeyValue(Symbol("count2"), int32_t(40), true);
    set.SetKeyValue(Symbol("scale"), 2.5f, true);
    set.SetKeyValue(Symbol("name"), String("Quill"), true);
    set.SetKeyValue(Symbol("id"), Symbol("walk"), true);
    set.SetKeyValue(Symbol("pos"), Vector3(1, 2, 3), true);
    set.mPropertyFlags = PropertySet::eNotInSavedGames | PropertySet::eScriptKeyCallbacks;
}

TEST(PropertySetStoredFormTest, GroupsByTypeAndKeysInAscendingSymbolOrder) {
    PropertySet set;
    set.SetKeyValue(Symbol("b"), int32_t(5), true);
    set.SetKeyValue(Symbol("a"), int32_t(3), true);
    set.SetKeyValue(Symbol("s"), String("hi"), true);
    set.mPropertyFlags = PropertySet::eNotInSavedGames | PropertySet::eScriptKeyCallbacks;

    auto intGroup = [] {
        const bool aFirst = Symbol("a") < Symbol("b");
        ByteBuilder g;
        g.U32(2);
        for (const char* k : aFirst ? std::vector<const char*>{"a", "b"} : std::vector<const char*>{"b", "a"})
            g.Sym(k).U32(k[0] == 'a' ? 3 : 5);
        return ByteBuilder().Sym("int").Block(g);
    }();
    auto stringGroup = ByteBuilder().Sym("String").Block(ByteBuilder().U32(1).Sym("s").Str("hi"));
    ByteBuilder main;
    main.U32(1).U32(0x200).U32(0).U32(2);
    const bool intFirst = Symbol("int") < Symbol("String");
    main.Bytes((intFirst ? intGroup : stringGroup).Get()).Bytes((intFirst ? stringGroup : intGroup).Get());

    EXPECT_EQ(Write(set), Stream(main));
}

TEST(PropertySetStoredFormTest, ARoundTripWritesTheSameBytesAgain) {
    PropertySet set;
    FillSixTypes(set);
    const std::vector<uint8_t> first = Write(set);

    PropertySet back;
    back.mPropVersion = 0;
    uint32_t flags = 0;
    ASSERT_EQ(Read(first, back, &flags), eMetaOp_Succeed);
    EXPECT_EQ(flags & MetaStreamInterface::eStreamFlag_Corrected, 0u);
    EXPECT_EQ(back.mPropVersion, 1u);
    EXPECT_EQ(back.mPropertyFlags, uint32_t(PropertySet::eNotInSavedGames));
    EXPECT_TRUE(back.IsEquivalentTo(set));
    Vector3 pos;
    EXPECT_TRUE(back.GetKeyValue(Symbol("pos"), pos, false));
    EXPECT_EQ(pos.z, 3.0f);
    EXPECT_EQ(Write(back), first);
}

TEST(PropertySetStoredFormTest, AGroupOfAnUnknownTypeIsSkippedAndTheStreamMarked) {
    ByteBuilder main;
    main.U32(1).U32(0).U32(0).U32(2)
        .Sym("NoSuchType<int>").Block(ByteBuilder().U32(1).Sym("lost").U32(0xDEAD))
        .Sym("int").Block(ByteBuilder().U32(1).Sym("kept").U32(9));
    PropertySet set;
    uint32_t flags = 0;
    ASSERT_EQ(Read(Stream(main), set, &flags), eMetaOp_Succeed);
    EXPECT_NE(flags & MetaStreamInterface::eStreamFlag_Corrected, 0u);
    EXPECT_FALSE(set.HasKey(Symbol("lost"), false));
    int32_t kept = 0;
    EXPECT_TRUE(set.GetKeyValue(Symbol("kept"), kept, false));
    EXPECT_EQ(kept, 9);
}

TEST(PropertySetStoredFormTest, BadStoredFormsFailWithoutACrash) {
    PropertySet set;
    FillSixTypes(set);
    const std::vector<uint8_t> whole = Write(set);
    for (size_t n = 0; n < whole.size(); ++n) {
        std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(n));
        PropertySet back;
        EXPECT_EQ(Read(cut, back), eMetaOp_Fail) << "cut at " << n;
    }
    struct Case {
        const char* what;
        ByteBuilder main;
    } cases[] = {
        {"unknown version", ByteBuilder().U32(2).U32(0).U32(0).U32(0)},
        {"group count beyond the data", ByteBuilder().U32(1).U32(0).U32(0).U32(0x7FFFFFFF)},
        {"key count beyond the block", ByteBuilder().U32(1).U32(0).U32(0).U32(1).Sym("int").Block(ByteBuilder().U32(1000))},
        {"block size beyond the data", ByteBuilder().U32(1).U32(0).U32(0).U32(1).Sym("int").U32(500)},
    };
    for (Case& c : cases) {
        PropertySet back;
        EXPECT_EQ(Read(Stream(c.main), back), eMetaOp_Fail) << c.what;
    }
}

} // namespace
