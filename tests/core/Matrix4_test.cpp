#include <gtest/gtest.h>

#include <random>

#include "core/Matrix4.h"

namespace {

Matrix4 FromRows(std::initializer_list<std::initializer_list<float>> rows) {
    Matrix4 m;
    int i = 0;
    for (auto row : rows) {
        int j = 0;
        for (float v : row)
            m.m[i][j++] = v;
        ++i;
    }
    return m;
}

void ExpectNear(const Matrix4& got, const Matrix4& want, float tol) {
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(got.m[i][j], want.m[i][j], tol) << "element " << i << "," << j;
}

void ExpectNear(const Vector3& got, const Vector3& want, float tol) {
    EXPECT_NEAR(got.x, want.x, tol);
    EXPECT_NEAR(got.y, want.y, tol);
    EXPECT_NEAR(got.z, want.z, tol);
}

Quaternion SomeRotation() {
    Quaternion q;
    q.SetEuler(0.3f, -1.1f, 2.0f);
    return q;
}

}  // namespace

TEST(Matrix4, MultiplyAppliesTheLeftMatrixFirst) {
    Matrix4 t, s;
    MatrixTranslation(t, {1, 2, 3});
    MatrixScaling(s, 2.0f);
    // Translate, then scale: (0,0,0) -> (1,2,3) -> (2,4,6).
    ExpectNear(TransformPoint(t.Multiply(s), {0, 0, 0}), {2, 4, 6}, 0);
    ExpectNear(TransformPoint(s * t, {0, 0, 0}), {1, 2, 3}, 0);
    Matrix4 m = t;
    m.MultiplyInPlace(s);
    EXPECT_EQ(m, t * s);
    m.Identity();
    EXPECT_EQ(m, Matrix4());
}

TEST(Matrix4, InverseOfAGeneralMatrix) {
    const Matrix4 m = FromRows({{2, 0, 1, 0}, {1, 3, 0, 1}, {0, 1, 4, 2}, {1, 0, 0, 1}});
    // Exact inverse computed with rational arithmetic.
    const Matrix4 want = FromRows({{0.4f, 1.0f / 30, -0.1f, 1.0f / 6},
                                   {0, 1.0f / 3, 0, -1.0f / 3},
                                   {0.2f, -1.0f / 15, 0.2f, -1.0f / 3},
                                   {-0.4f, -1.0f / 30, 0.1f, 5.0f / 6}});
    EXPECT_FLOAT_EQ(m.Determinant(), 30.0f);
    ExpectNear(m.Inverse(), want, 1e-6f);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-3.0f, 3.0f);
    for (int n = 0; n < 100; ++n) {
        Matrix4 r;
        for (auto& row : r.m)
            for (float& v : row)
                v = u(rng);
        if (std::fabs(r.Determinant()) < 0.1f)
            continue;
        ExpectNear(r * r.Inverse(), Matrix4(), 2e-4f);
        ExpectNear(r.Inverse() * r, Matrix4(), 2e-4f);
    }
}

TEST(Matrix4, InverseOfASingularMatrixIsTheIdentity) {
    const Matrix4 cases[] = {
        FromRows({{1, 2, 3, 4}, {2, 4, 6, 8}, {0, 1, 0, 1}, {3, 1, 4, 1}}),  // two proportional rows
        FromRows({{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}}),
        FromRows({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {5, 6, 7, 1}}),  // scale 0 on z
    };
    for (const Matrix4& m : cases) {
        EXPECT_EQ(m.Determinant(), 0.0f);
        EXPECT_EQ(m.Inverse(), Matrix4());
    }
    Matrix4 inf = Matrix4();
    inf.m[0][0] = INFINITY;
    EXPECT_EQ(inf.Inverse(), Matrix4());
}

TEST(Matrix4, InverseRotationScaleMatchesTheGeneralInverse) {
    Matrix4 m;
    MatrixTransformationUniform(m, 2.5f, SomeRotation(), {4, -5, 6});
    ExpectNear(m.InverseRotationScale(), m.Inverse(), 1e-5f);
    ExpectNear(m * m.InverseRotationScale(), Matrix4(), 1e-5f);
}

TEST(Matrix4, BuildersPlacePointsAsDescribed) {
    const Quaternion q = SomeRotation();
    const Vector3 p{1.5f, -2.0f, 0.5f};
    const Vector3 scale{2, 3, 4};
    const Vector3 t{10, 20, 30};
    Matrix4 m;
    // Scale, then rotation, then translation.
    MatrixTransformation(m, scale, q, t);
    ExpectNear(TransformPoint(m, p), QuaternionRotateVector({p.x * 2, p.y * 3, p.z * 4}, q) + t, 1e-5f);
    MatrixRotationTranslation(m, q, t);
    ExpectNear(TransformPoint(m, p), QuaternionRotateVector(p, q) + t, 1e-5f);
    ExpectNear(TransformDirection(m, p), QuaternionRotateVector(p, q), 1e-5f);
    MatrixScalingTranslation(m, scale, t);
    ExpectNear(TransformPoint(m, p), {13, 14, 32}, 0);
    MatrixScalingXYZ(m, 2, 3, 4);
    ExpectNear(TransformPoint(m, p), {3, -6, 2}, 0);
    MatrixScaling(m, 0.0f);
    EXPECT_EQ(m.m[3][3], 1.0f);
    ExpectNear(TransformPoint(m, p), {0, 0, 0}, 0);
}

TEST(Matrix4, OrthoOffCenterMapsTheBoxToTheUnitVolume) {
    Matrix4 m;
    MatrixOrthoOffCenter(m, -2, 6, -1, 3, 1, 5);
    const Matrix4 want = FromRows({{0.25f, 0, 0, 0}, {0, 0.5f, 0, 0}, {0, 0, 0.25f, 0}, {-0.5f, -0.5f, -0.25f, 1}});
    EXPECT_EQ(m, want);
    ExpectNear(TransformPoint(m, {-2, -1, 1}), {-1, -1, 0}, 1e-6f);
    ExpectNear(TransformPoint(m, {6, 3, 5}), {1, 1, 1}, 1e-6f);
}
