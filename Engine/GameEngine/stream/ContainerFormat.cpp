#include "stream/ContainerFormat.h"

bool IsAcceptableContainerHeader(const ContainerChunkedHeader& header) {
    if (header.mTag != kContainerTagCompressed && header.mTag != kContainerTagEnciphered) return false;
    if (header.mWindow == 0 || header.mWindow > kContainerMaxWindow) return false;
    return header.mChunkCount <= kContainerMaxChunks;
}

bool IsValidContainerOffsetTable(const uint64_t* offsets, uint32_t chunkCount, uint32_t window,
                                 uint64_t bytesAvailable) {
    if (offsets[0] != ContainerChunkedHeaderSize(chunkCount)) return false;
    for (uint32_t i = 0; i < chunkCount; ++i) {
        // A chunk stored in 0 bytes cannot decode to W bytes, yet would count W toward
        // the sizes a reader trusts: refused here, before anything is sized by it.
        if (offsets[i + 1] <= offsets[i] || offsets[i + 1] - offsets[i] > window) return false;
        // Nor can a chunk too short to inflate to W bytes: such chunks would promise far
        // more than the input can give (1-byte chunks, 64 KB each).
        if (offsets[i + 1] - offsets[i] < ContainerMinStoredChunk(window)) return false;
    }
    return offsets[chunkCount] <= bytesAvailable;
}
