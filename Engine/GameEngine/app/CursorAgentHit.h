#pragma once
// Where the cursor's ray meets an agent's selection box: a segment against an axis-aligned
// box in the agent's local space, by outside codes (strict comparisons), the faces tried in
// the order x min, x max, y min, y max, z min, z max, a crossing point counting when its
// other two coordinates lie within the box with the bounds included.
#include "core/BoundingBox.h"
#include "core/Transform.h"
#include "core/Vector.h"

// The outside code of p: x < min 4, x > max 8, y < min 2, y > max 1, z < min 0x10,
// z > max 0x20.
int BoxOutsideCode(const Vector3& p, const BoundingBox& box);

// The first point of the segment start..end in box: start itself when it is inside; false
// when both ends lie beyond one face or the segment passes beside the box.
bool SegmentFirstBoxHit(const Vector3& start, const Vector3& end, const BoundingBox& box, Vector3& hit);

// The world ray start..end against box in the local space of the agent whose node has
// world transform agentWorld; the hit back in world space. False: no hit.
bool RayHitsAgentBox(const Vector3& start, const Vector3& end, const Transform& agentWorld,
                     const BoundingBox& box, Vector3& worldHit);
