#include "movement/WalkBoxPathFinder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/StdAllocator.h"
#include "core/Symbol.h"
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

    // The frontier's key; +0 for a zero sum of either sign.
    float Key() const { return (mCost + mEstimate) + 0.0f; }
};

// The keys waiting in the frontier: open addressing over the keys' bits, linear probing,
// deletion by shifting the run back (no tombstones), grown at half full.
class PathKeySet {
public:
    bool Contains(float key) const { return Find(Bits(key)) >= 0; }
    // False when the heap refuses to grow the table.
    bool Insert(float key) {
        if ((mCount + 1) * 2 > mSlots.size() && !Grow()) return false;
        Place(Bits(key));
        ++mCount;
        return true;
    }
    void Erase(float key) {
        int64_t i = Find(Bits(key));
        if (i < 0) return;
        const size_t mask = mSlots.size() - 1;
        size_t hole = size_t(i);
        for (size_t j = (hole + 1) & mask; mSlots[j] != kEmpty; j = (j + 1) & mask) {
            const size_t home = Home(mSlots[j]);
            // Move j into the hole when its home does not lie in (hole, j].
            if (((j - home) & mask) >= ((j - hole) & mask)) {
                mSlots[hole] = mSlots[j];
                hole = j;
            }
        }
        mSlots[hole] = kEmpty;
        --mCount;
    }

private:
    // No key has these bits: keys are sums of lengths, never negative.
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static uint32_t Bits(float key) {
        uint32_t b;
        std::memcpy(&b, &key, sizeof b);
        return b;
    }
    size_t Home(uint32_t bits) const { return size_t((uint64_t(bits) * 0x9E3779B97F4A7C15ull) >> mShift); }
    int64_t Find(uint32_t bits) const {
        if (mSlots.empty()) return -1;
        const size_t mask = mSlots.size() - 1;
        for (size_t i = Home(bits);; i = (i + 1) & mask) {
            if (mSlots[i] == bits) return int64_t(i);
            if (mSlots[i] == kEmpty) return -1;
        }
    }
    void Place(uint32_t bits) {
        const size_t mask = mSlots.size() - 1;
        size_t i = Home(bits);
        while (mSlots[i] != kEmpty) i = (i + 1) & mask;
        mSlots[i] = bits;
    }
    bool Grow() {
        std::vector<uint32_t, StdAllocator<uint32_t>> old;
        old.swap(mSlots);
        try {
            mSlots.assign(old.empty() ? 64 : old.size() * 2, kEmpty);
            mShift = old.empty() ? 58 : mShift - 1;
        } catch (const std::bad_alloc&) {
            mSlots.swap(old);
            return false;
        }
        for (uint32_t bits : old)
            if (bits != kEmpty) Place(bits);
        return true;
    }

    std::vector<uint32_t, StdAllocator<uint32_t>> mSlots;
    size_t mCount = 0;
    int mShift = 64; // 64 - log2 of the slots
};

// The search's allocations: its elements, in blocks that double (freed on destruction,
// whatever the outcome; at most the bound's crossings per triangle live at once), and the
// frontier: a binary heap ordered by key, smallest first, beside the set of its keys. Keys
// are unique in the frontier (an element whose key equals one waiting is refused), so the
// heap's order is total and the order elements leave it is fixed.
class PathSearch {
public:
    PathSearch(int32_t triangles, int32_t perTriangle)
        : mLimit(int64_t(triangles) * (perTriangle > 0 ? perTriangle : 0)) {}
    PathSearch(const PathSearch&) = delete;
    PathSearch& operator=(const PathSearch&) = delete;

    // A new element; null past the limit (noted) or when the heap refuses.
    PathSearchElement* Make() {
        if (mMade >= mLimit) {
            mbLimitReached = true;
            return nullptr;
        }
        if (mUsedInBlock == mBlockSize) {
            const size_t size = mBlocks.empty() ? 64 : mBlockSize * 2;
            // Raw bytes: an element is written once, when it is made, not also when its block is.
            unsigned char* block = new (std::nothrow) unsigned char[size * sizeof(PathSearchElement)];
            if (!block) return nullptr;
            try {
                mBlocks.emplace_back(block);
            } catch (const std::bad_alloc&) {
                delete[] block;
                return nullptr;
            }
            mBlockSize = size;
            mUsedInBlock = 0;
        }
        ++mMade;
        return new (mBlocks.back().get() + sizeof(PathSearchElement) * mUsedInBlock++) PathSearchElement;
    }
    // Puts the element made last into the frontier; when its key is waiting already (or
    // its key is not a number, or the heap refuses) it is dropped and does not count.
    void Offer(PathSearchElement* e) {
        const float key = e->Key();
        bool kept = !std::isnan(key) && !mKeys.Contains(key) && mKeys.Insert(key);
        if (kept) {
            try {
                mHeap.push_back({key, e});
                std::push_heap(mHeap.begin(), mHeap.end(), Later);
            } catch (const std::bad_alloc&) {
                mKeys.Erase(key);
                kept = false;
            }
        }
        if (!kept) {
            --mUsedInBlock;
            --mMade;
        }
    }
    bool Empty() const { return mHeap.empty(); }
    PathSearchElement* Take() {
        std::pop_heap(mHeap.begin(), mHeap.end(), Later);
        const Waiting w = mHeap.back();
        mHeap.pop_back();
        mKeys.Erase(w.mKey);
        return w.mpElement;
    }
    bool LimitReached() const { return mbLimitReached; }
    int64_t GetLimit() const { return mLimit; }

private:
    // A heap entry carries its element's key, so ordering the heap reads no element.
    struct Waiting {
        float mKey;
        PathSearchElement* mpElement;
    };
    static bool Later(const Waiting& a, const Waiting& b) { return a.mKey > b.mKey; }

