#include "renderdevice/K3VertexSampleDataBase.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "core/BlockPool.h"
#include "core/K3Allocator.h"
#include "core/Vector.h"
#include "core/EngineHeap.h"
#include "meta/BinaryBuffer.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "meta/MetaStream_JSON.h"

namespace {

// The arithmetic's view of a sample.
constexpr int32_t kSampleBytes = 12;
static_assert(sizeof(Vector3) == kSampleBytes, "a plain sample array is packed float triples");

BlockPool& Pool() {
    static BlockPool sPool(false, "K3VertexSampleDataBase", sizeof(K3VertexSampleDataBase), 512, 512, -2);
    return sPool;
}

int32_t gLiveCount = 0;

// op(d, s) on n float triples: four samples a step, then the rest one by one.
template <class Op> void ForEachSample(float* d, const float* s, int32_t n, Op op) {
    int32_t i = 0;
    for (; i + 4 <= n; i += 4, d += 12, s += 12) {
        op(d, s);
        op(d + 3, s + 3);
        op(d + 6, s + 6);
        op(d + 9, s + 9);
    }
    for (; i < n; ++i, d += 3, s += 3) op(d, s);
}

// The source of an operation as float triples; null data with a positive count, or a
// stride the triples would overrun, gives no source.
struct Source {
    const float* mpSamples = nullptr;
    int32_t mCount = 0;
    bool mbValid = true;
};

Source SourceOf(const K3VertexSampleDataBase& b) {
    if (b.GetNumVerts() < 1) return {};
    if (b.GetVertSize() < kSampleBytes || !b.GetData()) return {nullptr, 0, false};
    return {static_cast<const float*>(b.GetData()), b.GetNumVerts(), true};
}

Source SourceOf(const Vector3* samples, int32_t count) {
    if (count < 1) return {};
    if (!samples) return {nullptr, 0, false};
    return {&samples->x, count, true};
}

} // namespace

K3VertexSampleDataBase::K3VertexSampleDataBase(K3Allocator* allocator)
    : mpAllocator(allocator ? allocator : K3HeapAllocator::Get()) {}

K3VertexSampleDataBase::~K3VertexSampleDataBase() {
    if (mpData) mpAllocator->Free(mpData);
}

K3VertexSampleDataBase* K3VertexSampleDataBase::Create(K3Allocator* allocator) {
    void* block = Pool().Alloc(sizeof(K3VertexSampleDataBase), "K3VertexSampleDataBase");
    if (!block) return nullptr;
    ++gLiveCount;
    return new (block) K3VertexSampleDataBase(allocator);
}

K3VertexSampleDataBase* K3VertexSampleDataBase::CreateCopy(const K3VertexSampleDataBase& source,
                                                           K3Allocator* allocator) {
    const int64_t bytes = int64_t(source.mNumVerts) * source.mVertSize;
    if (source.mNumVerts < 0 || source.mVertSize < 0 || bytes > INT32_MAX) return nullptr;
    if (!allocator) allocator = K3HeapAllocator::Get();
    void* data = nullptr;
    if (bytes > 0) {
        data = allocator->Alloc(size_t(bytes));
        if (!data) return nullptr;
        if (source.mpData) std::memcpy(data, source.mpData, size_t(bytes));
        else std::memset(data, 0, size_t(bytes));
    }
    K3VertexSampleDataBase* copy = Create(allocator);
    if (!copy) {
        if (data) allocator->Free(data);
        return nullptr;
    }
    copy->mNumVerts = source.mNumVerts;
    copy->mVertSize = source.mVertSize;
    copy->mpData = data;
    return copy;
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
        const int32_t kept = std::max(0, std::min(n, mNumVerts));
        if (mpData && kept) std::memcpy(data, mpData, size_t(kept) * size_t(mVertSize));
    }
    if (mpData) mpAllocator->Free(mpData);
    mpData = data;
    mNumVerts = n;
    return true;
}

bool K3VertexSampleDataBase::GrowToCover(int32_t start, int32_t count) {
    if (start < 0 || count < 0 || mVertSize < kSampleBytes) return false;
    const int64_t need = int64_t(start) + count;
    if (need > INT32_MAX) return false;
    // Growing to start + count (not only count) keeps every write inside the data.
    return mNumVerts >= need || Resize(int32_t(need));
}

