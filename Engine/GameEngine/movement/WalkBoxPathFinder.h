#pragma once
// The walk-box path finder: a search from triangle to triangle through shared edges,
// crossing each edge at the point nearest the straight line on to the goal, ordered by
// distance travelled plus straight-line distance left. See docs/walk-boxes.md. Main thread
// only.
#include <cstdint>

#include "movement/Path.h"

// Finds a route from start to goal for an agent of the given radius and writes it into
// path; true when one was written. The path is emptied first and its requested start and
// goal take the arguments. An end on no triangle is first moved to the nearest point of
// the enabled triangles; when that finds none the result is false and the actual ends are
// not written. Triangles between the ends must be enabled. With allowFallback, a goal that
// cannot be reached is replaced by the point nearest to it of the triangle the search came
// closest in, and a second search runs toward that (the path's requested ends stay those
// of this call). Uses the triangles' visited flag as scratch; allocates only its search
// elements (at most kWalkBoxPathCrossingsPerTriangle per triangle, in blocks) and its
// frontier (a heap and the set of its keys), all freed before it returns. A crossing whose
// route length plus distance left is not a number is never kept.
bool WalkBoxFindPath(WalkBoxes& box, const Vector3& start, const Vector3& goal, float radius, Path& path,
                     bool allowFallback);

// The search's bound: at most this many edge crossings per triangle of the box. A floor
// needs a few per triangle; 20,000-triangle grids of winding walls need up to about 40 between
// corners, and the count grows faster than the mesh: between other ends such grids of a few
// thousand triangles reach it. A search that reaches the bound makes no more
// crossings, says so once on "WalkBoxes" and goes on with those it has: its route may be
// longer than need be, or it finds none (then the fallback). Crossings refused as equal to
// one already waiting are not kept and do not count.
inline constexpr int32_t kWalkBoxPathCrossingsPerTriangle = 64;

// WalkBoxFindPath with a bound of its own (crossings per triangle), for tests and
// measurements.
bool WalkBoxFindPathBounded(WalkBoxes& box, const Vector3& start, const Vector3& goal, float radius, Path& path,
                            bool allowFallback, int32_t crossingsPerTriangle);
