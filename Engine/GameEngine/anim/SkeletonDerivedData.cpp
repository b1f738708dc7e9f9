// Skeleton derived data: what the bind pose implies (rest transforms in skeleton space,
// bone lengths and vectors, and the rotation that turns normalised animation translations
// into the bone's direction), computed once per loaded skeleton from a temporary instance.
#include <algorithm>
#include <cmath>

#include "anim/SkeletonInstanceAnim.h"

namespace {

// The rotation taking s onto d (both unit): identity-safe, unchanged when c >= 1.
void SetScaleRotation(Quaternion& out, const Vector3& s, const Vector3& d) {
    const float c = Dot(s, d);
    if (c >= 1.0f) return;
    Vector3 axis = Cross(s, d);
    axis.Normalize();
    out.SetAxisAngle(axis, std::acos(std::max(c, -1.0f)));
}

} // namespace

namespace SkeletonInstanceAnim {

void ComputeDerivedData(Skeleton& skeleton) {
    if (skeleton.mbDerivedDataComputed) return;
    Ptr<Node> top = Node::Create();
    if (!top) return;
    SkeletonInstance* temp = Create(skeleton, nullptr, top.get(), Handle<Skeleton>());
    if (!temp) return;
    const int32_t n = std::min(skeleton.mEntries.GetSize(), temp->mNodes.GetSize());
    for (int32_t i = 0; i < n; ++i) {
        Skeleton::Entry& e = skeleton.mEntries[i];
        Node& node = temp->mNodes[i].mNode;
        const Transform world = node.GetWorldTransform();
        e.mRestXform = world;
        e.mBoneLength = e.mLocalPos.Length();
        e.mBoneVector = e.mLocalPos.Normalized() * e.mBoneLength;
        const Transform parent = node.GetParent() ? node.GetParent()->GetWorldTransform() : Transform();
        const Vector3 d = QuaternionRotateVector(world.mTrans - parent.mTrans, parent.mRot.Conjugate()).Normalized();
        const Vector3 s = SklNodeData::DivideByScale(d, e.mAnimTranslationScale).Normalized();
        SetScaleRotation(e.mScaleRotation, s, d);
    }
    GetMetaClassDescription<SkeletonInstance>()->DeleteObject(temp);
    skeleton.mbDerivedDataComputed = true;
}

} // namespace SkeletonInstanceAnim
