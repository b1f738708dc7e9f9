#include "core/TLSFHeap.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

// Physical blocks lie back to back: a 16-byte header {previous block, size | flags},
// then the usable bytes. A free block keeps its free-list links in its first 16 usable
// bytes. A zero-sized used block at the end stops the walk to the next block.
struct TLSFHeap::Block {
    Block* mpPrevPhys;
    size_t mSizeFlags;
    Block* mpNextFree;
    Block* mpPrevFree;

    static constexpr size_t kFreeBit = 1;
    size_t Size() const { return mSizeFlags & ~size_t(15); }
    bool IsFree() const { return mSizeFlags & kFreeBit; }
    void SetSize(size_t s) { mSizeFlags = s | (mSizeFlags & 15); }
    void SetFree(bool f) { mSizeFlags = f ? (mSizeFlags | kFreeBit) : (mSizeFlags & ~kFreeBit); }
    char* Data() { return reinterpret_cast<char*>(this) + 16; }
    Block* NextPhys() { return reinterpret_cast<Block*>(Data() + Size()); }
    static Block* FromData(const void* p) {
        return reinterpret_cast<Block*>(const_cast<char*>(static_cast<const char*>(p)) - 16);
    }
};

namespace {

constexpr size_t kHeader = 16;
constexpr size_t kMinSize = 16;
constexpr size_t kMinBlock = kHeader + kMinSize;
constexpr int kFlShift = TLSFHeap::kSlLog2 + 4;
constexpr size_t kSmallBlock = size_t(1) << kFlShift;
constexpr size_t kMaxPool = size_t(1) << 39;

int HighBit(size_t v) { return 63 - __builtin_clzll(v); }

void Mapping(size_t size, int& fl, int& sl) {
    if (size < kSmallBlock) {
        fl = 0;
        sl = static_cast<int>(size / (kSmallBlock / TLSFHeap::kSlCount));
    } else {
        const int f = HighBit(size);
        sl = static_cast<int>(size >> (f - TLSFHeap::kSlLog2)) ^ TLSFHeap::kSlCount;
        fl = f - (kFlShift - 1);
    }
}

size_t AlignUp(size_t v, size_t a) { return (v + a - 1) & ~(a - 1); }

size_t Adjust(size_t size) { return AlignUp(size < kMinSize ? kMinSize : size, 16); }

} // namespace

TLSFHeap::TLSFHeap() = default;

bool TLSFHeap::Initialize(int memoryTag, void* first, void* end, int) {
    mpFirst = mpEnd = nullptr;
    mPoolSize = mBytesInUse = 0;
    mFlBitmap = 0;
    std::memset(mSlBitmap, 0, sizeof(mSlBitmap));
    std::memset(mpFree, 0, sizeof(mpFree));
    mTag = memoryTag;
    const auto lo = reinterpret_cast<uintptr_t>(first);
    const auto hi = reinterpret_cast<uintptr_t>(end);
    if (!first || !end || hi <= lo || hi - lo < 64 || hi - lo >= kMaxPool) return false;
    mpFirst = static_cast<char*>(first);
    mpEnd = static_cast<char*>(end);
    mPoolSize = hi - lo;
    const uintptr_t start = AlignUp(lo, 16);
    const uintptr_t stop = (hi & ~uintptr_t(15)) - kHeader; // sentinel header
    auto* b = reinterpret_cast<Block*>(start);
    b->mpPrevPhys = nullptr;
    b->mSizeFlags = 0;
    b->SetSize(stop - start - kHeader);
    auto* sentinel = reinterpret_cast<Block*>(stop);
    sentinel->mpPrevPhys = b;
    sentinel->mSizeFlags = 0;
    InsertFree(b);
    // Everything the one free block cannot hand out counts as the pool's overhead.
    mBytesInUse = mPoolSize - (b->Size() + kHeader);
    return true;
}

void TLSFHeap::InsertFree(Block* b) {
    int fl, sl;
    Mapping(b->Size(), fl, sl);
    Block* head = mpFree[fl][sl];
    b->mpNextFree = head;
    b->mpPrevFree = nullptr;
    if (head) head->mpPrevFree = b;
    mpFree[fl][sl] = b;
    mFlBitmap |= 1u << fl;
    mSlBitmap[fl] |= 1u << sl;
    b->SetFree(true);
}

void TLSFHeap::RemoveFree(Block* b) {
    int fl, sl;
    Mapping(b->Size(), fl, sl);
    if (b->mpPrevFree) b->mpPrevFree->mpNextFree = b->mpNextFree;
    else mpFree[fl][sl] = b->mpNextFree;
    if (b->mpNextFree) b->mpNextFree->mpPrevFree = b->mpPrevFree;
    if (!mpFree[fl][sl]) {
        mSlBitmap[fl] &= ~(1u << sl);
        if (!mSlBitmap[fl]) mFlBitmap &= ~(1u << fl);
    }
    b->SetFree(false);
}

TLSFHeap::Block* TLSFHeap::FindFree(size_t size) {
    // Round up to the next list, so any block found there is large enough.
    size_t rounded = size;
    if (size >= kSmallBlock) rounded += (size_t(1) << (HighBit(size) - kSlLog2)) - 1;
    int fl, sl;
    Mapping(rounded, fl, sl);
    if (fl < kFlCount) {
        uint32_t slMap = mSlBitmap[fl] & (~0u << sl);
        if (!slMap) {
            const uint32_t flMap = fl + 1 < kFlCount ? mFlBitmap & (~0u << (fl + 1)) : 0;
            slMap = flMap ? mSlBitmap[fl = __builtin_ctz(flMap)] : 0;
        }
        if (slMap) return mpFree[fl][__builtin_ctz(slMap)];
    }
    // Nothing in the larger lists: the request's own list may still hold a block that
    // fits, such as the whole pool. Only a nearly full pool gets here.
    Mapping(size, fl, sl);
    for (Block* b = mpFree[fl][sl]; b; b = b->mpNextFree)
        if (b->Size() >= size) return b;
    return nullptr;
}

