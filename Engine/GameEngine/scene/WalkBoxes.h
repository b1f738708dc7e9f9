#pragma once
// WalkBoxes: the triangle mesh characters may walk on, a resource of its own ("wbox"):
// vertices, triangles with their edges and neighbour links, a table of shared unit
// directions (mNormals) that triangles index, and quads, which are only read and turned
// into triangles. Triangles, vertices, edges and quads are plain values.
//
// Description "WalkBoxes", flags 0, extension "wbox", members mName, mTris, mVerts,
// mNormals, mQuads (member flag 0x20) in stored order, each in its own block; operations
// Serialize (below) and SetObjectName (mName := the given text). A copy keeps each
// array's size and capacity. See docs/scene-data-types.md for the stored sizes.
//
// The walk-box update (derived triangle data: face normals, the degenerate flag, edge
// corners, neighbours, directions, corner bisectors and radii) belongs to movement, which
// installs it with SetUpdateHook; until then Update runs no computation. Main thread only.
#include <cstdint>

#include "core/String.h"
#include "core/Vector.h"
#include "meta/DCArray.h"
#include "meta/Flags.h"
#include "meta/SArray.h"
#include "meta/ValueTypes.h"
#include "scene/SoundFootsteps.h"

class WalkBoxes {
public:
    // One side of a triangle. A leading flags word (bit eNeighbour: the edge has a
    // neighbour) is neither described nor stored; the six described members take 24 bytes.
    struct Edge {
        enum : uint32_t { eNeighbour = 0x2 };

        uint32_t mEdgeFlags = 0;
        int32_t mV1 = 0;           // first corner, index in mVerts
        int32_t mV2 = 0;           // second corner
        int32_t mEdgeDest = 0;     // neighbouring triangle across the edge, -1 for none
        int32_t mEdgeDestEdge = 0; // which of its edges (0-2) is the shared one
        int32_t mEdgeDir = 0;      // unit direction mV1 -> mV2, index in mNormals
        float mMaxRadius = 0.0f;

        GE_META_CLASS("WalkBoxes::Edge", 0);
    };

    // A vertex: flags and position (16 bytes stored); a new one is all zero.
    struct Vert {
        Flags mFlags;
        Vector3 mPos;

        GE_META_CLASS("WalkBoxes::Vert", 0);
    };

    // A quad of four indices into mVerts (a block of 4 + 16 bytes).
    struct Quad {
        SArray<int32_t, 4> mVerts;

        GE_META_CLASS("WalkBoxes::Quad", 0);
    };

    // A triangle (148 bytes stored); edge i runs from corner i to corner i+1 (mod 3).
    struct Tri {
        enum : uint32_t {
            eVisited = 0x10,    // the path search's mark
            eDisabled = 0x20,   // switched off at run time
            eDegenerate = 0x40, // no area (parallel or zero-length edges, or a corner not finite)
        };

        SoundFootsteps::EnumMaterial mFootstepMaterial;
        Flags mFlags;
        int32_t mNormal = -1;    // face normal, index in mNormals
        int32_t mQuadBuddy = -1;
        float mMaxRadius = 0.0f;
        SArray<int32_t, 3> mVerts;       // corners, indices in mVerts
        SArray<Edge, 3> mEdgeInfo;
        SArray<int32_t, 3> mVertOffsets; // corner bisectors, indices in mNormals
        SArray<float, 3> mVertScales;    // 1 / sin(half the corner's angle)

        GE_META_CLASS("WalkBoxes::Tri", 0);
    };

    // The update installed by movement; null: none.
    using UpdateHook = void (*)(WalkBoxes& boxes);
    static void SetUpdateHook(UpdateHook hook);

    // Appends a triangle with the defaults above whose corners are AddVert(a), AddVert(b)
    // and AddVert(c), then runs the update. The new triangle's index; -1 (and no
    // triangle) when the heap refuses.
    int32_t AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge = false);
    // Recomputes the derived triangle data through the installed hook.
    void Update();

    // The index of the first vertex within squared distance 1e-12 of pos (never with
    // noMerge), else of a new vertex (flags 0) appended there; -1 when the heap refuses.
    int32_t AddVert(const Vector3& pos, bool noMerge = false);
    // The index of the first entry of mNormals that NormalsMatch v, else of v appended;
    // -1 when the heap refuses.
    int32_t AddNormal(const Vector3& v);
    // Whether AddVert takes the vertex at pos for p: squared distance at most 1e-12.
    static bool VertsMerge(const Vector3& pos, const Vector3& p) { return DistanceSquared(pos, p) <= 1e-12f; }
    // Whether AddNormal takes the entry as v: squared distance below 1.0000001e-6.
    static bool NormalsMatch(const Vector3& entry, const Vector3& v) {
        return DistanceSquared(entry, v) < 1.0000001e-6f;
    }

    // Operation 20. Both ways: the members; then every quad becomes two triangles
    // (corners q0 q1 q2 and q3 q2 q1, merged through AddVert, the update held back to
    // the end) and mQuads empties (its storage stays). Reading also first drops every triangle with a corner outside mVerts, and
    // afterwards names the box by the stream's resource Symbol as decimal text. Quads
    // with a corner outside mVerts are skipped. Dropped triangles and skipped quads are
    // reported once per serialise. The update runs last. Answers 0 when a member failed
    // (everything else still runs), else 1.
    static int MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg);

    String mName;
    DCArray<Tri> mTris;
    DCArray<Vert> mVerts;
    DCArray<Vector3, 10> mNormals; // grows by max(10, capacity)
    DCArray<Quad> mQuads;

    GE_META_CLASS("WalkBoxes", 0);
    static constexpr const char* kMetaExtension = "wbox";

private:
    // Removes the triangles with a corner outside mVerts; how many.
    int32_t DropTrianglesOutsideVerts();
    // AddTri without the update.
    int32_t AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge);
    // Appends a triangle with the defaults over the vertices a, b, c; -1 when the heap refuses.
    int32_t AppendTriAt(int32_t a, int32_t b, int32_t c);
    // Turns the quads into triangles; how many were skipped for a corner outside mVerts.
    int32_t TriangulateQuads();
};
