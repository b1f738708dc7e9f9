// The walk-box path finder on generated grids of unit squares with walls and gaps, against
// a search of the same kind written here: a route exactly when the ends are connected, over
// enabled triangles only, the very route this search finds (every point and triangle); a
// search that hits the finder's bound says so once on "WalkBoxes". Beside it, the finder
// as it was before it dropped crossings that repeat a point already reached (snapping,
// radius, fallback and all): the finder must still give its routes, point for point.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "movement/WalkBoxGeometry.h"
#include "movement/WalkBoxPathFinder.h"
#include "movement/support/WalkFloor.h"

namespace {

using walkfloor::At;
using GridTri = WalkBoxes::Tri;

class WalkBoxPathGridTest : public testing::Test {
protected:
    void SetUp() override {
        InstallMovementModules();
        ASSERT_TRUE(CreateEngineConsole(false));
        GetEngineConsole()->ClearLines();
    }
    void TearDown() override {
        DestroyEngineConsole();
        WalkBoxes::SetUpdateHook(nullptr);
    }
    static std::vector<std::string> Reports() {
        std::vector<std::string> out;
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; i < console->GetLineCount(); ++i) {
            const ConsoleBase::Line line = console->GetLine(i);
            out.push_back(std::string(line.mChannel) + ": " + std::string(line.mText));
        }
        return out;
    }
};

// A w x w grid of unit squares in x and z, square (i, j) cut into triangles 2 (w j + i) and
// 2 (w j + i) + 1. A wall square has no triangles, or disabled ones.
struct Grid {
    int32_t w;
    std::vector<bool> wall; // per square, w j + i
    bool disabledWalls;     // wall squares keep their triangles, switched off
    int32_t diagonals;      // 0: every square cut from (i + 1, j) to (i, j + 1); 1: from
                            // (i, j) to (i + 1, j + 1); 2: the two alternating

    bool IsWall(int32_t i, int32_t j) const { return wall[size_t(j * w + i)]; }
};

WalkBoxes GridBoxes(const Grid& g) {
    WalkBoxes b;
    for (int32_t j = 0; j <= g.w; ++j)
        for (int32_t i = 0; i <= g.w; ++i) {
            WalkBoxes::Vert v;
            v.mPos = At(float(i), float(j));
            b.mVerts.PushBack(v);
        }
    auto vert = [&](int32_t i, int32_t j) { return j * (g.w + 1) + i; };
    for (int32_t j = 0; j < g.w; ++j)
        for (int32_t i = 0; i < g.w; ++i) {
            if (g.IsWall(i, j) && !g.disabledWalls) continue;
            const bool rising = g.diagonals == 1 || (g.diagonals == 2 && (i + j) % 2 == 1);
            const int32_t corners[2][3] = {
                {vert(i, j), vert(i + 1, j), rising ? vert(i + 1, j + 1) : vert(i, j + 1)},
                {vert(i + 1, j + 1), vert(i, j + 1), rising ? vert(i, j) : vert(i + 1, j)}};
            for (const auto& c : corners) {
                GridTri t;
                for (int32_t k = 0; k < 3; ++k) t.mVerts[k] = c[k];
                if (g.IsWall(i, j)) t.mFlags.Set(GridTri::eDisabled);
                b.mTris.PushBack(t);
            }
        }
    WalkBoxRebuild(b);
    return b;
}

bool GridUsable(const WalkBoxes& b, int32_t t) {
    return t >= 0 && !b.mTris[t].mFlags.Test(GridTri::eDisabled | GridTri::eDegenerate);
}

int32_t GridNeighbour(const WalkBoxes& b, int32_t t, int32_t e) {
    const WalkBoxes::Edge& edge = b.mTris[t].mEdgeInfo[e];
    return (edge.mEdgeFlags & WalkBoxes::Edge::eNeighbour) ? edge.mEdgeDest : -1;
}

