// A camera's field of view, projection and view matrices, frustum planes with the box
// tests, corners, depth, view scales and placement; each result is cached behind its
// stale flag.
#include <algorithm>
#include <cmath>

#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"

namespace {

// Degrees to radians, times 3/4: mHFOV is turned into the vertical field of view.
constexpr float kFieldOfViewFactor = 0.01308997f;
constexpr float kViewScaleFactor = 0.2f;
constexpr float kDefaultFieldOfView = 60.0f;
constexpr float kMinVerticalFieldOfView = 0.001f;
constexpr float kMaxVerticalFieldOfView = 3.14f;

float PlaneDistance(const float plane[4], const Vector3& p) {
    return plane[0] * p.x + plane[1] * p.y + plane[2] * p.z + plane[3];
}

void SetPlane(float plane[4], const Vector3& n, float d) {
    plane[0] = n.x;
    plane[1] = n.y;
    plane[2] = n.z;
    plane[3] = d;
}

// The eight corners of box placed by scale, then rotation, then translation.
void PlacedCorners(Vector3 out[8], const BoundingBox& box, const Quaternion& rotation, const Vector3& translation,
                   const Vector3& scale) {
    Matrix4 m;
    MatrixTransformation(m, scale, rotation, translation);
    for (int i = 0; i < 8; ++i) {
        const Vector3 corner(i & 1 ? box.mMax.x : box.mMin.x, i & 2 ? box.mMax.y : box.mMin.y,
                             i & 4 ? box.mMax.z : box.mMin.z);
        out[i] = TransformPoint(m, corner);
    }
}

// (x, y, z, 1) x m divided by its fourth component.
Vector3 ProjectHomogeneous(const Matrix4& m, const Vector3& p) {
    float r[4];
    for (int c = 0; c < 4; ++c) r[c] = p.x * m.m[0][c] + p.y * m.m[1][c] + p.z * m.m[2][c] + m.m[3][c];
    return Vector3(r[0] / r[3], r[1] / r[3], r[2] / r[3]);
}

} // namespace

void Camera::RefreshTransform() {
    if (!mbTransformDirty) return;
    // A camera without an agent keeps its own placement.
    if (Agent* agent = mpAgent.get()) mTransform = agent->GetWorldTransform();
    mbTransformDirty = false;
}

const Transform& Camera::GetTransform() {
    RefreshTransform();
    return mTransform;
}

float Camera::GetAspectRatio() const { return mAspectRatio > 0.0f ? mAspectRatio : CameraHostAspectRatio(); }

void Camera::GetFieldOfView(float& horizontal, float& vertical) const {
    vertical = mHFOV * mHFOVScale * kFieldOfViewFactor;
    // One that is no angle (the unset -1, a stored 0 or NaN) takes the module's 60 degrees;
    // a wide one stops short of 180, where the focal length would be 0 or flip.
    if (!(vertical > 0.0f) || !std::isfinite(vertical)) vertical = kDefaultFieldOfView * kFieldOfViewFactor;
    vertical = std::clamp(vertical, kMinVerticalFieldOfView, kMaxVerticalFieldOfView);
    horizontal = vertical * GetAspectRatio();
}

Matrix4& Camera::BuildProjectionMatrix(Matrix4& out, float near, float far) const {
    if (near == far) {
        near = mNearClip;
        far = mFarClip;
    }
    out = Matrix4();
    if (mbOrthographic) {
        const float l = mOrthoLeft, r = mOrthoRight, b = mOrthoBottom, t = mOrthoTop;
        out.m[0][0] = 2.0f / (r - l);
        out.m[1][1] = 2.0f / (t - b);
        out.m[2][2] = 1.0f / (near - far);
        out.m[3][0] = -(l + r) / (r - l);
        out.m[3][1] = -(t + b) / (t - b);
        out.m[3][2] = near / (near - far);
        return out;
    }
    float horizontal, vertical;
    GetFieldOfView(horizontal, vertical);
    const float y = 1.0f / std::tan(vertical * 0.5f);
    const float x = y / GetAspectRatio();
    const float q = far / (near - far);
    out.m[0][0] = x;
    out.m[1][1] = y;
    out.m[2][2] = q;
    out.m[2][3] = -1.0f;
    out.m[3][2] = q * near;
    out.m[3][3] = 0.0f;
    return out;
}

