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

// Reports name a Symbol by the text that made it; one known only by its value shows as
// 16 hex digits. The first text a value was made from is the one kept.
TEST(SymbolNames, ReportsShowTheTextThatMadeTheSymbol) {
    const struct {
        Symbol symbol;
        const char* text;
    } cases[] = {
        {Symbol("platform.prop"), "platform.prop"},
        {Symbol(String("Usage Launch Count")), "Usage Launch Count"},
        {Symbol(std::string_view("view name, cut", 9)), "view name"},
        {Symbol("Save Game Title").Concat(" ").Concat("french"), "Save Game Title french"},
        {Symbol(uint64_t(0x0123456789ABCDEFull)), "0123456789abcdef"},
        {Symbol(), "0000000000000000"},
        // A console line ends at a NUL and breaks at a newline: both show as escapes.
        {Symbol(std::string_view("ab\0cd.prop", 10)), "ab\\0cd.prop"},
        {Symbol("two\nlines\x1b.prop"), "two\\nlines\\x1b.prop"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.symbol.DisplayText(), c.text);

    // Known by value alone once made from text anywhere in the process.
    const Symbol made("Symbol Names: A Key");
    EXPECT_EQ(Symbol(made.GetCRC()).DisplayText(), "Symbol Names: A Key");
    EXPECT_EQ(Symbol("symbol names: a key").DisplayText(), "Symbol Names: A Key");
    // Continuing a value whose text is unknown gives an unknown value.
    Symbol unknown(uint64_t(0x42));
    unknown.Concat("tail");
    EXPECT_EQ(unknown.DisplayText().size(), 16u);
    // The stored and script forms keep the number.
    EXPECT_EQ(Symbol("platform.prop").AsString(), "2906801653078617927");
}