namespace {

// The shared body of the operations that take a source: growth, then op on the covered
// samples. A buffer source is read after the growth, which may move this buffer's own data
// (the source may be this buffer).
template <class Op>
bool Apply(K3VertexSampleDataBase& self, const K3VertexSampleDataBase* sourceBuffer, Source src, int32_t start, Op op) {
    if (!src.mbValid) return false;
    if (src.mCount < 1) return true;
    if (!self.GrowToCover(start, src.mCount)) return false;
    if (sourceBuffer) src.mpSamples = static_cast<const float*>(sourceBuffer->GetData());
    float* d = static_cast<float*>(self.GetData()) + int64_t(start) * 3;
    ForEachSample(d, src.mpSamples, src.mCount, op);
    return true;
}

// A sample operation from its rule for one component.
template <class F> auto PerComponent(F f) {
    return [f](float* d, const float* s) {
        f(d[0], s[0]);
        f(d[1], s[1]);
        f(d[2], s[2]);
    };
}

auto LerpOp(float t) { return PerComponent([t](float& d, float s) { d += (s - d) * t; }); }
auto AddOp() { return PerComponent([](float& d, float s) { d += s; }); }
auto AddScaledOp(float t) { return PerComponent([t](float& d, float s) { d += s * t; }); }
auto SubtractOp() { return PerComponent([](float& d, float s) { d -= s; }); }

} // namespace

bool K3VertexSampleDataBase::Lerp(const K3VertexSampleDataBase& source, float t, int32_t start) {
    return Apply(*this, &source, SourceOf(source), start, LerpOp(t));
}

bool K3VertexSampleDataBase::Lerp(const Vector3* samples, int32_t count, float t, int32_t start) {
    return Apply(*this, nullptr, SourceOf(samples, count), start, LerpOp(t));
}

bool K3VertexSampleDataBase::Add(const K3VertexSampleDataBase& source, int32_t start) {
    return Apply(*this, &source, SourceOf(source), start, AddOp());
}

bool K3VertexSampleDataBase::Add(const Vector3* samples, int32_t count, int32_t start) {
    return Apply(*this, nullptr, SourceOf(samples, count), start, AddOp());
}

bool K3VertexSampleDataBase::AddScaled(const K3VertexSampleDataBase& source, float t, int32_t start) {
    return Apply(*this, &source, SourceOf(source), start, AddScaledOp(t));
}

bool K3VertexSampleDataBase::AddScaled(const Vector3* samples, int32_t count, float t, int32_t start) {
    return Apply(*this, nullptr, SourceOf(samples, count), start, AddScaledOp(t));
}

bool K3VertexSampleDataBase::Subtract(const K3VertexSampleDataBase& source) {
    return Apply(*this, &source, SourceOf(source), 0, SubtractOp());
}

bool K3VertexSampleDataBase::Subtract(const Vector3* samples, int32_t count) {
    return Apply(*this, nullptr, SourceOf(samples, count), 0, SubtractOp());
}

void K3VertexSampleDataBase::NormalizeAll() {
    if (mNumVerts < 1 || mVertSize < kSampleBytes || !mpData) return;
    float* d = static_cast<float*>(mpData);
    ForEachSample(d, d, mNumVerts, [](float* v, const float*) {
        const float squared = v[0] * v[0] + v[1] * v[1] + v[2] * v[2];
        if (squared - 1e-20f >= 0.0f) {
            const float length = std::sqrt(squared);
            v[0] /= length;
            v[1] /= length;
            v[2] /= length;
        }
    });
}

int32_t K3VertexSampleDataBase::GetLiveCount() { return gLiveCount; }

