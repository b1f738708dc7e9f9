#include "app/GameWindow.h"

#include <cmath>

namespace {

struct WindowState {
    bool windowed = false;
    Vector2 windowSize{800.0f, 450.0f};
    Vector2 fullscreenSize{1024.0f, 768.0f};
    IntSize clientSize;
    IntSize renderSize;
    bool fixedAspect = false;
    float aspectRatio = 16.0f / 9.0f;
    bool deviceResetRequested = false;
};

WindowState gWindow;

bool SetSize(Vector2& stored, Vector2 size) {
    if (!std::isfinite(size.x) || !std::isfinite(size.y)) return false;
    const Vector2 d = size - stored;
    if (d.x * d.x + d.y * d.y < 1e-6f) return false;
    stored = size;
    gWindow.deviceResetRequested = true;
    return true;
}

} // namespace

void GameWindow::SetClientSize(int32_t width, int32_t height) {
    gWindow.clientSize = {width, height};
    gWindow.renderSize =
        RenderArea::ComputeRenderSize(gWindow.clientSize, gWindow.fixedAspect, gWindow.aspectRatio);
}

IntSize GameWindow::GetClientSize() { return gWindow.clientSize; }

IntSize GameWindow::GetRenderSize() { return gWindow.renderSize; }

IntPoint GameWindow::GetRenderOffset() {
    return RenderArea::ComputeRenderOffset(gWindow.clientSize, gWindow.renderSize);
}

float GameWindow::GetAspectRatio() {
    if (gWindow.renderSize.height <= 0) return 0.0f;
    return float(gWindow.renderSize.width) / float(gWindow.renderSize.height);
}

bool GameWindow::SetAspectRatio(float aspect) {
    if (!std::isfinite(aspect) || aspect <= 0.0f) return false;
    if (aspect != gWindow.aspectRatio) {
        gWindow.aspectRatio = aspect;
        gWindow.deviceResetRequested = true;
    }
    return true;
}

void GameWindow::SetFixedAspect(bool fixed) {
    if (fixed == gWindow.fixedAspect) return;
    gWindow.fixedAspect = fixed;
    gWindow.deviceResetRequested = true;
}

float GameWindow::GetTargetAspectRatio() { return gWindow.aspectRatio; }

bool GameWindow::IsFixedAspect() { return gWindow.fixedAspect; }

void GameWindow::SetWindowSize(Vector2 size) { SetSize(gWindow.windowSize, size); }

void GameWindow::SetFullscreenSize(Vector2 size) { SetSize(gWindow.fullscreenSize, size); }

Vector2 GameWindow::GetWindowSize() { return gWindow.windowSize; }

Vector2 GameWindow::GetFullscreenSize() { return gWindow.fullscreenSize; }

bool GameWindow::IsWindowed() { return gWindow.windowed; }

bool GameWindow::IsDeviceResetRequested() { return gWindow.deviceResetRequested; }

void GameWindow::ClearDeviceResetRequest() { gWindow.deviceResetRequested = false; }

Vector2 GameWindow::PixelsToNormalized(Vector2 pixels) {
    return RenderArea::PixelsToNormalized(pixels, gWindow.clientSize);
}

Vector2 GameWindow::NormalizedToPixels(Vector2 normalized) {
    return RenderArea::NormalizedToPixels(normalized, gWindow.clientSize);
}

void GameWindow::ResetForTest() { gWindow = WindowState(); }
