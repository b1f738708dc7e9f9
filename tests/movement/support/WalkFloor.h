#pragma once
// The movement tests' walk-box floor, points given as (x, z) with y = 0: an L of three
// 2 x 2 squares (a gap at x 0-2, z 2-4) and a separate island triangle.
//   vertices 0 (0,0) 1 (2,0) 2 (4,0) 3 (0,2) 4 (2,2) 5 (4,2) 6 (2,4) 7 (4,4)
//            8 (6,0) 9 (7,0) 10 (6,1)
//   stored triangles 0 (4,5,6), 1 (7,6,5) of material 6 "Grass", 2 the island (8,9,10)
//   quads (0,1,3,4), (1,2,4,5), loading as triangles 3 (0,1,3), 4 (4,3,1), 5 (1,2,4),
//   6 (5,4,2)
#include <cstdint>

#include "scene/WalkBoxes.h"

namespace walkfloor {

inline Vector3 At(float x, float z) { return Vector3(x, 0.0f, z); }

// Appends a stored vertex; its index.
inline int32_t AddStoredVert(WalkBoxes& stored, const Vector3& pos) {
    WalkBoxes::Vert v;
    v.mPos = pos;
    stored.mVerts.PushBack(v);
    return stored.mVerts.GetSize() - 1;
}

// Appends a stored triangle over existing vertex indices (before the quads load).
inline void AddStoredTri(WalkBoxes& stored, int32_t a, int32_t b, int32_t c) {
    WalkBoxes::Tri t;
    t.mVerts[0] = a, t.mVerts[1] = b, t.mVerts[2] = c;
    stored.mTris.PushBack(t);
}

// Appends a stored quad.
inline void AddStoredQuad(WalkBoxes& stored, int32_t a, int32_t b, int32_t c, int32_t d) {
    WalkBoxes::Quad q;
    q.mVerts[0] = a, q.mVerts[1] = b, q.mVerts[2] = c, q.mVerts[3] = d;
    stored.mQuads.PushBack(q);
}

// The floor as stored, before loading.
inline WalkBoxes StoredFloor() {
    WalkBoxes b;
    const float points[][2] = {{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}, {2, 4}, {4, 4}, {6, 0}, {7, 0}, {6, 1}};
    for (const auto& p : points) AddStoredVert(b, At(p[0], p[1]));
    AddStoredTri(b, 4, 5, 6);
    AddStoredTri(b, 7, 6, 5);
    b.mTris[1].mFootstepMaterial.mVal = 6;
    AddStoredTri(b, 8, 9, 10);
    AddStoredQuad(b, 0, 1, 3, 4);
    AddStoredQuad(b, 1, 2, 4, 5);
    return b;
}

// Writes the box and reads it back, as a load does (the installed update runs).
WalkBoxes Load(const WalkBoxes& stored);
// The loaded floor.
inline WalkBoxes LoadedFloor() { return Load(StoredFloor()); }

} // namespace walkfloor
