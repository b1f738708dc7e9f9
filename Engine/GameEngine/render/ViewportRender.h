#pragma once
// The renderer's side of a viewport render object (scene/RenderObject_Viewport.h): its own
// render-instance lists (kept in the viewport's render side, made on first use), its
// rectangle on the screen, and the collection of its scene's instances as seen through its
// named camera. Install puts the collection and the reset behind the viewport's Render and
// ResetRenderState. Main thread only.
#include <cstdint>

class Camera;
class RenderInstanceLists;
class RenderObject_Viewport;
class Scene;
class Symbol;
struct RenderPassContext;
struct RenderViewport;

namespace ViewportRender {

// What a second view of a scene (a viewport, a render texture) shares: the camera
// attachment of the agent named name in scene (null without either), and the collection of
// the scene's shown objects with context, whose passes are then sorted.
Camera* FindAgentCamera(Scene& scene, Symbol name);
void CollectSceneInstances(Scene& scene, RenderPassContext& context);

RenderInstanceLists& GetLists(RenderObject_Viewport& viewport);
// Relative: origin and size are fractions of the render area (camera host), offset by the
// area's position in the window; absolute: pixels of the window. Values are truncated;
// depth 0..1.
void GetViewportRect(const RenderObject_Viewport& viewport, RenderViewport& out);
// Every render object of the viewport's scene whose agent is not hidden adds its instances
// for passFlags into the viewport's lists, as rendering into a texture through the camera
// of the agent its camera name names; then those passes are sorted. False (nothing
// collected) without such an agent or without its camera.
bool CollectInstances(RenderObject_Viewport& viewport, uint32_t passFlags);
// Empties every pass of its lists.
void ResetLists(RenderObject_Viewport& viewport);

// Render collects every pass; ResetRenderState resets the lists.
void Install();
void Uninstall();

} // namespace ViewportRender
