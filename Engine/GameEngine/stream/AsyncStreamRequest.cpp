#include "stream/AsyncStreamRequest.h"

#include "core/BlockPool.h"

namespace {

BlockPool& RequestPool() {
    static BlockPool pool(false, "AsyncStreamRequest", sizeof(AsyncStreamRequest), 64, 64, -2);
    return pool;
}

} // namespace

AsyncStreamRequest::~AsyncStreamRequest() {
    AsyncHeap::FreeOwnerList(mBlocks);
    AsyncHeap::Free(mpRawChunk);
}

void* AsyncStreamRequest::operator new(size_t size) noexcept { return RequestPool().Alloc(size, "AsyncStreamRequest"); }

void AsyncStreamRequest::operator delete(void* block) noexcept { RequestPool().Free(block); }
