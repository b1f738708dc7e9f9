#pragma once
// The archive writer under the names the resource tests use (resource/QMArchiveWriter.h):
// QMA3 or QMA2 payloads from the stored layout, with switches for damaged headers.
#include "resource/QMArchiveWriter.h"
#include "resource/support/ContainerBytes.h"

using ArchiveFileSpec = QMArchiveFile;
using ArchiveLayout = QMArchiveLayout;
using ArchivePayloadMap = QMArchivePayloadMap;

inline Bytes BuildArchivePayload(const std::vector<ArchiveFileSpec>& files, const ArchiveLayout& layout = {}) {
    return BuildQMArchivePayload(files, layout);
}

inline ArchivePayloadMap MapArchivePayload(size_t fileCount, uint32_t nameTableSize) {
    return MapQMArchivePayload(fileCount, nameTableSize);
}
