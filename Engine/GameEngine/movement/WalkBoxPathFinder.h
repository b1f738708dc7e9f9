#pragma once
// The walk-box path finder: a search from triangle to triangle through shared edges,
// crossing each edge at the point nearest the straight line on to the goal, ordered by
// distance travelled plus straight-line distance left. See docs/walk-boxes.md. Main thread
// only.
#include "movement/Path.h"

// Finds a route from start to goal for an agent of the given radius and writes it into
// path; true when one was written. The path is emptied first and its requested start and
// goal take the arguments. An end on no triangle is first moved to the nearest point of
// the enabled triangles; when that finds none the result is false and the actual ends are
// not written. Triangles between the ends must be enabled. With allowFallback, a goal that
// cannot be reached is replaced by the point nearest to it of the triangle the search came
// closest in, and a second search runs toward that (the path's requested ends stay those
// of this call). Uses the triangles' visited flag as scratch; allocates only its search
// elements, which are freed before it returns.
bool WalkBoxFindPath(WalkBoxes& box, const Vector3& start, const Vector3& goal, float radius, Path& path,
                     bool allowFallback);
