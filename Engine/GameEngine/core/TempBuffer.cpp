#include "core/TempBuffer.h"

#include "core/EngineHeap.h"
#include "core/ThreadScratch.h"

TempBuffer::TempBuffer(size_t size, size_t alignment)
    : mpData(nullptr), mSize(size), mMark(ThreadScratch::GetMark()), mFromScratch(false) {
    mpData = ThreadScratch::Alloc(size, alignment);
    if (mpData) {
        mFromScratch = true;
    } else {
        mpData = EngineHeap::Alloc(size, alignment > 32 ? alignment : 32);
    }
}

TempBuffer::~TempBuffer() {
    if (mFromScratch) ThreadScratch::SetMark(mMark);
    else EngineHeap::Free(mpData);
}
