// The camera parameter group: its block, the facing matrices and the group-0 handler.
#include "render/CameraParameters.h"

#include <cmath>
#include <cstring>

#include "core/ObjectId.h"
#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/RenderDevice.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"

namespace {

// Parameter ids of the camera group.
enum CameraParameterId : int32_t {
    eCamWorld = 36, eCamInvWorld = 37, eCamView = 38, eCamInvView = 39, eCamProjection = 40,
    eCamInvProjection = 41, eCamWorldView = 42, eCamWorldViewProjection = 43, eCamWorldViewProjectionPrev = 44,
    eCamTransposeWorldViewZ = 46, eCamUnprojectDepth = 47, eCamEnvMap0 = 48, eCamEnvMap1 = 49,
    eCamPosition = 55, eCamBackbuffer = 56, eCamParams = 57, eCamViewport = 58, eCamFog = 59, eCamClipPlane = 60,
    eCamFogColor = 121, eCamFrustumCorners = 160,
};

// A normalised vector; a squared length below 1e-20 divides by 1 instead.
Vector3 CameraSafeNormal(const Vector3& v) {
    const float sq = v.LengthSquared();
    const float len = sq < 1e-20f ? 1.0f : std::sqrt(sq);
    return Vector3(v.x / len, v.y / len, v.z / len);
}

Matrix4 CameraRowsMatrix(const Vector3& x, const Vector3& y, const Vector3& z) {
    Matrix4 m;
    const Vector3* rows[3] = {&x, &y, &z};
    for (int r = 0; r < 3; ++r) {
        m.m[r][0] = rows[r]->x;
        m.m[r][1] = rows[r]->y;
        m.m[r][2] = rows[r]->z;
        m.m[r][3] = 0.0f;
    }
    return m;
}

// Object +z towards the camera (against its view direction), turning about up.
Matrix4 CameraFacingAbout(const Quaternion& cameraRotation, const Vector3& up) {
    const Vector3 back = QuaternionRotateVector(Vector3(0, 0, -1), cameraRotation);
    const Vector3 x = CameraSafeNormal(Cross(up, back));
    const Vector3 z = CameraSafeNormal(Cross(x, up));
    return CameraRowsMatrix(x, up, z);
}

void CameraVector(K3GlslEffect& e, const K3EffectParameters& used, int32_t id, float x, float y, float z, float w) {
    if (!used.Contains(id)) return;
    const float v[4] = {x, y, z, w};
    e.SetVectorParameter(id, v);
}

void CameraMatrix(K3GlslEffect& e, const K3EffectParameters& used, int32_t id, const Matrix4& m) {
    if (used.Contains(id)) e.SetMatrixParameter(id, m);
}

} // namespace

// ---- the block

void CameraParams::UpdateVariance() {
    mKey = NewObjectId();
    mVariance = 0;
    if (mFogEnd >= mFogStart) mVariance |= kEffectVarianceFog;
    for (float c : mClipPlane)
        if (!(c == 0.0f)) mVariance |= kEffectVarianceClipPlane;
}

void CameraParams::SetFog(float start, float end, const Color& color) {
    mFogStart = start;
    mFogEnd = end;
    mFogColor = color;
}

void CameraParams::CopyFog(const CameraParams& other) { SetFog(other.mFogStart, other.mFogEnd, other.mFogColor); }

void CameraParams::SetWorldFromTransform(const Vector3& scale, const Quaternion& rotation, const Vector3& translation) {
    MatrixTransformation(mWorldMatrix, scale, rotation, translation);
}

void CameraParams::SetWorldMatrix(Agent* agent, Camera* camera, bool facing, int32_t facingMode) {
    mpCamera = camera;
    const Transform world = agent ? agent->GetWorldTransform() : Transform();
    ComputeFacingWorldMatrix(mWorldMatrix, world, camera, facing, facingMode);
}

