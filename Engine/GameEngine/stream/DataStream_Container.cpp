#include "stream/DataStream_Container.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/Blowfish.h"
#include "core/EngineHeap.h"
#include "stream/ContainerChunkCache.h"
#include "stream/ContainerChunkCodec.h"
#include "stream/ContainerChunkFetch.h"
#include "stream/ContainerChunkWork.h"
#include "stream/ContainerFormat.h"
#include "stream/DataStreamContainerImpl.h"
#include "stream/DataStreamNull.h"
#include "core/LittleEndian.h"

namespace {

uint64_t WriteSome(DataStream& stream, uint64_t offset, const void* data, uint32_t size) {
    DataStreamIORequest request;
    request.mpBuffer = const_cast<void*>(data);
    request.mSize = size;
    request.mOffset = offset;
    stream.Write(request);
    return request.mBytesDone;
}

uint64_t StreamSize(DataStream& stream) {
    DataStreamInfo info;
    stream.GetInfo(info);
    return info.mSize;
}

DataStream_Container* AsContainer(const Ptr<DataStream>& stream) {
    return dynamic_cast<DataStream_Container*>(stream.get());
}

constexpr size_t kEncodeGroup = 32;

struct EncodeGroup {
    uint32_t mWindow;
    bool mbCompress;
    bool mbEncipher;
    uint8_t* mpInputs = nullptr;
    uint8_t* mpOutputs = nullptr;
    bool mbRead[kEncodeGroup] = {};
    uint32_t mLengths[kEncodeGroup] = {};
};

void EncodeChunk(void* context, size_t k) {
    EncodeGroup& g = *static_cast<EncodeGroup*>(context);
    if (!g.mbRead[k]) return;
    g.mLengths[k] = EncodeContainerChunk(g.mpOutputs + k * g.mWindow, g.mpInputs + k * g.mWindow, g.mWindow,
                                         g.mbCompress, g.mbEncipher);
}

} // namespace

// --- Writer

uint64_t DataStream_Container::WriteContainer(const Ptr<DataStream>& destination, const Ptr<DataStream>& source,
                                              uint64_t destinationOffset, uint32_t window, bool compress,
                                              bool encipher) {
    if (!destination || !source) return 0;
    const uint64_t payloadSize = StreamSize(*source);

    if (!compress && !encipher) {
        uint8_t header[kContainerPlainHeaderSize];
        WriteLE32(header, kContainerTagPlain);
        WriteLE64(header + 4, payloadSize);
        const uint64_t written = WriteSome(*destination, destinationOffset, header, sizeof header);
        if (written != sizeof header) return written;
        return written + source->CopyToStream(destination, destinationOffset + written, 0, payloadSize);
    }

    if (window == 0 || window > kContainerMaxWindow) return 0;
    const uint64_t chunkCount = (payloadSize + window - 1) / window;
    if (chunkCount > kContainerMaxChunks) return 0;
    if (encipher && !Blowfish::HasKey()) {
        ReportContainerKeyMissing();
        return 0;
    }

    const uint64_t headerSize = ContainerChunkedHeaderSize(chunkCount);
    std::vector<uint8_t> header(headerSize);
    // Groups of chunks: read in order, encoded in parallel, written in order.
    const size_t group = size_t(std::min<uint64_t>(kEncodeGroup, std::max<uint64_t>(chunkCount, 1)));
    EncodeGroup work{window, compress, encipher};
    work.mpInputs = static_cast<uint8_t*>(EngineHeap::Alloc(group * window * 2, 32));
    if (!work.mpInputs) return 0;
    work.mpOutputs = work.mpInputs + group * window;

    uint64_t at = headerSize;
    for (uint64_t first = 0; first < chunkCount; first += group) {
        const size_t count = size_t(std::min<uint64_t>(group, chunkCount - first));
        for (size_t k = 0; k < count; ++k) {
            const uint64_t j = first + k;
            const uint32_t take = uint32_t(std::min<uint64_t>(window, payloadSize - j * window));
            uint8_t* in = work.mpInputs + k * window;
            work.mbRead[k] = source->ReadSome(j * window, in, take) == take;
            std::memset(in + take, 0, window - take);
        }
        RunContainerChunkWork(count, EncodeChunk, &work);
        for (size_t k = 0; k < count; ++k) {
            WriteLE64(&header[12 + 8 * (first + k)], at);
            // A chunk whose read failed is stored empty.
            if (work.mbRead[k]) at += WriteSome(*destination, destinationOffset + at, work.mpOutputs + k * window, work.mLengths[k]);
        }
    }
    EngineHeap::Free(work.mpInputs);

    WriteLE32(&header[0], encipher ? kContainerTagEnciphered : kContainerTagCompressed);
    WriteLE32(&header[4], window);
    WriteLE32(&header[8], uint32_t(chunkCount));
    WriteLE64(&header[12 + 8 * chunkCount], at);
    WriteSome(*destination, destinationOffset, header.data(), uint32_t(headerSize));
    return at;
}

// --- Reader

void DataStream_Container::Open(Ptr<DataStream>& out, const Ptr<DataStream>& source, uint64_t offset,
                                uint64_t* storedSize) {
    out = nullptr;
    if (!source) return;
    uint8_t head[kContainerPlainHeaderSize];
    if (!source->ReadExact(offset, head, 4)) return;
    const uint32_t tag = ReadLE32(head);

    if (tag == kContainerTagPlain) {
        if (!source->ReadExact(offset + 4, head + 4, 8)) return;
        const uint64_t payloadSize = ReadLE64(head + 4);
        if (storedSize) *storedSize = payloadSize;
        // A window of size 0 would reach to the source's end, past the container.
        if (payloadSize == 0) {
            out = DataStreamNull::Create(source->mResourceAddress);
        } else {
            source->MakeSubStream(out, offset + kContainerPlainHeaderSize, payloadSize);
        }
        return;
    }

    if (!source->ReadExact(offset + 4, head + 4, 8)) return;
    ContainerChunkedHeader header{tag, ReadLE32(head + 4), ReadLE32(head + 8)};
    if (!IsAcceptableContainerHeader(header)) return;

    const uint32_t n = header.mChunkCount;
    const uint64_t sourceSize = StreamSize(*source);
    const uint64_t available = offset < sourceSize ? sourceSize - offset : 0;
    // A table the source cannot hold is refused before anything is sized by it.
    if (ContainerChunkedHeaderSize(n) > available) return;
    std::vector<uint64_t> offsets(size_t(n) + 1);
    std::vector<uint8_t> table(offsets.size() * 8);
    if (!source->ReadExact(offset + 12, table.data(), uint32_t(table.size()))) return;
    for (size_t i = 0; i < offsets.size(); ++i) offsets[i] = ReadLE64(&table[8 * i]);
    if (!IsValidContainerOffsetTable(offsets.data(), n, header.mWindow, available)) return;

    if (storedSize) *storedSize = offsets[n];
    auto* impl = new (std::nothrow) DataStreamContainerImpl(source, offset, header.mWindow, std::move(offsets),
                                                            tag == kContainerTagEnciphered);
    if (!impl) return;
    out = new DataStream_Container(impl, source->mResourceAddress, DataStreamWindow{});
    if (!out) {
        impl->AddRef();
        impl->Release();
    }
}

DataStream_Container::DataStream_Container(DataStreamContainerImpl* impl, const ResourceAddress& address,
                                           const DataStreamWindow& window)
    : DataStream(address), mpImpl(impl), mWindow(window) {
    mpImpl->AddRef();
    mpImpl->AddStream();
}

DataStream_Container::~DataStream_Container() {
    mpImpl->RemoveStream();
    mpImpl->Release();
}

namespace {

// One chunk of a read waiting for its fetch: decoded into the caller's buffer (whole
// chunks) or into a cache entry / temporary block whose part is copied afterwards.
struct PendingChunk {
    ContainerCacheEntry* mpEntry = nullptr;
    uint8_t* mpTemporary = nullptr;
    uint32_t mOffset = 0;
    uint32_t mSize = 0;
    uint8_t* mpDestination = nullptr;
};

constexpr size_t kBatch = 32;

bool FinishBatch(DataStreamContainerImpl& impl, ContainerChunkJob* jobs, PendingChunk* pending, size_t count,
                 int32_t priorityClass, float deadline) {
    const bool ok = FetchContainerChunks(impl, jobs, count, priorityClass, deadline);
    for (size_t j = 0; j < count; ++j) {
        const PendingChunk& p = pending[j];
        const uint8_t* decoded = p.mpEntry ? p.mpEntry->mpData : p.mpTemporary;
        if (decoded && jobs[j].mbOk) std::memcpy(p.mpDestination, decoded + p.mOffset, p.mSize);
        if (p.mpEntry) ContainerChunkCache::GiveBack(p.mpEntry, jobs[j].mbOk);
        EngineHeap::Free(p.mpTemporary);
    }
    return ok;
}

} // namespace

bool DataStream_Container::Read(DataStreamIORequest& request) {
    DataStreamContainerImpl& impl = *mpImpl;
    request.mBytesDone = 0;
    uint64_t position = request.mOffset;
    uint64_t remaining = request.mSize;
    if (!mWindow.Place(position, remaining)) return true;
    const uint64_t decodedSize = impl.GetDecodedSize();
    remaining = position < decodedSize ? std::min(remaining, decodedSize - position) : 0;
    if (remaining == 0) return true;

    const uint32_t window = impl.mWindow;
    uint32_t chunk = uint32_t(position / window);
    uint32_t within = uint32_t(position % window);
    uint8_t* out = static_cast<uint8_t*>(request.mpBuffer);
    ContainerChunkCache* cache = nullptr;

    const int32_t priorityClass = request.mPriorityClass;
    const float deadline = request.mDeadline;
    impl.mReadAhead.BeginRead(impl, position, remaining, priorityClass, deadline);

    ContainerChunkJob jobs[kBatch];
    PendingChunk pending[kBatch];
    size_t count = 0;
    bool ok = true;
    while (remaining) {
        const uint32_t take = uint32_t(std::min<uint64_t>(remaining, window - within));
        // A chunk read ahead that failed is fetched once more the ordinary way.
        if (!impl.CopyFromCache(chunk, within, take, out) &&
            impl.mReadAhead.Copy(impl, chunk, within, take, out, within + take == window, priorityClass,
                                 deadline) != ContainerReadAhead::kCopied) {
            jobs[count] = ContainerChunkJob{chunk, out, false};
            pending[count] = PendingChunk{};
            if (within != 0 || take != window) {
                // Part of a chunk: decode it whole into this thread's cache.
                if (!cache) cache = ContainerChunkCache::GetForThread();
                PendingChunk& p = pending[count];
                p.mpEntry = cache ? cache->TakeEntry(&impl, int32_t(chunk)) : nullptr;
                if (!p.mpEntry) p.mpTemporary = static_cast<uint8_t*>(EngineHeap::Alloc(window, 32));
                p.mOffset = within;
                p.mSize = take;
                p.mpDestination = out;
                jobs[count].mpOut = p.mpEntry ? p.mpEntry->mpData : p.mpTemporary;
                if (!jobs[count].mpOut) ok = false;
            }
            if (jobs[count].mpOut && ++count == kBatch) {
                ok = FinishBatch(impl, jobs, pending, count, priorityClass, deadline) && ok;
                count = 0;
            }
        }
        out += take;
        request.mBytesDone += take;
        remaining -= take;
        within = 0;
        ++chunk;
    }
    if (count) ok = FinishBatch(impl, jobs, pending, count, priorityClass, deadline) && ok;
    return ok;
}

bool DataStream_Container::Write(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    return false;
}

void DataStream_Container::GetInfo(DataStreamInfo& info) {
    info.mLane = 4;
    info.mSubLane = mpImpl->mSourceLane;
    info.mSize = mWindow.SizeWithin(mpImpl->GetDecodedSize());
}

void DataStream_Container::GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) {
    DataStreamWindow window;
    // A range at or past a bounded end is empty, which a window of size 0 cannot say.
    if (!mWindow.Compose(range.mOffset, range.mSize, window)) {
        out = DataStreamNull::Create(range.mAddress);
        return;
    }
    out = new DataStream_Container(mpImpl, range.mAddress, window);
}

// --- Queries

uint64_t DataStream_Container::EstimateStoredSize(const Ptr<DataStream>& stream, uint64_t offset, uint64_t size) {
    const DataStream_Container* container = AsContainer(stream);
    if (!container) return size;
    if (size == 0) return 0;
    const DataStreamContainerImpl& impl = *container->mpImpl;
    const uint32_t window = impl.mWindow;
    const uint64_t position = container->mWindow.mOffset + offset;
    uint64_t chunk = position / window;
    uint64_t within = position % window;
    uint64_t estimate = 0;
    for (; chunk < impl.GetChunkCount() && size; ++chunk, within = 0) {
        const uint64_t part = std::min<uint64_t>(window - within, size);
        estimate += part * impl.GetStoredLength(uint32_t(chunk)) / window;
        size -= part;
    }
    return estimate;
}

bool DataStream_Container::IsCompressed(const Ptr<DataStream>& stream) {
    const DataStream_Container* container = AsContainer(stream);
    return container && container->mpImpl->GetStoredSize() < container->mpImpl->GetDecodedSize();
}

bool DataStream_Container::IsEnciphered(const Ptr<DataStream>& stream) {
    const DataStream_Container* container = AsContainer(stream);
    return container && container->mpImpl->mbEnciphered;
}
