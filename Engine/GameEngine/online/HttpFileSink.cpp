#include "online/HttpFileSink.h"

#include <algorithm>

#include "core/NumberText.h"
#include "core/Symbol.h"
#include "resource/ResourceConcreteLocation.h"
#include "stream/DataStream.h"

HttpFileSink::HttpFileSink(const Ptr<ResourceConcreteLocation>& location, const String& fileName, int64_t expectedSize)
    : mLocation(location), mFileName(fileName), mExpectedSize(expectedSize) {
    mDigestState.Init();
}

HttpFileSink::~HttpFileSink() {
    Finish();
}

uint64_t HttpFileSink::Limit() const {
    if (mExpectedSize > 0)
        return std::min<uint64_t>(kMaxFileBytes, uint64_t(mExpectedSize) * 2);
    return kMaxFileBytes;
}

void HttpFileSink::Restart() {
    mStream = nullptr;
    mOffset = 0;
    mDigestState.Init();
}

uint64_t HttpFileSink::PrepareResume() {
    if (!mLocation)
        return 0;
    mStream = mLocation->OpenResource(Symbol(mFileName), 3, 0);
    if (!mStream)
        return 0;
    DataStreamInfo info;
    mStream->GetInfo(info);
    uint8_t block[512];
    uint64_t done = 0;
    while (done < info.mSize) {
        DataStreamIORequest request;
        request.mpBuffer = block;
        request.mSize = uint32_t(std::min<uint64_t>(sizeof block, info.mSize - done));
        request.mOffset = done;
        if (!mStream->Read(request) || request.mBytesDone == 0)
            break;
        mDigestState.Update(block, request.mBytesDone);
        done += request.mBytesDone;
    }
    if (info.mSize == 0 || done != info.mSize) {
        Restart();
        return 0;
    }
    mOffset = info.mSize;
    return info.mSize;
}

void HttpFileSink::Finish() {
    if (!mStream)
        return;
    mStream = nullptr;
    uint8_t digest[MD5Context::kDigestSize];
    mDigestState.Final(digest);
    mDigest = BytesToHexString(digest, sizeof digest);
}

size_t HttpFileSink::Write(const char* data, size_t size, size_t count, void* context) {
    auto* sink = static_cast<HttpFileSink*>(context);
    size_t n = 0;
    if (__builtin_mul_overflow(size, count, &n) || n > sink->Limit() - std::min(sink->mOffset, sink->Limit())) {
        sink->mTooLarge = true;
        return 0;
    }
    if (!sink->mStream && !sink->mFailed) {
        if (sink->mLocation)
            sink->mStream = sink->mLocation->CreateResource(sink->mFileName, 2);
        if (!sink->mStream)
            sink->mFailed = true;
    }
    if (!sink->mStream)
        return 0;
    DataStreamIORequest request;
    request.mpBuffer = const_cast<char*>(data);
    request.mOffset = sink->mOffset;
    size_t written = 0;
    request.mSize = uint32_t(n); // n is within the limit, below 2 GiB
    if (sink->mStream->Write(request))
        written = request.mBytesDone;
    sink->mOffset += written;
    sink->mDigestState.Update(data, written);
    return written;
}
