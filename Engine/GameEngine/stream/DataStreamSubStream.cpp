#include "stream/DataStreamSubStream.h"

#include "stream/DataStreamNull.h"

bool DataStreamSubStream::Read(DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    request.mBytesDone = 0;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return true;
    const bool ok = mpParent->Read(r);
    request.mBytesDone = r.mBytesDone;
    return ok;
}

bool DataStreamSubStream::Write(DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    request.mBytesDone = 0;
    if (!GetWindow().Place(r.mOffset, r.mSize)) return true;
    const bool ok = mpParent->Write(r);
    request.mBytesDone = r.mBytesDone;
    return ok;
}

bool DataStreamSubStream::Copy(DataStreamCopyRequest& request) {
    DataStreamCopyRequest r = request;
    request.mBytesCopied = 0;
    if (!GetWindow().Place(r.mSourceOffset, r.mSize)) return true;
    const bool ok = mpParent->Copy(r);
    request.mBytesCopied = r.mBytesCopied;
    return ok;
}

void DataStreamSubStream::GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) {
    if (range.mAddress == mResourceAddress && range.mOffset == 0 && range.mSize == 0) {
        out = this;
        return;
    }
    DataStreamWindow window;
    if (!GetWindow().Compose(range.mOffset, range.mSize, window)) {
        out = DataStreamNull::Create(range.mAddress);
        return;
    }
    out = new DataStreamSubStream(mpParent, range.mAddress, window);
}
