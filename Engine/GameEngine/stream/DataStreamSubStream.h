#pragma once
// DataStreamSubStream: a window onto a parent stream, forwarding every transfer with no
// copying. A window never changes after creation and holds its parent. A window made
// from a window is one window on the underlying parent, so nesting adds no depth.
// Transfers that start at or past a bounded window's end move 0 bytes and succeed.
#include "stream/DataStreamWindowed.h"

class DataStreamSubStream final : public DataStreamWindowed {
public:
    DataStreamSubStream(const Ptr<DataStream>& parent, const ResourceAddress& address, const DataStreamWindow& window)
        : DataStreamWindowed(parent, address, window) {}

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamSubStream"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    bool Copy(DataStreamCopyRequest& request) override;
    // A window composed with this one, made directly on the parent; a null stream when
    // the range starts at or past a bounded end.
    void GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) override;
};
