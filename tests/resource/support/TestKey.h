#pragma once
// The cipher key our tests encipher with (never a game's key).
#include <gtest/gtest.h>

#include "core/Blowfish.h"

inline void SetTestCipherKey() {
    static const unsigned char kKey[] = {0x51, 0x4D, 0x20, 0x74, 0x65, 0x73, 0x74, 0x21};
    ASSERT_TRUE(Blowfish::SetKey(kKey, sizeof kKey));
}

class WithTestKey : public ::testing::Test {
protected:
    void SetUp() override { SetTestCipherKey(); }
    void TearDown() override { Blowfish::ClearKey(); }
};
