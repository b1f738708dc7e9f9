// Binary meta streams: a fixed walk of registered types (scalars, strings, arrays, maps,
// sets, lists, vectors), through a nested stream and the asynchronous section. The steps
// that read are written back, and the written form reads again to equal values.
#include <vector>

#include "core/Vector.h"
#include "fuzz/FuzzHarness.h"
#include "meta/DCArray.h"
#include "meta/List.h"
#include "meta/Map.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/Set.h"
#include "meta/ValueTypes.h"
#include "meta/support/StreamBytes.h"
#include "resource/support/ContainerBytes.h"
#include "resource/support/ShortChunkBytes.h"

namespace {

struct Values {
    int32_t mNumber = 0;
    String mText;
    DCArray<int32_t> mInts;
    Map<String, int32_t> mTable;
    Set<Symbol> mSymbols;
    List<String> mTexts;
    Vector3 mPoint;
    DCArray<String> mNestedTexts;
    DCArray<DCArray<int32_t>> mAsyncArrays;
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

// Runs up to limit steps of the walk; the number that succeeded.
int Walk(MetaStream& s, Values& v, int limit) {
    int done = 0;
    bool nested = false, async = false;
    // Each step runs only while the limit allows and every step before it succeeded.
    auto run = [&](auto&& step) {
        if (done >= limit || !step()) return false;
        ++done;
        return true;
    };
    auto value = [&](auto& x) { return run([&] { return Step(s, x); }); };
    value(v.mNumber) && value(v.mText) && value(v.mInts) && value(v.mTable) && value(v.mSymbols) &&
        value(v.mTexts) && value(v.mPoint) && run([&] { return nested = s.BeginNestedStream(); }) &&
        value(v.mNestedTexts) && run([&] { nested = false; return s.EndNestedStream(); }) &&
        run([&] { return async = s.BeginAsyncSection(); }) && value(v.mAsyncArrays);
    if (nested) s.EndNestedStream();
    if (async) s.EndAsyncSection();
    return done;
}

std::vector<uint8_t> Written(Values& v, int steps, bool compress) {
    MetaStream w;
    if (!w.OpenForWrite(Symbol("fuzz.bin"), compress)) return {};
    Walk(w, v, steps);
    return BytesOf(w.CloseToStream());
}

Values Sample(size_t scale) {
    Values v;
    v.mNumber = -7;
    v.mText = String("Quillmark");
    for (size_t i = 0; i < 3 * scale; ++i) v.mInts.PushBack(int32_t(i * 11));
    v.mTable[String("walk")] = 1;
    v.mTable[String("run")] = 2;
    v.mSymbols.insert(Symbol("idle"));
    v.mTexts.push_back(String("talk"));
    v.mPoint = Vector3(1, 2, 3);
    v.mNestedTexts.PushBack(String("inner"));
    DCArray<int32_t> row;
    for (size_t i = 0; i < 40 * scale; ++i) row.PushBack(int32_t(i));
    v.mAsyncArrays.PushBack(row);
    return v;
}

} // namespace

GE_FUZZ_BUDGET(MetaStreamBinary, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(MetaStreamBinary, 8 << 20, 1100) {
    Values first;
    MetaStream r;
    if (!r.Open(StreamOf(std::vector<uint8_t>(data, data + size)), MetaStream::eMode_Read, 0)) return;
    const int steps = Walk(r, first, 1000);
    const std::vector<uint8_t> again = Written(first, steps, false);
    FUZZ_CHECK(!again.empty());
    Values second;
    MetaStream r2;
    FUZZ_CHECK(r2.Open(StreamOf(again), MetaStream::eMode_Read, 0));
    FUZZ_CHECK(Walk(r2, second, steps) == steps);
    // Only the values of the steps that read are compared: a failed step may leave a
    // partly read value behind, which was not written.
    auto read = [&](int step) { return step < steps; };
    const bool equal = (!read(0) || Same(first.mNumber, second.mNumber)) && (!read(1) || Same(first.mText, second.mText)) &&
                       (!read(2) || Same(first.mInts, second.mInts)) && (!read(3) || Same(first.mTable, second.mTable)) &&
                       (!read(4) || Same(first.mSymbols, second.mSymbols)) && (!read(5) || Same(first.mTexts, second.mTexts)) &&
                       (!read(8) || Same(first.mNestedTexts, second.mNestedTexts)) &&
                       (!read(11) || Same(first.mAsyncArrays, second.mAsyncArrays));
    FUZZ_CHECK(equal);
}

GE_FUZZ_SEEDS(MetaStreamBinary) {
    fuzz::Seeds seeds;
    Values small = Sample(1);
    seeds.push_back(Written(small, 1000, false));
    seeds.push_back(Written(small, 4, false));
    Values big = Sample(400); // sections above the compression threshold
    seeds.push_back(Written(big, 1000, true));
    // A compressed main section of one-byte chunks whose first word claims 458 MB.
    Bytes claim;
    PutLE32(claim, uint32_t(kShortChunksOfOneByte.Claim() - 64));
    seeds.push_back(ShortChunkStoredForm(Bytes(4, 0), HandShortChunkContainer(claim, kShortChunksOfOneByte)));
    return seeds;
}
