#include "meta/IntrinsicTypes.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "meta/DebugString.h"
#include "meta/Flags.h"
#include "meta/Meta.h"
#include "meta/ValueOperations.h"
#include "meta/support/TestTypes.h"

using namespace MetaTest;

namespace {

int FromText(void* obj, MetaClassDescription* d, const char* text) {
    String s(text);
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_FromString, &s);
}

String ToText(void* obj, MetaClassDescription* d, int expectResult = eMetaOp_Succeed) {
    String s = "untouched";
    EXPECT_EQ(Meta::PerformOperation(obj, d, nullptr, MetaOperation_ToString, &s), expectResult);
    return s;
}

int Convert(void* obj, MetaClassDescription* d, const void* from, MetaClassDescription* fromDesc) {
    MetaConvertFromArgs args{from, fromDesc};
    return Meta::PerformOperation(obj, d, nullptr, MetaOperation_ConvertFrom, &args);
}

} // namespace

TEST(MetaFromString, BoolAcceptsExactlySixSpellings) {
    struct Case {
        const char* text;
        bool value;
    } cases[] = {{"true", true}, {"1", true},   {"True", true},   {"TRUE", true}, {"t", true},
                 {"T", true},    {"yes", false}, {"true ", false}, {"tRUE", false}, {"", false},
                 {"0", false},   {"false", false}};
    for (const Case& c : cases) {
        bool b = !c.value;
        EXPECT_EQ(FromText(&b, GetMetaClassDescription<bool>(), c.text), eMetaOp_Succeed) << c.text;
        EXPECT_EQ(b, c.value) << '"' << c.text << '"';
    }
}

TEST(MetaFromString, NumbersFollowTheCLibraryParsers) {
    int32_t i = -1;
    EXPECT_EQ(FromText(&i, GetMetaClassDescription<int32_t>(), "42abc"), eMetaOp_Succeed);
    EXPECT_EQ(i, 42);
    EXPECT_EQ(FromText(&i, GetMetaClassDescription<int32_t>(), "abc"), eMetaOp_Succeed);
    EXPECT_EQ(i, 0);
    uint32_t u = 0;
    FromText(&u, GetMetaClassDescription<uint32_t>(), "-1");
    EXPECT_EQ(u, 0xFFFFFFFFu);
    char c = 0;
    FromText(&c, GetMetaClassDescription<char>(), "65");
    EXPECT_EQ(c, 'A');
    unsigned char uc = 0;
    FromText(&uc, GetMetaClassDescription<unsigned char>(), "300");
    EXPECT_EQ(uc, 44); // stored in the one byte

    int32_t l = 5;
    FromText(&l, GetMetaClassDescription<MetaLong>(), "0x10");
    EXPECT_EQ(l, 0); // base 10: the prefix stops at the 0
    FromText(&l, GetMetaClassDescription<MetaLong>(), "-123");
    EXPECT_EQ(l, -123);
    uint32_t ul = 0;
    FromText(&ul, GetMetaClassDescription<MetaULong>(), "4000000000");
    EXPECT_EQ(ul, 4000000000u);

    float f = 0;
    FromText(&f, GetMetaClassDescription<float>(), "2.5e1x");
    EXPECT_EQ(f, 25.0f);
    double d = 0;
    FromText(&d, GetMetaClassDescription<double>(), "0.1");
    EXPECT_EQ(d, 0.1);
}

TEST(MetaFromString, UnsignedInt64TakesDigitsOnly) {
    MetaClassDescription* d = GetMetaClassDescription<uint64_t>();
    uint64_t v = 7;
    EXPECT_EQ(FromText(&v, d, "123"), eMetaOp_Succeed);
    EXPECT_EQ(v, 123u);
    EXPECT_EQ(FromText(&v, d, "18446744073709551615"), eMetaOp_Succeed);
    EXPECT_EQ(v, UINT64_MAX);
    EXPECT_EQ(FromText(&v, d, "12a"), eMetaOp_Fail);
    EXPECT_EQ(v, UINT64_MAX); // left as it was
    EXPECT_EQ(FromText(&v, d, " 1"), eMetaOp_Fail);
    EXPECT_EQ(FromText(&v, d, ""), eMetaOp_Succeed);
    EXPECT_EQ(v, 0u);
}

