#pragma once
// K3VertexSampleDataBase: a shared, counted buffer of per-vertex samples (the rest
// positions or normals of a mesh's animated vertices, and what vertex animation blends).
// Records come from the pool "K3VertexSampleDataBase"; holders keep them through
// Ptr<K3VertexSampleDataBase> (K3VertexSampleDataBasePtr), whose assignment takes the new
// buffer before letting go of the old one, so assigning the buffer already held keeps its
// count. At a count of 0 the samples go back through the record's allocator and the record
// to its pool. Main thread only.
//
// So far the record, its count and its size; the sample arithmetic and the stored form
// come with vertex animation.
#include <cstdint>

#include "core/Ptr.h"

class K3Allocator;

class K3VertexSampleDataBase {
public:
    K3VertexSampleDataBase(const K3VertexSampleDataBase&) = delete;
    K3VertexSampleDataBase& operator=(const K3VertexSampleDataBase&) = delete;

    // A new empty buffer (no references, no samples, 12 bytes a sample) whose samples come
    // from allocator (the engine heap when null); null when the pool has no memory.
    static K3VertexSampleDataBase* Create(K3Allocator* allocator = nullptr);
    // Adds delta to the count; at 0 frees the samples and returns the record to its pool.
    // The delta.
    int32_t AdjustRefCount(int32_t delta);

    // Count := n samples: new ones are zero, the first min(n, old count) are kept; nothing
    // when n is the count. False (unchanged) when n < 0, the size overflows or the
    // allocator refuses.
    bool Resize(int32_t n);
    // Sample n (no bounds check: callers keep n below the count).
    void* GetSample(int32_t n) { return static_cast<uint8_t*>(mpData) + int64_t(n) * mVertSize; }

    int32_t GetRefCount() const { return mRefCount; }
    int32_t GetNumVerts() const { return mNumVerts; }
    int32_t GetVertSize() const { return mVertSize; }
    void* GetData() const { return mpData; }

    // Records taken from the pool and not yet returned.
    static int32_t GetLiveCount();

private:
    explicit K3VertexSampleDataBase(K3Allocator* allocator);
    ~K3VertexSampleDataBase();

    K3Allocator* mpAllocator;
    int32_t mRefCount = 0;
    int32_t mNumVerts = 0;
    int32_t mVertSize = 12;
    void* mpData = nullptr;
};

inline void PtrModifyRefCount(K3VertexSampleDataBase* buffer, int delta) { buffer->AdjustRefCount(delta); }

// Clear is `= nullptr` (the old buffer loses one reference); Assign is `= buffer`.
using K3VertexSampleDataBasePtr = Ptr<K3VertexSampleDataBase>;
