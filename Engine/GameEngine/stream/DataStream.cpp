#include "stream/DataStream.h"

#include <algorithm>
#include <limits>
#include <new>

#include "core/AsyncHeap.h"
#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "core/ThreadScratch.h"
#include "stream/DataStreamAppendStream.h"
#include "stream/DataStreamSubStream.h"

namespace {

constexpr size_t kMinScratchBytes = 8192;
constexpr size_t kMaxBounceBytes = 524288;

// A copy in flight between CopyAsync and its caller's callback.
struct AsyncCopyRequest {
    DataStreamCopyRequest mRequest;
    DataStreamCallback mCallback;
    void* mpBuffer = nullptr;

    static AsyncCopyRequest* Create(const DataStreamCopyRequest& request, const DataStreamCallback& callback) {
        void* block = DataStream::AllocRecord(sizeof(AsyncCopyRequest), "AsyncCopyRequest");
        if (!block) return nullptr;
        auto* r = new (block) AsyncCopyRequest();
        r->mRequest = request;
        r->mCallback = callback;
        return r;
    }
    // Frees buffer, destination reference and record; the caller's callback survives.
    static DataStreamCallback Destroy(AsyncCopyRequest* r) {
        const DataStreamCallback callback = r->mCallback;
        AsyncHeap::Free(r->mpBuffer);
        r->~AsyncCopyRequest();
        DataStream::FreeRecord(r, sizeof(AsyncCopyRequest));
        return callback;
    }
};

void OnAsyncCopyWritten(const DataStreamCompletion& done) {
    auto* r = static_cast<AsyncCopyRequest*>(done.mpUserData);
    AsyncCopyRequest::Destroy(r).Complete(done.mbSuccess, done.mBytes);
}

void OnAsyncCopyRead(const DataStreamCompletion& done) {
    auto* r = static_cast<AsyncCopyRequest*>(done.mpUserData);
    // Held here as well: the write's completion frees the request, and with it the
    // request's reference, while the destination may still be inside WriteAsync.
    const Ptr<DataStream> destination = r->mRequest.mpDestination;
    if (!done.mbSuccess || !destination) {
        AsyncCopyRequest::Destroy(r).Complete(false, done.mBytes);
        return;
    }
    DataStreamIORequest write;
    write.mpBuffer = r->mpBuffer;
    write.mSize = uint32_t(done.mBytes);
    write.mOffset = r->mRequest.mDestinationOffset;
    write.mPriorityClass = r->mRequest.mPriorityClass;
    write.mDeadline = r->mRequest.mDeadline;
    destination->WriteAsync(DataStreamCallback{&OnAsyncCopyWritten, r}, write);
}

// The bounce buffer of a synchronous copy: scratch when at least 8 KB are free, else an
// 8 KB heap block.
class BounceBuffer {
public:
    BounceBuffer() {
        const size_t free = ThreadScratch::FreeBytes();
        mMark = ThreadScratch::GetMark();
        const size_t pad = (0 - mMark) & 3; // the stack's base is aligned; its top may not be
        if (free >= kMinScratchBytes + pad) {
            mSize = std::min(free - pad, kMaxBounceBytes);
            mpData = ThreadScratch::Alloc(mSize, 4);
            mbScratch = mpData != nullptr;
        }
        if (!mpData) {
            mSize = kMinScratchBytes;
            mpData = EngineHeap::Alloc(mSize, 32);
        }
    }
    ~BounceBuffer() {
        if (mbScratch)
            ThreadScratch::SetMark(mMark);
        else
            EngineHeap::Free(mpData);
    }
    BounceBuffer(const BounceBuffer&) = delete;
    BounceBuffer& operator=(const BounceBuffer&) = delete;

    void* mpData = nullptr;
    size_t mSize = 0;

private:
    size_t mMark = 0;
    bool mbScratch = false;
};

} // namespace

void DataStreamCallback::Complete(bool success, uint64_t bytes) const {
    if (!mpFunction) return;
    DataStreamCompletion done;
    done.mpUserData = mpUserData;
    done.mbSuccess = success;
    done.mBytes = bytes;
    mpFunction(done);
}

void* DataStream::AllocRecord(size_t size, const char* label) noexcept { return BlockPool::AllocSized(size, label); }

void DataStream::FreeRecord(void* block, size_t size) noexcept { BlockPool::FreeSized(block, size); }

