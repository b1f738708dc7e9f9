// Event stores and pages are files a player's machine keeps: 10,000 seeded mutations of a
// stored store (bytes flipped, counts made huge, cut short, bytes inserted) each read to a
// clean success or failure; whatever reads holds every event that was written and leaves
// no byte unread, and writes and reads again the same.
#include <gtest/gtest.h>

#include <random>

#include "meta/IntrinsicTypes.h"
#include "meta/support/StreamBytes.h"
#include "online/support/StoreBytes.h"
#include "online/EventStorage.h"

namespace {

MetaClassDescription* StoreClass() { return GetMetaClassDescription<EventStorage>(); }

struct Outcome {
    int result = eMetaOp_Fail;
    std::vector<uint8_t> written;
    std::vector<int64_t> shape;
    uint64_t unread = 0; // bytes of the main section the read left
};

// What a damaged read may not change without failing: whether the store has its open page
// and how many events that holds. (Ids and values are bytes a mutation may change; what
// lies inside a block, such as the page list and an event's groups, follows the block rule:
// a reader skips what it does not understand.)
std::vector<int64_t> MutatedStoreShape(const EventStorage& storage) {
    const EventStoragePage* page = storage.GetOpenPage();
    return {page ? int64_t(page->GetEventCount()) : -1};
}

// Reads bytes into a new store; when it reads, the store's own stored form.
Outcome ReadAndWrite(const std::vector<uint8_t>& bytes) {
    Outcome out;
    auto* storage = static_cast<EventStorage*>(StoreClass()->NewObject());
    MetaStream meta;
    if (meta.Open(StreamOf(bytes), MetaStreamInterface::eMode_Read, 0)) {
        meta.SetStreamFlags(meta.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
        out.result = Meta::PerformOperation(storage, StoreClass(), nullptr, MetaOperation_Serialize, &meta);
        out.unread = meta.GetBytesLeft();
    }
    if (out.result == eMetaOp_Succeed) {
        out.shape = MutatedStoreShape(*storage);
        MetaStream writer;
        Ptr<DataStream> stream = EmptyStream();
        EXPECT_TRUE(writer.Open(stream, MetaStreamInterface::eMode_Write, 0));
        EXPECT_EQ(Meta::PerformOperation(storage, StoreClass(), nullptr, MetaOperation_Serialize, &writer), eMetaOp_Succeed);
        writer.Close();
        out.written = BytesOf(stream);
    }
    StoreClass()->DeleteObject(storage);
    return out;
}

std::vector<uint8_t> Mutate(std::vector<uint8_t> bytes, std::mt19937& rng) {
    const auto pick = [&](size_t n) { return n ? size_t(rng() % n) : 0; };
    const int edits = 1 + int(rng() % 4);
    for (int e = 0; e < edits && !bytes.empty(); ++e) {
        switch (rng() % 5) {
        case 0: bytes[pick(bytes.size())] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: bytes[pick(bytes.size())] = uint8_t(rng()); break;
        case 2: { // a count or size word made huge
            const size_t at = pick(bytes.size() - std::min<size_t>(bytes.size(), 3));
            const uint32_t huge[] = {0xFFFFFFFFu, 0x7FFFFFFFu, 0x10000000u, 0x00010000u};
            const uint32_t v = huge[rng() % 4];
            for (int k = 0; k < 4 && at + k < bytes.size(); ++k) bytes[at + k] = uint8_t(v >> (8 * k));
            break;
        }
        case 3: bytes.resize(pick(bytes.size())); break;
        default: bytes.insert(bytes.begin() + long(pick(bytes.size())), uint8_t(rng())); break;
        }
    }
    return bytes;
}

TEST(EventStoreMutationsTest, TenThousandSeededMutationsReadOrFailCleanly) {
    RegisterIntrinsicMetaClasses();
    RegisterEventStoreMetaClasses();
    const std::vector<uint8_t> original = onlinetest::StoredStream(onlinetest::StoreSection());
    const Outcome clean = ReadAndWrite(original);
    ASSERT_EQ(clean.result, eMetaOp_Succeed);
    ASSERT_EQ(clean.unread, 0u);
    ASSERT_EQ(clean.shape, std::vector<int64_t>{2}); // events of the open page
    std::mt19937 rng(20261214);
    int read = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::vector<uint8_t> bytes = Mutate(original, rng);
        const Outcome first = ReadAndWrite(bytes);
        if (first.result != eMetaOp_Succeed) continue;
        ++read;
        // A read that succeeds holds what was written: a flag or count that dropped events
        // and left their bytes unread is a failure, not a clean read.
        ASSERT_EQ(first.shape, clean.shape) << "mutation " << i;
        ASSERT_EQ(first.unread, 0u) << "mutation " << i;
        const Outcome second = ReadAndWrite(first.written);
        ASSERT_EQ(second.result, eMetaOp_Succeed) << "mutation " << i;
        ASSERT_EQ(second.written, first.written) << "mutation " << i;
    }
    // Some mutations touch only values; they still read.
    EXPECT_GT(read, 0);
    RecordProperty("read", read);
}

} // namespace
