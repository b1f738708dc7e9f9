#pragma once
// The program's scene drawing: one frame of the scene render driver with the frame timer's
// game-time step, the game window's overlays (its play mode's cursor pass) and its two
// viewports. Main thread only.
#include "app/EngineSubsystems.h"

class EngineSceneRenderer final : public SceneService {
public:
    void RenderScenes() override;
};
