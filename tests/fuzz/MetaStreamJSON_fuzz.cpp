// JSON meta streams: a walk of registered types read from the text, written back as
// JSON, and read again to equal values.
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/DCArray.h"
#include "meta/Map.h"
#include "meta/Meta.h"
#include "meta/MetaStream_JSON.h"
#include "meta/Set.h"
#include "meta/support/StreamBytes.h"

namespace {

struct Values {
    String mText;
    int32_t mNumber = 0;
    DCArray<int32_t> mInts;
    Map<String, DCArray<String>> mTable;
    Set<Symbol> mSymbols;
    bool mFlag = false;
};

template <class T> bool Step(MetaStream& s, T& value) {
    return Meta::PerformOperation(&value, GetMetaClassDescription<T>(), nullptr, MetaOperation_Serialize, &s) ==
           eMetaOp_Succeed;
}

template <class T> bool Same(T& a, const T& b) {
    MetaEquivalenceArgs eq;
    eq.mpOther = &b;
    Meta::PerformOperation(&a, GetMetaClassDescription<T>(), nullptr, MetaOperation_Equivalence, &eq);
    return eq.mbEqual;
}

// The steps that succeeded, up to limit.
int Walk(MetaStream& s, Values& v, int limit) {
    int done = 0;
    auto run = [&](auto& value) {
        if (done >= limit || !Step(s, value)) return false;
        ++done;
        return true;
    };
    run(v.mText) && run(v.mNumber) && run(v.mInts) && run(v.mTable) && run(v.mSymbols) && run(v.mFlag);
    return done;
}

std::vector<uint8_t> Written(Values& v, int steps) {
    Ptr<DataStream> out = EmptyStream();
    MetaStream_JSON w(MetaStream::eMode_Write);
    if (!w.Open(out, MetaStream::eMode_Write, 0)) return {};
    Walk(w, v, steps);
    if (!w.Close()) return {};
    return BytesOf(out);
}

} // namespace

GE_FUZZ_HARNESS(MetaStreamJSON, 4 << 20, 64) {
    Values first;
    int steps = 0;
    {
        MetaStream_JSON r(MetaStream::eMode_Read);
        if (!r.Open(StreamOf(std::vector<uint8_t>(data, data + size)), MetaStream::eMode_Read, 0)) return;
        steps = Walk(r, first, 100);
    }
    const std::vector<uint8_t> text = Written(first, steps);
    FUZZ_CHECK(!text.empty());
    Values second;
    MetaStream_JSON r2(MetaStream::eMode_Read);
    FUZZ_CHECK(r2.Open(StreamOf(text), MetaStream::eMode_Read, 0));
    FUZZ_CHECK(Walk(r2, second, steps) == steps);
    // Only the values of the steps that read: a failed step may leave a partial value.
    auto read = [&](int step) { return step < steps; };
    FUZZ_CHECK((!read(0) || Same(first.mText, second.mText)) && (!read(1) || Same(first.mNumber, second.mNumber)) &&
               (!read(2) || Same(first.mInts, second.mInts)) && (!read(3) || Same(first.mTable, second.mTable)) &&
               (!read(4) || Same(first.mSymbols, second.mSymbols)) && (!read(5) || Same(first.mFlag, second.mFlag)));
}

GE_FUZZ_SEEDS(MetaStreamJSON) {
    Values v;
    v.mText = String("Quillmark");
    v.mNumber = 42;
    v.mInts.PushBack(1);
    v.mInts.PushBack(-2);
    v.mTable[String("walk")].PushBack(String("left"));
    v.mSymbols.insert(Symbol("idle"));
    v.mFlag = true;
    return {Written(v, 100), Written(v, 3), fuzz::Bytes("{\"data\":[]}"), fuzz::Bytes("{\"data\":{}}"),
            fuzz::Bytes("{\"data\":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]}")};
}
