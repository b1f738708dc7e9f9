#include <gtest/gtest.h>

#include "core/Symbol.h"

TEST(Symbol, CaseFoldingEmptyAndConcat) {
    EXPECT_EQ(CRC64_Compute(0, "123456789", 9), 0x6C40DF5F0B497347ull);
    EXPECT_EQ(Symbol("ABC"), Symbol("abc"));
    EXPECT_EQ(Symbol("").GetCRC(), 0u);
    EXPECT_EQ(Symbol().AsString(), "0");
    Symbol a("a");
    EXPECT_EQ(a.Concat("B"), Symbol("ab"));
    EXPECT_EQ(Symbol(String("Prefs.PROP")), Symbol("prefs.prop"));
}