    int64_t mLimit;
    int64_t mMade = 0;
    bool mbLimitReached = false;
    // Elements are trivially destructible: a block is freed as bytes.
    static_assert(std::is_trivially_destructible_v<PathSearchElement>);
    std::vector<std::unique_ptr<unsigned char[]>, StdAllocator<std::unique_ptr<unsigned char[]>>> mBlocks;
    size_t mBlockSize = 0;
    size_t mUsedInBlock = 0;
    std::vector<Waiting, StdAllocator<Waiting>> mHeap;
    PathKeySet mKeys;
};

// The box's name for a report: the text of its resource name when known, else mName.
std::string PathBoxName(const WalkBoxes& box) {
    const std::string name = box.mName.c_str();
    if (name.empty()) return "(unnamed)";
    if (name.find_first_not_of("0123456789") != std::string::npos) return name;
    return Symbol(std::strtoull(name.c_str(), nullptr, 10)).DisplayText().c_str();
}

void PathReportLimit(const WalkBoxes& box, const PathSearch& search, int32_t perTriangle) {
    ConsoleBase* console = GetEngineConsole();
    if (!console) return;
    const std::string text = "WalkBoxFindPath: the search over " + PathBoxName(box) + " stopped making edge crossings at " +
                             std::to_string(search.GetLimit()) + " (" + std::to_string(perTriangle) + " per triangle of " +
                             std::to_string(box.mTris.GetSize()) + "); its route may be longer than need be, or missing\n";
    console->WriteMessage(0, "WalkBoxes", text.c_str());
}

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
// perTriangle bounds the crossings; reported is set once a search reported reaching it.
bool PathSearchBetween(WalkBoxes& box, const Vector3& s, int32_t startTri, const Vector3& g, int32_t goalTri,
                       float radius, Path& path, int32_t& fallbackTri, int32_t perTriangle, bool& reported) {
    fallbackTri = -1;
    if (startTri == goalTri) {
        path.PushFront(new PathSegment(s, g, startTri));
        path.mTriangles.insert(startTri);
        return true;
    }
    PathSearch search(box.mTris.GetSize(), perTriangle);
    // Reaching the bound is told whatever the outcome, once per call of the finder.
    const auto done = [&](bool found) {
        if (search.LimitReached() && !reported) {
            reported = true;
            PathReportLimit(box, search, perTriangle);
        }
        return found;
    };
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
        search.Offer(el);
    };
    for (int32_t e = 0; e < 3; ++e) {
        const int32_t n = PathNeighbour(box, startTri, e);
        if (PathTriEnabled(box, n)) add(startTri, n, e, s, nullptr);
    }
    float closest = 1e8f;
    while (!search.Empty()) {
        PathSearchElement* b = search.Take();
        box.mTris[b->mTriLeft].mFlags.Set(PathTri::eVisited);
        if (b->mEstimate <= closest) {
            closest = b->mEstimate;
            fallbackTri = b->mTriEntered;
        }
        const int32_t t = b->mTriEntered;
        if (t == goalTri) {
            PathBuild(path, b, s, g, t);
            return done(true);
        }
        if (!PathTriEnabled(box, t)) continue;
        for (int32_t e = 0; e < 3; ++e) {
            const int32_t n = PathNeighbour(box, t, e);
            if (PathTriEnabled(box, n) && !box.mTris[n].mFlags.Test(PathTri::eVisited)) add(t, n, e, b->mCrossing, b);
        }
    }
    return done(false);
}

} // namespace

bool WalkBoxFindPath(WalkBoxes& box, const Vector3& start, const Vector3& goal, float radius, Path& path,
                     bool allowFallback) {
    return WalkBoxFindPathBounded(box, start, goal, radius, path, allowFallback, kWalkBoxPathCrossingsPerTriangle);
}

bool WalkBoxFindPathBounded(WalkBoxes& box, const Vector3& start, const Vector3& goal, float radius, Path& path,
                            bool allowFallback, int32_t crossingsPerTriangle) {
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
    bool reported = false;
    if (PathSearchBetween(box, s, startTri, g, goalTri, radius, path, fallbackTri, crossingsPerTriangle, reported))
        return true;
    Vector3 q;
    if (fallbackTri < 0 || !allowFallback || !WalkBoxClosestPointInTri(box, fallbackTri, g, radius, &q, false))
        return false;
    // A fresh search toward the fallback triangle itself.
    for (PathTri& t : box.mTris) t.mFlags.Clear(PathTri::eVisited);
    path.mActualGoal = q;
    int32_t unused = -1;
    return PathSearchBetween(box, s, startTri, q, fallbackTri, radius, path, unused, crossingsPerTriangle, reported);
}
