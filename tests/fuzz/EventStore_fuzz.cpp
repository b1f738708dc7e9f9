// Event stores (".estore": the store's members, then its open page of events) in their
// stored form: a store that reads writes back, and the written form reads to a store that
// writes the same bytes again.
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

bool Read(const std::vector<uint8_t>& bytes, EventStorage& storage) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return false;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&storage, StoreDesc(), nullptr, MetaOperation_Serialize, &s) == eMetaOp_Succeed;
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

GE_FUZZ_HARNESS(EventStore, 8 << 20, 400) {
    Store first;
    if (!Read(std::vector<uint8_t>(data, data + size), *first.mp)) return;
    const std::vector<uint8_t> written = Write(*first.mp, false);
    FUZZ_CHECK(!written.empty());
    Store second;
    FUZZ_CHECK(Read(written, *second.mp));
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
        // Counts far beyond the bytes present.
        Claiming(0xFFFFFFFFu, 1, 1),
        Claiming(1, 0xFFFFFFFFu, 1),
        Claiming(1, 1, 0xFFFFFFFFu),
        // A few hundred bytes whose heap pages would take 2 GB each.
        Claiming(1, 1, 1, INT32_MAX, 200),
    };
}
