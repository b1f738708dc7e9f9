// Packing and unpacking single rotations, beside the baseline of normalising the same
// quaternions (the least work any stored form needs).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/Quaternion.h"

namespace {

std::vector<Quaternion> RandomRotations(size_t n) {
    std::mt19937 rng(1);
    std::normal_distribution<float> d(0.0f, 1.0f);
    std::vector<Quaternion> out(n);
    for (Quaternion& q : out) {
        q = {d(rng), d(rng), d(rng), d(rng)};
        q.Normalize();
    }
    return out;
}

const std::vector<Quaternion>& Rotations() {
    static const std::vector<Quaternion> rotations = RandomRotations(4096);
    return rotations;
}

void BM_NormalizeBaseline(benchmark::State& state) {
    const auto& qs = Rotations();
    size_t i = 0;
    for (auto _ : state) {
        Quaternion q = qs[i++ & 4095];
        q.Normalize();
        benchmark::DoNotOptimize(q);
    }
}
BENCHMARK(BM_NormalizeBaseline);

void BM_Compress32(benchmark::State& state) {
    const auto& qs = Rotations();
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Quaternion::Compress32(qs[i++ & 4095]));
}
BENCHMARK(BM_Compress32);

void BM_Decompress32(benchmark::State& state) {
    std::vector<uint32_t> codes;
    for (const Quaternion& q : Rotations())
        codes.push_back(Quaternion::Compress32(q));
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Quaternion::Decompress32(codes[i++ & 4095]));
}
BENCHMARK(BM_Decompress32);

}  // namespace
