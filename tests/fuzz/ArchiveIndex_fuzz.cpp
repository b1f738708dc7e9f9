// Archive indexes (QMA3 and QMA2, inside a container): open, find every entry by its hash,
// open and read each, name each, and list names whole and through a mask.
#include <algorithm>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/support/StreamBytes.h"
#include "resource/QMArchive2.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ShortChunkBytes.h"

namespace {

constexpr uint32_t kMaxReadPerEntry = 4096;

} // namespace

GE_FUZZ_HARNESS(ArchiveIndex, 8 << 20, 1100) {
    std::unique_ptr<QMArchive2> archive = QMArchive2::Open(StreamOf(std::vector<uint8_t>(data, data + size)));
    if (!archive) return;
    // No more entries than the bytes could hold.
    FUZZ_CHECK(archive->GetEntries().size() * QMArchive2::kEntrySize <= size);
    for (const QMArchive2::ResourceEntry& e : archive->GetEntries()) {
        const Symbol name(e.mNameCRC);
        // Every entry is reachable by its hash.
        const QMArchive2::ResourceEntry* found = archive->FindResource(name);
        FUZZ_CHECK(found && found->mNameCRC == e.mNameCRC);
        Ptr<DataStream> stream = archive->OpenResource(name);
        if (stream) {
            std::vector<uint8_t> bytes(size_t(std::min<uint64_t>(stream->GetSize(), kMaxReadPerEntry)));
            if (!bytes.empty()) stream->ReadExact(0, bytes.data(), uint32_t(bytes.size()));
        }
        const String text = archive->GetResourceName(name);
        FUZZ_CHECK(text.length() < 65536);
    }
    Set<Symbol> names;
    Set<String> texts;
    FUZZ_CHECK(archive->GetResourceNames(&names, &texts, nullptr));
    FUZZ_CHECK(names.size() <= archive->GetEntries().size());
    Set<String> masked;
    FUZZ_CHECK(archive->GetResourceNames(nullptr, &masked, "*.prop"));
    FUZZ_CHECK(masked.size() <= texts.size());
}

GE_FUZZ_SEEDS(ArchiveIndex) {
    const std::vector<ArchiveFileSpec> files = {{"prefs.prop", Bytes(40, 'p'), 16},
                                                {"empty.txt", {}},
                                                {"intro.lua", RandomBytes(600, 3)},
                                                {"menu.prop", RandomBytes(50, 4)}};
    ArchiveLayout old;
    old.mOldLayout = true;
    old.mShuffleSeed = 5;
    fuzz::Seeds seeds;
    seeds.push_back(HandPlainContainer(BuildArchivePayload(files)));
    seeds.push_back(HandPlainContainer(BuildArchivePayload(files, old)));
    seeds.push_back(HandChunkedFromPayload("ZCMQ", 1024, BuildArchivePayload(files)));
    seeds.push_back(HandChunkedFromPayload("ZCMQ", 1024, BuildArchivePayload(files, old)));
    // QMA2 whose entries all share one name offset.
    Bytes shared;
    PutText(shared, "2AMQ");
    PutLE32(shared, 2);
    PutLE32(shared, 4 + 9);
    PutLE32(shared, 40);
    for (uint32_t i = 0; i < 40; ++i) {
        PutLE64(shared, Symbol(("entry" + std::to_string(i)).c_str()).GetCRC());
        PutLE64(shared, 0);
        PutLE32(shared, 0); // every name at offset 0
        PutLE32(shared, 0);
        PutLE32(shared, 0);
    }
    PutLE32(shared, 9);
    PutText(shared, "a.prop.xx");
    seeds.push_back(HandPlainContainer(shared));
    // A paged index with two entries out of order.
    Bytes unsorted = BuildArchivePayload(files);
    std::swap_ranges(unsorted.begin() + 16, unsorted.begin() + 44, unsorted.begin() + 44);
    seeds.push_back(HandPlainContainer(unsorted));
    // A header claiming the largest count over no table.
    ArchiveLayout lying;
    lying.mCountField = QMArchive2::kMaxEntryCount;
    seeds.push_back(HandPlainContainer(BuildArchivePayload(files, lying)));
    // One-byte chunks claiming 458 MB, a name table of the largest size among them.
    Bytes claimingHead;
    PutText(claimingHead, "2AMQ");
    PutLE32(claimingHead, 1);
    PutLE32(claimingHead, QMArchive2::kMaxNameTableSize);
    PutLE32(claimingHead, 1);
    seeds.push_back(HandShortChunkContainer(claimingHead, kShortChunksOfOneByte));
    return seeds;
}
