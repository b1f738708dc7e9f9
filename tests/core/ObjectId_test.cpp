// Process-wide object ids: counted up, never 0, never twice; a copy is a new object.
#include <gtest/gtest.h>

#include "core/ObjectId.h"

namespace {

TEST(ObjectIds, CountUpAndCopiesTakeFreshIds) {
    ObjectId a, b;
    EXPECT_NE(a.Get(), 0u);
    EXPECT_GT(b.Get(), a.Get());
    ObjectId copy(a);
    EXPECT_GT(copy.Get(), b.Get());
    const uint32_t before = b.Get();
    b = a; // the target keeps its identity
    EXPECT_EQ(b.Get(), before);
    EXPECT_EQ(NewObjectId(), copy.Get() + 1);
}

} // namespace
