#include "renderdevice/CameraHost.h"

namespace {
CameraHost gHost;
}

void SetCameraHost(const CameraHost* host) { gHost = host ? *host : CameraHost(); }

const CameraHost& GetCameraHost() { return gHost; }

bool CameraHostHasWindow() { return gHost.hasWindow && gHost.hasWindow(); }

void CameraHostRenderSize(int32_t& width, int32_t& height) {
    width = height = 0;
    if (gHost.getRenderSize) gHost.getRenderSize(width, height);
}

void CameraHostRenderOffset(int32_t& x, int32_t& y) {
    x = y = 0;
    if (gHost.getRenderOffset) gHost.getRenderOffset(x, y);
}

float CameraHostAspectRatio() { return gHost.getAspectRatio ? gHost.getAspectRatio() : 0.0f; }

void CameraHostRaiseRenderDelay(int frames) {
    if (gHost.raiseRenderDelay) gHost.raiseRenderDelay(frames);
}

bool CameraHostCursorRenderPosition(int32_t cursorIndex, float& x, float& y) {
    x = y = 0.0f;
    return gHost.getCursorRenderPosition && gHost.getCursorRenderPosition(cursorIndex, x, y);
}