// Whether a walk over shared edges through enabled triangles joins from and to.
bool GridConnected(const WalkBoxes& b, int32_t from, int32_t to) {
    std::vector<bool> seen(size_t(b.mTris.GetSize()), false);
    std::vector<int32_t> open{from};
    seen[size_t(from)] = true;
    while (!open.empty()) {
        const int32_t t = open.back();
        open.pop_back();
        if (t == to) return true;
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t n = GridNeighbour(b, t, e);
            if (n < 0 || seen[size_t(n)] || !GridUsable(b, n)) continue;
            seen[size_t(n)] = true;
            open.push_back(n);
        }
    }
    return false;
}

double GridDistance(const Vector3& a, const Vector3& b) {
    const double x = double(b.x) - a.x, y = double(b.y) - a.y, z = double(b.z) - a.z;
    return std::sqrt(x * x + y * y + z * z);
}

double GridRouteLength(const Path& path) {
    double length = 0.0;
    for (PathBase* s = path.GetHead(); s; s = Path::Next(s))
        length += GridDistance(static_cast<PathSegment*>(s)->mStart, static_cast<PathSegment*>(s)->mEnd);
    return length;
}

// The crossings, frontier order and route segments of the two searches written out below.
struct GridCrossing {
    int32_t left, entered;
    float cost, estimate;
    const GridCrossing* parent;
    Vector3 at;
};
struct GridCrossingOrder {
    bool operator()(const GridCrossing* a, const GridCrossing* b) const {
        return a->cost + a->estimate < b->cost + b->estimate;
    }
};
struct GridRouteSegment {
    Vector3 from, to;
    int32_t tri;
};

// The search the finder is meant to be, written out again: crossings of shared edges ordered
// by route length plus straight distance left, equal sums kept once, a triangle closed when
// a crossing out of it is taken. Radius 0, no fallback.
struct GridSearch {
    using Crossing = GridCrossing;
    using Order = GridCrossingOrder;
    using Segment = GridRouteSegment;
    bool found = false;
    double length = 0.0; // summed in doubles, as the finder's route is measured below
    size_t made = 0;     // crossings made, those refused as equal included
    std::vector<Segment> route;

    GridSearch(const WalkBoxes& b, const Vector3& s, const Vector3& g) {
        const int32_t from = WalkBoxFindTri(b, s), to = WalkBoxFindTri(b, g);
        if (from < 0 || to < 0) return;
        if (from == to) {
            found = true;
            length = GridDistance(s, g);
            route.push_back({s, g, from});
            return;
        }
        std::deque<Crossing> store;
        std::set<const Crossing*, Order> frontier;
        std::vector<bool> closed(size_t(b.mTris.GetSize()), false);
        auto cross = [&](int32_t t, int32_t e, const Vector3& at, const Crossing* parent) {
            const int32_t n = GridNeighbour(b, t, e);
            if (n < 0 || !GridUsable(b, n) || closed[size_t(n)]) return;
            Crossing c{t, n, 0, 0, parent, WalkBoxGetEdgeCrossing(b, t, e, 0.0f, at, g)};
            c.cost = (parent ? parent->cost : 0.0f) + (c.at - at).Length();
            c.estimate = (c.at - g).Length();
            ++made;
            store.push_back(c);
            frontier.insert(&store.back());
        };
        for (int32_t e = 0; e < 3; ++e) cross(from, e, s, nullptr);
        while (!frontier.empty()) {
            const Crossing* c = *frontier.begin();
            frontier.erase(frontier.begin());
            closed[size_t(c->left)] = true;
            if (c->entered == to) {
                found = true;
                length = GridDistance(c->at, g);
                route.push_back({c->at, g, to});
                for (const Crossing* p = c; p; p = p->parent) {
                    length += GridDistance(p->parent ? p->parent->at : s, p->at);
                    route.insert(route.begin(), {p->parent ? p->parent->at : s, p->at, p->left});
                }
                return;
            }
            for (int32_t e = 0; e < 3; ++e) cross(c->entered, e, c->at, c);
        }
    }
};

