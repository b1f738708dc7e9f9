#pragma once
// The reader of one resource archive: a read-only file, always inside a container
// stream, whose index is a table of entries sorted by the Symbol of each name, so a
// resource is found by halving without reading any name. Names sit in a separate name
// table read only to show or match them.
//
// Payload layout (little-endian):
//   u32 tag QMA3 (names in 64 KB pages, entries sorted) or QMA2 (names at byte offsets,
//   entries in any order), u32 version (<= 9), u32 name-table size (<= 0x10000000),
//   u32 entry count (<= 0xFFFFF), 28 bytes per entry, the name table, the data area.
//
// Concurrency: no locks. Open, lookups and name queries run on one thread at a time
// (the page cache is unguarded); the resource streams handed out are independent and
// may be read anywhere.
#include <cstdint>
#include <memory>
#include <vector>

#include "core/HashIndex.h"
#include "core/Ptr.h"
#include "meta/Set.h"
#include "core/String.h"
#include "core/Symbol.h"
#include "stream/DataStream.h"
#include "stream/ResourceAddress.h"

class QMArchive2 {
public:
    static constexpr uint32_t kTagPaged = 0x514D4133;    // "QMA3", the file holds "3AMQ"
    static constexpr uint32_t kTagOffsets = 0x514D4132;  // "QMA2", the file holds "2AMQ"
    static constexpr uint32_t kMaxVersion = 9;
    static constexpr uint32_t kMaxNameTableSize = 0x10000000;
    static constexpr uint32_t kMaxEntryCount = 0xFFFFF;
    static constexpr uint32_t kHeaderSize = 16;
    static constexpr uint32_t kEntrySize = 28;
    static constexpr uint32_t kNamePageSize = 65536;
    // A page index is 16 bits: an old-layout table that repages past this is refused.
    static constexpr uint32_t kMaxNamePages = 65536;

    struct ResourceEntry {
        uint64_t mNameCRC = 0;
        uint64_t mOffset = 0; // from the start of the data area
        uint32_t mSize = 0;
        uint32_t mPreloadSize = 0;
        uint16_t mNamePageIndex = 0;
        uint16_t mNamePageOffset = 0;
    };
    struct ResourceEntryKey {
        uint64_t operator()(const ResourceEntry& e) const { return e.mNameCRC; }
    };

    // Opens the archive inside the container at offset 0 of file. Null when the file is
    // not a container, the tag is neither QMA3 nor QMA2, the version is above 9, the
    // name-table size above 0x10000000, the count above 0xFFFFF, the header or the entry
    // table cannot be read whole, or a QMA3 entry table is not sorted by hash (an entry
    // out of order could never be found). A QMA2 name that cannot be read (no length
    // word, a length of 65,536 or more, bytes missing) becomes the empty name; entries
    // sharing a name offset share its paged copy; a QMA2 table whose distinct names need
    // more bytes than it holds (names that overlap) or more than kMaxNamePages pages is
    // refused.
    static std::unique_ptr<QMArchive2> Open(const Ptr<DataStream>& file);

    // The entry whose hash is the name's, or null. With equal hashes, whichever the
    // search meets first.
    const ResourceEntry* FindResource(const Symbol& name) const;
    bool HasResource(const Symbol& name) const { return FindResource(name) != nullptr; }
    // A stream over the entry's bytes (a window onto the container, decoded on demand;
    // bytes past the data area's end read short); an empty null stream for a size-0
    // entry; null when absent.
    Ptr<DataStream> OpenResource(const Symbol& name) const;
    // The stored name; the empty String when absent, when its page cannot be read, or
    // when it does not end within its page.
    String GetResourceName(const Symbol& name);
    // Adds, for every entry whose name matches mask (WildcardMatch; every entry when
    // mask is null), its Symbol (the stored hash) to names and its text to texts (either
    // may be null). Entries whose names cannot be read are left out. True. With the
    // stream manager up, the next page is read on its lanes while one is scanned.
    bool GetResourceNames(Set<Symbol>* names, Set<String>* texts, const char* mask);
    // mSize of the entry, 0 when absent.
    uint64_t GetStoredSize(const Symbol& name) const;

    const ResourceAddress& GetArchiveAddress() const { return mArchiveAddress; }
    uint32_t GetVersion() const { return mVersion; }
    bool HasPagedNames() const { return mbPagedNames; }
    uint32_t GetNamePageCount() const { return mNamePageCount; }
    const std::vector<ResourceEntry>& GetEntries() const { return mResources; }

    ~QMArchive2();
    QMArchive2(const QMArchive2&) = delete;
    QMArchive2& operator=(const QMArchive2&) = delete;

private:
    QMArchive2() = default;
    bool ReadEntries(DataStream& payload, uint32_t count, std::vector<uint32_t>* nameOffsets);
    bool RepageNames(const std::vector<uint32_t>& nameOffsets);
    // Builds mIndex over the sorted entries.
    void IndexEntries();
    // Halving search of the sorted entries; null when key is absent.
    const ResourceEntry* SearchSorted(uint64_t key) const;
    // The text at offset of a page of bytes valid bytes; false when it does not end there.
    static bool NameInPage(const uint8_t* page, uint32_t valid, uint32_t offset, const char** text, size_t* length);

    ResourceAddress mArchiveAddress;
    Ptr<DataStream> mpDataStream;
    Ptr<DataStream> mpNameStream;
    std::vector<ResourceEntry> mResources;
    // Name CRC to its entry in mResources (which never changes after opening).
    HashIndex<ResourceEntry, ResourceEntryKey> mIndex;
    bool mbPagedNames = false;
    uint32_t mVersion = 0;
    uint32_t mNamePageCount = 0;
    uint8_t* mpNamePageCache = nullptr;
    uint32_t mNamePageCacheValid = 0; // bytes of the cached page that were read
    int32_t mNamePageCacheIndex = -1;
};
