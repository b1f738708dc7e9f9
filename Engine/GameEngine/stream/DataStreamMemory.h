#pragma once
// DataStreamMemory: a growable stream in 64 KB pages that serialisers write into.
// Growth adds pages and enlarges only the table of page pointers, so written bytes never
// move. Concurrent reads are safe; a write must not run beside any other transfer (the
// page table may move).
#include "stream/DataStream.h"

class DataStreamMemory final : public DataStream {
public:
    static constexpr uint32_t kPageSize = 65536;

    explicit DataStreamMemory(const ResourceAddress& address) : DataStream(address) {}
    ~DataStreamMemory() override;

    static void* operator new(size_t size) noexcept { return AllocRecord(size, "DataStreamMemory"); }
    static void operator delete(void* block, size_t size) noexcept { FreeRecord(block, size); }

    // An empty stream (no pages, size 0); null only when memory runs out.
    static Ptr<DataStream> Create(const ResourceAddress& address);
    // The same with the address (10, name).
    static Ptr<DataStream> CreateForName(const Symbol& name);

    // Stores the bytes, adding pages as needed; a new page starts zeroed. The size
    // becomes the highest offset written. Fails (with the bytes stored so far) only when
    // the heap refuses a page or the table.
    bool Write(DataStreamIORequest& request) override;
    // Counts the bytes below the size; bytes of pages never written are counted without
    // being copied, so the caller's buffer keeps what it held there. Always succeeds.
    bool Read(DataStreamIORequest& request) override;
    // Writes straight from the pages, one write per page piece, up to the size; pages
    // never written are skipped but counted. A failed write fails the copy; a short
    // one ends it.
    bool Copy(DataStreamCopyRequest& request) override;
    // Size, lane 3.
    void GetInfo(DataStreamInfo& info) override;

    int32_t mPageCount = 0;
    int32_t mPageCapacity = 0;
    char** mpPages = nullptr; // null entries: pages never written
    uint64_t mSize = 0;

private:
    // Extends the table with null entries until it has an entry page.
    bool EnsurePageEntry(uint64_t page);
};