// Each segment lies in its triangle, which is enabled unless it holds an end.
void GridExpectInside(const WalkBoxes& b, const Path& path, int32_t from, int32_t to) {
    for (PathBase* s = path.GetHead(); s; s = Path::Next(s)) {
        const PathSegment& seg = *static_cast<PathSegment*>(s);
        ASSERT_GE(seg.mTri, 0);
        if (seg.mTri != from && seg.mTri != to) {
            EXPECT_TRUE(GridUsable(b, seg.mTri)) << seg.mTri;
        }
        for (const Vector3& p : {seg.mStart, seg.mEnd}) {
            Vector3 on;
            ASSERT_TRUE(WalkBoxClosestPointInTri(b, seg.mTri, p, 0.0f, &on, false));
            EXPECT_LT((on - p).Length(), 1e-4f) << "a segment leaves triangle " << seg.mTri;
        }
    }
}

struct Layout {
    const char* what;
    int32_t w;
    bool disabledWalls;
    int32_t diagonals;
    // The walls: columns x = w * k / (walls + 1), each open by a gap of `gap` squares at the
    // far end (z near w) for odd k and the near end for even k; gap 0 closes them.
    int32_t walls;
    int32_t gap;
    // Squares blocked at random (a fixed seed) per thousand, beside the walls.
    int32_t scatter;
};

Grid GridOf(const Layout& l) {
    Grid g{l.w, std::vector<bool>(size_t(l.w * l.w), false), l.disabledWalls, l.diagonals};
    for (int32_t k = 1; k <= l.walls; ++k) {
        const int32_t x = l.w * k / (l.walls + 1);
        for (int32_t j = 0; j < l.w; ++j) {
            const bool open = k % 2 ? j >= l.w - l.gap : j < l.gap;
            if (!open) g.wall[size_t(j * l.w + x)] = true;
        }
    }
    uint32_t seed = 12345;
    for (size_t i = 0; i < g.wall.size(); ++i) {
        seed = seed * 1103515245u + 12345u;
        if (int32_t((seed >> 16) % 1000) < l.scatter) g.wall[i] = true;
    }
    // The corners the routes join stay open.
    for (size_t square : {size_t(0), size_t(l.w - 1), g.wall.size() - 1}) g.wall[square] = false;
    return g;
}

// The finder as it was before it dropped repeated crossings, written out with an ordered set
// for its frontier (equal sums kept once): the same snapping, radius, fallback and route.
// It keeps the finder's bound: at most kWalkBoxPathCrossingsPerTriangle crossings kept per
// triangle in each search; `bounded` tells that a search reached it.
struct PriorFinder {
    using Crossing = GridCrossing;
    using Order = GridCrossingOrder;
    using Segment = GridRouteSegment;
    bool found = false;
    bool endsWritten = false;
    Vector3 actualStart, actualGoal;
    std::vector<Segment> route;
    bool bounded = false;

    PriorFinder(const WalkBoxes& b, const Vector3& start, const Vector3& goal, float radius, bool fallback) {
        Vector3 s, g;
        const int32_t from = Snap(b, start, radius, s), to = Snap(b, goal, radius, g);
        if (from < 0 || to < 0) return;
        endsWritten = true;
        actualStart = s;
        actualGoal = g;
        int32_t closestTri = -1;
        found = Search(b, s, from, g, to, radius, closestTri);
        Vector3 q;
        if (found || closestTri < 0 || !fallback || !WalkBoxClosestPointInTri(b, closestTri, g, radius, &q, false))
            return;
        actualGoal = q;
        found = Search(b, s, from, q, closestTri, radius, closestTri);
    }

    static int32_t Snap(const WalkBoxes& b, const Vector3& p, float radius, Vector3& out) {
        out = p;
        const int32_t tri = WalkBoxFindTri(b, p);
        if (tri >= 0) return tri;
        WalkBoxGetNearestPoint(b, p, radius, out, false, -1.0f);
        return WalkBoxFindTri(b, out);
    }

