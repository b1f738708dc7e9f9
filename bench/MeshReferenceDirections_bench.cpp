// The reference directions of a mesh's normals over one index buffer of 60,000 triangles
// (a grid of 101 x 301 vertices), cut into triangle sets three ways: one set; 1,000 sets
// one after another; 1,000 sets each spanning the whole buffer. The counter
// over_one_set is the time over that of the one set, timed in the same iteration: linear in
// the indices means near 1 for the second and a small constant for the third.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdint>
#include <vector>

#include "renderdevice/MeshReferenceDirections.h"

namespace {

struct RefBenchMesh {
    std::vector<float> positions;
    std::vector<uint16_t> indices;
    uint32_t verts = 0;
};

RefBenchMesh RefBenchGrid() {
    constexpr uint32_t kW = 101, kH = 301;
    RefBenchMesh m;
    m.verts = kW * kH;
    for (uint32_t j = 0; j < kH; ++j)
        for (uint32_t i = 0; i < kW; ++i) {
            m.positions.push_back(float(i));
            m.positions.push_back(float(j));
            m.positions.push_back(float((i * 7 + j * 13) % 5) * 0.1f);
        }
    for (uint32_t j = 0; j + 1 < kH; ++j)
        for (uint32_t i = 0; i + 1 < kW; ++i) {
            const uint16_t v = uint16_t(j * kW + i);
            for (uint16_t k : {v, uint16_t(v + 1), uint16_t(v + kW), uint16_t(v + kW + 1), uint16_t(v + kW),
                               uint16_t(v + 1)})
                m.indices.push_back(k);
        }
    return m;
}

// This thread's CPU time in seconds: the machine is shared, and a ratio of wall times
// would carry the waits of both sides.
double RefBenchSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// range(0): 0 the sets one after another, 1 every set spanning the buffer.
void BM_MeshReferenceDirectionsSets(benchmark::State& state) {
    static const RefBenchMesh mesh = RefBenchGrid();
    const uint32_t triangles = uint32_t(mesh.indices.size() / 3);
    constexpr uint32_t kSets = 1000;
    std::vector<MeshTriangleRun> many;
    for (uint32_t s = 0; s < kSets; ++s) {
        if (state.range(0) == 0) many.push_back({3 * (triangles / kSets) * s, triangles / kSets});
        else many.push_back({0, triangles});
    }
    const std::vector<MeshTriangleRun> one = {{0, triangles}};
    const MeshIndexData data{reinterpret_cast<const uint8_t*>(mesh.indices.data()), uint32_t(mesh.indices.size()), 2};
    std::vector<float> out(size_t(mesh.verts) * 2);
    double sets = 0, baseline = 0;
    for (auto _ : state) {
        double start = RefBenchSeconds();
        ComputeNormalReferenceDirections(mesh.positions.data(), mesh.verts, data, many, out.data());
        benchmark::DoNotOptimize(out.data());
        sets += RefBenchSeconds() - start;
        start = RefBenchSeconds();
        ComputeNormalReferenceDirections(mesh.positions.data(), mesh.verts, data, one, out.data());
        benchmark::DoNotOptimize(out.data());
        baseline += RefBenchSeconds() - start;
    }
    state.counters["over_one_set"] = baseline > 0 ? sets / baseline : 0;
}
BENCHMARK(BM_MeshReferenceDirectionsSets)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
