// Event stores (".estore": the store's members, then its open page of events) in their
// stored form: a store that reads used every byte of its section, writes back, and the
// written form reads to a store with the same events that writes the same bytes again.
#include <cstring>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "online/EventStorage.h"
#include "online/support/StoreBytes.h"

namespace {

MetaClassDescription* StoreDesc() {
    static const bool registered = [] {
        RegisterEventStoreMetaClasses();
        return true;
    }();
    (void)registered;
    return GetMetaClassDescription<EventStorage>();
}

struct Store {
    EventStorage* mp = static_cast<EventStorage*>(StoreDesc()->NewObject());
    ~Store() { StoreDesc()->DeleteObject(mp); }
};

// unread: the bytes of the main section a successful read left.
bool Read(const std::vector<uint8_t>& bytes, EventStorage& storage, uint64_t* unread = nullptr) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    const bool ok = Meta::PerformOperation(&storage, StoreDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
    if (unread) *unread = s.GetBytesLeft();
    return ok;
}

// What a store holds, value bits aside: its pages, then each event's id, groups and how
// many values each group has.
std::vector<int64_t> EventStoreShape(const EventStorage& storage) {
    std::vector<int64_t> shape = {storage.mPages.GetSize(), int64_t(storage.mLastEventID)};
    const EventStoragePage* page = storage.GetOpenPage();
    for (const EventLoggerEvent* e = page ? page->GetFirstEvent() : nullptr; e; e = e->mpNext) {
        shape.push_back(e->mEventID);
        shape.push_back(e->mGroupCount);
        for (const EventItemGroup* g = e->mpFirstGroup; g; g = g->mpNext) shape.push_back(g->mValueCount);
    }
    return shape;
}

// The stored fixture with the open page's event count replaced.
std::vector<uint8_t> EventCountOf(uint32_t count) {
    std::vector<uint8_t> section = onlinetest::StoreSection();
    // The count follows the page's version (4 bytes) and session (8 bytes); the page
    // begins after the store's members: version, session, the pages block, the name
    // block, the last id, then the open-page flag.
    size_t at = 4 + 8;
    for (int block = 0; block < 2; ++block) {
        uint32_t size = 0;
        std::memcpy(&size, section.data() + at, 4);
        at += size;
    }
    at += 4 + 4 + 1 + 4 + 8;
    std::memcpy(section.data() + at, &count, 4);
    return onlinetest::StoredStream(section);
}

std::vector<uint8_t> Write(EventStorage& storage, bool compress) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("fuzz.estore"), compress)) return {};
    if (Meta::PerformOperation(&storage, StoreDesc(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed) return {};
    return BytesOf(s.CloseToStream());
}

// The store fixture's members (with the heap page size given) followed by an open page
// claiming count events, padded to size bytes.
std::vector<uint8_t> Claiming(uint32_t events, uint32_t groups, uint32_t values, int32_t pageSize = 0,
                              size_t size = 4096) {
    using onlinetest::I32;
    ByteBuilder b;
    I32(b, 0).U64(1).Block(ByteBuilder().U32(0)).Block(ByteBuilder().Str("c.estore")).U32(9);
    I32(b, pageSize).Chars("1");
    I32(b, 0).U64(1).U32(events);
    ByteBuilder body;
    body.U32(groups).U32(0).Sym("k").U32(values).U8(1);
    ByteBuilder e;
    e.U32(1).U32(10).Block(body);
    b.Bytes(e.Get());
    while (b.Size() < size) b.U8(0);
    return onlinetest::StoredStream(b.Get());
}

} // namespace

GE_FUZZ_BUDGET(EventStore, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(EventStore, 8 << 20, fuzz::kRoundTripPerByte) {
    Store first;
    uint64_t unread = 0;
    if (!Read(std::vector<uint8_t>(data, data + size), *first.mp, &unread)) return;
    // Every byte of a store that reads belongs to it: a count that dropped events would
    // leave theirs behind.
    FUZZ_CHECK(unread == 0);
    const std::vector<uint8_t> written = Write(*first.mp, false);
    FUZZ_CHECK(!written.empty());
    Store second;
    FUZZ_CHECK(Read(written, *second.mp));
    FUZZ_CHECK(EventStoreShape(*second.mp) == EventStoreShape(*first.mp));
    FUZZ_CHECK(Write(*second.mp, false) == written);
}

GE_FUZZ_SEEDS(EventStore) {
    fuzz::EnsureEngine();
    Store fixture;
    std::vector<uint8_t> stored = onlinetest::StoredStream(onlinetest::StoreSection());
    Read(stored, *fixture.mp);
    Store empty;
    empty.mp->mName = "empty.estore";
    return {
        stored,
        Write(*fixture.mp, false),
        Write(*fixture.mp, true),
        Write(*empty.mp, false),
        // Event counts with the top bit set, and fewer than the events stored.
        EventCountOf(0x80000000u),
        EventCountOf(1),
        // Counts far beyond the bytes present.
        Claiming(0xFFFFFFFFu, 1, 1),
        Claiming(1, 0xFFFFFFFFu, 1),
        Claiming(1, 1, 0xFFFFFFFFu),
        // A few hundred bytes whose heap pages would take 2 GB each.
        Claiming(1, 1, 1, INT32_MAX, 200),
    };
}
