#include "meta/support/StreamTestTypes.h"

#include "meta/MetaStreamInterface.h"

namespace StreamTest {
namespace {

int Vec3Serialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* v = static_cast<Vec3*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    bool ok = s->SerializeFloat(&v->x);
    ok = s->SerializeFloat(&v->y) && ok;
    ok = s->SerializeFloat(&v->z) && ok;
    return ok ? eMetaOp_Succeed : eMetaOp_Fail;
}

int HandleSerialize(void* obj, MetaClassDescription*, MetaMemberDescription*, void* arg) {
    auto* h = static_cast<StandInHandle*>(obj);
    auto* s = static_cast<MetaStreamInterface*>(arg);
    if (s->GetStreamVersion() >= 5) return s->SerializeSymbol(&h->mName) ? eMetaOp_Succeed : eMetaOp_Fail;
    // Older streams name the resource by its text (only ever read).
    String text;
    if (!s->SerializeString(&text)) return eMetaOp_Fail;
    h->mName = text.empty() ? Symbol() : Symbol(text);
    return eMetaOp_Succeed;
}

} // namespace

void Vec3::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Vec3, x, 0);
    GE_META_MEMBER(d, Vec3, y, 0);
    GE_META_MEMBER(d, Vec3, z, 0);
    d.InstallOperation(MetaOperation_Serialize, &Vec3Serialize);
}

void Placement::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Placement, mA, 0);
    GE_META_MEMBER(d, Placement, mB, 0);
}

void StandInHandle::BuildMetaClass(MetaClassDescription& d) {
    d.InstallOperation(MetaOperation_Serialize, &HandleSerialize);
}

void Fixture::BuildMetaClass(MetaClassDescription& d) {
    GE_META_MEMBER(d, Fixture, mOn, 0);
    GE_META_MEMBER(d, Fixture, mScale, 0);
    GE_META_MEMBER(d, Fixture, mAngle, 0);
    GE_META_MEMBER(d, Fixture, mPos, 0);
    GE_META_MEMBER(d, Fixture, mPlace, 0);
    GE_META_MEMBER(d, Fixture, mXform, 0);
    GE_META_MEMBER(d, Fixture, mTexture, 0);
    GE_META_MEMBER(d, Fixture, mName, 0);
    GE_META_MEMBER(d, Fixture, mCache, MetaFlag_NotSerialized);
}

Fixture MakeFixture() {
    Fixture f;
    f.mOn = true;
    f.mScale = 1.5f;
    f.mAngle = -0.25f;
    f.mPos = {1, 2, 3};
    f.mPlace.mA = {4, 5, 6};
    f.mPlace.mB = {7, 8, 9};
    f.mXform = Transform(Quaternion(0.5f, -0.5f, 0.5f, 0.5f), Vector3(10, 20, -30));
    f.mTexture.mName = Symbol("wood.d3dtx");
    f.mName = "crate";
    f.mCache = 77;
    return f;
}

bool SameFixture(const Fixture& a, const Fixture& b) {
    auto same = [](const Vec3& p, const Vec3& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    return a.mOn == b.mOn && a.mScale == b.mScale && a.mAngle == b.mAngle && same(a.mPos, b.mPos) &&
           same(a.mPlace.mA, b.mPlace.mA) && same(a.mPlace.mB, b.mPlace.mB) && a.mXform == b.mXform && a.mTexture.mName == b.mTexture.mName &&
           a.mName == b.mName;
}

} // namespace StreamTest
