#include "render/ShadowParameters.h"

#include <algorithm>
#include <cmath>

#include "renderdevice/EffectParameters.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3Texture.h"
#include "render/ParamBlocks.h"
#include "scene/Camera.h"

namespace {

// Parameter ids of the shadow group.
enum ShadowParameterId : int32_t {
    eShadowLightParams = 29, eShadowDirection = 30, eShadowColor = 31, eShadowMatrixRow0 = 32,
    eShadowMap = 92, eShadowPCFKernel = 159,
};

} // namespace

Matrix4& BuildShadowMatrix(Matrix4& out, Camera* viewCamera, Camera* lightCamera, int32_t mapWidth,
                           float depthBias, float borderTexels) {
    const float w = float(mapWidth), t = 1.0f / w;
    Matrix4 bias, border;
    MatrixScalingTranslation(bias, Vector3(0.5f, -0.5f, 1.0f), Vector3(0.5f, 0.5f, -depthBias));
    const float inner = (w - 2.0f * borderTexels) * t;
    MatrixScalingTranslation(border, Vector3(inner, inner, 1.0f),
                             Vector3(borderTexels * t, borderTexels * t, 0.0f));
    out = viewCamera->GetViewMatrix().Inverse() * lightCamera->GetViewMatrix() *
          lightCamera->GetProjectionMatrix() * bias * border;
    return out;
}

void GetShadowPCFKernel(float out[2][4]) {
    for (int k = 0; k < 4; ++k) {
        const double angle = k * 3.14159265358979323846 / 2.0;
        const double radius = 0.375 * (k + 1) / 1024.0;
        out[k / 2][(k % 2) * 2] = float(-std::sin(angle) * radius);
        out[k / 2][(k % 2) * 2 + 1] = float(std::cos(angle) * radius);
    }
}

void SetShadowParameters(K3GlslEffect& effect, const K3EffectParameters& used, const void* blockPtr,
                         const void* previous) {
    (void)previous;
    if (!blockPtr) return;
    const auto& b = *static_cast<const ShadowParams*>(blockPtr);
    const int32_t width = b.mpShadowMap ? int32_t(b.mpShadowMap->mWidth) : 1;
    const float t = 1.0f / float(width);
    Camera* view = b.mpViewCamera;
    Camera* light = b.mpLightCamera;

    if (used.Contains(eShadowMatrixRow0) && view && light) {
        Matrix4 m;
        BuildShadowMatrix(m, view, light, width, b.mDepthBias, b.mBorderTexels);
        for (int32_t r = 0; r < 4; ++r)
            SetVectorParameterIfUsed(effect, used, eShadowMatrixRow0 + r, m.m[r][0], m.m[r][1], m.m[r][2], m.m[r][3]);
    }
    SetVectorParameterIfUsed(effect, used, eShadowLightParams, t, b.mFadeStart,
                             1.0f / std::max(0.01f, b.mFadeEnd - b.mFadeStart), b.mFadeScale);
    if (used.Contains(eShadowDirection) && view && light) {
        const Vector3 forward = QuaternionRotateVector(Vector3(0.0f, 0.0f, 1.0f), light->GetTransform().mRot);
        const Vector3 d = -TransformDirection(view->GetViewMatrix(), forward);
        SetVectorParameterIfUsed(effect, used, eShadowDirection, d.x, d.y, d.z, 1.0f);
    }
    const Color& c = b.mShadowColor;
    SetVectorParameterIfUsed(effect, used, eShadowColor, c.r, c.g, c.b, c.a);
    if (used.Contains(eShadowMap) && b.mpShadowMap) {
        b.mpShadowMap->WaitForRequiredMips();
        effect.SetTextureParameter(eShadowMap, b.mpShadowMap);
    }
    if (used.Contains(eShadowPCFKernel)) {
        float kernel[2][4];
        GetShadowPCFKernel(kernel);
        effect.SetVectorArrayParameter(eShadowPCFKernel, 2, kernel);
    }
}