const Matrix4& Camera::GetProjectionMatrix() {
    if (mbProjectionDirty) {
        if (mbOrthographic) BuildProjectionMatrix(mProjectionMatrix, mOrthoNear, mOrthoFar);
        else BuildProjectionMatrix(mProjectionMatrix, mNearClip, mFarClip);
        mbProjectionDirty = false;
    }
    return mProjectionMatrix;
}

const Matrix4& Camera::GetViewMatrix() {
    if (!mbViewDirty) return mViewMatrix;
    RefreshTransform();
    const Vector3 eye = mTransform.mTrans;
    const Vector3 target = eye + QuaternionRotateVector(Vector3(0, 0, 1), mTransform.mRot);
    const Vector3 up = QuaternionRotateVector(Vector3(0, 1, 0), mTransform.mRot);
    const Vector3 z = (eye - target).Normalized(); // a length below 1e-10 is kept
    const Vector3 x = Cross(up, z).Normalized();
    const Vector3 y = Cross(z, x);
    Matrix4& v = mViewMatrix;
    v.m[0][0] = x.x, v.m[0][1] = y.x, v.m[0][2] = z.x, v.m[0][3] = 0.0f;
    v.m[1][0] = x.y, v.m[1][1] = y.y, v.m[1][2] = z.y, v.m[1][3] = 0.0f;
    v.m[2][0] = x.z, v.m[2][1] = y.z, v.m[2][2] = z.z, v.m[2][3] = 0.0f;
    v.m[3][0] = -Dot(x, eye), v.m[3][1] = -Dot(y, eye), v.m[3][2] = -Dot(z, eye), v.m[3][3] = 1.0f;
    mbViewDirty = false;
    return mViewMatrix;
}

void Camera::SetFixedProjection(const Matrix4& projection) {
    mTransform = Transform();
    mViewMatrix = Matrix4();
    mProjectionMatrix = projection;
    mbTransformDirty = mbFrustumDirty = mbViewDirty = mbProjectionDirty = false;
}

void Camera::SetOrthographic(float left, float right, float top, float bottom, float near, float far) {
    mOrthoLeft = left;
    mOrthoRight = right;
    mOrthoTop = top;
    mOrthoBottom = bottom;
    mOrthoNear = near;
    mOrthoFar = far;
    mbOrthographic = mbProjectionDirty = mbFrustumDirty = true;
}

const float (&Camera::GetFrustumPlanes())[6][4] {
    if (!mbFrustumDirty) return mFrustumPlanes;
    RefreshTransform();
    // Camera-local planes (+z ahead, +x to the left), in the stored order.
    Vector3 normal[6];
    float distance[6] = {};
    if (mbOrthographic) {
        normal[1] = Vector3(-1, 0, 0), distance[1] = std::fabs(mOrthoLeft);
        normal[2] = Vector3(1, 0, 0), distance[2] = std::fabs(mOrthoRight);
        normal[3] = Vector3(0, -1, 0), distance[3] = std::fabs(mOrthoTop);
        normal[4] = Vector3(0, 1, 0), distance[4] = std::fabs(mOrthoBottom);
    } else {
        float h, v;
        GetFieldOfView(h, v);
        const float ch = std::cos(h * 0.5f), sh = std::sin(h * 0.5f);
        const float cv = std::cos(v * 0.5f), sv = std::sin(v * 0.5f);
        normal[1] = Vector3(-ch, 0, sh);
        normal[2] = Vector3(ch, 0, sh);
        normal[3] = Vector3(0, -cv, sv);
        normal[4] = Vector3(0, cv, sv);
    }
    normal[0] = Vector3(0, 0, 1), distance[0] = -mNearClip;
    normal[5] = Vector3(0, 0, -1), distance[5] = mFarClip;
    Matrix4 world;
    MatrixRotationTranslation(world, mTransform.mRot, mTransform.mTrans);
    for (int i = 0; i < 6; ++i) {
        const Vector3 onPlane = TransformPoint(world, normal[i] * -distance[i]);
        const Vector3 n = TransformDirection(world, normal[i]);
        SetPlane(mFrustumPlanes[i], n, -Dot(n, onPlane));
    }
    mbFrustumDirty = false;
    return mFrustumPlanes;
}

