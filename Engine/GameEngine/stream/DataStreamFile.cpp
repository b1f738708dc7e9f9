#include "stream/DataStreamFile.h"

#include "stream/DataStreamNull.h"

Ptr<DataStream> DataStreamFile::Open(const String& path, unsigned access, int creation) {
    plat::PlatformFile file = plat::PlatformFile::Open(path.c_str(), access, creation);
    if (!file.IsOpen()) return nullptr;
    return new DataStreamFile(ResourceAddress(path, kAddressFile), std::move(file), DataStreamWindow());
}

Ptr<DataStream> DataStreamFile::CreateTemporary(const ResourceAddress& address) {
    plat::PlatformFile file = plat::PlatformFile::CreateTemporary();
    if (!file.IsOpen()) return nullptr;
    return new DataStreamFile(address, std::move(file), DataStreamWindow());
}

bool DataStreamFile::Read(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    uint64_t offset = request.mOffset;
    uint32_t size = request.mSize;
    if (!mWindow.Place(offset, size)) return true;
    size_t done = 0;
    const bool ok = mFile.ReadAt(offset, request.mpBuffer, size, &done);
    request.mBytesDone = uint32_t(done);
    return ok;
}

bool DataStreamFile::Write(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    uint64_t offset = request.mOffset;
    uint32_t size = request.mSize;
    if (!mWindow.Place(offset, size)) return true;
    size_t done = 0;
    const bool ok = mFile.WriteAt(offset, request.mpBuffer, size, &done);
    request.mBytesDone = uint32_t(done);
    return ok;
}

void DataStreamFile::GetInfo(DataStreamInfo& info) {
    uint64_t fileSize = 0;
    if (!mFile.GetSize(&fileSize)) return;
    info.mLane = kDataStreamLaneFile;
    info.mSize = mWindow.SizeWithin(fileSize);
}

void DataStreamFile::GetSubStream(Ptr<DataStream>& out, const DataStreamRange& range) {
    DataStreamWindow composed;
    if (!mWindow.Compose(range.mOffset, range.mSize, composed)) {
        // Past a bounded end: the same empty stream a window of any other stream gives.
        out = DataStreamNull::Create(range.mAddress);
        return;
    }
    plat::PlatformFile duplicate = mFile.Duplicate();
    if (!duplicate.IsOpen()) {
        DataStream::GetSubStream(out, range);
        return;
    }
    out = new DataStreamFile(range.mAddress, std::move(duplicate), composed);
}
