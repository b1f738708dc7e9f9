#include "scene/SklNodeData.h"

#include "core/EngineLastError.h"

namespace {

constexpr float kTakeSampleRotation = 0.999999f;

} // namespace

SklNodeData& SklNodeData::operator=(const SklNodeData& o) {
    mCachedPose = o.mCachedPose;
    mRestXform = o.mRestXform;
    mScale = o.mScale;
    mScaleRotation = o.mScaleRotation;
    mFlags = o.mFlags;
    return *this;
}

Vector3 SklNodeData::DivideByScale(const Vector3& t, const Vector3& scale) {
    auto div = [](float a, float s) { return s != 0.0f ? a / s : 0.0f; };
    return {div(t.x, scale.x), div(t.y, scale.y), div(t.z, scale.z)};
}

bool SklNodeData::SetHomogenousMode(bool homogenous, const Vector3& scale) {
    if (mFlags & kModeMask) {
        if (((mFlags & eHomogenous) != 0) == homogenous) return true;
        SetEngineLastError(eEngineError_SkeletonModeConflict, nullptr);
        return false;
    }
    const Transform& local = mNode.mLocalXform;
    Vector3 t;
    if (homogenous) {
        mFlags |= eHomogenous;
        t = QuaternionRotateVector(DivideByScale(local.mTrans, mScale), mScaleRotation.Conjugate());
    } else {
        mFlags |= eNonHomogenous;
        mScale = scale;
        mScaleRotation = Quaternion::Identity;
        t = DivideByScale(local.mTrans, scale);
    }
    mCachedPose = Transform{local.mRot, t};
    return true;
}

bool SklNodeData::Blend(const Transform& sample, float wt, float wr, bool ikPass, Quaternion& rot, Vector3& trans) {
    const bool ikDriven = (mFlags & eIKDriven) != 0;
    if (ikPass && !ikDriven) return false;
    const Transform& p = mCachedPose;
    trans = p.mTrans + (sample.mTrans - p.mTrans) * wt;
    if (wr > kTakeSampleRotation) {
        rot = sample.mRot;
    } else {
        const Quaternion base = (mFlags & eBlendFromCache) ? p.mRot : Quaternion::Identity;
        const Quaternion b = Dot(sample.mRot, base) >= 0.0f ? base : -base;
        rot = b + (sample.mRot - b) * wr;
        rot.Normalize();
    }
    if (ikPass || !ikDriven) mCachedPose = Transform{rot, trans};
    return true;
}

void SklNodeData::SetLocal(const Quaternion& rot, const Vector3& trans) {
    const Vector3 scaled{mScale.x * trans.x, mScale.y * trans.y, mScale.z * trans.z};
    mNode.mLocalXform = Transform{rot, QuaternionRotateVector(scaled, mScaleRotation)};
    mNode.InvalidateWorldTransform();
}

void SklNodeData::ApplySample(const Transform& sample, float wt, float wr, bool ikPass) {
    Quaternion rot;
    Vector3 trans;
    if (Blend(sample, wt, wr, ikPass, rot, trans)) SetLocal(rot, trans);
}

void SklNodeData::ApplySampleAdditive(const Transform& sample, const Transform& additive, float wt, float wr,
                                      bool ikPass) {
    Quaternion rot;
    Vector3 trans;
    if (!Blend(sample, wt, wr, ikPass, rot, trans)) return;
    SetLocal(rot * additive.mRot, trans + QuaternionRotateVector(additive.mTrans, rot));
}

void SklNodeData::BuildMetaClass(MetaClassDescription& d) { GE_META_MEMBER(d, SklNodeData, mNode, 0); }
