#include "resource/QMArchive2.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <unordered_map>

#include "core/EngineHeap.h"
#include "core/WildcardMatch.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamMemory.h"
#include "stream/DataStreamNull.h"
#include "stream/DataStream_Container.h"
#include "core/LittleEndian.h"

namespace {

uint64_t StreamSize(DataStream& stream) {
    DataStreamInfo info;
    stream.GetInfo(info);
    return info.mSize;
}

// A window onto the payload; a bounded window of size 0 is an empty stream (a range
// size of 0 would mean "to the end").
Ptr<DataStream> Window(const Ptr<DataStream>& payload, uint64_t offset, uint64_t size, bool bounded) {
    if (bounded && size == 0) return DataStreamNull::Create(payload->mResourceAddress);
    DataStreamRange range;
    range.mAddress = payload->mResourceAddress;
    range.mOffset = offset;
    range.mSize = size;
    Ptr<DataStream> out;
    payload->GetSubStream(out, range);
    return out;
}

struct PageBuffer {
    explicit PageBuffer(size_t size) : mpData(static_cast<uint8_t*>(EngineHeap::Alloc(size, 32))) {}
    ~PageBuffer() { EngineHeap::Free(mpData); }
    PageBuffer(const PageBuffer&) = delete;
    PageBuffer& operator=(const PageBuffer&) = delete;
    uint8_t* mpData;
};

} // namespace

std::unique_ptr<QMArchive2> QMArchive2::Open(const Ptr<DataStream>& file) {
    Ptr<DataStream> payload;
    DataStream_Container::Open(payload, file, 0);
    if (!payload) return nullptr;

    uint8_t header[kHeaderSize];
    if (!payload->ReadExact(0, header, kHeaderSize)) return nullptr;
    const uint32_t tag = ReadLE32(header);
    const uint32_t version = ReadLE32(header + 4);
    const uint32_t nameTableSize = ReadLE32(header + 8);
    const uint32_t count = ReadLE32(header + 12);
    if (tag != kTagPaged && tag != kTagOffsets) return nullptr;
    if (version > kMaxVersion || nameTableSize > kMaxNameTableSize || count > kMaxEntryCount) return nullptr;

    // A table the payload cannot hold is truncated: refused before anything is sized by it.
    const uint64_t nameTable = kHeaderSize + uint64_t(kEntrySize) * count;
    if (nameTable > StreamSize(*payload)) return nullptr;

    std::unique_ptr<QMArchive2> archive(new (std::nothrow) QMArchive2());
    if (!archive) return nullptr;
    archive->mbPagedNames = tag == kTagPaged;
    archive->mVersion = version;
    archive->mArchiveAddress = file->mResourceAddress.MakeContainerAddress(kAddressArchive);

    std::vector<uint32_t> nameOffsets;
    if (!archive->ReadEntries(*payload, count, archive->mbPagedNames ? nullptr : &nameOffsets)) return nullptr;
    // Lookups halve the paged layout's index as it stands: out of order, some entries
    // could never be found, so such an index is damaged.
    const auto byHash = [](const ResourceEntry& a, const ResourceEntry& b) { return a.mNameCRC < b.mNameCRC; };
    if (archive->mbPagedNames && !std::is_sorted(archive->mResources.begin(), archive->mResources.end(), byHash))
        return nullptr;

    archive->mpNameStream = Window(payload, nameTable, nameTableSize, true);
    if (!archive->mbPagedNames && !archive->RepageNames(nameOffsets)) return nullptr;
    if (!archive->mpNameStream) return nullptr;
    archive->mNamePageCount = uint32_t((StreamSize(*archive->mpNameStream) + kNamePageSize - 1) / kNamePageSize);
    archive->mpDataStream = Window(payload, nameTable + nameTableSize, 0, false);
    if (!archive->mpDataStream) return nullptr;

    if (!archive->mbPagedNames) {
        std::sort(archive->mResources.begin(), archive->mResources.end(), byHash);
    }
    archive->IndexEntries();
    return archive;
}

