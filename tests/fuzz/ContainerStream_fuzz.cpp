// Container streams (QMCN, QMCZ, QMCE): open, then read the whole (up to a bound) in
// windows and a few partial ranges; a range reads the same bytes as the whole did.
#include <algorithm>
#include <cstring>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/support/StreamBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ShortChunkBytes.h"
#include "stream/DataStream_Container.h"

namespace {

// Decoded bytes read per input at most: a chunk may inflate a thousandfold.
constexpr uint64_t kMaxWalk = 8u << 20;
constexpr uint32_t kPiece = 65536;

} // namespace

GE_FUZZ_HARNESS(ContainerStream, 8 << 20, 1100) {
    Ptr<DataStream> source = StreamOf(std::vector<uint8_t>(data, data + size));
    Ptr<DataStream> container;
    uint64_t stored = 0;
    DataStream_Container::Open(container, source, 0, &stored);
    if (!container) return;
    const uint64_t total = container->GetSize();
    const uint64_t walk = std::min(total, kMaxWalk);
    std::vector<uint8_t> whole(size_t(walk), 0);
    std::vector<bool> good(size_t((walk + kPiece - 1) / kPiece), false);
    for (uint64_t at = 0; at < walk; at += kPiece) {
        const uint32_t n = uint32_t(std::min<uint64_t>(kPiece, walk - at));
        good[size_t(at / kPiece)] = container->ReadExact(at, whole.data() + at, n);
    }
    // Ranges across piece borders read what the pieces read.
    const uint64_t starts[] = {0, 1, kPiece - 3, walk / 2, walk ? walk - 1 : 0};
    for (uint64_t at : starts) {
        if (at >= walk) continue;
        const uint32_t n = uint32_t(std::min<uint64_t>(7, walk - at));
        const bool covered = good[size_t(at / kPiece)] && good[size_t((at + n - 1) / kPiece)];
        uint8_t part[7] = {};
        if (container->ReadExact(at, part, n) && covered) FUZZ_CHECK(std::memcmp(part, whole.data() + at, n) == 0);
    }
}

GE_FUZZ_SEEDS(ContainerStream) {
    fuzz::Seeds seeds;
    const Bytes payload = RandomBytes(3000, 7);
    Bytes pattern(70000);
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = uint8_t(i / 9);
    seeds.push_back(HandPlainContainer(payload));
    seeds.push_back(HandPlainContainer({}));
    seeds.push_back(HandChunkedFromPayload("ZCMQ", 1024, payload));
    seeds.push_back(HandChunkedFromPayload("ZCMQ", 4096, pattern));
    seeds.push_back(HandChunkedFromPayload("ZCMQ", 512, payload, true));
    // Twelve bytes claiming the largest chunk count and no table.
    Bytes claim;
    PutText(claim, "ZCMQ");
    PutLE32(claim, 65536);
    PutLE32(claim, 0xFFFFF);
    seeds.push_back(claim);
    // A chunk stored in 0 bytes between two real ones.
    Bytes empty;
    PutText(empty, "ZCMQ");
    PutLE32(empty, 65536);
    PutLE32(empty, 3);
    for (uint64_t offset : {uint64_t(44), uint64_t(45), uint64_t(45), uint64_t(46)}) PutLE64(empty, offset);
    empty.push_back(0x03); // an empty final deflate block
    empty.push_back(0x00);
    seeds.push_back(empty);
    // Chunks of one byte, each claiming 64 KB.
    seeds.push_back(HandShortChunkContainer(RandomBytes(100, 8), ShortChunkShape{700, 1}));
    return seeds;
}
