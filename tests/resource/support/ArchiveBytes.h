#pragma once
// A small archive writer for tests (the engine reads archives but never writes them):
// lays out QMA3 or QMA2 payloads from the stored layout, byte by byte.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "resource/support/ContainerBytes.h"

struct ArchiveFileSpec {
    std::string mName;
    Bytes mData;
    uint32_t mPreloadSize = 0;
};

struct ArchiveLayout {
    bool mOldLayout = false;     // QMA2: names at byte offsets, entries in file order
    uint32_t mShuffleSeed = 0;   // QMA2 only: entries written in a shuffled order when non-zero
    uint32_t mVersion = 2;
    // Header fields written instead of the true ones (the tables stay as they are).
    std::optional<uint32_t> mNameTableSizeField;
    std::optional<uint32_t> mCountField;
    // QMA3: the last name page is cut to its used bytes unless set.
    bool mWholeLastPage = false;
};

// The archive payload: header, entry table, name table, data area (files in the order
// given). QMA3 entries are sorted by the Symbol of the name.
Bytes BuildArchivePayload(const std::vector<ArchiveFileSpec>& files, const ArchiveLayout& layout = {});

// Where each part of a payload built by BuildArchivePayload lies.
struct ArchivePayloadMap {
    uint64_t mEntryTable = 16;
    uint64_t mNameTable = 0;
    uint64_t mDataArea = 0;
};
ArchivePayloadMap MapArchivePayload(size_t fileCount, uint32_t nameTableSize);
