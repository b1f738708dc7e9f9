#pragma once
// The game window's size and aspect settings: the display mode (windowed or full
// screen), the windowed and full-screen sizes, the client size the render device
// reports, the render area inside it, and the device-reset request these raise.
// One game window per process; main thread only.
#include "app/RenderArea.h"
#include "core/Vector.h"

class GameWindow {
public:
    // Stores the client size (given by the render device when it creates its back
    // buffer) and computes the render size from it.
    static void SetClientSize(int32_t width, int32_t height);
    static IntSize GetClientSize();
    static IntSize GetRenderSize();
    // ((client - render) / 2) per axis, integer division.
    static IntPoint GetRenderOffset();
    // Render width / render height; 0 while the render area has no height.
    static float GetAspectRatio();

    // Store when different and request a device reset; the render size follows at the
    // next SetClientSize. An aspect that is not a positive finite number is refused
    // (false, nothing changes).
    static bool SetAspectRatio(float aspect);
    static void SetFixedAspect(bool fixed);
    static float GetTargetAspectRatio();
    static bool IsFixedAspect();
    static float GetDefaultAspectRatio() { return 16.0f / 9.0f; }

    // A size within 0.001 of the stored one (squared distance below 1e-6) changes
    // nothing, nor does a size that is not finite; any other is stored and requests a
    // device reset.
    static void SetWindowSize(Vector2 size);
    static void SetFullscreenSize(Vector2 size);
    static Vector2 GetWindowSize();
    static Vector2 GetFullscreenSize();
    static bool IsWindowed();

    // Set when the mode, a size or the aspect changes; the render device's next render
    // step resets the device and clears it.
    static bool IsDeviceResetRequested();
    static void ClearDeviceResetRequest();

    // Pixels as fractions of the client size and back (0 on an axis without size).
    static Vector2 PixelsToNormalized(Vector2 pixels);
    static Vector2 NormalizedToPixels(Vector2 normalized);

    // Back to the process-start state (tests only).
    static void ResetForTest();
};
