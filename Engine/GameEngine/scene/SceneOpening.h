#pragma once
// Opening, adding and removing scenes (SceneOpening.cpp): what the pending-scene step asks
// of the folders above scene, and the walk scope that keeps script callbacks from freeing
// what an engine walk is standing on. The requests and the step itself are Scene's
// (Scene.h). See docs/scene-opening.md. Main thread only.
#include <cstdint>

#include "core/Symbol.h"

class Scene;

// Each unset entry does nothing (the event log goes to the engine's event frames).
struct SceneOpenHooks {
    // The playback controllers collect the released ones (a scene closes).
    void (*collectReleasedControllers)() = nullptr;
    // The steps of removing every scene that belong to higher folders, in this order.
    void (*clearActingPalettes)() = nullptr;
    void (*resetDialogs)() = nullptr;
    void (*clearTriggersInside)() = nullptr;
    void (*clearPhysicsStates)() = nullptr;
    // The displayed subtitles are emptied once an opened scene has run its scripts.
    void (*clearSubtitles)() = nullptr;
    // The running frame statistics start again before an open.
    void (*resetFrameStatistics)() = nullptr;
    // The program's own cache frame counter (the object cache's is advanced here).
    void (*advanceProgramCacheFrame)() = nullptr;
    // The engine's running time in whole seconds (0 when unset).
    int64_t (*runningSeconds)() = nullptr;
    // The open's event frame: "Time" (seconds; 10, flags 2) and "Scene Open" (the name;
    // 10, flags 0). Unset: written to the engine's event frames.
    void (*logSceneOpen)(const char* source, int line, int64_t seconds, Symbol sceneName) = nullptr;
};
// Copies the hooks; null removes them all.
void SetSceneOpenHooks(const SceneOpenHooks* hooks);
const SceneOpenHooks& GetSceneOpenHooks();

// Held by every engine walk that may call scripts over agents, records or scenes (the
// set-up pass, a scene's activation and deactivation, the pending deletes, camera-change
// and trigger callbacks). While one is held, SceneDeleteAgent and SceneRemoveAll are
// deferred; when the outermost scope ends they run, in the order they were asked.
class SceneWalkScope {
public:
    SceneWalkScope();
    ~SceneWalkScope();
    SceneWalkScope(const SceneWalkScope&) = delete;
    SceneWalkScope& operator=(const SceneWalkScope&) = delete;

    static bool IsWalking();
};
