// Conversions between world points, normalised screen positions and render or window
// pixels. They use the vertical field of view and the render area's size, not the
// projection matrix: pixels are square, the focal length in pixels is halfH / tan(v/2).
#include <cmath>

#include "core/Geometry.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"

namespace {

// The render area and the focal length of a camera; empty when the area is.
struct ScreenFrame {
    float w = 0.0f, h = 0.0f, halfW = 0.0f, halfH = 0.0f, focal = 0.0f;
    bool IsEmpty() const { return w == 0.0f || h == 0.0f; }
};

ScreenFrame FrameOf(const Camera& camera) {
    ScreenFrame f;
    int32_t width = 0, height = 0;
    CameraHostRenderSize(width, height);
    f.w = float(width);
    f.h = float(height);
    f.halfW = f.w * 0.5f;
    f.halfH = f.h * 0.5f;
    float horizontal, vertical;
    camera.GetFieldOfView(horizontal, vertical);
    f.focal = f.halfH / std::tan(vertical * 0.5f);
    return f;
}

// Not at least 0 (NaN included) becomes 0, at least 1 becomes 1.
float Clamp01(float v) {
    if (!(v >= 0.0f)) return 0.0f;
    return v >= 1.0f ? 1.0f : v;
}

} // namespace

Transform Camera::GetScreenFrame() {
    if (Agent* agent = mpAgent.get())
        if (agent->mpNode) return agent->mpNode->GetWorldTransform();
    return GetTransform();
}

Vector3 Camera::WorldPosToScreenPos(const Vector3& world) {
    const ScreenFrame f = FrameOf(*this);
    // An empty render area would divide by zero.
    if (f.IsEmpty()) return Vector3();
    const Vector3 local = GetScreenFrame().InverseTransformPoint(world);
    const float depth = local.z == 0.0f ? -1e-6f : local.z;
    const float s = f.focal / depth;
    return Vector3((f.halfW - local.x * s) / f.w, (f.halfH - local.y * s) / f.h, depth);
}

Vector3 Camera::WorldPosToScreenPosIfWindow(const Vector3& world) {
    if (!CameraHostHasWindow()) return Vector3();
    return WorldPosToScreenPos(world);
}

Vector3 Camera::ScreenPosToWorldPos(float x, float y, float depth) {
    const ScreenFrame f = FrameOf(*this);
    if (f.IsEmpty()) return Vector3();
    const float s = depth / f.focal;
    const Vector3 local((f.halfW - f.w * x) * s, (f.halfH - f.h * y) * s, depth);
    return GetScreenFrame().TransformPoint(local);
}

Vector3 Camera::ScreenPixelToWorldPos(int32_t px, int32_t py, float depth) {
    if (!CameraHostHasWindow()) return Vector3();
    const ScreenFrame f = FrameOf(*this);
    if (f.IsEmpty()) return Vector3(0, 0, 1);
    const float s = depth / f.focal;
    const Vector3 local((f.halfW - float(px)) * s, (f.halfH - float(py)) * s, depth);
    return GetTransform().TransformPoint(local);
}

Vector3 Camera::ScreenPosToWorldDir(int32_t px, int32_t py) {
    if (!CameraHostHasWindow()) return Vector3(0, 0, 1);
    const ScreenFrame f = FrameOf(*this);
    if (f.IsEmpty()) return Vector3(0, 0, 1);
    const float x = ClampFloat(float(px), 0.0f, f.w), y = ClampFloat(float(py), 0.0f, f.h);
    const Vector3 d = QuaternionRotateVector(Vector3(f.halfW - x, f.halfH - y, f.focal), GetTransform().mRot);
    return d / d.Length();
}

Vector3 Camera::WindowPixelToWorldDir(int32_t x, int32_t y) {
    int32_t ox = 0, oy = 0;
    CameraHostRenderOffset(ox, oy);
    return ScreenPosToWorldDir(int32_t(float(x) - float(ox)), int32_t(float(y) - float(oy)));
}

Vector2 WindowPosToRenderPos(const Vector2& windowPos) {
    int32_t ox = 0, oy = 0;
    CameraHostRenderOffset(ox, oy);
    return Vector2(windowPos.x - float(ox), windowPos.y - float(oy));
}

Vector2 NormalisedToRenderPixels(const Vector2& normalised) {
    int32_t width = 0, height = 0;
    CameraHostRenderSize(width, height);
    return Vector2(Clamp01(normalised.x) * float(width), Clamp01(normalised.y) * float(height));
}
