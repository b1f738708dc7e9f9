#pragma once
// DataStreamBuffer: a read-write view of a caller's bytes that never grows. Transfers
// are cut at the end; concurrent reads are safe.
#include "stream/DataStream.h"

class DataStreamBuffer final : public DataStream {
public:
    DataStreamBuffer(const ResourceAddress& address, void* data, uint64_t size, bool ownsData)
        : DataStream(address), mpData(static_cast<char*>(data)), mSize(size), mbOwnsData(ownsData) {}
    ~DataStreamBuffer() override;

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamBuffer"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    // A stream over the caller's buffer, which it does not own and which must outlive
    // it; a null stream when the buffer is null or the size 0. Null only when memory
    // runs out.
    static Ptr<DataStream> Create(const ResourceAddress& address, void* data, uint64_t size);
    // The same with the address (10, name).
    static Ptr<DataStream> CreateForName(const Symbol& name, void* data, uint64_t size);

    // min(size asked, size - offset) bytes, 0 at or past the end; always succeed.
    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    // Size, lane 3.
    void GetInfo(DataStreamInfo& info) override;

    char* mpData;
    uint64_t mSize;
    bool mbOwnsData; // the stream frees mpData (an engine-heap block) when it dies
};

// A buffer stream owning a copy of the source's whole size (read at offset 0), with the
// source's address; a null stream when the size is 0. Bytes the source failed to deliver
// read as zeros. Null when there is no source or the heap refuses the copy.
Ptr<DataStream> ReadStreamIntoBuffer(const Ptr<DataStream>& source);
