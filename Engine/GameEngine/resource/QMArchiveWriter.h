#pragma once
// The writer of resource archives (the reader is QMArchive2.h): lays out a QMA3 or QMA2
// payload (header, entry table, name table, data area) and stores it in a container.
// Tools pack resources with it; tests use its layout switches to build damaged archives.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Ptr.h"
#include "stream/DataStream.h"

struct QMArchiveFile {
    std::string mName;
    std::vector<uint8_t> mData;
    uint32_t mPreloadSize = 0;
};

struct QMArchiveLayout {
    bool mOldLayout = false;     // QMA2: names at byte offsets, entries in file order
    uint32_t mShuffleSeed = 0;   // QMA2 only: entries written in a shuffled order when non-zero
    uint32_t mVersion = 2;
    // Header fields written instead of the true ones (the tables stay as they are).
    std::optional<uint32_t> mNameTableSizeField;
    std::optional<uint32_t> mCountField;
    // QMA3: the last name page is cut to its used bytes unless set.
    bool mWholeLastPage = false;
};

// What the index says of one file.
struct QMArchiveFileEntry {
    std::string mName;
    uint64_t mSize = 0;
    uint32_t mPreloadSize = 0;
};

// The archive payload: header, entry table, name table, data area (files in the order
// given). QMA3 entries are sorted by the Symbol of the name.
std::vector<uint8_t> BuildQMArchivePayload(const std::vector<QMArchiveFile>& files, const QMArchiveLayout& layout = {});

// Where each part of a payload built by BuildQMArchivePayload lies.
struct QMArchivePayloadMap {
    uint64_t mEntryTable = 16;
    uint64_t mNameTable = 0;
    uint64_t mDataArea = 0;
};
QMArchivePayloadMap MapQMArchivePayload(size_t fileCount, uint32_t nameTableSize);

// Packs files one at a time into a QMA3 archive in a compressed container (64 KB windows):
// each file's bytes go straight into the data area, so only the data area is held once.
class QMArchiveBuilder {
public:
    QMArchiveBuilder();
    // Appends a file (its name as spelled); false when memory runs out or the file is
    // 4 GB or more.
    bool Add(const std::string& name, const std::vector<uint8_t>& data, uint32_t preloadSize = 0);
    // The data area's bytes so far.
    uint64_t GetDataSize() const { return mDataSize; }
    // Writes the archive at offset 0 of destination; the bytes written, 0 when the names
    // need more than 65,536 pages, the container form refuses (more than 0xFFFFF chunks)
    // or the write fails.
    uint64_t Write(const Ptr<DataStream>& destination);

private:
    std::vector<QMArchiveFileEntry> mFiles;
    Ptr<DataStream> mpData;
    uint64_t mDataSize = 0;
    size_t mNameBytes = 0;
};
