#pragma once
// A found route over walk boxes: a chain of straight segments from the snapped start to
// the snapped goal, the triangles they lie in, and the requested and actual ends. The path
// finder fills it; movers sample it by distance travelled. Main thread only.
#include <cstdint>

#include "core/IntrusiveList.h"
#include "core/ObjectList.h"
#include "core/Vector.h"
#include "meta/Set.h"
#include "resource/Handle.h"
#include "scene/WalkBoxes.h"

// A piece of a path, linked into its path's list.
class PathBase : public ListNode<PathBase, 0> {
public:
    virtual ~PathBase() = default;
    virtual Vector3 GetStart() const = 0;
    virtual Vector3 GetEnd() const = 0;
    virtual float GetLength() const = 0;
    // The point d along the piece, clamped to its ends.
    virtual Vector3 GetPointAtDistance(float d) const = 0;
};

// A straight piece over one walk-box triangle. A new segment has zero ends and length.
class PathSegment : public PathBase {
public:
    PathSegment() = default;
    // The segment start -> end over triangle tri; the length is |end - start|.
    PathSegment(const Vector3& start, const Vector3& end, int32_t tri);

    Vector3 GetStart() const override { return mStart; }
    Vector3 GetEnd() const override { return mEnd; }
    float GetLength() const override { return mLength; }
    // t = d / length, 0 when not >= 0 (a zero-length segment at 0 gives its start), 1 from
    // t >= 1; start + (end - start) t.
    Vector3 GetPointAtDistance(float d) const override;

    int32_t mTri = 0;
    float mLength = 0.0f;
    Vector3 mStart;
    Vector3 mEnd;
};

class Path {
public:
    Path() = default;
    ~Path();
    Path(const Path&) = delete;
    Path& operator=(const Path&) = delete;

    // Empties the triangle set, then deletes every segment from the head on.
    void Clear();
    // Links segment, which must not be linked elsewhere, in front of the head; the path owns
    // it from then on.
    void PushFront(PathBase* segment);
    // The sum of the segments' lengths; 0 without segments.
    float GetLength() const;
    // Walks the segments from the head: the first whose length is not below the remaining
    // distance answers; past the last, the tail's end; no segments: the zero vector.
    Vector3 GetPointAtDistance(float d) const;
    // Whether the actual goal lies within 0.01 of the requested goal.
    bool ReachesDestination() const;

    int32_t GetSegmentCount() const { return mSegments.GetCount(); }
    PathBase* GetHead() const { return mSegments.GetHead(); }
    PathBase* GetTail() const { return mSegments.GetTail(); }
    static PathBase* Next(PathBase* segment) { return ObjectList<PathBase, 0>::Next(segment); }

    Handle<WalkBoxes> mhWalkBoxes; // set by the mover; empty otherwise
    Set<int> mTriangles;           // the triangles the segments lie in
    Vector3 mRequestedStart;
    Vector3 mRequestedGoal;
    Vector3 mActualStart; // after snapping onto the walk boxes
    Vector3 mActualGoal;  // after snapping, or the fallback point

private:
    ObjectList<PathBase, 0> mSegments;
};
