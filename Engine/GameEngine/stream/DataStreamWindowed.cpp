#include "stream/DataStreamWindowed.h"

void DataStreamWindowed::GetInfo(DataStreamInfo& info) {
    mpParent->GetInfo(info);
    info.mSize = mWindow.SizeWithin(info.mSize);
}

void DataStreamWindowed::ReadAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    if (!mWindow.Place(r.mOffset, r.mSize)) return callback.Complete(true, 0);
    mpParent->ReadAsync(callback, r);
}

void DataStreamWindowed::WriteAsync(const DataStreamCallback& callback, const DataStreamIORequest& request) {
    DataStreamIORequest r = request;
    if (!mWindow.Place(r.mOffset, r.mSize)) return callback.Complete(true, 0);
    mpParent->WriteAsync(callback, r);
}

void DataStreamWindowed::CopyAsync(const DataStreamCallback& callback, const DataStreamCopyRequest& request) {
    DataStreamCopyRequest r = request;
    if (!mWindow.Place(r.mSourceOffset, r.mSize)) return callback.Complete(true, 0);
    mpParent->CopyAsync(callback, r);
}
