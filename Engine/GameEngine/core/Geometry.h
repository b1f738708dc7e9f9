#pragma once
// Free geometric queries on boxes, segments and triangles, scalar clamping, and the
// spherical-harmonic light accumulation.
#include "core/BoundingBox.h"
#include "core/Color.h"
#include "core/Transform.h"
#include "core/Vector.h"

// value raised to min, then lowered to max (max wins when min > max). A NaN value
// stays NaN.
float ClampFloat(float value, float min, float max);

// Whether every corner of box b, placed by tb, lies inside box a placed by ta (bounds
// included). Corners are re-expressed in a's frame: minus a's translation, rotated by
// the conjugate of a's rotation. Rotations are expected to be of unit length.
bool OrientedBoxContainsBox(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb);

// Whether two boxes, each placed by its transform, overlap (separating-axis test;
// touching counts as overlap). False at once when the distance between the two
// translations is at least the sum of each box's largest corner distance from its
// own origin.
bool OrientedBoxesIntersect(const BoundingBox& a, const Transform& ta, const BoundingBox& b, const Transform& tb);

// The point of segment a -> b nearest to p. A zero-length segment gives a.
Vector3 ClosestPointOnSegment(const Vector3& a, const Vector3& b, const Vector3& p);

// The point of segment a0 -> a1 nearest to segment b0 -> b1 into onA and, when onB is
// not null, the point of the second segment nearest to it. Parallel (or degenerate)
// segments still give a pair of nearest points: the first segment's point nearest to
// b0, and the second's nearest to that.
void ClosestPointsSegmentSegment(const Vector3& a0, const Vector3& a1, const Vector3& b0, const Vector3& b1,
                                 Vector3& onA, Vector3* onB);

// The segment o -> e against the axis-aligned box [mn, mx] (bounds included), by the
// points' outcodes. False when it misses: both ends beyond one face, or no crossed face
// meets the box. Otherwise s is 0 when o lies in the box, else 1 when e does, else the
// segment parameter of the first crossed face that meets the box, the faces tried in the
// order min x, max x, min y, max y, min z, max z (the smallest parameter wins).
bool SegmentBoxFirstCrossing(const Vector3& mn, const Vector3& mx, const Vector3& o, const Vector3& e, float& s);

// Whether the triangle (p0, p1, p2) and the axis-aligned box [mn, mx] share a point
// (boundaries included). False when any coordinate is NaN.
bool TriangleIntersectsBox(const Vector3& mn, const Vector3& mx, const Vector3& p0, const Vector3& p1,
                           const Vector3& p2);

// Adds a directional light of the given colour from the unit direction dir to the nine
// spherical-harmonic colour coefficients c[0..8], all four channels alike; wrap softens
// the light around the terminator (0 = none).
void SHAddDirectionalLight(Color (&c)[9], const Vector3& dir, const Color& colour, float wrap);
