#pragma once
// The state shared by every container stream over one stored chunked container: the
// source, the window, the validated offset table and which cache entry holds each
// decoded chunk. Held by references from streams and cache entries; the source lives
// as long as the state.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/Ptr.h"
#include "stream/ContainerReadAhead.h"
#include "stream/DataStream.h"

struct ContainerCacheEntry;

class DataStreamContainerImpl {
public:
    // offsets: the n + 1 validated offsets (moved in).
    DataStreamContainerImpl(const Ptr<DataStream>& source, uint64_t baseOffset, uint32_t window,
                            std::vector<uint64_t>&& offsets, bool enciphered);
    DataStreamContainerImpl(const DataStreamContainerImpl&) = delete;
    DataStreamContainerImpl& operator=(const DataStreamContainerImpl&) = delete;

    void AddRef() { mRefCount.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the state when the last reference goes.
    void Release();

    // Stream count: streams alive on the state. The last one to go releases the chunks
    // cached for it.
    void AddStream() { mStreamCount.fetch_add(1, std::memory_order_relaxed); }
    void RemoveStream();

    uint32_t GetChunkCount() const { return uint32_t(mChunkOffsets.size() - 1); }
    uint64_t GetStoredLength(uint32_t chunk) const { return mChunkOffsets[chunk + 1] - mChunkOffsets[chunk]; }
    // Decoded bytes: W * n.
    uint64_t GetDecodedSize() const { return uint64_t(mWindow) * GetChunkCount(); }
    // The container's stored size (offset[n]).
    uint64_t GetStoredSize() const { return mChunkOffsets.back(); }

    // Copies size bytes at offset within the chunk when a cache entry holds it, and
    // marks that entry used. False when no entry holds it.
    bool CopyFromCache(uint32_t chunk, uint32_t offset, uint32_t size, void* out);
    // Makes entry the holder of chunk unless another holds it or no stream is left.
    bool Publish(int32_t chunk, ContainerCacheEntry* entry);
    // Clears the chunk's slot when entry holds it.
    void Unpublish(int32_t chunk, ContainerCacheEntry* entry);

    const Ptr<DataStream> mpSource;
    const int32_t mSourceLane;
    const uint64_t mBaseOffset;
    const uint32_t mWindow;
    const std::vector<uint64_t> mChunkOffsets;
    const bool mbEnciphered;
    ContainerReadAhead mReadAhead;

private:
    ~DataStreamContainerImpl() = default;

    std::atomic<int32_t> mRefCount{0};
    std::atomic<int32_t> mStreamCount{0};
    std::mutex mLock; // guards mCachedChunks
    std::vector<ContainerCacheEntry*> mCachedChunks;
};
