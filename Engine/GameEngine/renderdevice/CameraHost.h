#pragma once
// What cameras and scenes need of the game window and the frame loop, which live in app:
// the render area (size, offset within the client area, aspect ratio), whether a window
// exists, the render delay and where the cursors are. app fills it at start-up; each unset
// entry answers "no window": size (0, 0), offset (0, 0), aspect 0, no cursor, and raising
// the delay does nothing.
// Main thread only.
#include <cstdint>

struct CameraHost {
    bool (*hasWindow)() = nullptr;
    void (*getRenderSize)(int32_t& width, int32_t& height) = nullptr;
    void (*getRenderOffset)(int32_t& x, int32_t& y) = nullptr;
    // Render width / height (0 for an empty area).
    float (*getAspectRatio)() = nullptr;
    // Raises the count of frames not drawn to at least frames.
    void (*raiseRenderDelay)(int frames) = nullptr;
    // The render-area pixel of a cursor by index (the window position minus the render
    // offset); false when that cursor does not exist.
    bool (*getCursorRenderPosition)(int32_t cursorIndex, float& x, float& y) = nullptr;
};

// Copies the host; null removes every entry.
void SetCameraHost(const CameraHost* host);
const CameraHost& GetCameraHost();

// The host's answers, or the window-less ones.
bool CameraHostHasWindow();
void CameraHostRenderSize(int32_t& width, int32_t& height);
void CameraHostRenderOffset(int32_t& x, int32_t& y);
float CameraHostAspectRatio();
void CameraHostRaiseRenderDelay(int frames);
// False (x, y left at 0) for a missing cursor or an unset entry.
bool CameraHostCursorRenderPosition(int32_t cursorIndex, float& x, float& y);
