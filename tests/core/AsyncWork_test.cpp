#include <gtest/gtest.h>

#include "core/AsyncWork.h"
#include "core/EngineHeap.h"

TEST(AsyncWork, TokenIsMadeOnceAndFreedByDestroy) {
    const uint32_t base = EngineHeap::GetBytesInUse();
    EXPECT_EQ(AsyncWork::GetToken(), nullptr);
    ASSERT_TRUE(AsyncWork::CreateToken());
    void* token = AsyncWork::GetToken();
    ASSERT_NE(token, nullptr);
    EXPECT_EQ(EngineHeap::GetBlockSize(token), 1u + 16u);
    EXPECT_TRUE(AsyncWork::CreateToken());
    EXPECT_EQ(AsyncWork::GetToken(), token);
    AsyncWork::DestroyToken();
    EXPECT_EQ(AsyncWork::GetToken(), nullptr);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), base);
    AsyncWork::DestroyToken(); // twice is harmless
}
