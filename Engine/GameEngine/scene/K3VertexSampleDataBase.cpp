#include "scene/K3VertexSampleDataBase.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "core/BlockPool.h"
#include "core/K3Allocator.h"

namespace {

BlockPool& Pool() {
    static BlockPool sPool(false, "K3VertexSampleDataBase", sizeof(K3VertexSampleDataBase), 512, 512, -2);
    return sPool;
}

K3Allocator* DefaultAllocator() {
    static K3HeapAllocator sAllocator;
    return &sAllocator;
}

int32_t gLiveCount = 0;

} // namespace

K3VertexSampleDataBase::K3VertexSampleDataBase(K3Allocator* allocator)
    : mpAllocator(allocator ? allocator : DefaultAllocator()) {}

K3VertexSampleDataBase::~K3VertexSampleDataBase() {
    if (mpData) mpAllocator->Free(mpData);
}

K3VertexSampleDataBase* K3VertexSampleDataBase::Create(K3Allocator* allocator) {
    void* block = Pool().Alloc(sizeof(K3VertexSampleDataBase), "K3VertexSampleDataBase");
    if (!block) return nullptr;
    ++gLiveCount;
    return new (block) K3VertexSampleDataBase(allocator);
}

int32_t K3VertexSampleDataBase::AdjustRefCount(int32_t delta) {
    mRefCount += delta;
    if (mRefCount == 0) {
        this->~K3VertexSampleDataBase();
        Pool().Free(this);
        --gLiveCount;
    }
    return delta;
}

bool K3VertexSampleDataBase::Resize(int32_t n) {
    if (n == mNumVerts) return true;
    if (n < 0 || mVertSize < 0) return false;
    const uint64_t bytes = uint64_t(n) * uint64_t(mVertSize);
    if (bytes > 0xFFFFFFFFull) return false;
    void* data = nullptr;
    if (bytes) {
        data = mpAllocator->Alloc(size_t(bytes));
        if (!data) return false;
        std::memset(data, 0, size_t(bytes));
        if (mpData) std::memcpy(data, mpData, size_t(std::min(n, mNumVerts)) * size_t(mVertSize));
    }
    if (mpData) mpAllocator->Free(mpData);
    mpData = data;
    mNumVerts = n;
    return true;
}

int32_t K3VertexSampleDataBase::GetLiveCount() { return gLiveCount; }