int K3VertexSampleDataBase::Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member,
                                      void* arg) {
    auto* buffer = static_cast<K3VertexSampleDataBase*>(obj);
    auto* stream = static_cast<MetaStreamInterface*>(arg);
    if (!buffer || !stream) return eMetaOp_Fail;
    if (stream->IsWrite()) {
        const int64_t bytes = int64_t(buffer->mNumVerts) * buffer->mVertSize;
        // Refused before a byte is written: a reader could not stay in step with the rest.
        if (buffer->mNumVerts < 0 || buffer->mVertSize < 0 || bytes > INT32_MAX || (bytes && !buffer->mpData))
            return eMetaOp_Fail;
        if (Meta::MetaOperation_Serialize(obj, desc, member, arg) == eMetaOp_Fail) return eMetaOp_Fail;
        return bytes == 0 || stream->SerializeBytes(buffer->mpData, uint32_t(bytes)) ? eMetaOp_Succeed : eMetaOp_Fail;
    }
    // Reading: the counts come from outside, so the block they ask for is checked before it
    // is allocated, and a failed read leaves the buffer as it was.
    const int32_t oldVerts = buffer->mNumVerts;
    const int32_t oldSize = buffer->mVertSize;
    auto refuse = [&] {
        buffer->mNumVerts = oldVerts;
        buffer->mVertSize = oldSize;
        return eMetaOp_Fail;
    };
    if (Meta::MetaOperation_Serialize(obj, desc, member, arg) == eMetaOp_Fail) return refuse();
    const int64_t bytes = int64_t(buffer->mNumVerts) * buffer->mVertSize;
    if (buffer->mNumVerts < 0 || buffer->mVertSize < 0 || bytes > INT32_MAX) return refuse();
    // No more than the stream can deliver: the bytes left, or what a JSON document's base64
    // text holds.
    const uint64_t limit = MetaStream_JSON::NextBytesLimitOf(*stream);
    if (bytes > 0 && uint64_t(bytes) > limit) return refuse();
    void* data = nullptr;
    if (bytes > int64_t(BinaryBuffer::kReadPiece) &&
        stream->GetStreamType() == MetaStreamInterface::eStreamType_Binary) {
        // The bytes left of a compressed section are a promise: the samples are staged as
        // they arrive, and only a whole set takes the allocator's block.
        void* staged = BinaryBuffer::ReadInPieces(*stream, uint32_t(bytes), 16);
        if (!staged) return refuse();
        data = buffer->mpAllocator->Alloc(size_t(bytes));
        if (data) std::memcpy(data, staged, size_t(bytes));
        EngineHeap::Free(staged);
        if (!data) return refuse();
    } else if (bytes > 0) {
        data = buffer->mpAllocator->Alloc(size_t(bytes));
        if (!data) return refuse();
        if (!stream->SerializeBytes(data, uint32_t(bytes))) {
            buffer->mpAllocator->Free(data);
            return refuse();
        }
    }
    if (buffer->mpData) buffer->mpAllocator->Free(buffer->mpData);
    buffer->mpData = data;
    return eMetaOp_Succeed;
}

void K3VertexSampleDataBase::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, K3VertexSampleDataBase, mNumVerts, 0);
    GE_META_MEMBER(d, K3VertexSampleDataBase, mVertSize, 0);
    d.mMinStoredSize = Meta::GetMemberwiseMinStoredSize(&d);
    d.InstallOperation(MetaOperation_Serialize, &K3VertexSampleDataBase::Serialize);
}

// Pointer helpers.

K3VertexSampleDataBase* K3VertexSampleDataPtr_GetOrCreate(K3VertexSampleDataBasePtr& ref) {
    if (!ref) ref = K3VertexSampleDataBase::Create(K3HeapAllocator::Get());
    return ref.get();
}

namespace {

K3VertexSampleDataBase* MakeUnique(K3VertexSampleDataBasePtr& ref, K3Allocator* allocator) {
    if (!ref) {
        ref = K3VertexSampleDataBase::Create(allocator);
        return ref.get();
    }
    if (ref->GetRefCount() < 2) return ref.get();
    K3VertexSampleDataBase* copy = K3VertexSampleDataBase::CreateCopy(*ref, allocator);
    if (!copy) return nullptr;
    ref = copy;
    return copy;
}

} // namespace

K3VertexSampleDataBase* K3VertexSampleDataPtr_MakeUnique(K3VertexSampleDataBasePtr& ref) {
    return MakeUnique(ref, K3HeapAllocator::Get());
}

K3VertexSampleDataBase* K3VertexSampleDataPtr_MakeUniqueTemp(K3VertexSampleDataBasePtr& ref) {
    return MakeUnique(ref, K3FastTempAllocator::Get());
}

K3VertexSampleDataBase* K3VertexSampleDataPtr_Create(K3VertexSampleDataBasePtr& ref, K3Allocator* allocator) {
    K3VertexSampleDataBase* made = K3VertexSampleDataBase::Create(allocator);
    if (!made) return nullptr;
    ref = made;
    return made;
}

K3VertexSampleDataBase* K3VertexSampleDataPtr_CopySamples(K3VertexSampleDataBasePtr& ref,
                                                          const K3VertexSampleDataBase* source) {
    K3VertexSampleDataBase* self = K3VertexSampleDataPtr_MakeUnique(ref);
    if (!self || self == source) return self;
    const int32_t n = source ? source->GetNumVerts() : 0;
    if (n < 0 || !self->Resize(n)) return nullptr;
    if (n == 0 || !source->GetData()) return self;
    const int32_t stride = self->GetVertSize();
    const int32_t from = source->GetVertSize();
    if (stride == from) {
        std::memcpy(self->GetData(), source->GetData(), size_t(n) * size_t(stride));
    } else {
        const size_t each = size_t(std::max(0, std::min(stride, from)));
        for (int32_t i = 0; i < n; ++i) std::memcpy(self->GetSample(i), source->GetSample(i), each);
    }
    return self;
}
