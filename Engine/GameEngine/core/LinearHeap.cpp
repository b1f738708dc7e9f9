#include "core/LinearHeap.h"

#include "core/EngineHeap.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Under AddressSanitizer a rewound page is poisoned until it is handed out again, so a
// block kept past the rewind is caught when it is read.
void LinearHeapPoison(void* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(p, n);
#else
    (void)p, (void)n;
#endif
}

void LinearHeapUnpoison(void* p, size_t n) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
    (void)p, (void)n;
#endif
}

} // namespace

static_assert(sizeof(LinearHeap::Page) <= 32);

LinearHeap::LinearHeap(size_t defaultPageSize, int memoryTag)
    : mDefaultPageSize(defaultPageSize ? defaultPageSize : 65536), mTag(memoryTag) {}

LinearHeap::~LinearHeap() { ReleaseAll(); }

LinearHeap::Page* LinearHeap::AllocPage(size_t size) {
    if (size < mDefaultPageSize) size = mDefaultPageSize;
    if (size > ~size_t(0) - 32) return nullptr;
    auto* page = static_cast<Page*>(EngineHeap::AllocTagged(mTag, size + 32, 32));
    if (!page) return nullptr;
    page->mSize = size;
    page->mId = ++mPageNumber;
    page->mpNext = nullptr;
    Page** tail = &mpFirstPage;
    while (*tail) tail = &(*tail)->mpNext;
    *tail = page;
    ++mPageCount;
    mTotalBytes += size;
    return page;
}

void* LinearHeap::Alloc(size_t size, size_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1))) return nullptr;
    if (!mpCurrentPage) {
        mpCurrentPage = mpFirstPage;
        mOffset = 0;
    }
    for (;;) {
        if (mpCurrentPage) {
            const auto data = reinterpret_cast<uintptr_t>(mpCurrentPage->Data());
            const uintptr_t at = (data + mOffset + alignment - 1) & ~uintptr_t(alignment - 1);
            const size_t offset = at - data;
            if (offset <= mpCurrentPage->mSize && size <= mpCurrentPage->mSize - offset) {
                mOffset = offset + size;
                LinearHeapUnpoison(reinterpret_cast<void*>(at), size);
                return reinterpret_cast<void*>(at);
            }
            if (mpCurrentPage->mpNext) {
                mpCurrentPage = mpCurrentPage->mpNext;
                mOffset = 0;
                continue;
            }
        }
        // The page data is 32-byte aligned, so a larger alignment may need the extra room.
        const size_t extra = alignment > 32 ? alignment : 0;
        if (size > ~size_t(0) - 32 - extra) return nullptr;
        Page* page = AllocPage(size + extra);
        if (!page) return nullptr;
        mpCurrentPage = page;
        mOffset = 0;
    }
}

void LinearHeap::DestroyObjects() {
    // Newest first: a later object may refer to an earlier one.
    while (mpObjects) {
        ObjWrapperBase* next = mpObjects->mpNext;
        mpObjects->~ObjWrapperBase();
        mpObjects = next;
    }
    mObjectCount = 0;
}

void LinearHeap::DestroyAllObjects() {
    DestroyObjects();
    for (Page* p = mpFirstPage; p; p = p->mpNext) LinearHeapPoison(p->Data(), p->mSize);
    mpCurrentPage = mpFirstPage;
    mOffset = 0;
}

void LinearHeap::ReleaseAll() {
    DestroyObjects();
    while (mpFirstPage) {
        Page* next = mpFirstPage->mpNext;
        LinearHeapUnpoison(mpFirstPage->Data(), mpFirstPage->mSize);
        EngineHeap::Free(mpFirstPage);
        mpFirstPage = next;
    }
    mpCurrentPage = nullptr;
    mOffset = 0;
    mPageCount = 0;
    mPageNumber = 0;
    mTotalBytes = 0;
}

int32_t LinearHeap::GetFirstPageId() const { return mpFirstPage ? mpFirstPage->mId : -1; }

int32_t LinearHeap::GetPageIdOf(const void* address) const {
    const auto a = reinterpret_cast<uintptr_t>(address);
    for (Page* p = mpFirstPage; p; p = p->mpNext) {
        const auto data = reinterpret_cast<uintptr_t>(p->Data());
        if (a >= data && a < data + p->mSize) return p->mId;
    }
    return -1;
}

size_t LinearHeap::GetBytesLeft() const {
    if (!mpCurrentPage) return mpFirstPage ? mpFirstPage->mSize : mDefaultPageSize;
    return mpCurrentPage->mSize - (mOffset < mpCurrentPage->mSize ? mOffset : mpCurrentPage->mSize);
}

void LinearHeap::FreeFirstPage() {
    Page* page = mpFirstPage;
    if (!page) return;
    mpFirstPage = page->mpNext;
    if (mpCurrentPage == page) {
        mpCurrentPage = mpFirstPage;
        mOffset = 0;
    }
    // Objects stored on the page end with it.
    const auto lo = reinterpret_cast<uintptr_t>(page->Data());
    for (ObjWrapperBase** w = &mpObjects; *w;) {
        const auto a = reinterpret_cast<uintptr_t>(*w);
        if (a >= lo && a < lo + page->mSize) {
            ObjWrapperBase* dead = *w;
            *w = dead->mpNext;
            dead->~ObjWrapperBase();
            --mObjectCount;
        } else {
            w = &(*w)->mpNext;
        }
    }
    --mPageCount;
    mTotalBytes -= page->mSize;
    LinearHeapUnpoison(page->Data(), page->mSize);
    EngineHeap::Free(page);
}