void QMArchive2::IndexEntries() {
    mIndex.Clear();
    const size_t n = mResources.size();
    for (size_t i = 0; i < n; ++i) {
        const uint64_t crc = mResources[i].mNameCRC;
        const bool repeated = (i > 0 && mResources[i - 1].mNameCRC == crc) || (i + 1 < n && mResources[i + 1].mNameCRC == crc);
        // A name stored twice answers the entry the halving search lands on, as it always has.
        if (!repeated) mIndex.Insert(&mResources[i]);
        else if (!mIndex.Find(crc)) mIndex.Insert(const_cast<ResourceEntry*>(SearchSorted(crc)));
    }
}

bool QMArchive2::ReadEntries(DataStream& payload, uint32_t count, std::vector<uint32_t>* nameOffsets) {
    mResources.clear();
    if (nameOffsets) nameOffsets->clear();
    // A page's worth of records at a time: the table may be 28 MB. The entries grow as
    // their records arrive, since a compressed payload's size is a promise until inflated.
    constexpr uint32_t kPerRead = kNamePageSize / kEntrySize;
    std::vector<uint8_t> records(size_t(std::min(count, kPerRead)) * kEntrySize);
    for (uint32_t first = 0; first < count; first += kPerRead) {
        const uint32_t n = std::min(kPerRead, count - first);
        if (!payload.ReadExact(kHeaderSize + uint64_t(first) * kEntrySize, records.data(), n * kEntrySize)) {
            return false;
        }
        mResources.resize(size_t(first) + n);
        if (nameOffsets) nameOffsets->resize(size_t(first) + n);
        for (uint32_t k = 0; k < n; ++k) {
            const uint8_t* r = &records[size_t(k) * kEntrySize];
            ResourceEntry& e = mResources[first + k];
            e.mNameCRC = ReadLE64(r);
            e.mOffset = ReadLE64(r + 8);
            if (nameOffsets) {
                (*nameOffsets)[first + k] = ReadLE32(r + 16);
                e.mSize = ReadLE32(r + 20);
                e.mPreloadSize = ReadLE32(r + 24);
            } else {
                e.mSize = ReadLE32(r + 16);
                e.mPreloadSize = ReadLE32(r + 20);
                e.mNamePageIndex = ReadLE16(r + 24);
                e.mNamePageOffset = ReadLE16(r + 26);
            }
        }
    }
    return true;
}

bool QMArchive2::RepageNames(const std::vector<uint32_t>& nameOffsets) {
    // The whole old table, as far as the payload holds it, a page at a time: it grows only
    // by what really arrives.
    const uint64_t tableSize = mpNameStream ? StreamSize(*mpNameStream) : 0;
    std::vector<uint8_t> table;
    uint32_t have = 0;
    while (have < tableSize) {
        const uint32_t want = uint32_t(std::min<uint64_t>(tableSize - have, kNamePageSize));
        table.resize(size_t(have) + want);
        const uint32_t got = mpNameStream->ReadSome(have, table.data() + have, want);
        have += got;
        if (got < want) break;
    }
    table.resize(have);

    Ptr<DataStream> pages = DataStreamMemory::Create(mpNameStream ? mpNameStream->mResourceAddress : ResourceAddress());
    if (!pages) return false;
    std::vector<uint8_t> page(kNamePageSize, 0);
    uint32_t pageIndex = 0, at = 0;
    auto flush = [&] {
        DataStreamIORequest request;
        request.mpBuffer = page.data();
        request.mSize = kNamePageSize;
        request.mOffset = uint64_t(pageIndex) * kNamePageSize;
        return pages->Write(request) && request.mBytesDone == kNamePageSize;
    };
    // Entries that share a name offset share its paged copy, and every unreadable name is
    // the one empty name. A table whose names do not overlap holds each name's length word
    // and bytes, so its distinct names need fewer bytes than the table: names that need
    // more overlap, and such a table is refused before it can cost more than its size.
    constexpr uint64_t kUnreadable = ~uint64_t(0);
    std::unordered_map<uint64_t, uint32_t> placed; // name offset -> page << 16 | offset
    uint64_t copied = 0;
    for (size_t i = 0; i < mResources.size(); ++i) {
        const uint64_t offset = nameOffsets[i];
        uint32_t length = 0;
        const uint8_t* text = nullptr;
        if (offset + 4 <= have) {
            length = ReadLE32(&table[offset]);
            // A name must fit a page with its terminator and lie inside the table.
            if (length < kNamePageSize && offset + 4 + length <= have) {
                text = &table[offset + 4];
            } else {
                length = 0;
            }
        }
        const uint64_t key = text ? offset : kUnreadable;
        auto found = placed.find(key);
        if (found == placed.end()) {
            const uint32_t n = length + 1;
            copied += n;
            if (text && copied > have) return false;
            if (at + n > kNamePageSize) {
                if (pageIndex + 1 >= kMaxNamePages || !flush()) return false;
                std::fill(page.begin(), page.end(), 0);
                ++pageIndex;
                at = 0;
            }
            if (length) std::memcpy(&page[at], text, length);
            page[at + length] = 0;
            found = placed.emplace(key, (pageIndex << 16) | at).first;
            at += n;
        }
        mResources[i].mNamePageIndex = uint16_t(found->second >> 16);
        mResources[i].mNamePageOffset = uint16_t(found->second & 0xFFFF);
    }
    if (at > 0 && !flush()) return false;
    mpNameStream = pages;
    return true;
}