    bool Search(const WalkBoxes& b, const Vector3& s, int32_t from, const Vector3& g, int32_t to, float radius,
                int32_t& closestTri) {
        route.clear();
        closestTri = -1;
        if (from == to) {
            route.push_back({s, g, from});
            return true;
        }
        std::deque<Crossing> store;
        std::set<const Crossing*, Order> frontier;
        std::vector<bool> closed(size_t(b.mTris.GetSize()), false);
        const size_t limit = size_t(b.mTris.GetSize()) * kWalkBoxPathCrossingsPerTriangle;
        size_t made = 0;
        auto cross = [&](int32_t t, int32_t e, const Vector3& at, const Crossing* parent) {
            const int32_t n = GridNeighbour(b, t, e);
            if (n < 0 || !GridUsable(b, n) || closed[size_t(n)]) return;
            if (made >= limit) {
                bounded = true;
                return;
            }
            Crossing c{t, n, 0, 0, parent, WalkBoxGetEdgeCrossing(b, t, e, radius, at, g)};
            c.cost = (parent ? parent->cost : 0.0f) + (c.at - at).Length();
            c.estimate = (c.at - g).Length();
            if (std::isnan(c.cost + c.estimate)) return;
            store.push_back(c);
            if (frontier.insert(&store.back()).second) ++made;
        };
        for (int32_t e = 0; e < 3; ++e) cross(from, e, s, nullptr);
        float closest = 1e8f;
        while (!frontier.empty()) {
            const Crossing* c = *frontier.begin();
            frontier.erase(frontier.begin());
            closed[size_t(c->left)] = true;
            if (c->estimate <= closest) {
                closest = c->estimate;
                closestTri = c->entered;
            }
            if (c->entered == to) {
                route.push_back({c->at, g, to});
                for (const Crossing* p = c; p; p = p->parent)
                    route.insert(route.begin(), {p->parent ? p->parent->at : s, p->at, p->left});
                return true;
            }
            if (!GridUsable(b, c->entered)) continue;
            for (int32_t e = 0; e < 3; ++e) cross(c->entered, e, c->at, c);
        }
        return false;
    }
};

// Disables triangles at random (a fixed seed), per thousand.
void GridDisableTris(WalkBoxes& b, int32_t perThousand) {
    uint32_t seed = 777;
    for (GridTri& t : b.mTris) {
        seed = seed * 1103515245u + 12345u;
        if (int32_t((seed >> 16) % 1000) < perThousand) t.mFlags.Set(GridTri::eDisabled);
    }
}

} // namespace

