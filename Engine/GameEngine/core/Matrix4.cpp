#include "core/Matrix4.h"

#include <cmath>

void Matrix4::Identity() { *this = Matrix4{}; }

Matrix4 Matrix4::Multiply(const Matrix4& o) const {
    Matrix4 r;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            r.m[i][j] = m[i][0] * o.m[0][j] + m[i][1] * o.m[1][j] + m[i][2] * o.m[2][j] + m[i][3] * o.m[3][j];
    return r;
}

void Matrix4::MultiplyInPlace(const Matrix4& other) { *this = Multiply(other); }

namespace {

// The 2 x 2 minors of the lower two rows, shared by the cofactors of the upper rows.
struct Minors {
    float s0, s1, s2, s3, s4, s5;  // from rows 0 and 1
    float c0, c1, c2, c3, c4, c5;  // from rows 2 and 3
};

Minors ComputeMinors(const float (&a)[4][4]) {
    Minors n;
    n.s0 = a[0][0] * a[1][1] - a[1][0] * a[0][1];
    n.s1 = a[0][0] * a[1][2] - a[1][0] * a[0][2];
    n.s2 = a[0][0] * a[1][3] - a[1][0] * a[0][3];
    n.s3 = a[0][1] * a[1][2] - a[1][1] * a[0][2];
    n.s4 = a[0][1] * a[1][3] - a[1][1] * a[0][3];
    n.s5 = a[0][2] * a[1][3] - a[1][2] * a[0][3];
    n.c5 = a[2][2] * a[3][3] - a[3][2] * a[2][3];
    n.c4 = a[2][1] * a[3][3] - a[3][1] * a[2][3];
    n.c3 = a[2][1] * a[3][2] - a[3][1] * a[2][2];
    n.c2 = a[2][0] * a[3][3] - a[3][0] * a[2][3];
    n.c1 = a[2][0] * a[3][2] - a[3][0] * a[2][2];
    n.c0 = a[2][0] * a[3][1] - a[3][0] * a[2][1];
    return n;
}

float DeterminantOf(const Minors& n) {
    return n.s0 * n.c5 - n.s1 * n.c4 + n.s2 * n.c3 + n.s3 * n.c2 - n.s4 * n.c1 + n.s5 * n.c0;
}

}  // namespace

float Matrix4::Determinant() const { return DeterminantOf(ComputeMinors(m)); }

Matrix4 Matrix4::Inverse() const {
    const auto& a = m;
    const Minors n = ComputeMinors(a);
    const float det = DeterminantOf(n);
    if (det == 0.0f || !std::isfinite(det))
        return Matrix4{};
    const float k = 1.0f / det;
    Matrix4 r;
    auto& b = r.m;
    b[0][0] = (a[1][1] * n.c5 - a[1][2] * n.c4 + a[1][3] * n.c3) * k;
    b[0][1] = (-a[0][1] * n.c5 + a[0][2] * n.c4 - a[0][3] * n.c3) * k;
    b[0][2] = (a[3][1] * n.s5 - a[3][2] * n.s4 + a[3][3] * n.s3) * k;
    b[0][3] = (-a[2][1] * n.s5 + a[2][2] * n.s4 - a[2][3] * n.s3) * k;
    b[1][0] = (-a[1][0] * n.c5 + a[1][2] * n.c2 - a[1][3] * n.c1) * k;
    b[1][1] = (a[0][0] * n.c5 - a[0][2] * n.c2 + a[0][3] * n.c1) * k;
    b[1][2] = (-a[3][0] * n.s5 + a[3][2] * n.s2 - a[3][3] * n.s1) * k;
    b[1][3] = (a[2][0] * n.s5 - a[2][2] * n.s2 + a[2][3] * n.s1) * k;
    b[2][0] = (a[1][0] * n.c4 - a[1][1] * n.c2 + a[1][3] * n.c0) * k;
    b[2][1] = (-a[0][0] * n.c4 + a[0][1] * n.c2 - a[0][3] * n.c0) * k;
    b[2][2] = (a[3][0] * n.s4 - a[3][1] * n.s2 + a[3][3] * n.s0) * k;
    b[2][3] = (-a[2][0] * n.s4 + a[2][1] * n.s2 - a[2][3] * n.s0) * k;
    b[3][0] = (-a[1][0] * n.c3 + a[1][1] * n.c1 - a[1][2] * n.c0) * k;
    b[3][1] = (a[0][0] * n.c3 - a[0][1] * n.c1 + a[0][2] * n.c0) * k;
    b[3][2] = (-a[3][0] * n.s3 + a[3][1] * n.s1 - a[3][2] * n.s0) * k;
    b[3][3] = (a[2][0] * n.s3 - a[2][1] * n.s1 + a[2][2] * n.s0) * k;
    return r;
}

