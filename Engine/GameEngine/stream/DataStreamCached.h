#pragma once
// DataStreamCached: a window onto a source stream whose reads come from a second
// stream, the cache (a copy of the source at the same offsets), while the cache lives
// and covers the whole request. The cache is held weakly: its owner decides its life,
// and once it dies, or after any write, every read goes to the source. Info and the
// asynchronous transfers go straight to the source (the window's parent): they neither
// use nor drop the cache. As safe to use from several threads as the source and the cache;
// a read holds the cache with a counted reference while it reads from it.
#include "core/WeakPtr.h"
#include "stream/DataStreamWindowed.h"

class DataStreamCached final : public DataStreamWindowed {
public:
    DataStreamCached(const Ptr<DataStream>& source, const WeakPtr<DataStream>& cache, const ResourceAddress& address,
                     const DataStreamWindow& window);

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamCached"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    // The source itself when the holder is empty or its stream is gone; else a cached
    // stream over the whole source with the source's address.
    static Ptr<DataStream> Create(const WeakPtr<DataStream>& cache, const Ptr<DataStream>& source);

    // From the cache when it lives and the request (moved into the window) ends at or
    // below the cached size; else from the source.
    bool Read(DataStreamIORequest& request) override;
    // To the source; a successful write drops the cache for good.
    bool Write(DataStreamIORequest& request) override;
    // While the cache lives, a cached stream on the composed window sharing source and
    // cache; afterwards the source's own window. A null stream when the range starts
    // at or past a bounded end.
    void GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) override;

    WeakPtr<DataStream> mpCache;
    uint64_t mCachedSize = 0; // the cache's size when this stream was made; 0 after a write
};