TEST_F(WalkBoxPathGridTest, RoutesOverGridsAreFoundExactlyWhenConnectedAndAsLongAsTheSearchsOwn) {
    const Layout layouts[] = {
        {"one wall, gap at the far end", 40, false, 0, 1, 3, 0},
        {"one wall, gap at the far end", 76, false, 0, 1, 3, 0},
        {"one wall, gap at the far end", 76, false, 2, 1, 3, 0},
        {"one wall, gap at the far end", 100, false, 1, 1, 3, 0},
        {"one wall of disabled squares", 100, true, 2, 1, 3, 0},
        {"five walls, winding", 100, false, 0, 5, 2, 0},
        {"five walls, winding", 100, false, 2, 5, 2, 0},
        {"one closed wall", 60, false, 1, 1, 0, 0},
        {"closed wall of disabled squares", 100, true, 2, 1, 0, 0},
        {"scattered blocks", 100, false, 1, 0, 0, 120},
        {"scattered blocks and a wall", 90, true, 2, 1, 4, 120},
    };
    for (const Layout& l : layouts) {
        SCOPED_TRACE(std::string(l.what) + ", " + std::to_string(l.w) + " squares a side");
        const Grid grid = GridOf(l);
        WalkBoxes b = GridBoxes(grid);
        ASSERT_LE(b.mTris.GetSize(), 20000);
        // From the near corner on the left to the near corner on the right, and to the far
        // corner on the right.
        for (const Vector3& goal : {At(float(l.w) - 0.5f, 0.5f), At(float(l.w) - 0.5f, float(l.w) - 0.5f)}) {
            SCOPED_TRACE(goal.z);
            const Vector3 start = At(0.5f, 0.5f);
            const int32_t from = WalkBoxFindTri(b, start), to = WalkBoxFindTri(b, goal);
            ASSERT_GE(from, 0);
            ASSERT_GE(to, 0);
            const bool connected = GridConnected(b, from, to);
            const GridSearch want(b, start, goal);
            GetEngineConsole()->ClearLines();
            Path path;
            const bool found = WalkBoxFindPath(b, start, goal, 0.0f, path, false);
            EXPECT_EQ(found, connected);
            EXPECT_EQ(want.found, connected) << "the search written here";
            EXPECT_EQ(Reports(), std::vector<std::string>()) << want.made << " crossings made";
            if (!found) {
                EXPECT_EQ(path.GetSegmentCount(), 0);
                continue;
            }
            EXPECT_NEAR(GridRouteLength(path), want.length, 1e-3);
            // The same route, not only one as long.
            std::vector<GridSearch::Segment> got;
            for (PathBase* s = path.GetHead(); s; s = Path::Next(s)) {
                const PathSegment& seg = *static_cast<PathSegment*>(s);
                got.push_back({seg.mStart, seg.mEnd, seg.mTri});
            }
            ASSERT_EQ(got.size(), want.route.size());
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].tri, want.route[i].tri) << "segment " << i;
                EXPECT_EQ(got[i].from, want.route[i].from) << "segment " << i;
                EXPECT_EQ(got[i].to, want.route[i].to) << "segment " << i;
            }
            EXPECT_EQ(path.mActualGoal, goal);
            GridExpectInside(b, path, from, to);
        }
    }
}

// A bound too small for the search: it still ends (with or without a route), says so once
// per call, the fallback's search included, and a later call says so again.
TEST_F(WalkBoxPathGridTest, ASearchThatReachesItsBoundSaysSoOncePerCall) {
    WalkBoxes b = GridBoxes(GridOf({"one wall, gap at the far end", 40, false, 2, 1, 3, 0}));
    const Vector3 start = At(0.5f, 0.5f), goal = At(39.5f, 0.5f);
    ASSERT_GT(GridSearch(b, start, goal).made, size_t(b.mTris.GetSize())) << "more than one crossing per triangle";
    for (bool fallback : {false, true}) {
        SCOPED_TRACE(fallback);
        for (int round = 0; round < 2; ++round) {
            GetEngineConsole()->ClearLines();
            Path path;
            const bool found = WalkBoxFindPathBounded(b, start, goal, 0.0f, path, fallback, 1);
            EXPECT_EQ(found, path.GetSegmentCount() > 0);
            const std::vector<std::string> reports = Reports();
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports[0].rfind("WalkBoxes: WalkBoxFindPath: the search over (unnamed) stopped making edge "
                                       "crossings at " + std::to_string(b.mTris.GetSize()) + " (1 per triangle of ",
                                       0),
                      0u)
                << reports[0];
        }
    }
    // The finder's own bound serves this grid without a word.
    GetEngineConsole()->ClearLines();
    Path path;
    EXPECT_TRUE(WalkBoxFindPath(b, start, goal, 0.0f, path, false));
    EXPECT_TRUE(Reports().empty());
}

