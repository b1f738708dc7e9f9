#pragma once
// The render preference keys the game window watches in the engine's preferences:
// "Legacy Light Limits" and "Extended Specular" (a change invalidates every scene's
// render objects with flags 36) and "Force Load Full Textures"; and the two keys the
// render device watches for the window. Callbacks are bound to a window-owned and a
// device-owned target, so each group is removed as a whole before the preferences go.
// Main thread only.
#include <cstdint>

class PropertySet;

class WindowRenderPrefs {
public:
    static constexpr uint32_t kInvalidateFlags = 36;

    struct Values {
        bool legacyLightLimits = false;
        bool extendedSpecular = false;
        bool forceLoadFullTextures = false;
    };

    // Unless installed already, and only when there are preferences (the engine's set, or
    // the one given): adds the three callbacks and calls each once with the key's value.
    static void Install(PropertySet* preferences = nullptr);
    // The stand-in render device's own keys: "Background Color" (the clear colour) and
    // "Texture Quality" (the texture level) to the game window, each called once now.
    // Installed once, like the window's.
    static void InstallDeviceCallbacks(PropertySet* preferences = nullptr);
    // Removes the window's and the device's callbacks from the preferences (the engine's
    // set, or the one given), which must be the set they were added to; neither is
    // installed after.
    static void Remove(PropertySet* preferences = nullptr);
    static bool IsInstalled();
    static const Values& Get();

    // What a light or specular change asks of the scenes (unset: nothing).
    using SceneInvalidator = void (*)(uint32_t flags);
    static void SetSceneInvalidator(SceneInvalidator invalidator);

    // Back to the process-start state (tests only).
    static void ResetForTest();
};
