#pragma once
// DataStream: the positional byte stream through which every resource, saved game and
// stored section is read and written. There is no cursor: every transfer names its
// offset, so one stream serves several readers at once. Streams are counted objects held
// by Ptr<DataStream>; each carries the address of what it reads.
//
// Failure is a value: false results, short byte counts, null streams. Nothing throws or
// logs. The interface takes no locks; a concrete stream says whether its transfers may
// run side by side.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "core/Ptr.h"
#include "core/WeakPointerID.h"
#include "stream/ResourceAddress.h"

class DataStream;
void PtrModifyRefCount(DataStream* stream, int delta);

// Worker lanes of the asynchronous stream manager, as GetInfo reports them.
enum DataStreamLane : int32_t {
    kDataStreamLaneFile = 0,
    kDataStreamLaneMemory = 3,
    kDataStreamLaneDerived = 4, // a stream over other streams; the sub-lane says whose
};

// One transfer. The stream writes only mBytesDone.
struct DataStreamIORequest {
    void* mpBuffer = nullptr;  // destination of a read, source of a write
    uint32_t mSize = 0;        // bytes asked for
    uint64_t mOffset = 0;      // position in the stream
    uint32_t mBytesDone = 0;   // out: bytes transferred
    bool mbEnd = false;        // last write of a copy that asked for it; no stream acts on it
    int32_t mPriorityClass = 1;
    float mDeadline = 0.0f;
};

// The caller fills the defaults; GetInfo sets size, lane and sub-lane.
struct DataStreamInfo {
    uint64_t mSize = 0;     // bytes readable from offset 0
    uint8_t mFlags = 0;     // bit 0 "direct"; no stream here sets it
    int32_t mLane = -1;
    int32_t mSubLane = -1;  // lane 4 only: the lane of the stream it derives from
};

// A window for GetSubStream; size 0 means up to the end.
struct DataStreamRange {
    ResourceAddress mAddress;
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
};

struct DataStreamCopyRequest {
    Ptr<DataStream> mpDestination;
    uint64_t mDestinationOffset = 0;
    uint64_t mSourceOffset = 0;
    uint64_t mSize = 0;
    uint64_t mBytesCopied = 0; // out: bytes written
    bool mbEnd = false;        // set mbEnd on the write that completes the copy
    int32_t mPriorityClass = 1;
    float mDeadline = 0.0f;
};

struct DataStreamCompletion {
    void* mpUserData = nullptr;
    bool mbSuccess = false;
    uint64_t mBytes = 0;
};

struct DataStreamCallback {
    void (*mpFunction)(const DataStreamCompletion&) = nullptr;
    void* mpUserData = nullptr;

    // Calls the function (when set) with this callback's user data.
    void Complete(bool success, uint64_t bytes) const;
};

class DataStream : public WeakPointerID {
public:
    explicit DataStream(const ResourceAddress& address) : mResourceAddress(address) {}
    DataStream(const DataStream&) = delete;
    DataStream& operator=(const DataStream&) = delete;
    ~DataStream() override = default;

    // Positional transfer of at most mSize bytes; mBytesDone tells how many moved. A
    // read at or beyond the end succeeds with 0 bytes.
    virtual bool Read(DataStreamIORequest& request) = 0;
    virtual bool Write(DataStreamIORequest& request) = 0;
    // Fills size, lane and sub-lane of a record the caller initialised.
    virtual void GetInfo(DataStreamInfo& info) = 0;

    // Base: reads into a bounce buffer (from the thread's scratch stack, or an 8 KB heap
    // block when under 8 KB of scratch are free) and writes to the destination, up to
    // 512 KB per pair. Stops at a failed or empty read or a failed or short write;
    // mBytesCopied tells what was written, the result is that of the last transfer.
    virtual bool Copy(DataStreamCopyRequest& request);
    // Base: the stream itself for its own address with offset and size 0, else a window
    // (DataStreamSubStream) on it. out is null only when memory runs out.
    virtual void GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range);
    // Base: an append stream with this stream's address reading this stream, then
    // other; the parts of an append stream are added one by one, never nested.
    virtual void Append(Ptr<DataStream>& out, const Ptr<DataStream>& other);
    // Base: the transfer at once on the calling thread, then the callback with
    // {user data, result, bytes done}. The callback runs exactly once.
    virtual void ReadAsync(const DataStreamCallback& callback, const DataStreamIORequest& request);
    virtual void WriteAsync(const DataStreamCallback& callback, const DataStreamIORequest& request);
    // Base: reads the whole size into a buffer of the asynchronous-buffer heap, then
    // writes it to the destination. The callback runs exactly once: with the read's
    // failure (nothing written), or with the write's result and byte count.
    virtual void CopyAsync(const DataStreamCallback& callback, const DataStreamCopyRequest& request);
    // Pushes written bytes to the disk; false when the system refuses. Base: true (the
    // bytes are in memory, nothing to push).
    virtual bool Sync() { return true; }

    // Copies size bytes (0: this stream's whole size) from sourceOffset to the
    // destination at destinationOffset; the count written.
    uint64_t CopyToStream(const Ptr<DataStream>& destination, uint64_t destinationOffset, uint64_t sourceOffset,
                          uint64_t size);
    // GetSubStream with a range carrying this stream's own address.
    void MakeSubStream(Ptr<DataStream>& out, uint64_t offset, uint64_t size);
    // This stream's GetInfo size.
    uint64_t GetSize();
    // A synchronous read (class 1, deadline 0) of exactly size bytes at offset: false on
    // failure or a short read. ReadSome answers the bytes read, 0 on failure.
    bool ReadExact(uint64_t offset, void* out, uint32_t size);
    uint32_t ReadSome(uint64_t offset, void* out, uint32_t size);

    // +1 for delta > 0, else -1; the stream is deleted when the count returns to 0.
    static void ModifyRefCount(DataStream* stream, int delta);
    // A counted reference to a stream that may be dying on another thread: null once its
    // count has reached 0, never a reference that brings it back.
    static Ptr<DataStream> TryRetain(DataStream* stream);

    // Stream records come from the size-class pools (the engine heap above 512 bytes) and
    // go back by their size; each concrete stream names its label in its own operator
    // new. A failed allocation makes the new-expression null.
    static void* AllocRecord(size_t size, const char* label) noexcept;
    static void FreeRecord(void* block, size_t size) noexcept;
    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStream"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    std::atomic<int32_t> mRefCount{0};
    ResourceAddress mResourceAddress;
};

inline void PtrModifyRefCount(DataStream* stream, int delta) { DataStream::ModifyRefCount(stream, delta); }
