// Member-wise equivalence through descriptions beside a hand-written comparison, and an
// operation look-up beside a direct call.
#include <benchmark/benchmark.h>

#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"

namespace {

struct BenchRecord {
    int32_t mA = 1;
    float mB = 2.0f;
    Symbol mC = Symbol("c");
    String mD = "text";
    GE_META_CLASS("BenchRecord", 0);
};

void BenchRecord::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, BenchRecord, mA, 0);
    GE_META_MEMBER(d, BenchRecord, mB, 0);
    GE_META_MEMBER(d, BenchRecord, mC, 0);
    GE_META_MEMBER(d, BenchRecord, mD, 0);
}

void BM_EquivalenceThroughDescription(benchmark::State& state) {
    BenchRecord a, b;
    MetaClassDescription* d = GetMetaClassDescription<BenchRecord>();
    for (auto _ : state) {
        MetaEquivalenceArgs args;
        args.mpOther = &b;
        Meta::PerformOperation(&a, d, nullptr, MetaOperation_Equivalence, &args);
        benchmark::DoNotOptimize(args.mbEqual);
    }
}
BENCHMARK(BM_EquivalenceThroughDescription);

void BM_EquivalenceBaseline(benchmark::State& state) {
    BenchRecord a, b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(&a);
        benchmark::DoNotOptimize(&b);
        bool eq = a.mA == b.mA && a.mB == b.mB && a.mC == b.mC && a.mD == b.mD;
        benchmark::DoNotOptimize(eq);
    }
}
BENCHMARK(BM_EquivalenceBaseline);

void BM_FindOperationAmongSix(benchmark::State& state) {
    MetaClassDescription* d = GetMetaClassDescription<String>();
    int ids[] = {MetaOperation_Serialize, MetaOperation_ToString, MetaOperation_Equivalence};
    size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(d->FindOperation(ids[i++ % 3]));
    }
}
BENCHMARK(BM_FindOperationAmongSix);

} // namespace
