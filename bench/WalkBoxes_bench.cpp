// Rebuilding the derived data of a 40 x 40-square walk-box floor (3,200 triangles) beside
// one pass computing the face normals of the same triangles (the least work any rebuild
// does); the counter rebuild_over_normals is their ratio.
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "movement/WalkBoxGeometry.h"

namespace {

WalkBoxes WalkBenchFloor() {
    constexpr int32_t kSide = 40;
    WalkBoxes b;
    for (int32_t z = 0; z <= kSide; ++z)
        for (int32_t x = 0; x <= kSide; ++x) {
            WalkBoxes::Vert v;
            v.mPos = Vector3(float(x), 0.0f, float(z));
            b.mVerts.PushBack(v);
        }
    auto tri = [&b](int32_t p, int32_t q, int32_t r) {
        WalkBoxes::Tri t;
        t.mVerts[0] = p, t.mVerts[1] = q, t.mVerts[2] = r;
        b.mTris.PushBack(t);
    };
    for (int32_t z = 0; z < kSide; ++z)
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t v = z * (kSide + 1) + x;
            tri(v, v + 1, v + kSide + 1);
            tri(v + kSide + 2, v + kSide + 1, v + 1);
        }
    return b;
}

double WalkBenchSeconds(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_WalkBoxRebuild(benchmark::State& state) {
    const WalkBoxes floor = WalkBenchFloor();
    std::vector<Vector3> normals(size_t(floor.mTris.GetSize()));
    double rebuild = 0, baseline = 0;
    for (auto _ : state) {
        state.PauseTiming();
        WalkBoxes box = floor;
        state.ResumeTiming();
        auto start = std::chrono::steady_clock::now();
        WalkBoxRebuild(box);
        rebuild += WalkBenchSeconds(start);
        benchmark::DoNotOptimize(box.mNormals.GetData());
        start = std::chrono::steady_clock::now();
        for (int32_t t = 0; t < box.mTris.GetSize(); ++t) {
            const WalkBoxes::Tri& tri = box.mTris[t];
            const Vector3 p0 = box.mVerts[tri.mVerts[0]].mPos;
            const Vector3 e1 = (box.mVerts[tri.mVerts[1]].mPos - p0).Normalized();
            const Vector3 e2 = (box.mVerts[tri.mVerts[2]].mPos - p0).Normalized();
            normals[size_t(t)] = Cross(e1, e2).Normalized();
        }
        benchmark::DoNotOptimize(normals.data());
        baseline += WalkBenchSeconds(start);
    }
    state.counters["rebuild_over_normals"] = baseline > 0 ? rebuild / baseline : 0;
    state.SetItemsProcessed(int64_t(state.iterations()) * floor.mTris.GetSize());
}
BENCHMARK(BM_WalkBoxRebuild)->Unit(benchmark::kMillisecond);

} // namespace
