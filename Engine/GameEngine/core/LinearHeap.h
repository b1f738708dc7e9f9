#pragma once
// A bump heap over a chain of numbered pages from the engine heap. Blocks are never
// freed singly: DestroyAllObjects rewinds the heap (keeping its pages; under
// AddressSanitizer their data stays poisoned until handed out again, so a block kept past
// the rewind is caught when read) and ReleaseAll frees the pages. One thread at a time;
// it takes no lock.
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

class LinearHeap {
public:
    // A page: 32-byte header, then its data.
    struct Page {
        size_t mSize;
        int32_t mId;
        Page* mpNext;
        char* Data() { return reinterpret_cast<char*>(this) + 32; }
    };

    // Objects that need their destructor run at the rewind live in a wrapper.
    struct ObjWrapperBase {
        virtual ~ObjWrapperBase() = default;
        ObjWrapperBase* mpNext = nullptr;
    };
    template <class T> struct ObjWrapper : ObjWrapperBase {
        template <class... A> explicit ObjWrapper(A&&... args) : mObj(std::forward<A>(args)...) {}
        T mObj;
    };

    explicit LinearHeap(size_t defaultPageSize = 65536, int memoryTag = -1);
    // Destroys the wrapped objects and frees the pages.
    ~LinearHeap();
    LinearHeap(const LinearHeap&) = delete;
    LinearHeap& operator=(const LinearHeap&) = delete;

    // size bytes at alignment (a power of two), after the current offset; moves on to
    // the next page of the chain, or a new page, when they do not fit. Null only when
    // the engine heap has no memory or the alignment is not a power of two.
    void* Alloc(size_t size, size_t alignment = 4);

    // Constructs a T on the heap; a T with a destructor is wrapped and destroyed by the
    // next rewind, newest first. Null when Alloc fails.
    template <class T, class... A> T* New(A&&... args) {
        if constexpr (std::is_trivially_destructible_v<T>) {
            void* p = Alloc(sizeof(T), alignof(T));
            return p ? new (p) T(std::forward<A>(args)...) : nullptr;
        } else {
            void* p = Alloc(sizeof(ObjWrapper<T>), alignof(ObjWrapper<T>));
            if (!p) return nullptr;
            auto* w = new (p) ObjWrapper<T>(std::forward<A>(args)...);
            w->mpNext = mpObjects;
            mpObjects = w;
            ++mObjectCount;
            return &w->mObj;
        }
    }

    // Runs the wrapped destructors newest first and rewinds to the first page at
    // offset 0; every earlier block becomes invalid, the pages stay.
    void DestroyAllObjects();
    // Destroys the wrapped objects and frees every page: no pages, page number 0, total 0.
    void ReleaseAll();

    // max(size, default page size) data bytes after a 32-byte header, 32-byte aligned,
    // numbered next; appended to the chain. Null when the engine heap has no memory.
    Page* AllocPage(size_t size);

    // Id of the first page, -1 when none.
    int32_t GetFirstPageId() const;
    // Id of the page whose data holds the address, -1 when none.
    int32_t GetPageIdOf(const void* address) const;
    // Bytes left in the current page; the default page size when there is no page.
    size_t GetBytesLeft() const;
    int32_t GetPageCount() const { return mPageCount; }
    size_t GetTotalBytes() const { return mTotalBytes; }
    int32_t GetObjectCount() const { return mObjectCount; }
    // Frees the first page, destroying the wrapped objects stored on it; the heap moves
    // to the next page when it was current.
    void FreeFirstPage();

private:
    void DestroyObjects();

    size_t mDefaultPageSize;
    int mTag;
    Page* mpFirstPage = nullptr;
    Page* mpCurrentPage = nullptr;
    size_t mOffset = 0;
    int32_t mPageCount = 0;
    int32_t mPageNumber = 0; // the id the last page got
    size_t mTotalBytes = 0;
    ObjWrapperBase* mpObjects = nullptr; // newest first
    int32_t mObjectCount = 0;
};
