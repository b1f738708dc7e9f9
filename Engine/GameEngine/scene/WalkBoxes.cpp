#include "scene/WalkBoxes.h"

#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"
#include "scene/WalkBoxPointGrid.h"

namespace {

WalkBoxes::UpdateHook gUpdateHook = nullptr;

void Report(const std::string& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteMessage(0, "WalkBoxes", (text + "\n").c_str());
}

bool CornerInside(int32_t corner, int32_t vertCount) { return corner >= 0 && corner < vertCount; }

int SetName(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    if (!obj || !arg) return eMetaOp_Fail;
    static_cast<WalkBoxes*>(obj)->mName = *static_cast<const String*>(arg);
    return eMetaOp_Succeed;
}

} // namespace

void WalkBoxes::SetUpdateHook(UpdateHook hook) { gUpdateHook = hook; }

void WalkBoxes::Update() {
    if (gUpdateHook) gUpdateHook(*this);
}

int32_t WalkBoxes::AddVert(const Vector3& pos, bool noMerge) {
    if (!noMerge)
        for (int32_t i = 0; i < mVerts.GetSize(); ++i)
            if (VertsMerge(mVerts[i].mPos, pos)) return i;
    Vert v;
    v.mPos = pos;
    return mVerts.PushBack(v) ? mVerts.GetSize() - 1 : -1;
}

int32_t WalkBoxes::AddNormal(const Vector3& v) {
    for (int32_t i = 0; i < mNormals.GetSize(); ++i)
        if (NormalsMatch(mNormals[i], v)) return i;
    return mNormals.PushBack(v) ? mNormals.GetSize() - 1 : -1;
}

int32_t WalkBoxes::AppendTriAt(int32_t a, int32_t b, int32_t c) {
    Tri tri;
    tri.mVerts[0] = a, tri.mVerts[1] = b, tri.mVerts[2] = c;
    if (!mTris.PushBack(tri)) return -1;
    return mTris.GetSize() - 1;
}

int32_t WalkBoxes::AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge) {
    int32_t corners[3];
    const Vector3* at[3] = {&a, &b, &c};
    for (int32_t i = 0; i < 3; ++i) {
        corners[i] = AddVert(*at[i], noMerge);
        if (corners[i] < 0) return -1;
    }
    return AppendTriAt(corners[0], corners[1], corners[2]);
}

int32_t WalkBoxes::AddTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge) {
    const int32_t index = AppendTri(a, b, c, noMerge);
    if (index >= 0) Update();
    return index;
}

int32_t WalkBoxes::DropTrianglesOutsideVerts() {
    const int32_t verts = mVerts.GetSize();
    int32_t kept = 0;
    for (int32_t i = 0; i < mTris.GetSize(); ++i) {
        const Tri& t = mTris[i];
        if (!CornerInside(t.mVerts[0], verts) || !CornerInside(t.mVerts[1], verts) ||
            !CornerInside(t.mVerts[2], verts))
            continue;
        if (kept != i) mTris[kept] = t;
        ++kept;
    }
    const int32_t dropped = mTris.GetSize() - kept;
    mTris.SetSize(kept); // shrinking never allocates
    return dropped;
}

