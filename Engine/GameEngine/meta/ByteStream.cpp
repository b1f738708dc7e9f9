#include "meta/ByteStream.h"

#include <cstring>

Ptr<ByteStream> ByteStream::Create() {
    auto* s = new ByteStream();
    s->mpBlock = std::make_shared<std::vector<uint8_t>>();
    return Ptr<ByteStream>(s);
}

Ptr<ByteStream> ByteStream::FromBytes(const void* bytes, size_t n) {
    Ptr<ByteStream> s = Create();
    if (n && !s->Write(bytes, n)) return nullptr;
    return s;
}

Ptr<ByteStream> ByteStream::GetSubStream(uint64_t offset, uint64_t size) const {
    if (offset > mSize) return nullptr;
    auto* s = new ByteStream();
    s->mpBlock = mpBlock;
    s->mOffset = mOffset + offset;
    s->mSize = size < mSize - offset ? size : mSize - offset;
    s->mbWindow = true;
    return Ptr<ByteStream>(s);
}

bool ByteStream::Write(const void* bytes, size_t n) {
    if (mbWindow || (!bytes && n)) return false;
    if (!n) return true;
    const auto* p = static_cast<const uint8_t*>(bytes);
    mpBlock->insert(mpBlock->end(), p, p + n);
    mSize = mpBlock->size();
    return true;
}

void PtrModifyRefCount(ByteStream* stream, int delta) {
    stream->mRefCount += delta;
    if (stream->mRefCount <= 0) delete stream;
}
