#include "stream/DataStreamContainerImpl.h"

#include <cstring>

#include "stream/ContainerChunkCache.h"

namespace {

int32_t LaneOf(const Ptr<DataStream>& source) {
    DataStreamInfo info;
    source->GetInfo(info);
    return info.mLane == 4 ? info.mSubLane : info.mLane;
}

} // namespace

DataStreamContainerImpl::DataStreamContainerImpl(const Ptr<DataStream>& source, uint64_t baseOffset,
                                                 uint32_t window, std::vector<uint64_t>&& offsets,
                                                 bool enciphered)
    : mpSource(source), mSourceLane(LaneOf(source)), mBaseOffset(baseOffset), mWindow(window),
      mChunkOffsets(std::move(offsets)), mbEnciphered(enciphered),
      mCachedChunks(mChunkOffsets.size() - 1, nullptr) {}

void DataStreamContainerImpl::Release() {
    if (mRefCount.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void DataStreamContainerImpl::RemoveStream() {
    if (mStreamCount.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    // The last stream: nobody will read what is queued ahead, and every cached chunk of
    // this container goes back to its cache.
    mReadAhead.DropQueued();
    // The caller still holds a reference, so the releases below never delete us.
    std::lock_guard guard(mLock);
    for (ContainerCacheEntry*& entry : mCachedChunks) {
        if (!entry) continue;
        ContainerCacheEntry* evicted = entry;
        entry = nullptr;
        if (ContainerChunkCache::Evict(evicted)) Release();
    }
}

bool DataStreamContainerImpl::CopyFromCache(uint32_t chunk, uint32_t offset, uint32_t size, void* out) {
    std::lock_guard guard(mLock);
    ContainerCacheEntry* entry = mCachedChunks[chunk];
    if (!entry) return false;
    std::memcpy(out, entry->mpData + offset, size);
    ContainerChunkCache::Touch(entry);
    return true;
}

bool DataStreamContainerImpl::Publish(int32_t chunk, ContainerCacheEntry* entry) {
    std::lock_guard guard(mLock);
    if (mCachedChunks[chunk] || mStreamCount.load(std::memory_order_relaxed) == 0) return false;
    mCachedChunks[chunk] = entry;
    return true;
}

void DataStreamContainerImpl::Unpublish(int32_t chunk, ContainerCacheEntry* entry) {
    std::lock_guard guard(mLock);
    if (chunk >= 0 && mCachedChunks[chunk] == entry) mCachedChunks[chunk] = nullptr;
}
