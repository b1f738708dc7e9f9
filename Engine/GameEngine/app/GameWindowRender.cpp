// The game window's small render operations: viewports, clears, the device settings it
// keeps, display-mode choice and draw helpers.
#include <cstdlib>
#include <vector>

#include "app/GameWindow.h"
#include "app/WindowRenderDevice.h"
#include "renderdevice/RenderDevice.h"

namespace {

using Device = WindowRenderDevice;

} // namespace

void GameWindow::SetViewport(int32_t x, int32_t y, int32_t width, int32_t height, float minDepth, float maxDepth) {
    Device::Get().SetViewport({x, y, width, height, minDepth, maxDepth});
}

// The render offset places the area inside the back buffer only; a target of its own
// starts at its corner.
void GameWindow::SetViewportToRenderArea() {
    const bool backBuffer = Device::Get().IsBackBufferBound();
    const IntPoint offset = backBuffer ? GetRenderOffset() : IntPoint{0, 0};
    const IntSize size = GetRenderSize();
    SetViewport(offset.x, offset.y, size.width, size.height, 0.0f, 1.0f);
}

void GameWindow::SetViewportToClient() {
    int32_t width = 0, height = 0;
    if (Device::Get().IsBackBufferBound()) {
        const IntSize size = GetClientSize();
        width = size.width;
        height = size.height;
    } else {
        Device::Get().GetBoundTargetSize(width, height);
    }
    SetViewport(0, 0, width, height, 0.0f, 1.0f);
}

void GameWindow::ClearTargets() {
    Device::Get().Clear(Device::kClearColor | Device::kClearDepth | Device::kClearStencil, GetClearColor(), 1.0f);
}

void GameWindow::ClearColorAndDepth() {
    Device::Get().Clear(Device::kClearColor | Device::kClearDepth, GetClearColor(), 1.0f);
}

void GameWindow::ClearDepthStencil() {
    Device::Get().Clear(Device::kClearDepth | Device::kClearStencil, Color(0.0f, 0.0f, 0.0f, 0.0f), 1.0f);
}

void GameWindow::SetClearColor(const Color& color) { RenderDevice::SetClearColor(color); }

Color GameWindow::GetClearColor() {
    Color color = RenderDevice::GetClearColor();
    color.a = 1.0f;
    return color;
}

void GameWindow::SetTextureLevel(int32_t level) { RenderDevice::SetTextureQuality(level); }

int32_t GameWindow::GetTextureLevel() { return RenderDevice::GetTextureQuality(); }

void GameWindow::FindClosestDisplayMode(int32_t& width, int32_t& height) {
    std::vector<Vector2> modes;
    Device::Get().EnumDisplayModes(modes);
    int64_t bestWidth = 999999, bestHeight = 999999;
    const Vector2* best = nullptr;
    for (const Vector2& mode : modes) {
        const int64_t dw = std::llabs(int64_t(mode.x) - width);
        const int64_t dh = std::llabs(int64_t(mode.y) - height);
        if (dw < bestWidth || (dw == bestWidth && dh <= bestHeight)) {
            bestWidth = dw;
            bestHeight = dh;
            best = &mode;
        }
    }
    if (!best) return;
    width = int32_t(best->x);
    height = int32_t(best->y);
}

uint32_t GameWindow::GetDebugColor(int32_t kind) {
    switch (kind) {
    case 0: return 0xFFFFFFFFu;
    case 1:
    case 6: return 0xFFFF00FFu;
    case 2: return 0xFF00FF00u;
    case 5: return 0xFF0000FFu;
    default: return 0xFF000000u;
    }
}

int32_t GameWindow::GetPrimitiveCount(int32_t primitiveType, int32_t vertexCount) {
    int32_t count = 0;
    switch (primitiveType) {
    case 1: count = vertexCount; break;         // point list
    case 2: count = vertexCount / 2; break;     // line list
    case 3: count = vertexCount - 1; break;     // line strip
    case 4: count = vertexCount / 3; break;     // triangle list
    case 5:                                     // triangle strip
    case 6: count = vertexCount - 2; break;     // triangle fan
    default: break;
    }
    // Too few vertices for one strip or fan segment draw nothing, not a negative count.
    return count > 0 ? count : 0;
}

Vector2 GameWindow::NormalizedToClientPixels(Vector2 normalized) {
    GameWindow* window = Get();
    if (!window) return Vector2();
    const IntRect client = window->GetClientRect();
    return {normalized.x * float(client.Width()), normalized.y * float(client.Height())};
}

void GameWindow::ResetRenderSettings() { RenderDevice::ResetForTest(); }
