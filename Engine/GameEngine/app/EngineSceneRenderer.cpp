#include "app/EngineSceneRenderer.h"

#include "app/FrameTimer.h"
#include "app/GameWindow.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/SceneRenderDriver.h"

namespace {

// The cursors are placed in client pixels: they go with the whole-client list.
void EngineSceneOverlays(RenderInstanceLists& /*renderArea*/, RenderInstanceLists& client, Camera* /*camera*/) {
    if (GameWindow* window = GameWindow::Get()) window->OnRender(&client);
}

const SceneRenderHooks kEngineSceneRenderHooks = [] {
    SceneRenderHooks hooks;
    hooks.gatherOverlays = &EngineSceneOverlays;
    hooks.setRenderAreaViewport = &GameWindow::SetViewportToRenderArea;
    hooks.setFullViewport = &GameWindow::SetViewportToClient;
    return hooks;
}();

} // namespace

void EngineSceneRenderer::RenderScenes() {
    SetSceneRenderHooks(&kEngineSceneRenderHooks);
    RenderAllScenes(FrameTimer::GetFrameTime());
}
