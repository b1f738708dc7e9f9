#pragma once
// What movement does with a walk box: the derived triangle data (WalkBoxRebuild, the
// box's update), the geometric queries of the path finder, the mover and the scripts, and
// switching triangles off and on. Up is +y. See docs/walk-boxes.md.
//
// Queries skip degenerate triangles (WalkBoxes::Tri::eDegenerate) and never read outside
// the box's arrays, whatever a damaged box holds; a point that is not finite answers -1 or
// false. Triangle indices are checked: one outside the box answers false (or the start
// point, for the edge crossing). Main thread only.
#include <cstdint>

#include "core/Transform.h"
#include "core/Vector.h"
#include "scene/WalkBoxes.h"

// Recomputes face normals, edge directions, neighbours across shared edges, corner offset
// directions and scales (inset corners meet where the inset outline edges cross) and the
// degenerate flag of every triangle; every triangle's mMaxRadius becomes 100000.
void WalkBoxRebuild(WalkBoxes& box);

// The point of triangle tri nearest to p projected onto its plane, the triangle's corners
// moved inward for an agent of the given radius. With projectOnly, out (when given) takes
// the projection and the result tells whether it lies inside; otherwise out takes the
// projection when inside, else the nearest inset edge point, and the result is true (when
// out is absent: whether it lies inside). A degenerate triangle: false, out untouched.
bool WalkBoxClosestPointInTri(const WalkBoxes& box, int32_t tri, const Vector3& p, float radius, Vector3* out,
                              bool projectOnly);

// The triangle containing p's projection whose plane is nearest to p (the lower index on a
// tie); disabled triangles count. -1 when none.
int32_t WalkBoxFindTri(const WalkBoxes& box, const Vector3& p);

// The point of the walk boxes nearest to p straight above or below it, for an agent of the
// given radius; true when p itself is on them. Disabled triangles are skipped unless
// includeDisabled. With a height other than -1: WalkBoxRayCast straight down from
// p + (0, height, 0), radius 0, disabled triangles skipped.
bool WalkBoxGetNearestPoint(const WalkBoxes& box, const Vector3& p, float radius, Vector3& out, bool includeDisabled,
                            float height);

// The line through origin along direction against every triangle's plane; out takes the
// hit (true) or the nearest inset point found (false; the zero vector when no plane
// counted). With height -1 distances are 3-D; otherwise only planes met within height of
// the level origin.y - height count, and distances are horizontal.
bool WalkBoxRayCast(const WalkBoxes& box, const Vector3& origin, const Vector3& direction, float radius,
                    Vector3& out, bool includeDisabled, float height);

// Where the route from -> to crosses edge (0-2) of tri, both ends of the edge moved radius
// toward each other.
Vector3 WalkBoxGetEdgeCrossing(const WalkBoxes& box, int32_t tri, int32_t edge, float radius, const Vector3& from,
                               const Vector3& to);

// Clears the run-time disabled bit of every triangle.
void WalkBoxEnableAllTris(WalkBoxes& box);
// Enables (or disables) every triangle overlapping the box [mn, mx] placed by transform.
void WalkBoxSetTrisInBoxEnabled(WalkBoxes& box, const Vector3& mn, const Vector3& mx, const Transform& transform,
                                bool enable);

// Movement's start-up install: WalkBoxRebuild becomes the walk-box update, and the
// physics manager is made (Physics::Install).
void InstallMovementModules();