QMArchive2::~QMArchive2() { EngineHeap::Free(mpNamePageCache); }

const QMArchive2::ResourceEntry* QMArchive2::FindResource(const Symbol& name) const {
    return mIndex.Find(name.GetCRC());
}

const QMArchive2::ResourceEntry* QMArchive2::SearchSorted(uint64_t key) const {
    // Signed bounds: an empty table gives hi = -1, not a wrapped index.
    int64_t lo = 0, hi = int64_t(mResources.size()) - 1;
    while (lo <= hi) {
        const int64_t mid = (lo + hi) / 2;
        const uint64_t crc = mResources[size_t(mid)].mNameCRC;
        if (crc < key) {
            lo = mid + 1;
        } else if (crc > key) {
            hi = mid - 1;
        } else {
            return &mResources[size_t(mid)];
        }
    }
    return nullptr;
}

Ptr<DataStream> QMArchive2::OpenResource(const Symbol& name) const {
    const ResourceEntry* entry = FindResource(name);
    if (!entry) return nullptr;
    if (entry->mSize == 0) return DataStreamNull::CreateForName(name);
    DataStreamRange range;
    range.mAddress = mArchiveAddress.MakeChildAddress(name);
    range.mOffset = entry->mOffset;
    range.mSize = entry->mSize;
    Ptr<DataStream> out;
    mpDataStream->GetSubStream(out, range);
    return out;
}

uint64_t QMArchive2::GetStoredSize(const Symbol& name) const {
    const ResourceEntry* entry = FindResource(name);
    return entry ? entry->mSize : 0;
}

bool QMArchive2::NameInPage(const uint8_t* page, uint32_t valid, uint32_t offset, const char** text, size_t* length) {
    if (offset >= valid) return false;
    const void* end = std::memchr(page + offset, 0, valid - offset);
    if (!end) return false;
    *text = reinterpret_cast<const char*>(page + offset);
    *length = size_t(static_cast<const uint8_t*>(end) - (page + offset));
    return true;
}

String QMArchive2::GetResourceName(const Symbol& name) {
    const ResourceEntry* entry = FindResource(name);
    if (!entry) return String();
    if (!mpNamePageCache) {
        mpNamePageCache = static_cast<uint8_t*>(EngineHeap::Alloc(kNamePageSize, 32));
        if (!mpNamePageCache) return String();
    }
    if (mNamePageCacheIndex != int32_t(entry->mNamePageIndex)) {
        mNamePageCacheIndex = -1;
        DataStreamIORequest request;
        request.mpBuffer = mpNamePageCache;
        request.mSize = kNamePageSize;
        request.mOffset = uint64_t(entry->mNamePageIndex) * kNamePageSize;
        if (!mpNameStream->Read(request)) return String();
        mNamePageCacheValid = request.mBytesDone;
        mNamePageCacheIndex = entry->mNamePageIndex;
    }
    const char* text;
    size_t length;
    if (!NameInPage(mpNamePageCache, mNamePageCacheValid, entry->mNamePageOffset, &text, &length)) return String();
    return String(text, length);
}