TEST(MetaFromString, TextsCopyAndUnknownTypesChangeNothing) {
    String s;
    EXPECT_EQ(FromText(&s, GetMetaClassDescription<String>(), "hello world"), eMetaOp_Succeed);
    EXPECT_EQ(s, "hello world");
    DebugString ds;
    EXPECT_EQ(FromText(&ds, GetMetaClassDescription<DebugString>(), "debug"), eMetaOp_Succeed);
    EXPECT_EQ(ds, "debug");
    Symbol sym;
    EXPECT_EQ(FromText(&sym, GetMetaClassDescription<Symbol>(), "Name"), eMetaOp_Succeed);
    EXPECT_EQ(sym, Symbol("name"));
    Flags flags{5};
    EXPECT_EQ(FromText(&flags, GetMetaClassDescription<Flags>(), "9"), eMetaOp_Fail);
    EXPECT_EQ(flags.mFlags, 5u);
}

TEST(MetaToString, LargeFloatsPrintWholeAndReadBack) {
    // "%f" of a large value runs to hundreds of digits; a cut text would read back as
    // another number.
    double d = -1.5e300;
    float f = 3.0e38f;
    const String dText = ToText(&d, GetMetaClassDescription<double>());
    const String fText = ToText(&f, GetMetaClassDescription<float>());
    EXPECT_EQ(dText.size(), 302u + 7u); // sign, 301 digits, ".000000"
    double dBack = 0;
    float fBack = 0;
    ASSERT_EQ(FromText(&dBack, GetMetaClassDescription<double>(), dText.c_str()), eMetaOp_Succeed);
    ASSERT_EQ(FromText(&fBack, GetMetaClassDescription<float>(), fText.c_str()), eMetaOp_Succeed);
    EXPECT_EQ(dBack, d);
    EXPECT_EQ(fBack, f);
}

TEST(MetaToString, TextFormsOfTheBasicTypes) {
    int32_t i = -42;
    uint32_t u = 4000000000u;
    int32_t l = -7;
    uint32_t ul = 7;
    unsigned short us = 65535;
    char c = 'A';
    uint64_t big = UINT64_MAX;
    float f = 1.5f;
    double d = -0.25;
    bool b = true, nb = false;
    String s = "text";
    DebugString ds("dbg");
    Symbol sym("name");
    EXPECT_EQ(ToText(&i, GetMetaClassDescription<int32_t>()), "-42");
    EXPECT_EQ(ToText(&u, GetMetaClassDescription<uint32_t>()), "4000000000");
    EXPECT_EQ(ToText(&l, GetMetaClassDescription<MetaLong>()), "-7");
    EXPECT_EQ(ToText(&ul, GetMetaClassDescription<MetaULong>()), "7");
    EXPECT_EQ(ToText(&us, GetMetaClassDescription<unsigned short>()), "65535");
    EXPECT_EQ(ToText(&c, GetMetaClassDescription<char>()), "65");
    EXPECT_EQ(ToText(&big, GetMetaClassDescription<uint64_t>()), "18446744073709551615");
    EXPECT_EQ(ToText(&f, GetMetaClassDescription<float>()), "1.500000");
    EXPECT_EQ(ToText(&d, GetMetaClassDescription<double>()), "-0.250000");
    EXPECT_EQ(ToText(&b, GetMetaClassDescription<bool>()), "true");
    EXPECT_EQ(ToText(&nb, GetMetaClassDescription<bool>()), "false");
    EXPECT_EQ(ToText(&s, GetMetaClassDescription<String>()), "text");
    EXPECT_EQ(ToText(&ds, GetMetaClassDescription<DebugString>()), "dbg");
    EXPECT_EQ(ToText(&sym, GetMetaClassDescription<Symbol>()), ""); // the text is not kept
    // Without a body: nothing written, 0.
    short sh = 3;
    EXPECT_EQ(ToText(&sh, GetMetaClassDescription<short>(), eMetaOp_Fail), "untouched");
}