TLSFHeap::Block* TLSFHeap::MergeWithNeighbours(Block* b) {
    Block* next = b->NextPhys();
    if (next->IsFree()) {
        RemoveFree(next);
        b->SetSize(b->Size() + kHeader + next->Size());
        b->NextPhys()->mpPrevPhys = b;
    }
    Block* prev = b->mpPrevPhys;
    if (prev && prev->IsFree()) {
        RemoveFree(prev);
        prev->SetSize(prev->Size() + kHeader + b->Size());
        prev->NextPhys()->mpPrevPhys = prev;
        b->SetFree(true); // its stale header must not pass for a live block
        b = prev;
    }
    return b;
}

void TLSFHeap::SplitTail(Block* b, size_t keep) {
    if (b->Size() < keep + kMinBlock) return;
    auto* rest = reinterpret_cast<Block*>(b->Data() + keep);
    rest->mpPrevPhys = b;
    rest->mSizeFlags = 0;
    rest->SetSize(b->Size() - keep - kHeader);
    rest->NextPhys()->mpPrevPhys = rest;
    b->SetSize(keep);
    InsertFree(MergeWithNeighbours(rest));
}

void* TLSFHeap::Alloc(size_t size, size_t alignment) {
    if (!mpFirst || size > mPoolSize) return nullptr;
    if ((alignment & (alignment - 1)) || alignment > mPoolSize) return nullptr;
    if (alignment < 16) alignment = 16;
    const size_t adjusted = Adjust(size);
    // An over-aligned block needs room to cut a free block off its front.
    const size_t search = alignment > 16 ? adjusted + alignment + kMinBlock : adjusted;
    Block* b = FindFree(search);
    if (!b) return nullptr;
    RemoveFree(b);
    if (alignment > 16) {
        const auto data = reinterpret_cast<uintptr_t>(b->Data());
        uintptr_t aligned = AlignUp(data, alignment);
        if (aligned != data && aligned - data < kMinBlock) aligned = AlignUp(data + kMinBlock, alignment);
        const size_t gap = aligned - data;
        if (gap) {
            auto* moved = reinterpret_cast<Block*>(aligned - kHeader);
            moved->mpPrevPhys = b;
            moved->mSizeFlags = 0;
            moved->SetSize(b->Size() - gap);
            moved->NextPhys()->mpPrevPhys = moved;
            b->SetSize(gap - kHeader);
            InsertFree(b); // its predecessor is in use, or it would have been merged
            b = moved;
        }
    }
    SplitTail(b, adjusted);
    mBytesInUse += b->Size() + kHeader;
    return b->Data();
}

bool TLSFHeap::IsLiveBlock(const void* block) const {
    if (!Contains(block) || (reinterpret_cast<uintptr_t>(block) & 15)) return false;
    Block* b = Block::FromData(block);
    if (reinterpret_cast<char*>(b) < mpFirst || b->IsFree() || b->Size() >= mPoolSize) return false;
    // A block that merged into a neighbour keeps a header that looks in use; the physical
    // links of its neighbours no longer lead to it.
    Block* next = b->NextPhys();
    if (!Contains(next) || next->mpPrevPhys != b) return false;
    return !b->mpPrevPhys || (Contains(b->mpPrevPhys) && b->mpPrevPhys->NextPhys() == b);
}

void TLSFHeap::Free(void* block) {
    if (!block) return;
    Block* b = Block::FromData(block);
    if (!IsLiveBlock(block)) {
        std::fprintf(stderr, "TLSFHeap: %p is not a live block of this heap\n", block);
        std::abort();
    }
    mBytesInUse -= b->Size() + kHeader;
    InsertFree(MergeWithNeighbours(b));
}

void* TLSFHeap::Realloc(void* block, size_t size) {
    if (!block) return Alloc(size);
    if (size == 0) {
        Free(block);
        return nullptr;
    }
    Block* b = Block::FromData(block);
    if (!IsLiveBlock(block)) {
        std::fprintf(stderr, "TLSFHeap: %p is not a live block of this heap\n", block);
        std::abort();
    }
    if (size > mPoolSize) return nullptr;
    const size_t before = b->Size();
    const size_t adjusted = Adjust(size);
    if (adjusted > before) {
        Block* next = b->NextPhys();
        if (!next->IsFree() || before + kHeader + next->Size() < adjusted) {
            void* moved = Alloc(size);
            if (!moved) return nullptr;
            std::memcpy(moved, block, before < size ? before : size);
            Free(block);
            return moved;
        }
        RemoveFree(next);
        b->SetSize(before + kHeader + next->Size());
        b->NextPhys()->mpPrevPhys = b;
    }
    SplitTail(b, adjusted);
    mBytesInUse = mBytesInUse + b->Size() - before;
    return block;
}

uint32_t TLSFHeap::GetBlockSize(const void* block) const {
    if (!block) return 0;
    return static_cast<uint32_t>(Block::FromData(block)->Size() + kHeader);
}

bool TLSFHeap::Contains(const void* address) const {
    const auto a = reinterpret_cast<uintptr_t>(address);
    return a >= reinterpret_cast<uintptr_t>(mpFirst) && a < reinterpret_cast<uintptr_t>(mpEnd);
}

float TLSFHeap::GetFillRatio() const {
    return mPoolSize ? static_cast<float>(mBytesInUse) / static_cast<float>(mPoolSize) : 0.0f;
}
