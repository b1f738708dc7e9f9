#pragma once
// A block for the length of a scope: from the thread's scratch stack, else (scratch
// locked, missing or full) from the engine heap. The destructor sets the scratch mark
// back or frees the heap block, so nested buffers must end in reverse order.
#include <cstddef>

class TempBuffer {
public:
    // Null from Get only when the engine heap has no memory either.
    explicit TempBuffer(size_t size, size_t alignment = 16);
    ~TempBuffer();
    TempBuffer(const TempBuffer&) = delete;
    TempBuffer& operator=(const TempBuffer&) = delete;

    void* Get() const { return mpData; }
    size_t GetSize() const { return mSize; }
    bool IsScratch() const { return mFromScratch; }

private:
    void* mpData;
    size_t mSize;
    size_t mMark;
    bool mFromScratch;
};