TEST(MetaConvertFrom, DefaultTable) {
    MetaClassDescription* intDesc = GetMetaClassDescription<int32_t>();
    int32_t i = 70000;
    short sh = 0;
    EXPECT_EQ(Convert(&sh, GetMetaClassDescription<short>(), &i, intDesc), eMetaOp_Succeed);
    EXPECT_EQ(sh, 4464); // the low 16 bits
    int32_t l = 0;
    EXPECT_EQ(Convert(&l, GetMetaClassDescription<MetaLong>(), &i, intDesc), eMetaOp_Succeed);
    EXPECT_EQ(l, 70000);

    EnumColour colour;
    colour.mVal = 3;
    int32_t fromEnum = 0;
    EXPECT_EQ(Convert(&fromEnum, intDesc, &colour, GetMetaClassDescription<EnumColour>()), eMetaOp_Succeed);
    EXPECT_EQ(fromEnum, 3);

    struct AlignCase {
        int32_t align;
        int32_t horizontal;
        int32_t vertical;
    } aligns[] = {{1, 1, 0}, {2, 2, 0}, {4, 3, 0}, {5, 0, 0}, {8, 0, 1}, {16, 0, 2}, {32, 0, 3}, {0, 0, 0}, {24, 0, 0}};
    for (const AlignCase& c : aligns) {
        TextAlignmentType t;
        t.mAlignmentType = c.align;
        EnumHTextAlignmentType h;
        h.mVal = -1;
        EnumVTextAlignmentType v;
        v.mVal = -1;
        EXPECT_EQ(Convert(&h, GetMetaClassDescription<EnumHTextAlignmentType>(), &t,
                          GetMetaClassDescription<TextAlignmentType>()),
                  eMetaOp_Succeed);
        EXPECT_EQ(Convert(&v, GetMetaClassDescription<EnumVTextAlignmentType>(), &t,
                          GetMetaClassDescription<TextAlignmentType>()),
                  eMetaOp_Succeed);
        EXPECT_EQ(h.mVal, c.horizontal) << c.align;
        EXPECT_EQ(v.mVal, c.vertical) << c.align;
    }
    TextAlignmentType t;
    int32_t other = 9;
    EXPECT_EQ(Convert(&other, intDesc, &t, GetMetaClassDescription<TextAlignmentType>()), eMetaOp_Fail);
    EXPECT_EQ(other, 9);

    // Any other pair fails and leaves the destination.
    float fl = 2.0f;
    EXPECT_EQ(Convert(&fl, GetMetaClassDescription<float>(), &i, intDesc), eMetaOp_Fail);
    EXPECT_EQ(fl, 2.0f);
    EXPECT_EQ(Convert(&fl, GetMetaClassDescription<float>(), nullptr, intDesc), eMetaOp_Fail);
}

TEST(MetaConvertFrom, InstalledBodies) {
    MetaClassDescription* intDesc = GetMetaClassDescription<int32_t>();
    int32_t i = -5;
    uint32_t ul = 0;
    EXPECT_EQ(Convert(&ul, GetMetaClassDescription<MetaULong>(), &i, intDesc), eMetaOp_Succeed);
    EXPECT_EQ(ul, 0xFFFFFFFBu);
    float f = 1.0f;
    EXPECT_EQ(Convert(&ul, GetMetaClassDescription<MetaULong>(), &f, GetMetaClassDescription<float>()), eMetaOp_Fail);

    Flags flags{0x81};
    uint32_t u = 77;
    bool b = true;
    int32_t out = 0;
    EXPECT_EQ(Convert(&out, intDesc, &flags, GetMetaClassDescription<Flags>()), eMetaOp_Succeed);
    EXPECT_EQ(out, 0x81);
    EXPECT_EQ(Convert(&out, intDesc, &u, GetMetaClassDescription<uint32_t>()), eMetaOp_Succeed);
    EXPECT_EQ(out, 77);
    EXPECT_EQ(Convert(&out, intDesc, &b, GetMetaClassDescription<bool>()), eMetaOp_Succeed);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(Convert(&out, intDesc, &f, GetMetaClassDescription<float>()), eMetaOp_Fail);

    String s = "keep", from = "other";
    EXPECT_EQ(Convert(&s, GetMetaClassDescription<String>(), &from, GetMetaClassDescription<String>()), eMetaOp_Fail);
    EXPECT_EQ(s, "keep");

    DebugString ds;
    EXPECT_EQ(Convert(&ds, GetMetaClassDescription<DebugString>(), &from, GetMetaClassDescription<String>()),
              eMetaOp_Succeed);
    EXPECT_EQ(ds, "other");
    Symbol sym;
    EXPECT_EQ(Convert(&sym, GetMetaClassDescription<Symbol>(), &from, GetMetaClassDescription<String>()), eMetaOp_Succeed);
    EXPECT_EQ(sym, Symbol("other"));
}