// The finder's routes are those it gave before it dropped repeated crossings: on the bench's
// three shapes, grids with walls (holes or disabled squares), scattered blocks and triangles
// disabled at random; between fixed, off-mesh and random ends; radius 0 and 0.25; fallback
// off and on. Every end, point and triangle must match.
TEST_F(WalkBoxPathGridTest, RoutesAreThoseOfThePriorSearch) {
    struct Mesh {
        Layout layout;
        int32_t offTris; // triangles disabled at random, per thousand
    };
    const Mesh meshes[] = {
        {{"bench floor", 22, true, 2, 0, 0, 0}, 0},
        {{"bench detour", 22, true, 2, 5, 2, 0}, 0},
        {{"bench detour", 32, true, 2, 5, 2, 0}, 0},
        {{"bench unreachable", 22, true, 2, 1, 0, 0}, 0},
        {{"bench unreachable", 32, true, 2, 1, 0, 0}, 0},
        {{"one wall of holes, gap at the far end", 30, false, 0, 1, 3, 0}, 0},
        {{"five walls of holes, winding", 40, false, 1, 5, 2, 0}, 0},
        {{"scattered blocks", 30, false, 1, 0, 0, 120}, 0},
        {{"triangles off at random", 30, true, 2, 0, 0, 0}, 150},
        {{"a wall and triangles off at random", 36, false, 0, 1, 3, 0}, 80},
    };
    size_t routes = 0, fellBack = 0, missing = 0;
    for (const Mesh& m : meshes) {
        SCOPED_TRACE(std::string(m.layout.what) + ", " + std::to_string(m.layout.w) + " squares a side");
        WalkBoxes b = GridBoxes(GridOf(m.layout));
        GridDisableTris(b, m.offTris);
        const float w = float(m.layout.w);
        std::vector<std::pair<Vector3, Vector3>> ends = {
            {At(0.5f, 0.5f), At(w - 0.5f, 0.5f)},
            {At(0.5f, 0.5f), At(w - 0.5f, w - 0.5f)},
            {At(w - 0.3f, w * 0.5f + 0.2f), At(0.4f, w - 0.6f)},
            {At(-1.5f, 2.3f), At(w + 2.0f, w * 0.5f)}, // both off the mesh
        };
        uint32_t seed = 99;
        const auto random = [&]() {
            seed = seed * 1103515245u + 12345u;
            return float((seed >> 8) % 10000u) / 10000.0f * (w + 1.0f) - 0.5f;
        };
        for (int i = 0; i < 4; ++i) {
            const float x0 = random(), z0 = random(), x1 = random(), z1 = random();
            ends.push_back({At(x0, z0), At(x1, z1)});
        }
        for (const auto& [start, goal] : ends)
            for (float radius : {0.0f, 0.25f})
                for (bool fallback : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "(" << start.x << ", " << start.z << ") to (" << goal.x << ", "
                                                    << goal.z << "), radius " << radius << ", fallback " << fallback);
                    const PriorFinder want(b, start, goal, radius, fallback);
                    GetEngineConsole()->ClearLines();
                    Path path;
                    ASSERT_EQ(WalkBoxFindPath(b, start, goal, radius, path, fallback), want.found);
                    EXPECT_EQ(Reports().empty(), !want.bounded);
                    if (want.endsWritten) {
                        EXPECT_EQ(path.mActualStart, want.actualStart);
                        EXPECT_EQ(path.mActualGoal, want.actualGoal);
                    }
                    std::vector<PriorFinder::Segment> got;
                    Set<int> tris;
                    for (PathBase* s = path.GetHead(); s; s = Path::Next(s)) {
                        const PathSegment& seg = *static_cast<PathSegment*>(s);
                        got.push_back({seg.mStart, seg.mEnd, seg.mTri});
                    }
                    if (!want.found) {
                        ++missing;
                        EXPECT_TRUE(got.empty());
                        continue;
                    }
                    ++routes;
                    Vector3 snapped;
                    PriorFinder::Snap(b, goal, radius, snapped);
                    fellBack += !(want.actualGoal == snapped);
                    ASSERT_EQ(got.size(), want.route.size());
                    for (size_t i = 0; i < got.size(); ++i) {
                        EXPECT_EQ(got[i].tri, want.route[i].tri) << "segment " << i;
                        EXPECT_EQ(got[i].from, want.route[i].from) << "segment " << i;
                        EXPECT_EQ(got[i].to, want.route[i].to) << "segment " << i;
                        tris.insert(want.route[i].tri);
                    }
                    EXPECT_EQ(path.mTriangles, tris);
                }
    }
    // The table reaches every outcome.
    EXPECT_GT(routes, 0u);
    EXPECT_GT(fellBack, 0u);
    EXPECT_GT(missing, 0u);
}
