#pragma once
// 4 x 4 float matrices in the row-vector convention: a point p maps to p x M, the
// translation stands in the last row, and p x A x B applies A first. m[row][column].
#include "core/Quaternion.h"
#include "core/Vector.h"

struct Matrix4 {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

    void Identity();
    // this x other.
    Matrix4 Multiply(const Matrix4& other) const;
    // this := this x other.
    void MultiplyInPlace(const Matrix4& other);
    // The general inverse by cofactors; the identity when the determinant is 0 (or
    // not finite), so a singular matrix never yields infinities.
    Matrix4 Inverse() const;
    float Determinant() const;
    // The inverse of a matrix whose upper 3 x 3 is a rotation times a uniform scale:
    // that block transposed and divided by the squared length of the first row, the
    // translation row -t times it, last column (0, 0, 0, 1). A zero first row is not
    // checked (the result is not finite).
    Matrix4 InverseRotationScale() const;

    friend Matrix4 operator*(const Matrix4& a, const Matrix4& b) { return a.Multiply(b); }
    friend bool operator==(const Matrix4& a, const Matrix4& b);
};

// p x M for a point (w = 1): x m00 + y m10 + z m20 + m30, and likewise for y and z.
Vector3 TransformPoint(const Matrix4& m, const Vector3& p);
// v x M without the translation (w = 0).
Vector3 TransformDirection(const Matrix4& m, const Vector3& v);

// Builders: each fills out completely and returns it.
// Diagonal (s, s, s, 1).
Matrix4& MatrixScaling(Matrix4& out, float s);
// Diagonal (sx, sy, sz, 1).
Matrix4& MatrixScalingXYZ(Matrix4& out, float sx, float sy, float sz);
// The diagonal of s with t in the last row.
Matrix4& MatrixScalingTranslation(Matrix4& out, const Vector3& s, const Vector3& t);
// The identity with t in the last row.
Matrix4& MatrixTranslation(Matrix4& out, const Vector3& t);
// The rotation of a unit quaternion; p x MatrixRotation(q) == QuaternionRotateVector(p, q).
Matrix4& MatrixRotation(Matrix4& out, const Quaternion& q);
// The rotation of q with t in the last row.
Matrix4& MatrixRotationTranslation(Matrix4& out, const Quaternion& q, const Vector3& t);
// Scale, then rotation, then translation.
Matrix4& MatrixTransformation(Matrix4& out, const Vector3& scale, const Quaternion& q, const Vector3& t);
Matrix4& MatrixTransformationUniform(Matrix4& out, float scale, const Quaternion& q, const Vector3& t);
// Off-centre orthographic projection onto x, y in [-1, 1] and z in [0, 1]:
// diagonal 2/(r-l), 2/(t-b), 1/(f-n), 1; last row -(l+r)/(r-l), -(t+b)/(t-b), -n/(f-n), 1.
// Equal bounds are not checked (the result is not finite).
Matrix4& MatrixOrthoOffCenter(Matrix4& out, float l, float r, float b, float t, float n, float f);
