#include "movement/WalkBoxPathFinder.h"

#include <new>
#include <set>
#include <vector>

#include "core/StdAllocator.h"
#include "movement/WalkBoxGeometry.h"

namespace {

using PathTri = WalkBoxes::Tri;

// One edge crossing considered by the search.
struct PathSearchElement {
    int32_t mTriLeft = -1;
    int32_t mTriEntered = -1;
    int32_t mEdge = -1;
    float mCost = 0.0f;     // route length from the start to the crossing
    float mEstimate = 0.0f; // straight-line distance from the crossing to the goal
    PathSearchElement* mpParent = nullptr;
    Vector3 mCrossing;

    // Smallest cost + estimate first; equal sums are one key, so a later element whose sum
    // equals one in the frontier is not added.
    struct Compare {
        bool operator()(const PathSearchElement* a, const PathSearchElement* b) const {
            return a->mCost + a->mEstimate < b->mCost + b->mEstimate;
        }
    };
};

// The search's allocations: its elements (freed on destruction, whatever the outcome) and
// the frontier's nodes. A search makes at most nine elements per triangle.
class PathSearch {
public:
    explicit PathSearch(int32_t triangles) : mLimit(int64_t(triangles) * 9) { mElements.reserve(8); }
    ~PathSearch() {
        for (PathSearchElement* e : mElements) delete e;
    }
    PathSearch(const PathSearch&) = delete;
    PathSearch& operator=(const PathSearch&) = delete;

    // A new element kept for freeing; null past the limit or when the heap refuses.
    PathSearchElement* Make() {
        if (int64_t(mElements.size()) >= mLimit) return nullptr;
        if (mElements.size() == mElements.capacity()) mElements.reserve(mElements.capacity() * 2);
        PathSearchElement* e = new (std::nothrow) PathSearchElement;
        if (e) mElements.push_back(e);
        return e;
    }

    std::set<PathSearchElement*, PathSearchElement::Compare, StdAllocator<PathSearchElement*>> mFrontier;

private:
    int64_t mLimit;
    std::vector<PathSearchElement*, StdAllocator<PathSearchElement*>> mElements;
};

bool PathTriEnabled(const WalkBoxes& box, int32_t tri) {
    return tri >= 0 && tri < box.mTris.GetSize() &&
           !box.mTris[tri].mFlags.Test(PathTri::eDisabled | PathTri::eDegenerate);
}

// The neighbour across edge e of tri when the edge is shared; -1 otherwise.
int32_t PathNeighbour(const WalkBoxes& box, int32_t tri, int32_t e) {
    const WalkBoxes::Edge& edge = box.mTris[tri].mEdgeInfo[e];
    if (!(edge.mEdgeFlags & WalkBoxes::Edge::eNeighbour)) return -1;
    return edge.mEdgeDest >= 0 && edge.mEdgeDest < box.mTris.GetSize() ? edge.mEdgeDest : -1;
}

// Snaps p onto the walk boxes; its triangle, or -1.
int32_t PathSnap(const WalkBoxes& box, const Vector3& p, float radius, Vector3& out) {
    out = p;
    int32_t tri = WalkBoxFindTri(box, p);
    if (tri >= 0) return tri;
    WalkBoxGetNearestPoint(box, p, radius, out, false, -1.0f);
    return WalkBoxFindTri(box, out);
}

// Builds the path ending in element last and the segment on to g over goalTri.
void PathBuild(Path& path, const PathSearchElement* last, const Vector3& s, const Vector3& g, int32_t goalTri) {
    path.PushFront(new PathSegment(last->mCrossing, g, goalTri));
    path.mTriangles.insert(goalTri);
    for (const PathSearchElement* e = last; e; e = e->mpParent) {
        const Vector3 from = e->mpParent ? e->mpParent->mCrossing : s;
        path.PushFront(new PathSegment(from, e->mCrossing, e->mTriLeft));
        path.mTriangles.insert(e->mTriLeft);
    }
}

// The search from s (over startTri) to g (over goalTri); the path has been emptied and its
// ends written. fallbackTri takes the triangle the search came closest to g in.
bool PathSearchBetween(WalkBoxes& box, const Vector3& s, int32_t startTri, const Vector3& g, int32_t goalTri,
                       float radius, Path& path, int32_t& fallbackTri) {
    fallbackTri = -1;
    if (startTri == goalTri) {
        path.PushFront(new PathSegment(s, g, startTri));
        path.mTriangles.insert(startTri);
        return true;
    }
    PathSearch search(box.mTris.GetSize());
    const auto add = [&](int32_t left, int32_t entered, int32_t e, const Vector3& from, PathSearchElement* parent) {
        PathSearchElement* el = search.Make();
        if (!el) return;
        el->mTriLeft = left;
        el->mTriEntered = entered;
        el->mEdge = e;
        el->mCrossing = WalkBoxGetEdgeCrossing(box, left, e, radius, from, g);
        el->mCost = (parent ? parent->mCost : 0.0f) + (el->mCrossing - from).Length();
        el->mEstimate = (el->mCrossing - g).Length();
        el->mpParent = parent;
        search.mFrontier.insert(el);
    };
    for (int32_t e = 0; e < 3; ++e) {
        const int32_t n = PathNeighbour(box, startTri, e);
        if (PathTriEnabled(box, n)) add(startTri, n, e, s, nullptr);
    }
    float closest = 1e8f;
    while (!search.mFrontier.empty()) {
        PathSearchElement* b = *search.mFrontier.begin();
        search.mFrontier.erase(search.mFrontier.begin());
        box.mTris[b->mTriLeft].mFlags.Set(PathTri::eVisited);
        if (b->mEstimate <= closest) {
            closest = b->mEstimate;
            fallbackTri = b->mTriEntered;
        }
        const int32_t t = b->mTriEntered;
        if (t == goalTri) {
            PathBuild(path, b, s, g, t);
            return true;
        }
        if (!PathTriEnabled(box, t)) continue;
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t n = PathNeighbour(box, t, e);
            if (PathTriEnabled(box, n) && !box.mTris[n].mFlags.Test(PathTri::eVisited)) add(t, n, e, b->mCrossing, b);
        }
    }
    return false;
}

} // namespace

bool WalkBoxFindPath(WalkBoxes& box, const Vector3& start, const Vector3& goal, float radius, Path& path,
                     bool allowFallback) {
    path.Clear();
    for (PathTri& t : box.mTris) t.mFlags.Clear(PathTri::eVisited);
    path.mRequestedStart = start;
    path.mRequestedGoal = goal;
    Vector3 s, g;
    const int32_t startTri = PathSnap(box, start, radius, s);
    const int32_t goalTri = PathSnap(box, goal, radius, g);
    if (startTri < 0 || goalTri < 0) return false;
    path.mActualStart = s;
    path.mActualGoal = g;
    int32_t fallbackTri = -1;
    if (PathSearchBetween(box, s, startTri, g, goalTri, radius, path, fallbackTri)) return true;
    Vector3 q;
    if (fallbackTri < 0 || !allowFallback || !WalkBoxClosestPointInTri(box, fallbackTri, g, radius, &q, false))
        return false;
    // A fresh search toward the fallback triangle itself.
    for (PathTri& t : box.mTris) t.mFlags.Clear(PathTri::eVisited);
    path.mActualGoal = q;
    int32_t unused = -1;
    return PathSearchBetween(box, s, startTri, q, fallbackTri, radius, path, unused);
}