int32_t WalkBoxes::TriangulateQuads() {
    int32_t skipped = 0;
    // What AddVert finds, through a grid of the vertices: a quad's corner always finds its
    // own vertex or an earlier one, so many quads over many vertices load without scanning
    // the vertices for every corner.
    WalkBoxPointGrid grid(1e-5);
    for (int32_t v = 0; v < mVerts.GetSize(); ++v) grid.Insert(v, mVerts[v].mPos);
    auto corner = [&](int32_t v) {
        const Vector3 p = mVerts[v].mPos;
        const int32_t found = grid.FindFirst(p, [&](int32_t i) { return VertsMerge(mVerts[i].mPos, p); });
        if (found >= 0) return found;
        const int32_t added = AddVert(p); // not finite: a vertex of its own
        if (added >= 0) grid.Insert(added, p);
        return added;
    };
    for (int32_t i = 0; i < mQuads.GetSize(); ++i) {
        const SArray<int32_t, 4> q = mQuads[i].mVerts;
        const int32_t verts = mVerts.GetSize();
        if (!CornerInside(q[0], verts) || !CornerInside(q[1], verts) || !CornerInside(q[2], verts) ||
            !CornerInside(q[3], verts)) {
            ++skipped;
            continue;
        }
        const int32_t c0 = corner(q[0]), c1 = corner(q[1]), c2 = corner(q[2]), c3 = corner(q[3]);
        if (c0 < 0 || c1 < 0 || c2 < 0 || c3 < 0) continue;
        // One update at the end of the load serves every triangle made here.
        AppendTriAt(c0, c1, c2);
        AppendTriAt(c3, c2, c1);
    }
    mQuads.ClearElements();
    return skipped;
}

int WalkBoxes::MetaOperation_Serialize(void* obj, MetaClassDescription* desc, MetaMemberDescription* m, void* arg) {
    auto* box = static_cast<WalkBoxes*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (!box || !s) return eMetaOp_Fail;
    const bool members = Meta::MetaOperation_Serialize(obj, desc, m, arg) != eMetaOp_Fail;
    const bool reading = s->IsRead();
    // A stored corner outside mVerts would index past the vertices in the update.
    if (reading) {
        if (int32_t dropped = box->DropTrianglesOutsideVerts())
            Report(std::to_string(dropped) + " walk-box triangle(s) with a corner outside the vertices dropped from " +
                   s->GetAddressSymbol().DisplayText().c_str());
    }
    if (int32_t skipped = box->TriangulateQuads())
        Report(std::to_string(skipped) + " walk-box quad(s) with a corner outside the vertices skipped in " +
               s->GetAddressSymbol().DisplayText().c_str());
    if (reading) box->mName = s->GetAddressSymbol().AsString();
    box->Update();
    return members ? eMetaOp_Succeed : eMetaOp_Fail;
}

void WalkBoxes::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, WalkBoxes, mName, 0);
    GE_META_MEMBER(d, WalkBoxes, mTris, 0);
    GE_META_MEMBER(d, WalkBoxes, mVerts, 0);
    GE_META_MEMBER(d, WalkBoxes, mNormals, 0);
    GE_META_MEMBER(d, WalkBoxes, mQuads, MemberFlag_NoEquivalence);
    d.InstallOperation(::MetaOperation_Serialize, &WalkBoxes::MetaOperation_Serialize);
    d.InstallOperation(MetaOperation_SetObjectName, &SetName);
    d.mMinStoredSize = 40; // the empty name and four counts, each in its block
}

void WalkBoxes::Edge::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Edge, mV1, 0);
    GE_META_MEMBER(d, Edge, mV2, 0);
    GE_META_MEMBER(d, Edge, mEdgeDest, 0);
    GE_META_MEMBER(d, Edge, mEdgeDestEdge, 0);
    GE_META_MEMBER(d, Edge, mEdgeDir, 0);
    GE_META_MEMBER(d, Edge, mMaxRadius, 0);
}

void WalkBoxes::Vert::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Vert, mFlags, 0);
    GE_META_MEMBER(d, Vert, mPos, 0);
}

void WalkBoxes::Quad::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, Quad, mVerts, 0); }

void WalkBoxes::Tri::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Tri, mFootstepMaterial, 0);
    GE_META_MEMBER(d, Tri, mFlags, 0);
    GE_META_MEMBER(d, Tri, mNormal, 0);
    GE_META_MEMBER(d, Tri, mQuadBuddy, 0);
    GE_META_MEMBER(d, Tri, mMaxRadius, 0);
    GE_META_MEMBER(d, Tri, mVerts, 0);
    GE_META_MEMBER(d, Tri, mEdgeInfo, 0);
    GE_META_MEMBER(d, Tri, mVertOffsets, 0);
    GE_META_MEMBER(d, Tri, mVertScales, 0);
}
