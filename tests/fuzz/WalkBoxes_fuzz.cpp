// Walk boxes ("wbox") read with movement's update installed: the derived data stays within
// the box's arrays and finite at every corner, and the containing-triangle and
// nearest-point queries at the box's own corners answer a usable triangle or nothing.
#include <cmath>
#include <vector>

#include "fuzz/FuzzHarness.h"
#include "meta/Meta.h"
#include "meta/MetaStream.h"
#include "meta/support/StreamBytes.h"
#include "movement/WalkBoxGeometry.h"
#include "movement/support/WalkFloor.h"

namespace {

MetaClassDescription* WalkFuzzClass() { return GetMetaClassDescription<WalkBoxes>(); }

int WalkFuzzRead(const std::vector<uint8_t>& bytes, WalkBoxes& box) {
    MetaStream s;
    if (!s.Open(StreamOf(bytes), MetaStream::eMode_Read, 0)) return eMetaOp_Fail;
    s.SetStreamFlags(s.GetStreamFlags() | MetaStreamInterface::eStreamFlag_SkipVersionCheck);
    return Meta::PerformOperation(&box, WalkFuzzClass(), nullptr, MetaOperation_Serialize, &s);
}

std::vector<uint8_t> WalkFuzzWritten(WalkBoxes box, bool compress) {
    MetaStream s;
    if (!s.OpenForWrite(Symbol("seed.wbox"), compress)) return {};
    if (Meta::PerformOperation(&box, WalkFuzzClass(), nullptr, MetaOperation_Serialize, &s) != eMetaOp_Succeed)
        return {};
    return BytesOf(s.CloseToStream());
}

bool WalkFuzzInNormals(const WalkBoxes& b, int32_t i) { return i >= 0 && i < b.mNormals.GetSize(); }

} // namespace

// A stored triangle (148 bytes) costs a few hundred bytes of derived data; compressed
// sections expand about 1,032 times.
GE_FUZZ_BUDGET(WalkBoxes, fuzz::kBudgetPerDecodedByte);

GE_FUZZ_HARNESS(WalkBoxes, 8 << 20, 2048) {
    InstallMovementModules();
    WalkBoxes box;
    WalkFuzzRead(std::vector<uint8_t>(data, data + size), box);
    const int32_t tris = box.mTris.GetSize(), verts = box.mVerts.GetSize();
    FUZZ_CHECK(box.mQuads.GetSize() == 0);
    for (const WalkBoxes::Tri& t : box.mTris) {
        for (int32_t i = 0; i < 3; ++i) {
            FUZZ_CHECK(t.mVerts[i] >= 0 && t.mVerts[i] < verts);
            FUZZ_CHECK(WalkFuzzInNormals(box, t.mVertOffsets[i]) && std::isfinite(t.mVertScales[i]));
            const WalkBoxes::Edge& e = t.mEdgeInfo[i];
            FUZZ_CHECK(WalkFuzzInNormals(box, e.mEdgeDir));
            FUZZ_CHECK(e.mEdgeDest >= -1 && e.mEdgeDest < tris);
            if (e.mEdgeDest >= 0) {
                FUZZ_CHECK(!box.mTris[e.mEdgeDest].mFlags.Test(WalkBoxes::Tri::eDegenerate));
                FUZZ_CHECK(e.mEdgeDestEdge >= 0 && e.mEdgeDestEdge < 3);
            }
        }
        FUZZ_CHECK(WalkFuzzInNormals(box, t.mNormal));
        FUZZ_CHECK(t.mMaxRadius == 100000.0f);
    }
    // The queries at the corners of at most 64 triangles.
    for (int32_t t = 0; t < tris && t < 64; ++t)
        for (int32_t i = 0; i < 3; ++i) {
            const Vector3 p = box.mVerts[box.mTris[t].mVerts[i]].mPos;
            const int32_t found = WalkBoxFindTri(box, p);
            FUZZ_CHECK(found >= -1 && found < tris);
            if (found >= 0) FUZZ_CHECK(!box.mTris[found].mFlags.Test(WalkBoxes::Tri::eDegenerate));
            Vector3 out;
            WalkBoxGetNearestPoint(box, p, 0.25f, out, false, -1.0f);
            WalkBoxGetNearestPoint(box, p, 0.0f, out, true, 1.0f);
        }
    WalkBoxes::SetUpdateHook(nullptr);
}

GE_FUZZ_SEEDS(WalkBoxes) {
    fuzz::EnsureEngine();
    fuzz::Seeds seeds;
    const WalkBoxes floor = walkfloor::StoredFloor();
    seeds.push_back(WalkFuzzWritten(floor, false));
    seeds.push_back(WalkFuzzWritten(floor, true));
    // A sliver stored beside the floor, and a triangle with a corner that is not a number.
    WalkBoxes sliver = floor;
    walkfloor::AddStoredTri(sliver, 2, 5, walkfloor::AddStoredVert(sliver, walkfloor::At(4, 1)));
    seeds.push_back(WalkFuzzWritten(sliver, false));
    WalkBoxes notANumber = floor;
    const int32_t nanVert = walkfloor::AddStoredVert(notANumber, Vector3(NAN, 0, 1));
    walkfloor::AddStoredTri(notANumber, nanVert, 2, 5);
    seeds.push_back(WalkFuzzWritten(notANumber, false));
    // Many quads: a 40 x 40 grid.
    WalkBoxes grid;
    constexpr int32_t kSide = 40;
    for (int32_t z = 0; z <= kSide; ++z)
        for (int32_t x = 0; x <= kSide; ++x) walkfloor::AddStoredVert(grid, walkfloor::At(float(x), float(z)));
    for (int32_t z = 0; z < kSide; ++z)
        for (int32_t x = 0; x < kSide; ++x) {
            const int32_t v = z * (kSide + 1) + x;
            walkfloor::AddStoredQuad(grid, v, v + 1, v + kSide + 1, v + kSide + 2);
        }
    seeds.push_back(WalkFuzzWritten(grid, true));
    return seeds;
}
