#include "stream/DataStreamNull.h"

Ptr<DataStream> DataStreamNull::Create(const ResourceAddress& address) {
    return Ptr<DataStream>(new DataStreamNull(address));
}

Ptr<DataStream> DataStreamNull::CreateForName(const Symbol& name) {
    return Create(ResourceAddress(name, kAddressMemory));
}

bool DataStreamNull::Read(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    return true;
}

bool DataStreamNull::Write(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    return true;
}

void DataStreamNull::GetInfo(DataStreamInfo& info) {
    info.mSize = 0;
    info.mLane = kDataStreamLaneMemory;
}
