#pragma once
// The stored layout of a container stream, apart from any stream: tags, header sizes
// and the checks a reader makes before it trusts an offset table.
//
// Plain form:   u32 tag QMCN, u64 payload size P, then the P payload bytes.
// Chunked form: u32 tag QMCZ or QMCE, u32 window W, u32 chunk count n, then n + 1
//               u64 offsets (chunk i is stored from offset[i] to offset[i + 1]), then
//               the stored chunks. Each chunk decodes to exactly W bytes.
// All integers little-endian. A tag's first letter is its most significant byte, so the
// file holds the letters reversed ("NCMQ").
#include <cstddef>
#include <cstdint>

constexpr uint32_t MakeContainerTag(char a, char b, char c, char d) {
    return (uint32_t(uint8_t(a)) << 24) | (uint32_t(uint8_t(b)) << 16) | (uint32_t(uint8_t(c)) << 8) |
           uint32_t(uint8_t(d));
}

constexpr uint32_t kContainerTagPlain = MakeContainerTag('Q', 'M', 'C', 'N');
constexpr uint32_t kContainerTagCompressed = MakeContainerTag('Q', 'M', 'C', 'Z');
constexpr uint32_t kContainerTagEnciphered = MakeContainerTag('Q', 'M', 'C', 'E');

constexpr uint32_t kContainerPlainHeaderSize = 12;
// Every chunk of a chunked container fits one chunk-cache entry: wider windows and a
// window of 0 are refused when the container is opened.
constexpr uint32_t kContainerMaxWindow = 65536;
constexpr uint32_t kContainerMaxChunks = 0xFFFFF;

// Bytes in front of the first stored chunk: tag, W, n and the n + 1 offsets.
constexpr uint64_t ContainerChunkedHeaderSize(uint64_t chunkCount) { return 8 * chunkCount + 20; }

// The fixed part of a chunked header (the 12 bytes before the offsets).
struct ContainerChunkedHeader {
    uint32_t mTag = 0;
    uint32_t mWindow = 0;
    uint32_t mChunkCount = 0;
};

// True when the tag, W and n may be opened: tag QMCZ or QMCE, 1 <= W <= 65,536,
// n <= 0xFFFFF.
bool IsAcceptableContainerHeader(const ContainerChunkedHeader& header);

// Deflate gives at most 258 bytes for a length and a distance code of at least one bit
// each, so a stored chunk of L bytes inflates to at most 1,032 L bytes.
constexpr uint32_t kContainerMaxInflateRatio = 1032;
// The fewest stored bytes that can decode to W bytes.
constexpr uint64_t ContainerMinStoredChunk(uint32_t window) {
    return (uint64_t(window) + kContainerMaxInflateRatio - 1) / kContainerMaxInflateRatio;
}

// True when the n + 1 offsets describe stored chunks a reader can trust: offset[0] is
// 8n + 20, offsets increase, no chunk is shorter than ContainerMinStoredChunk(W) (none is
// stored in 0 bytes) nor longer than the window, and the last one ends within the bytes
// available from the container's first byte.
bool IsValidContainerOffsetTable(const uint64_t* offsets, uint32_t chunkCount, uint32_t window,
                                 uint64_t bytesAvailable);

// How a stored chunk of length L becomes W bytes: 0 stored raw, 1 inflate, 2 decipher,
// 3 decipher then inflate (the kinds the stream manager is given).
enum ContainerDecodeKind : int {
    kContainerDecodeRaw = 0,
    kContainerDecodeInflate = 1,
    kContainerDecodeDecipher = 2,
    kContainerDecodeDecipherInflate = 3,
};

inline ContainerDecodeKind ContainerDecodeKindFor(uint64_t storedLength, uint32_t window, bool enciphered) {
    const bool raw = storedLength == window;
    if (enciphered) return raw ? kContainerDecodeDecipher : kContainerDecodeDecipherInflate;
    return raw ? kContainerDecodeRaw : kContainerDecodeInflate;
}
