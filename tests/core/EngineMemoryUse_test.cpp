// Memory the engine takes on behalf of others (zlib's working state, callback records,
// thread-pool work items) comes from its own heap and pools, where the cache's budget sees it.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/BlockPool.h"
#include "core/Compression.h"
#include "core/EngineHeap.h"
#include "core/FunctionBase.h"
#include "core/ThreadPool.h"

namespace {

struct Callback : FunctionBase {
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    char mPayload[40] = {};
};

} // namespace

TEST(EngineMemoryUse, ZlibWorkingMemoryComesFromTheEngineHeap) {
    std::vector<uint8_t> data(100000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 31 / 7);
    std::vector<uint8_t> packed(data.size() + 1024);
    size_t packedSize = packed.size();

    // deflate's state at memory level 9 is a few hundred kilobytes, inflate's some 7 KB (its
    // window only when the output does not come out in one go).
    EngineHeap::ResetPeakBytesInUse();
    uint64_t before = EngineHeap::GetBytesInUse();
    ASSERT_TRUE(Compress(packed.data(), &packedSize, data.data(), data.size()));
    EXPECT_GE(EngineHeap::GetPeakBytesInUse() - before, 100u * 1024);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before) << "given back";

    std::vector<uint8_t> back(data.size());
    EngineHeap::ResetPeakBytesInUse();
    before = EngineHeap::GetBytesInUse();
    ASSERT_TRUE(Decompress(back.data(), back.size(), packed.data(), packedSize));
    EXPECT_GE(EngineHeap::GetPeakBytesInUse() - before, 4u * 1024);
    EXPECT_EQ(EngineHeap::GetBytesInUse(), before);
    EXPECT_EQ(back, data);
}

TEST(EngineMemoryUse, CallbackRecordsAndWorkItemsComeFromTheSizeClasses) {
    struct Row {
        const char* name;
        size_t size;
        void* (*make)();
        void (*drop)(void*);
    } rows[] = {
        {"callback", sizeof(Callback), [] { return static_cast<void*>(new Callback); },
         [](void* p) { delete static_cast<Callback*>(p); }},
        {"work item", sizeof(ThreadPool::WorkItem), [] { return static_cast<void*>(new ThreadPool::WorkItem{}); },
         [](void* p) { delete static_cast<ThreadPool::WorkItem*>(p); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BlockPool* sizeClass = BlockPool::FindForSize(row.size);
        ASSERT_NE(sizeClass, nullptr);
        const size_t before = sizeClass->GetBytesInUse();
        void* record = row.make();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(sizeClass->GetBytesInUse(), before + sizeClass->GetBlockSize());
        row.drop(record);
        EXPECT_EQ(sizeClass->GetBytesInUse(), before);
    }
}