TEST(MetaEnum, ValuesAreFoundByTheirExactName) {
    MetaClassDescription* d = GetMetaClassDescription<EnumColour>();
    EnumColour c;
    EXPECT_EQ(FromText(&c, d, "eGreen"), eMetaOp_Succeed);
    EXPECT_EQ(c.mVal, 2);
    EXPECT_EQ(ToText(&c, d), "eGreen");
    for (const char* bad : {"egreen", "EGREEN", "eGreen ", "eGree", ""}) {
        EXPECT_EQ(FromText(&c, d, bad), eMetaOp_Fail) << bad;
        EXPECT_EQ(c.mVal, 2);
    }
    c.mVal = 42; // no name
    EXPECT_EQ(ToText(&c, d, eMetaOp_Fail), "untouched");

    int32_t three = 3;
    EXPECT_EQ(Convert(&c, d, &three, GetMetaClassDescription<int32_t>()), eMetaOp_Succeed);
    EXPECT_EQ(c.mVal, 3);
    float f = 1.0f;
    EXPECT_EQ(Convert(&c, d, &f, GetMetaClassDescription<float>()), eMetaOp_Fail);
    EXPECT_EQ(c.mVal, 3);
}

TEST(MetaMaths, ComparisonAndArithmeticOnNumbers) {
    InstallArithmeticOperations();
    InstallComparisonOperations();
    int32_t a = INT_MAX, b = 1, r = 0;
    MetaArithmeticArgs add{0, &b, &r};
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<int32_t>(), nullptr, MetaOperation_Arithmetic, &add),
              eMetaOp_Succeed);
    EXPECT_EQ(r, INT_MIN); // wraps as 32-bit arithmetic does
    MetaArithmeticArgs bad{7, &b, &r}; // an unknown mode is done, and writes nothing
    EXPECT_EQ(Meta::PerformOperation(&a, GetMetaClassDescription<int32_t>(), nullptr, MetaOperation_Arithmetic, &bad),
              eMetaOp_Succeed);
    EXPECT_EQ(r, INT_MIN);

    float x = 1.5f, y = 2.0f, z = 0;
    MetaArithmeticArgs sub{1, &y, &z};
    Meta::PerformOperation(&x, GetMetaClassDescription<float>(), nullptr, MetaOperation_Arithmetic, &sub);
    EXPECT_EQ(z, -0.5f);

    MetaComparisonArgs cmp;
    cmp.mpOther = &y;
    Meta::PerformOperation(&x, GetMetaClassDescription<float>(), nullptr, MetaOperation_Comparison, &cmp);
    EXPECT_FALSE(cmp.mbEqual);
    EXPECT_FALSE(cmp.mbGreater);
    EXPECT_TRUE(cmp.mbLess);
    uint32_t big = 0xFFFFFFFF, small = 1;
    cmp.mpOther = &small;
    Meta::PerformOperation(&big, GetMetaClassDescription<MetaULong>(), nullptr, MetaOperation_Comparison, &cmp);
    EXPECT_TRUE(cmp.mbGreater); // unsigned order
}
