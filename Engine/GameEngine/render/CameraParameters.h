#pragma once
// Parameter group 0 ("camera"): the block a draw points its group-0 slot at, and the handler
// that writes from it every value that depends on the object's world matrix and the camera,
// recomputing only what the pass uses and what changed since the previous draw of the pass.
// Main thread only.
#include <cstdint>

#include "core/Color.h"
#include "core/Matrix4.h"
#include "core/Transform.h"
#include "renderdevice/RenderInstance.h"

class Agent;
class Camera;
class K3GlslEffect;
struct K3EffectParameters;

constexpr uint32_t kEffectVarianceFog = 0x40;
constexpr uint32_t kEffectVarianceClipPlane = 0x2000;

// Begins with the common block header (mKey: the block's identity for the group cache, a
// fresh object id from UpdateVariance; mVariance).
struct CameraParams : RenderParamBlockHeader {
    Matrix4 mWorldMatrix;
    Camera* mpCamera = nullptr;
    float mClipPlane[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    Color mFogColor{0.0f, 0.0f, 0.0f, 1.0f};
    float mFogStart = 1.0f;
    float mFogEnd = 0.0f;
    Matrix4 mPreviousWorldViewProjection;

    // Call after filling the block: a fresh key (a new object id, never 0); fog bit when fog end >= start,
    // clip bit when a clip component is non-zero (NaN counts as non-zero).
    void UpdateVariance();
    void SetFog(float start, float end, const Color& color);
    void CopyFog(const CameraParams& other);
    void SetWorldFromTransform(const Vector3& scale, const Quaternion& rotation, const Vector3& translation);
    // world := the agent's world placement, facing the camera when facing is enabled.
    void SetWorldMatrix(Agent* agent, Camera* camera, bool facing, int32_t facingMode);
    void SetPreviousWorldViewProjection(const Transform& transform, Camera* camera, bool facing, int32_t facingMode,
                                        const Matrix4& previousViewProjection);
    // The camera's matrices (identity without a camera).
    Matrix4 GetViewMatrix() const;
    Matrix4 GetProjectionMatrix() const;
};

// Rotation-only matrices turning an object's +z towards the camera (docs/effects.md): fully;
// keeping world +y up; keeping the object's own +y (its rotation's) as the axis.
Matrix4 MatrixFacingCamera(const Quaternion& cameraRotation);
Matrix4 MatrixFacingCameraUpright(const Quaternion& cameraRotation);
Matrix4 MatrixFacingCameraAxis(const Quaternion& cameraRotation, const Quaternion& objectRotation);

// Without facing: rotation and translation. With facing: the facing rotation of mode 0, 1
// or 2 times the translation; another mode leaves out unchanged.
Matrix4& ComputeFacingWorldMatrix(Matrix4& out, const Transform& transform, Camera* camera, bool facing,
                                  int32_t facingMode);

// The group-0 handler (block and previous are CameraParams).
void SetCameraParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* block,
                         const void* previous);
