#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "core/Symbol.h"

TEST(Symbol, FollowsTheTable) {
    const struct {
        Symbol a, b;
        bool equal;
    } cases[] = {
        {Symbol("ABC"), Symbol("abc"), true},
        {Symbol(String("Prefs.PROP")), Symbol("prefs.prop"), true},
        {Symbol(""), Symbol(uint64_t(0)), true},
        {Symbol(static_cast<const char*>(nullptr)), Symbol(), true},
        {Symbol("a").Concat("B"), Symbol("ab"), true},
        {Symbol("DlgContext").Concat(String("42")), Symbol("dlgcontext42"), true},
        {Symbol("x").Concat(""), Symbol("x"), true},
        {Symbol("\xC4"), Symbol("\xE4"), false}, // only A-Z fold
        {Symbol("a"), Symbol("b"), false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.a.AsString() << " vs " << c.b.AsString();
}

TEST(Symbol, IsTheEcma182CrcOfTheLowerCasedText) {
    EXPECT_EQ(CRC64_Compute(0, "123456789", 9), 0x6C40DF5F0B497347ull);
    EXPECT_EQ(Symbol("123456789").GetCRC(), 0x6C40DF5F0B497347ull);
    EXPECT_EQ(CRC64_Compute(CRC64_Compute(0, "1234", 4), "56789", 5), 0x6C40DF5F0B497347ull);
}

TEST(Symbol, TextAndOrder) {
    EXPECT_EQ(Symbol().AsString(), "0");
    EXPECT_STREQ(Symbol(0xFFFFFFFFFFFFFFFFull).CRCAsCString(), "18446744073709551615");
    Symbol s;
    s.SetCRC(0x00000001u, 0x80000000u); // low word, high word
    EXPECT_EQ(s.GetCRC(), 0x8000000000000001ull);
    // Unsigned 64-bit order, high word first: a high-bit value sorts last.
    const std::set<Symbol> ordered = {s, Symbol(uint64_t(2)), Symbol(uint64_t(0xFFFFFFFF))};
    EXPECT_EQ(ordered.rbegin()->GetCRC(), 0x8000000000000001ull);
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
}
