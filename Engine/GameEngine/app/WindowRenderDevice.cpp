#include "app/WindowRenderDevice.h"

#include <algorithm>

#include "renderdevice/RenderDevice.h"

namespace {

WindowRenderDevice gRenderDevice;
WindowRenderDevice* gDevice = nullptr;

} // namespace

void WindowRenderDevice::SetViewport(const Viewport& viewport) {
    mViewport = viewport;
    if (!RenderDevice::Exists()) return;
    plat::d3d9::Viewport v;
    v.X = uint32_t(std::max(viewport.x, 0));
    v.Y = uint32_t(std::max(viewport.y, 0));
    v.Width = uint32_t(std::max(viewport.width, 0));
    v.Height = uint32_t(std::max(viewport.height, 0));
    v.MinZ = viewport.minDepth;
    v.MaxZ = viewport.maxDepth;
    RenderDevice::SetViewport(v);
}

void WindowRenderDevice::Clear(uint32_t targets, const Color& color, float depth) {
    mLastClear = {targets, color, depth};
    ++mClearCount;
    RenderDevice::Clear(targets, color, depth, 0);
}

void WindowRenderDevice::EnumDisplayModes(std::vector<Vector2>& out) {
    out.clear();
    RenderDevice::GetDisplayResolutions(out);
}

bool WindowRenderDevice::IsBackBufferBound() { return !RenderDevice::Exists() || RenderDevice::IsBackBufferBound(); }

void WindowRenderDevice::GetBoundTargetSize(int32_t& width, int32_t& height) {
    width = RenderDevice::GetCurrentWidth();
    height = RenderDevice::GetCurrentHeight();
}

WindowRenderDevice& WindowRenderDevice::Get() { return gDevice ? *gDevice : gRenderDevice; }

void WindowRenderDevice::Set(WindowRenderDevice* device) {
    gDevice = device;
    gRenderDevice = WindowRenderDevice();
}
