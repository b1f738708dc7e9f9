#pragma once
// DataStreamNull: the empty stream that stands for empty resources. Every transfer
// moves 0 bytes and succeeds.
#include "stream/DataStream.h"

class DataStreamNull final : public DataStream {
public:
    explicit DataStreamNull(const ResourceAddress& address) : DataStream(address) {}

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamNull"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    // A null stream carrying address; null only when memory runs out.
    static Ptr<DataStream> Create(const ResourceAddress& address);
    // The same with the address (10, name).
    static Ptr<DataStream> CreateForName(const Symbol& name);

    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    // Size 0, lane 3.
    void GetInfo(DataStreamInfo& info) override;
};
