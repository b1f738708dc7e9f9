#pragma once
// DataStreamSubStream: a window onto a parent stream, forwarding every transfer with no
// copying. A window never changes after creation and holds its parent. A window made
// from a window is one window on the underlying parent, so nesting adds no depth.
// Transfers that start at or past a bounded window's end move 0 bytes and succeed.
#include "resource/DataStream.h"
#include "resource/DataStreamWindow.h"

class DataStreamSubStream final : public DataStream {
public:
    DataStreamSubStream(const Ptr<DataStream>& parent, const ResourceAddress& address, const DataStreamWindow& window)
        : DataStream(address), mpParent(parent), mWindowOffset(window.mOffset), mWindowSize(window.mSize) {}

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamSubStream"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    bool Read(DataStreamIORequest& request) override;
    bool Write(DataStreamIORequest& request) override;
    // The parent's info, its size seen through the window; the parent's lanes.
    void GetInfo(DataStreamInfo& info) override;
    bool Copy(DataStreamCopyRequest& request) override;
    // A window composed with this one, made directly on the parent; a null stream when
    // the range starts at or past a bounded end.
    void GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) override;
    void ReadAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) override;
    void WriteAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) override;
    void CopyAsync(const DataStreamCallback& callback, const DataStreamCopyRequest& request) override;

    DataStreamWindow GetWindow() const { return {mWindowOffset, mWindowSize}; }

    Ptr<DataStream> mpParent;
    uint64_t mWindowOffset;
    uint64_t mWindowSize; // 0 = to the parent's end
};
