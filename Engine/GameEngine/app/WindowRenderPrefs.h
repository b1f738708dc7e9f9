#pragma once
// The render preference keys the game window watches in the engine's preferences:
// "Legacy Light Limits" and "Extended Specular" (a change invalidates every scene's
// render objects with flags 36) and "Force Load Full Textures". Their callbacks are bound
// to one window-owned target so they can be removed together before the preferences go.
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
    // Removes the three callbacks from the preferences (the engine's set, or the one
    // given), which must be the set they were added to; not installed after.
    static void Remove(PropertySet* preferences = nullptr);
    static bool IsInstalled();
    static const Values& Get();

    // What a light or specular change asks of the scenes (unset: nothing).
    using SceneInvalidator = void (*)(uint32_t flags);
    static void SetSceneInvalidator(SceneInvalidator invalidator);

    // Back to the process-start state (tests only).
    static void ResetForTest();
};
