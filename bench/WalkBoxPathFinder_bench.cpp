// The walk-box path finder on generated grids of unit squares (two triangles each, the
// diagonals alternating) from 1,000 to 20,000 triangles, beside an A* over the triangle
// adjacency of the same mesh (centroid to centroid, a binary heap, each triangle closed
// once) between the same triangles, timed in the same iteration. Layouts:
//   floor:       no walls, corner to opposite corner;
//   detour:      five walls of disabled squares across the floor, each open at one end in
//                turn, so the route winds through the whole floor;
//   unreachable: one closed wall, the goal behind it; the finder falls back (as the path
//                mover asks) and searches again toward the nearest reachable point.
// Counters: search_over_astar (the ratio of the two times), search_ns_per_tri (the search's
// time over the triangles the A* visits reaching the goal or running out).
#include <benchmark/benchmark.h>

#include <ctime>
#include <cmath>
#include <cstdint>
#include <functional>
#include <queue>
#include <utility>
#include <vector>

#include "movement/Path.h"
#include "movement/WalkBoxGeometry.h"
#include "movement/WalkBoxPathFinder.h"

namespace {

using BenchTri = WalkBoxes::Tri;

enum class PathLayout { eFloor, eDetour, eUnreachable };

// A side x side grid; wall squares keep their triangles, disabled.
WalkBoxes PathBenchGrid(int32_t side, PathLayout layout) {
    std::vector<bool> wall(size_t(side * side), false);
    const int32_t walls = layout == PathLayout::eDetour ? 5 : layout == PathLayout::eUnreachable ? 1 : 0;
    const int32_t gap = layout == PathLayout::eDetour ? 2 : 0;
    for (int32_t k = 1; k <= walls; ++k) {
        const int32_t x = side * k / (walls + 1);
        for (int32_t j = 0; j < side; ++j) {
            const bool open = k % 2 ? j >= side - gap : j < gap;
            if (!open) wall[size_t(j * side + x)] = true;
        }
    }
    WalkBoxes b;
    for (int32_t j = 0; j <= side; ++j)
        for (int32_t i = 0; i <= side; ++i) {
            WalkBoxes::Vert v;
            v.mPos = Vector3(float(i), 0.0f, float(j));
            b.mVerts.PushBack(v);
        }
    const auto vert = [side](int32_t i, int32_t j) { return j * (side + 1) + i; };
    for (int32_t j = 0; j < side; ++j)
        for (int32_t i = 0; i < side; ++i) {
            const bool rising = (i + j) % 2 == 1;
            const int32_t corners[2][3] = {
                {vert(i, j), vert(i + 1, j), rising ? vert(i + 1, j + 1) : vert(i, j + 1)},
                {vert(i + 1, j + 1), vert(i, j + 1), rising ? vert(i, j) : vert(i + 1, j)}};
            for (const auto& c : corners) {
                BenchTri t;
                for (int32_t k = 0; k < 3; ++k) t.mVerts[k] = c[k];
                if (wall[size_t(j * side + i)]) t.mFlags.Set(BenchTri::eDisabled);
                b.mTris.PushBack(t);
            }
        }
    WalkBoxRebuild(b);
    return b;
}

Vector3 PathBenchCentroid(const WalkBoxes& b, int32_t t) {
    const BenchTri& tri = b.mTris[t];
    return (b.mVerts[tri.mVerts[0]].mPos + b.mVerts[tri.mVerts[1]].mPos + b.mVerts[tri.mVerts[2]].mPos) *
           (1.0f / 3.0f);
}

// The baseline: A* from triangle to triangle over shared edges into enabled triangles.
// Answers the triangles it closed.
int32_t PathBenchAStar(const WalkBoxes& b, int32_t from, int32_t to, std::vector<float>& g,
                       std::vector<uint8_t>& closed) {
    const int32_t n = b.mTris.GetSize();
    g.assign(size_t(n), 1e30f);
    closed.assign(size_t(n), 0);
    const Vector3 goal = PathBenchCentroid(b, to);
    using Entry = std::pair<float, int32_t>;
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    g[size_t(from)] = 0.0f;
    open.push({(PathBenchCentroid(b, from) - goal).Length(), from});
    int32_t visited = 0;
    while (!open.empty()) {
        const int32_t t = open.top().second;
        open.pop();
        if (closed[size_t(t)]) continue;
        closed[size_t(t)] = 1;
        ++visited;
        if (t == to) break;
        const Vector3 c = PathBenchCentroid(b, t);
        for (int32_t e = 0; e < 3; ++e) {
            const WalkBoxes::Edge& edge = b.mTris[t].mEdgeInfo[e];
            if (!(edge.mEdgeFlags & WalkBoxes::Edge::eNeighbour)) continue;
            const int32_t m = edge.mEdgeDest;
            if (m < 0 || closed[size_t(m)] || b.mTris[m].mFlags.Test(BenchTri::eDisabled | BenchTri::eDegenerate))
                continue;
            const Vector3 cm = PathBenchCentroid(b, m);
            const float cost = g[size_t(t)] + (cm - c).Length();
            if (cost >= g[size_t(m)]) continue;
            g[size_t(m)] = cost;
            open.push({cost + (cm - goal).Length(), m});
        }
    }
    return visited;
}

// This thread's CPU time in seconds: the machine is shared, and a ratio of wall times
// would carry the waits of both sides.
double PathBenchSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void PathBenchRun(benchmark::State& state, PathLayout layout) {
    const int32_t side = int32_t(std::lround(std::sqrt(double(state.range(0)) / 2.0)));
    WalkBoxes box = PathBenchGrid(side, layout);
    const Vector3 start(0.5f, 0.0f, 0.5f);
    const Vector3 goal = layout == PathLayout::eFloor ? Vector3(float(side) - 0.5f, 0.0f, float(side) - 0.5f)
                                                      : Vector3(float(side) - 0.5f, 0.0f, 0.5f);
    const int32_t from = WalkBoxFindTri(box, start), to = WalkBoxFindTri(box, goal);
    if (from < 0 || to < 0) {
        state.SkipWithError("the ends lie on no triangle");
        return;
    }
    std::vector<float> g;
    std::vector<uint8_t> closed;
    double search = 0, baseline = 0;
    int32_t visited = 0;
    bool found = false;
    for (auto _ : state) {
        double t0 = PathBenchSeconds();
        Path path;
        found = WalkBoxFindPath(box, start, goal, 0.0f, path, true);
        benchmark::DoNotOptimize(path.GetHead());
        search += PathBenchSeconds() - t0;
        t0 = PathBenchSeconds();
        visited = PathBenchAStar(box, from, to, g, closed);
        benchmark::DoNotOptimize(g.data());
        baseline += PathBenchSeconds() - t0;
    }
    if (!found) state.SkipWithError("no path");
    state.counters["triangles"] = double(box.mTris.GetSize());
    state.counters["astar_visited"] = visited;
    state.counters["search_over_astar"] = baseline > 0 ? search / baseline : 0;
    state.counters["search_ns_per_tri"] =
        visited > 0 ? search * 1e9 / double(state.iterations()) / double(visited) : 0;
}

void BM_WalkBoxPathFloor(benchmark::State& state) { PathBenchRun(state, PathLayout::eFloor); }
void BM_WalkBoxPathDetour(benchmark::State& state) { PathBenchRun(state, PathLayout::eDetour); }
void BM_WalkBoxPathUnreachable(benchmark::State& state) { PathBenchRun(state, PathLayout::eUnreachable); }
BENCHMARK(BM_WalkBoxPathFloor)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBoxPathDetour)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WalkBoxPathUnreachable)->Arg(1000)->Arg(5000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace
