#pragma once
// The render preference keys the game window attaches for the render device:
// "Legacy Light Limits" and "Extended Specular" (a change marks every scene's render
// objects dirty with the mask 0x24) and "Force Load Full Textures", held by
// RenderDevice::RenderPrefs. The device attaches its own keys when it is created.
// Main thread only.
#include <cstdint>

class PropertySet;

class WindowRenderPrefs {
public:
    static constexpr uint32_t kInvalidateFlags = 0x24;

    struct Values {
        bool legacyLightLimits = true;
        bool extendedSpecular = false;
        bool forceLoadFullTextures = false;
    };

    // Unless installed already, and only when there are preferences (the engine's set, or
    // the one given): adds the three callbacks and calls each once with the key's value.
    static void Install(PropertySet* preferences = nullptr);
    // Removes the window's and the device's callbacks from the preferences (the engine's
    // set, or the one given), which must be the set they were added to; the window's are
    // not installed after.
    static void Remove(PropertySet* preferences = nullptr);
    static bool IsInstalled();
    static Values Get();

    // What a light or specular change asks of the scenes (unset: nothing).
    using SceneInvalidator = void (*)(uint32_t flags);
    static void SetSceneInvalidator(SceneInvalidator invalidator);

    // Back to the process-start state (tests only).
    static void ResetForTest();
};
