#pragma once
// K3VertexSampleDataBase: a shared, counted buffer of per-vertex samples (the rest
// positions or normals of a mesh's animated vertices, and what vertex animation blends).
// Records come from the pool "K3VertexSampleDataBase"; holders keep them through
// Ptr<K3VertexSampleDataBase> (K3VertexSampleDataBasePtr), whose assignment takes the new
// buffer before letting go of the old one, so assigning the buffer already held keeps its
// count. At a count of 0 the samples go back through the record's allocator and the record
// to its pool. Writers make a shared buffer private first (K3VertexSampleDataPtr_MakeUnique).
// Main thread only.
//
// The arithmetic treats every sample as three floats (x, y, z) packed one after another;
// a buffer whose stride is below 12 bytes is never touched by it (it would run past the
// data). The operations that take a source do nothing for a source of no samples, grow
// this buffer to start + the source's count when it is shorter (zero-filled), then work on
// samples start .. start + n - 1 here and 0 .. n - 1 of the source. Each answers false,
// changing nothing, when the growth is refused or start is negative.
//
// Description "K3VertexSampleDataBase": members mNumVerts, mVertSize; no creation entries.
// Stored form: the two members, then mNumVerts x mVertSize data bytes when that is not 0.
#include <cstdint>

#include "core/Ptr.h"
#include "meta/MetaClass.h"

class K3Allocator;
struct Vector3;

class K3VertexSampleDataBase {
public:
    K3VertexSampleDataBase(const K3VertexSampleDataBase&) = delete;
    K3VertexSampleDataBase& operator=(const K3VertexSampleDataBase&) = delete;

    // A new empty buffer (no references, no samples, 12 bytes a sample) whose samples come
    // from allocator (the engine heap when null); null when the pool has no memory.
    static K3VertexSampleDataBase* Create(K3Allocator* allocator = nullptr);
    // A new buffer (no references) with source's count, stride and sample bytes, its block
    // from allocator (the engine heap when null); null when the pool or allocator refuses.
    static K3VertexSampleDataBase* CreateCopy(const K3VertexSampleDataBase& source, K3Allocator* allocator);
    // Adds delta to the count; at 0 frees the samples and returns the record to its pool.
    // The delta.
    int32_t AdjustRefCount(int32_t delta);

    // Count := n samples: new ones are zero, the first min(n, old count) are kept; nothing
    // when n is the count. False (unchanged) when n < 0, the size overflows or the
    // allocator refuses.
    bool Resize(int32_t n);
    // Sample n (no bounds check: callers keep n below the count).
    void* GetSample(int32_t n) { return static_cast<uint8_t*>(mpData) + int64_t(n) * mVertSize; }
    const void* GetSample(int32_t n) const { return static_cast<const uint8_t*>(mpData) + int64_t(n) * mVertSize; }

    // Grows the buffer (zero-filled) to start + count samples when it is shorter: the
    // growth before an operation. False when start or count is negative, the stride is
    // below 12 or the allocator refuses.
    bool GrowToCover(int32_t start, int32_t count);
    // d += (s - d) x t.
    bool Lerp(const K3VertexSampleDataBase& source, float t, int32_t start);
    bool Lerp(const Vector3* samples, int32_t count, float t, int32_t start);
    // The same blend, named for the normal samples.
    bool LerpB(const K3VertexSampleDataBase& source, float t, int32_t start) { return Lerp(source, t, start); }
    // d += s.
    bool Add(const K3VertexSampleDataBase& source, int32_t start);
    bool Add(const Vector3* samples, int32_t count, int32_t start);
    // d += s x t.
    bool AddScaled(const K3VertexSampleDataBase& source, float t, int32_t start);
    bool AddScaled(const Vector3* samples, int32_t count, float t, int32_t start);
    bool AddScaledB(const K3VertexSampleDataBase& source, float t, int32_t start) { return AddScaled(source, t, start); }
    // d -= s, always from sample 0.
    bool Subtract(const K3VertexSampleDataBase& source);
    bool Subtract(const Vector3* samples, int32_t count);
    // Every sample divided by its length; one whose squared length is below 1e-20 stays.
    void NormalizeAll();

    int32_t GetRefCount() const { return mRefCount; }
    int32_t GetNumVerts() const { return mNumVerts; }
    int32_t GetVertSize() const { return mVertSize; }
    void* GetData() const { return mpData; }
    K3Allocator* GetAllocator() const { return mpAllocator; }

    // Records taken from the pool and not yet returned.
    static int32_t GetLiveCount();

private:
    // Meta operation 20.
    static int Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* member, void* arg);
    explicit K3VertexSampleDataBase(K3Allocator* allocator);
    ~K3VertexSampleDataBase();

    K3Allocator* mpAllocator;
    int32_t mRefCount = 0;
    int32_t mNumVerts = 0;
    int32_t mVertSize = 12;
    void* mpData = nullptr;

    GE_META_CLASS("K3VertexSampleDataBase", 0);
};

inline void PtrModifyRefCount(K3VertexSampleDataBase* buffer, int delta) { buffer->AdjustRefCount(delta); }

// Clear is `= nullptr` (the old buffer loses one reference); Assign is `= buffer`.
using K3VertexSampleDataBasePtr = Ptr<K3VertexSampleDataBase>;

// The pointer helpers. Each answers the buffer the reference now holds, or null (the
// reference unchanged) when no record or block can be had.

// The held buffer, an empty heap one (stride 12) made first when the reference is null.
K3VertexSampleDataBase* K3VertexSampleDataPtr_GetOrCreate(K3VertexSampleDataBasePtr& ref);
// A buffer only this reference holds: a shared one (count 2 or more) is replaced by a
// heap copy, a null reference gets an empty heap buffer, a singly held one is kept.
K3VertexSampleDataBase* K3VertexSampleDataPtr_MakeUnique(K3VertexSampleDataBasePtr& ref);
// The same with the thread's scratch (K3FastTempAllocator) for copies and new buffers.
K3VertexSampleDataBase* K3VertexSampleDataPtr_MakeUniqueTemp(K3VertexSampleDataBasePtr& ref);
// A new empty buffer (stride 12) from allocator (the heap when null) replaces the held one.
K3VertexSampleDataBase* K3VertexSampleDataPtr_Create(K3VertexSampleDataBasePtr& ref, K3Allocator* allocator);
// MakeUnique, then source's count of samples copied in (a null source copies none);
// samples of another stride copy the bytes both hold.
K3VertexSampleDataBase* K3VertexSampleDataPtr_CopySamples(K3VertexSampleDataBasePtr& ref,
                                                          const K3VertexSampleDataBase* source);
