#pragma once
// A rigid placement: rotation then translation. The default is the identity.
#include "core/Quaternion.h"
#include "core/Vector.h"

struct Transform {
    Quaternion mRot;
    Vector3 mTrans;

    constexpr Transform() = default;
    constexpr Transform(const Quaternion& rot, const Vector3& trans) : mRot(rot), mTrans(trans) {}

    // The point p placed by this transform: mRot applied to p, then mTrans added.
    Vector3 TransformPoint(const Vector3& p) const { return QuaternionRotateVector(p, mRot) + mTrans; }
    // The world point p re-expressed in this transform's frame.
    Vector3 InverseTransformPoint(const Vector3& p) const {
        return QuaternionRotateVector(p - mTrans, mRot.Conjugate());
    }

    // local placed in this transform's frame: a point local places, then placed by this one.
    Transform Compose(const Transform& local) const {
        return Transform{mRot * local.mRot, mTrans + QuaternionRotateVector(local.mTrans, mRot)};
    }

    friend constexpr bool operator==(const Transform& a, const Transform& b) {
        return a.mRot == b.mRot && a.mTrans == b.mTrans;
    }
};

// A transform has no text form: both operations leave their output alone and succeed.
inline bool ValueToString(const Transform&, String&) { return true; }
inline bool ValueFromString(const char*, Transform&) { return true; }
