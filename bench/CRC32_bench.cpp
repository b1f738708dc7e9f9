// CRC-32 of a 64 KB block: our table CRC beside zlib's crc32() on the same bytes.
#include <benchmark/benchmark.h>

#include <vector>
#include <zlib.h>

#include "core/CRC32.h"

namespace {

const std::vector<unsigned char>& Block() {
    static const std::vector<unsigned char> block = [] {
        std::vector<unsigned char> b(65536);
        for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<unsigned char>(i * 131 + (i >> 7));
        return b;
    }();
    return block;
}

void BM_CRC32_Compute(benchmark::State& state) {
    const auto& block = Block();
    for (auto _ : state) benchmark::DoNotOptimize(CRC32_Compute(0, block.data(), block.size()));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_CRC32_Compute);

void BM_Baseline_zlib_crc32(benchmark::State& state) {
    const auto& block = Block();
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, block.data(), uInt(block.size())));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(block.size()));
}
BENCHMARK(BM_Baseline_zlib_crc32);

} // namespace