void CameraParams::SetPreviousWorldViewProjection(const Transform& transform, Camera* camera, bool facing,
                                                  int32_t facingMode, const Matrix4& previousViewProjection) {
    Matrix4 world;
    ComputeFacingWorldMatrix(world, transform, camera, facing, facingMode);
    mPreviousWorldViewProjection = world * previousViewProjection;
}

Matrix4 CameraParams::GetViewMatrix() const { return mpCamera ? mpCamera->GetViewMatrix() : Matrix4(); }
Matrix4 CameraParams::GetProjectionMatrix() const { return mpCamera ? mpCamera->GetProjectionMatrix() : Matrix4(); }

// ---- facing

Matrix4 MatrixFacingCamera(const Quaternion& cameraRotation) {
    return CameraFacingAbout(cameraRotation, QuaternionRotateVector(Vector3(0, 1, 0), cameraRotation));
}

Matrix4 MatrixFacingCameraUpright(const Quaternion& cameraRotation) {
    return CameraFacingAbout(cameraRotation, Vector3(0, 1, 0));
}

Matrix4 MatrixFacingCameraAxis(const Quaternion& cameraRotation, const Quaternion& objectRotation) {
    return CameraFacingAbout(cameraRotation, CameraSafeNormal(QuaternionRotateVector(Vector3(0, 1, 0), objectRotation)));
}

Matrix4& ComputeFacingWorldMatrix(Matrix4& out, const Transform& transform, Camera* camera, bool facing,
                                  int32_t facingMode) {
    if (!facing || !camera) return MatrixRotationTranslation(out, transform.mRot, transform.mTrans);
    const Quaternion cameraRotation = camera->GetTransform().mRot;
    Matrix4 rotation;
    switch (facingMode) {
    case 0: rotation = MatrixFacingCamera(cameraRotation); break;
    case 1: rotation = MatrixFacingCameraUpright(cameraRotation); break;
    case 2: rotation = MatrixFacingCameraAxis(cameraRotation, transform.mRot); break;
    default: return out;
    }
    Matrix4 translation;
    MatrixTranslation(translation, transform.mTrans);
    out = rotation * translation;
    return out;
}

// ---- the handler

void SetCameraParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* blockPtr,
                         const void* previousPtr) {
    if (!blockPtr) return;
    const auto& block = *static_cast<const CameraParams*>(blockPtr);
    const auto* previous = static_cast<const CameraParams*>(previousPtr);
    Camera* camera = block.mpCamera;
    const Matrix4& W = block.mWorldMatrix;

    bool worldSame = false, cameraSame = false, fogSame = false;
    if (previous) {
        worldSame = std::memcmp(&W, &previous->mWorldMatrix, sizeof(Matrix4)) == 0;
        cameraSame = camera == previous->mpCamera;
        fogSame = block.mFogStart == previous->mFogStart && block.mFogEnd == previous->mFogEnd &&
                  block.mFogColor.r == previous->mFogColor.r && block.mFogColor.g == previous->mFogColor.g &&
                  block.mFogColor.b == previous->mFogColor.b && block.mFogColor.a == previous->mFogColor.a;
    } else if (used.Contains(eCamBackbuffer) || used.Contains(eCamViewport)) {
        int32_t w = 0, h = 0;
        CameraHostRenderSize(w, h);
        // An empty render area has no scale to give.
        if (w > 0 && h > 0) {
            const RenderViewport& vp = RenderDevice::GetCurrentViewport();
            const float fw = float(w), fh = float(h);
            CameraVector(effect, used, eCamViewport, float(vp.mWidth) / fw, float(vp.mHeight) / fh, float(vp.mX) / fw,
                         float(vp.mY) / fh);
            CameraVector(effect, used, eCamBackbuffer, 1.0f / fw, 1.0f / fh, 1.0f / fw, -1.0f / fh);
        }
    }

    Matrix4 V, P;
    Vector3 c;
    float n = 0.0f, f = 0.0f;
    if (camera) {
        V = camera->GetViewMatrix();
        P = camera->GetProjectionMatrix();
        c = camera->GetTransform().mTrans;
        n = camera->mNearClip;
        f = camera->mFarClip;
    }

    if (camera && !(worldSame && cameraSame)) {
        if (used.Contains(eCamWorldView) || used.Contains(eCamWorldViewProjection) ||
            used.Contains(eCamTransposeWorldViewZ)) {
            const Matrix4 WV = W * V;
            CameraMatrix(effect, used, eCamWorldView, WV);
            CameraVector(effect, used, eCamTransposeWorldViewZ, WV.m[0][2], WV.m[1][2], WV.m[2][2], WV.m[3][2]);
            CameraMatrix(effect, used, eCamWorldViewProjection, WV * P);
        }
        if (used.Contains(eCamInvWorld) || used.Contains(eCamPosition)) {
            const Matrix4 inverse = W.Inverse();
            CameraMatrix(effect, used, eCamInvWorld, inverse);
            const Vector3 local = TransformPoint(inverse, c);
            CameraVector(effect, used, eCamPosition, local.x, local.y, local.z, 1.0f);
        }
    }

    if (!worldSame) {
        if (used.Contains(eCamEnvMap0)) {
            Matrix4 S;
            MatrixScalingXYZ(S, 0.5f, -0.5f, 0.0f);
            S.m[3][0] = 0.5f;
            S.m[3][1] = 0.5f;
            S.m[3][2] = 0.0f;
            Matrix4 rotationOnly = W;
            rotationOnly.m[3][0] = rotationOnly.m[3][1] = rotationOnly.m[3][2] = 0.0f;
            const Matrix4 M = rotationOnly * S;
            CameraVector(effect, used, eCamEnvMap0, M.m[0][0], M.m[0][1], M.m[1][0], M.m[1][1]);
            CameraVector(effect, used, eCamEnvMap1, M.m[2][0], M.m[2][1], M.m[3][0], M.m[3][1]);
        }
        CameraMatrix(effect, used, eCamWorld, W);
    }

    if (camera && !cameraSame) {
        CameraMatrix(effect, used, eCamView, V);
        if (used.Contains(eCamInvView)) CameraMatrix(effect, used, eCamInvView, V.Inverse());
        CameraMatrix(effect, used, eCamProjection, P);
        if (used.Contains(eCamInvProjection)) CameraMatrix(effect, used, eCamInvProjection, P.Inverse());
        if (used.Contains(eCamUnprojectDepth))
            CameraVector(effect, used, eCamUnprojectDepth, f / (f - n), -n / (f - n), 0.0f, 0.0f);
        if (used.Contains(eCamParams)) {
            float horizontal = 0.0f, vertical = 0.0f;
            camera->GetFieldOfView(horizontal, vertical);
            CameraVector(effect, used, eCamParams, 2.0f * std::tan(horizontal / 2.0f), 2.0f * std::tan(vertical / 2.0f),
                         camera->GetAspectRatio(), f);
        }
        if (used.Contains(eCamFrustumCorners)) {
            Vector3 corners[8];
            camera->GetViewFrustumCorners(corners, n, f);
            float far[4][4];
            for (int i = 0; i < 4; ++i) {
                far[i][0] = corners[4 + i].x;
                far[i][1] = corners[4 + i].y;
                far[i][2] = corners[4 + i].z;
                far[i][3] = 0.0f;
            }
            effect.SetVectorArrayParameter(eCamFrustumCorners, 4, far);
        }
    }

    if (!fogSame) {
        float d = block.mFogEnd - block.mFogStart;
        if (!(d > 1e-6f)) d = 1e-6f;
        CameraVector(effect, used, eCamFog, block.mFogStart, 1.0f / d, 0.0f, 0.0f);
        CameraVector(effect, used, eCamFogColor, block.mFogColor.r, block.mFogColor.g, block.mFogColor.b,
                     block.mFogColor.a);
    }

    CameraMatrix(effect, used, eCamWorldViewProjectionPrev, block.mPreviousWorldViewProjection);
    CameraVector(effect, used, eCamClipPlane, block.mClipPlane[0], block.mClipPlane[1], block.mClipPlane[2],
                 block.mClipPlane[3]);
}
