#pragma once
// Stored event stores written by hand from the format's tables (ByteBuilder), for the
// stored-form tests, the mutation test and the fuzz harness's seeds.
#include <bit>
#include <cstdint>
#include <vector>

#include "meta/MetaStream.h"
#include "meta/support/ByteBuilder.h"
#include "meta/support/MainSection.h"

namespace onlinetest {

inline ByteBuilder& I32(ByteBuilder& b, int32_t v) { return b.U32(uint32_t(v)); }

struct StoredValue {
    uint8_t kind;
    uint64_t bits;
    int8_t severity;
};
struct StoredGroup {
    const char* key;
    std::vector<StoredValue> values;
};

// One stored event: id, highest severity, then the body block (headers, then values).
inline ByteBuilder StoredEvent(uint32_t id, int32_t maxSeverity, const std::vector<StoredGroup>& groups) {
    ByteBuilder body;
    body.U32(uint32_t(groups.size())).U32(0);
    for (const StoredGroup& g : groups) {
        body.Sym(g.key).U32(uint32_t(g.values.size()));
        for (const StoredValue& v : g.values) body.U8(v.kind);
    }
    for (const StoredGroup& g : groups)
        for (const StoredValue& v : g.values) {
            if (v.kind <= 2) body.U64(v.bits);
            body.U8(uint8_t(v.severity));
        }
    ByteBuilder e;
    e.U32(id);
    I32(e, maxSeverity);
    return e.Block(body);
}

inline uint64_t DoubleBits(double d) { return std::bit_cast<uint64_t>(d); }

// The main section of a store: session 77, written pages up to 10 and 20, last id 25, an
// open page with events 21 (a Symbol, an int64 and a double) and 23 (its parent's id 22
// and a Symbol).
inline std::vector<uint8_t> StoreSection() {
    ByteBuilder pages;
    pages.U32(2)
        .Block(ByteBuilder().Sym("st_Page10.epage")).U32(10)
        .Block(ByteBuilder().Sym("st_Page20.epage")).U32(20);
    ByteBuilder b;
    I32(b, 0).U64(77).Block(pages).Block(ByteBuilder().Str("st.estore")).U32(25);
    I32(b, 0).Chars("1");
    I32(b, 0).U64(77).U32(2);
    b.Bytes(StoredEvent(21, 10, {{"Saving", {{0, Symbol("slot1").GetCRC(), 10}}},
                                 {"Count", {{1, uint64_t(int64_t(-5)), 0}}},
                                 {"Time", {{2, DoubleBits(1.5), 3}}}}).Get());
    b.Bytes(StoredEvent(23, 10, {{"EventParentID", {{1, 22, 0}}}, {"Saving", {{0, Symbol("slot2").GetCRC(), 10}}}})
                .Get());
    return b.Get();
}

using ::StoredStream;

} // namespace onlinetest