namespace {

// One name page being read: on a stream lane when the manager is up, else at once.
struct PageRead {
    AsyncStreamHandle mHandle = 0;
    int32_t mStatus = 0;
    uint32_t mBytes = 0;
};

void PageReadDone(const AsyncStreamResult& result) {
    auto* read = static_cast<PageRead*>(result.mpCallbackData);
    read->mStatus = result.mStatus;
    read->mBytes = result.mBytesDone;
}

void StartPageRead(const Ptr<DataStream>& stream, uint32_t page, uint8_t* buffer, PageRead& read) {
    read = PageRead();
    AsyncStreamManager* manager = AsyncStreamManager::GetInstance();
    // A lane thread waiting for its own lane would wait for ever.
    if (manager && AsyncStreamManager::GetCurrentLane() != AsyncStreamManager::GetLaneFor(*stream)) {
        AsyncStreamParams params;
        params.mpStream = stream;
        params.mOffset = uint64_t(page) * QMArchive2::kNamePageSize;
        params.mSize = QMArchive2::kNamePageSize;
        params.mpBuffer = buffer;
        params.mBufferSize = QMArchive2::kNamePageSize;
        params.mCompletionMode = kAsyncCompleteOnLane;
        params.mpCallback = &PageReadDone;
        params.mpCallbackData = &read;
        read.mHandle = manager->QueueRead(params);
        if (read.mHandle) return;
    }
    DataStreamIORequest request;
    request.mpBuffer = buffer;
    request.mSize = QMArchive2::kNamePageSize;
    request.mOffset = uint64_t(page) * QMArchive2::kNamePageSize;
    read.mStatus = stream->Read(request) ? kAsyncStreamDone : kAsyncStreamFailed;
    read.mBytes = request.mBytesDone;
}

// Waits for the read; the bytes it read, or -1 when it failed.
int64_t FinishPageRead(PageRead& read) {
    if (read.mHandle) {
        if (AsyncStreamManager* manager = AsyncStreamManager::GetInstance()) manager->WaitForRequest(read.mHandle);
        read.mHandle = 0;
    }
    return read.mStatus == kAsyncStreamDone ? int64_t(read.mBytes) : -1;
}

} // namespace

bool QMArchive2::GetResourceNames(Set<Symbol>* names, Set<String>* texts, const char* mask) {
    if (mNamePageCount == 0 || mResources.empty()) return true;
    // Entries grouped by page, so each page is scanned once for its own entries.
    std::vector<uint32_t> start(size_t(mNamePageCount) + 1, 0);
    for (const ResourceEntry& e : mResources) {
        if (e.mNamePageIndex < mNamePageCount) ++start[e.mNamePageIndex + 1];
    }
    for (uint32_t p = 0; p < mNamePageCount; ++p) start[p + 1] += start[p];
    std::vector<uint32_t> byPage(start.back());
    std::vector<uint32_t> fill(start.begin(), start.end() - 1);
    for (uint32_t i = 0; i < mResources.size(); ++i) {
        const uint32_t p = mResources[i].mNamePageIndex;
        if (p < mNamePageCount) byPage[fill[p]++] = i;
    }

    // Two halves: the next page is read while the current one is scanned.
    PageBuffer buffer(2 * kNamePageSize);
    if (!buffer.mpData) return true;
    PageRead reads[2];
    StartPageRead(mpNameStream, 0, buffer.mpData, reads[0]);
    for (uint32_t p = 0; p < mNamePageCount; ++p) {
        const int64_t valid = FinishPageRead(reads[p & 1]);
        if (p + 1 < mNamePageCount)
            StartPageRead(mpNameStream, p + 1, buffer.mpData + ((p + 1) & 1) * kNamePageSize, reads[(p + 1) & 1]);
        if (valid < 0) continue;
        const uint8_t* page = buffer.mpData + (p & 1) * kNamePageSize;
        for (uint32_t k = start[p]; k < start[p + 1]; ++k) {
            const ResourceEntry& e = mResources[byPage[k]];
            const char* text;
            size_t length;
            if (!NameInPage(page, uint32_t(valid), e.mNamePageOffset, &text, &length)) continue;
            if (mask && !WildcardMatch(mask, text, text + length)) continue;
            if (names) names->insert(Symbol(e.mNameCRC));
            if (texts) texts->insert(String(text, length));
        }
    }
    return true;
}