Matrix4 Matrix4::InverseRotationScale() const {
    const float k = 1.0f / (m[0][0] * m[0][0] + m[0][1] * m[0][1] + m[0][2] * m[0][2]);
    Matrix4 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = m[j][i] * k;
    for (int j = 0; j < 3; ++j)
        r.m[3][j] = -(m[3][0] * r.m[0][j] + m[3][1] * r.m[1][j] + m[3][2] * r.m[2][j]);
    return r;
}

bool operator==(const Matrix4& a, const Matrix4& b) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (a.m[i][j] != b.m[i][j])
                return false;
    return true;
}

Vector3 TransformPoint(const Matrix4& m, const Vector3& p) {
    return {p.x * m.m[0][0] + p.y * m.m[1][0] + p.z * m.m[2][0] + m.m[3][0],
            p.x * m.m[0][1] + p.y * m.m[1][1] + p.z * m.m[2][1] + m.m[3][1],
            p.x * m.m[0][2] + p.y * m.m[1][2] + p.z * m.m[2][2] + m.m[3][2]};
}

Vector3 TransformDirection(const Matrix4& m, const Vector3& v) {
    return {v.x * m.m[0][0] + v.y * m.m[1][0] + v.z * m.m[2][0],
            v.x * m.m[0][1] + v.y * m.m[1][1] + v.z * m.m[2][1],
            v.x * m.m[0][2] + v.y * m.m[1][2] + v.z * m.m[2][2]};
}

Matrix4& MatrixScaling(Matrix4& out, float s) { return MatrixScalingXYZ(out, s, s, s); }

Matrix4& MatrixScalingXYZ(Matrix4& out, float sx, float sy, float sz) {
    out.Identity();
    out.m[0][0] = sx;
    out.m[1][1] = sy;
    out.m[2][2] = sz;
    return out;
}

Matrix4& MatrixScalingTranslation(Matrix4& out, const Vector3& s, const Vector3& t) {
    MatrixScalingXYZ(out, s.x, s.y, s.z);
    out.m[3][0] = t.x;
    out.m[3][1] = t.y;
    out.m[3][2] = t.z;
    return out;
}

Matrix4& MatrixTranslation(Matrix4& out, const Vector3& t) {
    return MatrixScalingTranslation(out, Vector3{1.0f, 1.0f, 1.0f}, t);
}

Matrix4& MatrixRotation(Matrix4& out, const Quaternion& q) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out.Identity();
    out.m[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out.m[0][1] = 2.0f * x * y + 2.0f * w * z;
    out.m[0][2] = 2.0f * x * z - 2.0f * w * y;
    out.m[1][0] = 2.0f * x * y - 2.0f * w * z;
    out.m[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out.m[1][2] = 2.0f * y * z + 2.0f * w * x;
    out.m[2][0] = 2.0f * x * z + 2.0f * w * y;
    out.m[2][1] = 2.0f * y * z - 2.0f * w * x;
    out.m[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    return out;
}

Matrix4& MatrixRotationTranslation(Matrix4& out, const Quaternion& q, const Vector3& t) {
    MatrixRotation(out, q);
    out.m[3][0] = t.x;
    out.m[3][1] = t.y;
    out.m[3][2] = t.z;
    return out;
}

Matrix4& MatrixTransformation(Matrix4& out, const Vector3& scale, const Quaternion& q, const Vector3& t) {
    MatrixRotationTranslation(out, q, t);
    // S x R scales row i of R by the i-th scale factor.
    const float s[3] = {scale.x, scale.y, scale.z};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] *= s[i];
    return out;
}

Matrix4& MatrixTransformationUniform(Matrix4& out, float scale, const Quaternion& q, const Vector3& t) {
    return MatrixTransformation(out, Vector3{scale, scale, scale}, q, t);
}

Matrix4& MatrixOrthoOffCenter(Matrix4& out, float l, float r, float b, float t, float n, float f) {
    out.Identity();
    out.m[0][0] = 2.0f / (r - l);
    out.m[1][1] = 2.0f / (t - b);
    out.m[2][2] = 1.0f / (f - n);
    out.m[3][0] = -(l + r) / (r - l);
    out.m[3][1] = -(t + b) / (t - b);
    out.m[3][2] = -n / (f - n);
    return out;
}