void DataStream::ModifyRefCount(DataStream* stream, int delta) {
    if (!stream) return;
    if (delta > 0)
        stream->mRefCount.fetch_add(1, std::memory_order_relaxed);
    else if (stream->mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete stream;
}

Ptr<DataStream> DataStream::TryRetain(DataStream* stream) {
    if (!stream) return nullptr;
    int32_t count = stream->mRefCount.load(std::memory_order_relaxed);
    do {
        if (count <= 0) return nullptr;
    } while (!stream->mRefCount.compare_exchange_weak(count, count + 1, std::memory_order_acquire));
    Ptr<DataStream> held(stream);  // a second reference ...
    ModifyRefCount(stream, -1);    // ... for the one taken above
    return held;
}

bool DataStream::Copy(DataStreamCopyRequest& request) {
    request.mBytesCopied = 0;
    DataStream* destination = request.mpDestination.get();
    if (!destination) return false;
    BounceBuffer buffer;
    if (!buffer.mpData) return false;

    bool ok = true;
    uint64_t copied = 0;
    uint64_t remaining = request.mSize;
    while (remaining > 0) {
        DataStreamIORequest read;
        read.mpBuffer = buffer.mpData;
        read.mSize = uint32_t(std::min<uint64_t>(remaining, buffer.mSize));
        read.mOffset = request.mSourceOffset + copied;
        read.mPriorityClass = request.mPriorityClass;
        read.mDeadline = request.mDeadline;
        ok = Read(read);
        if (!ok || read.mBytesDone == 0) break;
        const uint32_t got = std::min(read.mBytesDone, read.mSize);

        DataStreamIORequest write;
        write.mpBuffer = buffer.mpData;
        write.mSize = got;
        write.mOffset = request.mDestinationOffset + copied;
        write.mbEnd = request.mbEnd && got >= remaining;
        write.mPriorityClass = request.mPriorityClass;
        write.mDeadline = request.mDeadline;
        ok = destination->Write(write);
        const uint32_t put = std::min(write.mBytesDone, got);
        copied += put;
        remaining -= put;
        if (!ok || put != got) break;
    }
    request.mBytesCopied = copied;
    return ok;
}

void DataStream::GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) {
    if (range.mAddress == mResourceAddress && range.mOffset == 0 && range.mSize == 0) {
        out = this;
        return;
    }
    out = new DataStreamSubStream(Ptr<DataStream>(this), range.mAddress, DataStreamWindow{range.mOffset, range.mSize});
}

void DataStream::Append(Ptr<DataStream>& out, const Ptr<DataStream>& other) {
    Ptr<DataStreamAppendStream> joined = new DataStreamAppendStream(mResourceAddress);
    if (!joined || !joined->AddPart(Ptr<DataStream>(this)) || !joined->AddPart(other)) joined = nullptr;
    out = joined;
}

void DataStream::ReadAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    const bool ok = Read(r);
    callback.Complete(ok, r.mBytesDone);
}

void DataStream::WriteAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    const bool ok = Write(r);
    callback.Complete(ok, r.mBytesDone);
}

void DataStream::CopyAsync(const DataStreamCallback& callback, const DataStreamCopyRequest& request) {
    // One read carries the whole copy, and a read names at most 4 GB.
    if (request.mSize > std::numeric_limits<uint32_t>::max() || !request.mpDestination) {
        callback.Complete(false, 0);
        return;
    }
    AsyncCopyRequest* r = AsyncCopyRequest::Create(request, callback);
    if (!r) {
        callback.Complete(false, 0);
        return;
    }
    r->mpBuffer = AsyncHeap::Alloc(std::max<uint64_t>(request.mSize, 4), 4);
    if (!r->mpBuffer) {
        AsyncCopyRequest::Destroy(r).Complete(false, 0);
        return;
    }
    DataStreamIORequest read;
    read.mpBuffer = r->mpBuffer;
    read.mSize = uint32_t(request.mSize);
    read.mOffset = request.mSourceOffset;
    read.mPriorityClass = request.mPriorityClass;
    read.mDeadline = request.mDeadline;
    ReadAsync(DataStreamCallback{&OnAsyncCopyRead, r}, read);
}

bool DataStream::ReadExact(uint64_t offset, void* out, uint32_t size) {
    DataStreamIORequest request;
    request.mpBuffer = out;
    request.mSize = size;
    request.mOffset = offset;
    return Read(request) && request.mBytesDone == size;
}

uint32_t DataStream::ReadSome(uint64_t offset, void* out, uint32_t size) {
    DataStreamIORequest request;
    request.mpBuffer = out;
    request.mSize = size;
    request.mOffset = offset;
    return Read(request) ? request.mBytesDone : 0;
}

uint64_t DataStream::CopyToStream(const Ptr<DataStream>& destination, uint64_t destinationOffset,
                                  uint64_t sourceOffset, uint64_t size) {
    DataStreamCopyRequest request;
    request.mpDestination = destination;
    request.mDestinationOffset = destinationOffset;
    request.mSourceOffset = sourceOffset;
    request.mSize = size != 0 ? size : GetSize();
    Copy(request);
    return request.mBytesCopied;
}

void DataStream::MakeSubStream(Ptr<DataStream>& out, uint64_t offset, uint64_t size) {
    DataStreamRange range;
    range.mAddress = mResourceAddress;
    range.mOffset = offset;
    range.mSize = size;
    GetSubStream(out, range);
}

uint64_t DataStream::GetSize() {
    DataStreamInfo info;
    GetInfo(info);
    return info.mSize;
}