bool Camera::IsBoxVisible(const BoundingBox& box, const Quaternion& rotation, const Vector3& translation,
                          const Vector3& scale) {
    if (!mbCullObjects) return true;
    const float(&planes)[6][4] = GetFrustumPlanes();
    Vector3 corners[8];
    PlacedCorners(corners, box, rotation, translation, scale);
    for (const float* plane : planes) {
        bool anyInside = false;
        for (const Vector3& c : corners) anyInside |= PlaneDistance(plane, c) > 0.0f;
        if (!anyInside) return false;
    }
    return true;
}

bool Camera::IsBoxInsideFrustum(const BoundingBox& box, const Quaternion& rotation, const Vector3& translation,
                                const Vector3& scale) {
    const float(&planes)[6][4] = GetFrustumPlanes();
    Vector3 corners[8];
    PlacedCorners(corners, box, rotation, translation, scale);
    for (const float* plane : planes)
        for (const Vector3& c : corners)
            if (PlaneDistance(plane, c) < 0.0f) return false;
    return true;
}

void Camera::GetViewFrustumCorners(Vector3 out[8], float near, float far) const {
    if (near == far) {
        near = mNearClip;
        far = mFarClip;
    }
    float h, v;
    GetFieldOfView(h, v);
    const float a = GetAspectRatio();
    const float t = std::tan(v * 0.5f);
    const float hn = t * near, wn = hn * a, hf = t * far, wf = hf * a;
    out[0] = Vector3(-wn, -hn, -near), out[1] = Vector3(-wn, hn, -near);
    out[2] = Vector3(wn, hn, -near), out[3] = Vector3(wn, -hn, -near);
    out[4] = Vector3(-wf, -hf, -far), out[5] = Vector3(-wf, hf, -far);
    out[6] = Vector3(wf, hf, -far), out[7] = Vector3(wf, -hf, -far);
}

void Camera::GetWorldFrustumCorners(Vector3 out[8], float near, float far) {
    Matrix4 projection;
    BuildProjectionMatrix(projection, near, far);
    const Matrix4 inverse = (GetViewMatrix() * projection).Inverse();
    static const Vector3 kClip[8] = {{-1, -1, 0}, {-1, 1, 0}, {1, 1, 0}, {1, -1, 0},
                                     {-1, -1, 1}, {-1, 1, 1}, {1, 1, 1}, {1, -1, 1}};
    for (int i = 0; i < 8; ++i) out[i] = ProjectHomogeneous(inverse, kClip[i]);
}

float Camera::GetProjectedDepth(float distance) {
    const Matrix4& p = GetProjectionMatrix();
    const float z = -distance;
    return (p.m[2][2] * z + p.m[3][2]) / (p.m[2][3] * z + p.m[3][3]);
}

float Camera::GetViewScaleAt(const Vector3& point) { return GetViewScaleAtClamped(point, 0.0f, 0.0f); }

float Camera::GetViewScaleAtClamped(const Vector3& point, float maximum, float minimum) {
    RefreshTransform();
    const float d = mTransform.InverseTransformPoint(point).z;
    float h, v;
    GetFieldOfView(h, v);
    const float sign = d < 0.0f ? -1.0f : 1.0f;
    float value = d;
    // The minimum applies after the maximum, so a minimum above the maximum wins.
    if (maximum != 0.0f && std::fabs(value) > maximum) value = sign * maximum;
    if (minimum != 0.0f && minimum > std::fabs(value)) value = sign * minimum;
    return std::tan(h * 0.5f) * value * kViewScaleFactor;
}

void Camera::LookAt(const Vector3& position, const Vector3& target) {
    Node* node = mpAgent ? mpAgent->mpNode : nullptr;
    if (node) {
        Vector3 local = position;
        if (Node* parent = node->GetParent()) {
            const Transform& parentWorld = parent->GetWorldTransform();
            local = QuaternionRotateVector(position - parentWorld.mTrans, parentWorld.mRot.Conjugate());
        }
        node->mLocalXform.mTrans = local;
        node->InvalidateWorldTransform(); // tells this camera
        node->FaceWorldPos(target);
        return;
    }
    mTransform.mTrans = position;
    mTransform.mRot.SetDirection((target - position).Normalized());
    mbFrustumDirty = mbViewDirty = true;
}
