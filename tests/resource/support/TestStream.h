#pragma once
// A stream over a byte vector for tests: counts its reads, can be told to fail reads
// from an offset on, and grows on writes.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <thread>

#include "stream/DataStream.h"
#include "resource/support/ContainerBytes.h"

class TestStream final : public DataStream {
public:
    explicit TestStream(Bytes bytes = {}, const ResourceAddress& address = ResourceAddress(Symbol("test.bin")))
        : DataStream(address), mBytes(std::move(bytes)) {}

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "TestStream"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }
    static Ptr<DataStream> Make(Bytes bytes = {}) { return Ptr<DataStream>(new TestStream(std::move(bytes))); }
    static TestStream& Of(const Ptr<DataStream>& stream) { return *static_cast<TestStream*>(stream.get()); }

    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    void GetInfo(DataStreamInfo& info) override;

    // Reads touching bytes at or after this offset fail.
    std::atomic<uint64_t> mFailReadsFrom{UINT64_MAX};
    std::atomic<int> mReads{0};
    // The largest read asked for, and the reads made on another thread than the maker's.
    std::atomic<uint32_t> mLargestRead{0};
    std::atomic<int> mReadsElsewhere{0};
    const std::thread::id mMaker = std::this_thread::get_id();
    Bytes mBytes; // not to be resized while others read
    std::mutex mWriteLock;
};
