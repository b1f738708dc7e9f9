#include "resource/DataStreamCached.h"

#include "resource/DataStreamNull.h"

DataStreamCached::DataStreamCached(const Ptr<DataStream>& source, const WeakPtr<DataStream>& cache,
                                   const ResourceAddress& address, const DataStreamWindow& window)
    : DataStream(address), mpSource(source), mpCache(cache), mWindowOffset(window.mOffset), mWindowSize(window.mSize) {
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
    DataStream* cache = mpCache.Get();
    const bool fromCache = cache && r.mOffset <= mCachedSize && r.mSize <= mCachedSize - r.mOffset;
    const bool ok = fromCache ? cache->Read(r) : mpSource->Read(r);
    request.mBytesDone = r.mBytesDone;
    return ok;
}

bool DataStreamCached::Write(DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    request.mBytesDone = 0;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return true;
    const bool ok = mpSource->Write(r);
    request.mBytesDone = r.mBytesDone;
    if (ok) {
        mCachedSize = 0;
        mpCache = nullptr;
    }
    return ok;
}

void DataStreamCached::GetInfo(DataStreamInfo& info) {
    mpSource->GetInfo(info);
    info.mSize = GetWindow().SizeWithin(info.mSize);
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
        out = new DataStreamCached(mpSource, mpCache, range.mAddress, window);
        return;
    }
    DataStreamRange onSource;
    onSource.mAddress = range.mAddress;
    onSource.mOffset = window.mOffset;
    onSource.mSize = window.mSize;
    // Held here: out may be the last holder of this stream, and with it of the source.
    const Ptr<DataStream> source = mpSource;
    source->GetSubStream(out, onSource);
}

void DataStreamCached::ReadAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return callback.Complete(true, 0);
    mpSource->ReadAsync(callback, r);
}

void DataStreamCached::WriteAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return callback.Complete(true, 0);
    mpSource->WriteAsync(callback, r);
}

void DataStreamCached::CopyAsync(const DataStreamCallback& callback, const DataStreamCopyRequest& request) {
    DataStreamCopyRequest r = request;
    if (!GetWindow().Place(r.mSourceOffset, r.mSize)) return callback.Complete(true, 0);
    mpSource->CopyAsync(callback, r);
}
