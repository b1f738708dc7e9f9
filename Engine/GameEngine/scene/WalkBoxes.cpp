#include "scene/WalkBoxes.h"

#include <string>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "meta/Meta.h"
#include "meta/MetaStreamInterface.h"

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
            if (DistanceSquared(mVerts[i].mPos, pos) <= 1e-12f) return i;
    Vert v;
    v.mPos = pos;
    return mVerts.PushBack(v) ? mVerts.GetSize() - 1 : -1;
}

int32_t WalkBoxes::AddNormal(const Vector3& v) {
    for (int32_t i = 0; i < mNormals.GetSize(); ++i)
        if (NormalsMatch(mNormals[i], v)) return i;
    return mNormals.PushBack(v) ? mNormals.GetSize() - 1 : -1;
}

int32_t WalkBoxes::AppendTri(const Vector3& a, const Vector3& b, const Vector3& c, bool noMerge) {
    Tri tri;
    const Vector3* corners[3] = {&a, &b, &c};
    for (int32_t i = 0; i < 3; ++i) {
        tri.mVerts[i] = AddVert(*corners[i], noMerge);
        if (tri.mVerts[i] < 0) return -1;
    }
    if (!mTris.PushBack(tri)) return -1;
    return mTris.GetSize() - 1;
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
    // AddTri may grow mVerts but never touches mQuads.
    for (int32_t i = 0; i < mQuads.GetSize(); ++i) {
        const SArray<int32_t, 4> q = mQuads[i].mVerts;
        const int32_t verts = mVerts.GetSize();
        if (!CornerInside(q[0], verts) || !CornerInside(q[1], verts) || !CornerInside(q[2], verts) ||
            !CornerInside(q[3], verts)) {
            ++skipped;
            continue;
        }
        // Copies: AddTri may move the vertex block.
        const Vector3 p0 = mVerts[q[0]].mPos, p1 = mVerts[q[1]].mPos, p2 = mVerts[q[2]].mPos,
                      p3 = mVerts[q[3]].mPos;
        // One update at the end of the load serves every triangle made here.
        AppendTri(p0, p1, p2, false);
        AppendTri(p3, p2, p1, false);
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
