#include "stream/DataStreamAppendStream.h"

#include <algorithm>
#include <new>

namespace {

// Grows by max(10, capacity) when full; false when memory runs out.
bool PushPart(std::vector<Ptr<DataStream>>& parts, const Ptr<DataStream>& part) {
    try {
        if (parts.size() == parts.capacity()) parts.reserve(parts.capacity() + std::max<size_t>(10, parts.capacity()));
        parts.push_back(part);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

} // namespace

bool DataStreamAppendStream::AddPart(const Ptr<DataStream>& stream) {
    if (!stream) return true;
    if (auto* joined = dynamic_cast<DataStreamAppendStream*>(stream.get())) {
        for (const Ptr<DataStream>& part : joined->mStreams)
            if (!PushPart(mStreams, part)) return false;
        return true;
    }
    return PushPart(mStreams, stream);
}

uint64_t DataStreamAppendStream::PartSize(int32_t index) { return mStreams[index]->GetSize(); }

int32_t DataStreamAppendStream::Locate(uint64_t& offset) {
    int32_t index = 0;
    for (; index + 1 < int32_t(mStreams.size()); ++index) {
        const uint64_t size = PartSize(index);
        if (offset < size) break;
        offset -= size;
    }
    return index;
}

bool DataStreamAppendStream::Read(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    if (mStreams.empty()) return true;
    uint64_t local = request.mOffset;
    uint32_t done = 0;
    uint32_t remaining = request.mSize;
    for (int32_t i = Locate(local); i < int32_t(mStreams.size()) && remaining > 0; ++i, local = 0) {
        const uint64_t size = PartSize(i);
        if (size <= local) continue;
        DataStreamIORequest piece;
        piece.mpBuffer = static_cast<char*>(request.mpBuffer) + done;
        piece.mSize = uint32_t(std::min<uint64_t>(remaining, size - local));
        piece.mOffset = local;
        const bool ok = mStreams[i]->Read(piece);
        const uint32_t got = std::min(piece.mBytesDone, piece.mSize);
        done += got;
        remaining -= got;
        if (!ok || got != piece.mSize) {
            request.mBytesDone = done;
            return false;
        }
    }
    request.mBytesDone = done;
    return true;
}

bool DataStreamAppendStream::Write(DataStreamIORequest& request) {
    request.mBytesDone = 0;
    return false;
}

void DataStreamAppendStream::GetInfo(DataStreamInfo& info) {
    uint64_t total = 0;
    for (const Ptr<DataStream>& part : mStreams) total += part->GetSize();
    info.mSize = total;
    info.mLane = kDataStreamLaneDerived;
    if (!mStreams.empty()) {
        DataStreamInfo first;
        mStreams[0]->GetInfo(first);
        info.mSubLane = first.mLane == kDataStreamLaneDerived ? first.mSubLane : first.mLane;
    }
}

bool DataStreamAppendStream::Copy(DataStreamCopyRequest& request) {
    request.mBytesCopied = 0;
    if (!request.mpDestination) return false;
    if (mStreams.empty()) return true;
    uint64_t local = request.mSourceOffset;
    uint64_t copied = 0;
    uint64_t remaining = request.mSize;
    for (int32_t i = Locate(local); i < int32_t(mStreams.size()) && remaining > 0; ++i, local = 0) {
        const uint64_t size = PartSize(i);
        if (size <= local) continue;
        DataStreamCopyRequest piece;
        piece.mpDestination = request.mpDestination;
        piece.mDestinationOffset = request.mDestinationOffset + copied;
        piece.mSourceOffset = local;
        piece.mSize = std::min(remaining, size - local);
        piece.mbEnd = request.mbEnd && piece.mSize == remaining;
        piece.mPriorityClass = request.mPriorityClass;
        piece.mDeadline = request.mDeadline;
        const bool ok = mStreams[i]->Copy(piece);
        const uint64_t put = std::min(piece.mBytesCopied, piece.mSize);
        copied += put;
        remaining -= put;
        if (!ok || put != piece.mSize) {
            request.mBytesCopied = copied;
            return false;
        }
    }
    request.mBytesCopied = copied;
    return true;
}

void DataStreamAppendStream::Append(Ptr<DataStream>& out, const Ptr<DataStream>& other) {
    Ptr<DataStreamAppendStream> joined = new DataStreamAppendStream(mResourceAddress);
    bool ok = joined != nullptr;
    for (int32_t i = 0; ok && i < int32_t(mStreams.size()); ++i) ok = joined->AddPart(mStreams[i]);
    if (!ok || !joined->AddPart(other)) joined = nullptr;
    out = joined;
}
