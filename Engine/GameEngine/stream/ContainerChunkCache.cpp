#include "stream/ContainerChunkCache.h"

#include <atomic>
#include <new>

#include "core/EngineHeap.h"
#include "core/ThreadLocalSlot.h"
#include "stream/DataStreamContainerImpl.h"

namespace {

std::atomic<int> gLiveCaches{0};

void DestroyCache(void* cache) { delete static_cast<ContainerChunkCache*>(cache); }

// The thread's cache; its destructor runs when the thread ends.
ThreadLocalSlot gThreadCache(DestroyCache);

} // namespace

ContainerChunkCache* ContainerChunkCache::GetForThread() {
    if (!gThreadCache.Get()) CreateForThread();
    return static_cast<ContainerChunkCache*>(gThreadCache.Get());
}

bool ContainerChunkCache::CreateForThread() {
    if (gThreadCache.Get()) return true;
    ContainerChunkCache* cache = new (std::nothrow) ContainerChunkCache();
    if (!cache) return false;
    if (!cache->Init() || !gThreadCache.Set(cache)) {
        delete cache;
        return false;
    }
    return true;
}

void ContainerChunkCache::DestroyForThread() {
    delete static_cast<ContainerChunkCache*>(gThreadCache.Get());
    gThreadCache.Set(nullptr);
}

int ContainerChunkCache::GetLiveCount() { return gLiveCaches.load(); }

bool ContainerChunkCache::Init() {
    mpBlock = static_cast<uint8_t*>(EngineHeap::Alloc(size_t(kEntryCount) * kEntrySize, 32));
    if (!mpBlock) return false;
    for (int i = 0; i < kEntryCount; ++i) {
        mEntries[i].mpData = mpBlock + size_t(i) * kEntrySize;
        mEntries[i].mpCache = this;
        PushBackLocked(&mEntries[i]);
    }
    ++gLiveCaches;
    return true;
}

ContainerChunkCache::~ContainerChunkCache() {
    if (!mpBlock) return;
    // Take each entry off the list first, then unpublish it under its state's lock: the
    // cache lock is never held while a state lock is taken.
    for (ContainerCacheEntry& entry : mEntries) {
        {
            std::lock_guard guard(mLock);
            if (entry.mbInList) UnlinkLocked(&entry);
        }
        if (DataStreamContainerImpl* impl = entry.mpImpl) {
            impl->Unpublish(entry.mChunkIndex, &entry);
            entry.mpImpl = nullptr;
            entry.mChunkIndex = -1;
            impl->Release();
        }
    }
    EngineHeap::Free(mpBlock);
    --gLiveCaches;
}

ContainerCacheEntry* ContainerChunkCache::TakeEntry(DataStreamContainerImpl* impl, int32_t chunk) {
    ContainerCacheEntry* entry;
    {
        std::lock_guard guard(mLock);
        entry = mpFirst;
        if (!entry) return nullptr;
        UnlinkLocked(entry);
    }
    // Off the list, the entry is ours; readers of its old chunk copy under the old
    // state's lock, so once it is unpublished nobody reads its data any more.
    DataStreamContainerImpl* old = entry->mpImpl;
    if (old) old->Unpublish(entry->mChunkIndex, entry);
    impl->AddRef();
    entry->mpImpl = impl;
    entry->mChunkIndex = chunk;
    if (old) old->Release();
    return entry;
}

void ContainerChunkCache::GiveBack(ContainerCacheEntry* entry, bool filled) {
    DataStreamContainerImpl* impl = entry->mpImpl;
    const bool published = filled && impl && impl->Publish(entry->mChunkIndex, entry);
    if (!published && impl) {
        entry->mpImpl = nullptr;
        entry->mChunkIndex = -1;
        impl->Release();
    }
    ContainerChunkCache* cache = entry->mpCache;
    std::lock_guard guard(cache->mLock);
    if (published) {
        cache->PushBackLocked(entry);
    } else {
        cache->PushFrontLocked(entry);
    }
}

void ContainerChunkCache::Touch(ContainerCacheEntry* entry) {
    ContainerChunkCache* cache = entry->mpCache;
    std::lock_guard guard(cache->mLock);
    if (!entry->mbInList || entry == cache->mpLast) return;
    cache->UnlinkLocked(entry);
    cache->PushBackLocked(entry);
}

bool ContainerChunkCache::Evict(ContainerCacheEntry* entry) {
    ContainerChunkCache* cache = entry->mpCache;
    std::lock_guard guard(cache->mLock);
    // An entry off its list belongs to a reader, which drops the state itself.
    if (!entry->mbInList) return false;
    cache->UnlinkLocked(entry);
    entry->mpImpl = nullptr;
    entry->mChunkIndex = -1;
    cache->PushFrontLocked(entry);
    return true;
}

void ContainerChunkCache::PushBackLocked(ContainerCacheEntry* entry) {
    entry->mpPrev = mpLast;
    entry->mpNext = nullptr;
    if (mpLast) {
        mpLast->mpNext = entry;
    } else {
        mpFirst = entry;
    }
    mpLast = entry;
    entry->mbInList = true;
    ++mCount;
}

void ContainerChunkCache::PushFrontLocked(ContainerCacheEntry* entry) {
    entry->mpPrev = nullptr;
    entry->mpNext = mpFirst;
    if (mpFirst) {
        mpFirst->mpPrev = entry;
    } else {
        mpLast = entry;
    }
    mpFirst = entry;
    entry->mbInList = true;
    ++mCount;
}

void ContainerChunkCache::UnlinkLocked(ContainerCacheEntry* entry) {
    (entry->mpPrev ? entry->mpPrev->mpNext : mpFirst) = entry->mpNext;
    (entry->mpNext ? entry->mpNext->mpPrev : mpLast) = entry->mpPrev;
    entry->mpPrev = entry->mpNext = nullptr;
    entry->mbInList = false;
    --mCount;
}
