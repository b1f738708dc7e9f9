#include "stream/DataStreamCached.h"

#include "stream/DataStreamNull.h"

DataStreamCached::DataStreamCached(const Ptr<DataStream>& source, const WeakPtr<DataStream>& cache,
                                   const ResourceAddress& address, const DataStreamWindow& window)
    : DataStreamWindowed(source, address, window), mpCache(cache) {
    if (DataStream* c = mpCache.Get()) mCachedSize = c->GetSize();
}

Ptr<DataStream> DataStreamCached::Create(const WeakPtr<DataStream>& cache, const Ptr<DataStream>& source) {
    if (!source || !cache.Get()) return source;
    return Ptr<DataStream>(new DataStreamCached(source, cache, source->mResourceAddress, DataStreamWindow{}));
}

bool DataStreamCached::Read(DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    request.mBytesDone = 0;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return true;
    // Held for the read: the cache's owner may let it go on another thread meanwhile.
    const Ptr<DataStream> cache = DataStream::TryRetain(mpCache.Get());
    const bool fromCache = cache && r.mOffset <= mCachedSize && r.mSize <= mCachedSize - r.mOffset;
    const bool ok = fromCache ? cache->Read(r) : mpParent->Read(r);
    request.mBytesDone = r.mBytesDone;
    return ok;
}

bool DataStreamCached::Write(DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    request.mBytesDone = 0;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return true;
    const bool ok = mpParent->Write(r);
    request.mBytesDone = r.mBytesDone;
    if (ok) {
        mCachedSize = 0;
        mpCache = nullptr;
    }
    return ok;
}

void DataStreamCached::GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) {
    if (range.mAddress == mResourceAddress && range.mOffset == 0 && range.mSize == 0) {
        out = this;
        return;
    }
    DataStreamWindow window;
    if (!GetWindow().Compose(range.mOffset, range.mSize, window)) {
        out = DataStreamNull::Create(range.mAddress);
        return;
    }
    if (mpCache.Get()) {
        out = new DataStreamCached(mpParent, mpCache, range.mAddress, window);
        return;
    }
    DataStreamRange onSource;
    onSource.mAddress = range.mAddress;
    onSource.mOffset = window.mOffset;
    onSource.mSize = window.mSize;
    // Held here: out may be the last holder of this stream, and with it of the source.
    const Ptr<DataStream> source = mpParent;
    source->GetSubStream(out, onSource);
}
