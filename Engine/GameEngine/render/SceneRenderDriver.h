#pragma once
// The per-frame decisions of the scene render driver that stand on their own: the camera
// stability test run first in every frame, the motion-blur back-off it feeds, and the pass
// masks and target groups the main scene is drawn with. Main thread only.
#include <cstdint>

#include "core/Color.h"
#include "core/Vector.h"
#include "core/WeakPtr.h"

class Camera;

// "Background Color" with alpha 1: what the back buffer and the scene colour are cleared to.
Color GetSceneBackgroundColor();

// Frames motion blur stays out after a frame whose camera was not stable.
constexpr int32_t kMotionBlurBackOffFrames = 10;
// Passes 1, 3 and 4: every scene but the main one.
constexpr uint32_t kOtherScenesPassMask = 0x1A;

class SceneRenderCameraStability {
public:
    // Takes the first visible scene's active camera. Unstable: no camera, a camera other
    // than the last frame's, a camera whose "FX Delay Motion Blur" is set (the delay is
    // consumed), a move beyond the movement threshold, or a turn whose rate per 1/30 s
    // (gameTimeStep in seconds; 0 or less: the turn itself) exceeds 1 - cos of the rotation threshold. Whenever there is a
    // camera its position and forward direction become the next frame's reference.
    bool Test(float gameTimeStep);
    // 10 after an unstable frame, else one less while above 0.
    void NoteFrame(bool stable);
    int32_t GetMotionBlurBackOff() const { return mBackOff; }
    // While the back-off runs, clears the motion-blur bit of the after-effect flag word, so
    // neither the motion-blur effect nor the velocity pass is drawn. Run before and after the
    // main scene queues its after effects.
    void HoldBackMotionBlur() const;
    // Forget the reference and the back-off (restart, tests).
    void Reset();

private:
    // Weak: a camera deleted and another made at its address is still a new camera.
    WeakPtr<Camera> mReference;
    Vector3 mPosition{0.0f, 0.0f, 0.0f};
    Vector3 mForward{0.0f, 0.0f, 1.0f};
    int32_t mBackOff = 0;
};

// The main scene's pass mask: passes 0, 3 and 4 at high effect quality when its after-effect
// chains run, else 1, 3 and 4; at high quality also pass 2, pass 5 with motion blur, and pass 9
// while dimming or else passes 6 and 8 with glow. flags is the after-effect flag word.
uint32_t SceneRenderMainPassMask(bool highQuality, bool chainsRun, uint32_t flags);

// One group of passes the main scene draws into off-screen targets.
struct ScenePassGroup {
    uint32_t passMask;
    int32_t colourSlots[2]; // -1: none
};
constexpr int32_t kScenePassGroupCount = 5;
// Group 0's second target (slot 9) only without INTZ depth; at low effect quality group 0 has
// no colour target.
ScenePassGroup GetScenePassGroup(int32_t group, bool intzDepth, bool highQuality);
// Transparent black, the glow clear colour with alpha 0 (group 3), or the background colour
// (group 4).
Color ScenePassGroupClearColor(int32_t group, const Color& glowClear, const Color& background);

// Binds the group's colour slots (written targets of the screen target registry), each marked
// written, clearing colour, depth and stencil to the group's colour, 1.0 and 0. With bindDepth
// slot 1 (scene depth) becomes the depth target, is marked written and is cleared too;
// otherwise the bound depth target stays and only colour is cleared. False, binding nothing,
// when a slot cannot be had or the group has no colour target.
bool BindScenePassGroupTargets(int32_t group, bool bindDepth, bool intzDepth, bool highQuality,
                               const Color& glowClear, const Color& background);

class RenderTexture;
// Draws a render texture's own lists (passes 3 and 4) into its target over a pooled
// depth-stencil target of the same size, clearing colour to its clear colour with alpha 1,
// depth to 1.0 and stencil to 0; the depth target goes back to the pool. Nothing without a
// target, or when no depth target can be had.
void RenderToTextureTarget(RenderTexture& record);

// When no pass group of the main scene drew: with roots still to run after other scenes
// (deferredRoots), slots 0 (colour) and 1 (depth) are bound, cleared to the background colour,
// depth 1.0 and stencil 0, marked written, and slot 0 starts ping-pong over two passes, so the
// later roots read what the other scenes draw there; otherwise the back buffer is bound and
// cleared so. False when slot 0 or 1 cannot be had (nothing bound).
bool BindSceneTargetsWithoutGroups(bool deferredRoots, const Color& background);

class RenderInstanceLists;

// What the frame driver asks of the game window above it; unset hooks do nothing (the
// viewports then fall back to the device's render area and bound target).
struct SceneRenderHooks {
    // The window's overlays: instances over the render area (a) and the whole client (b).
    void (*gatherOverlays)(RenderInstanceLists& a, RenderInstanceLists& b, Camera* camera) = nullptr;
    void (*setRenderAreaViewport)() = nullptr;
    void (*setFullViewport)() = nullptr;
};
// Null: none.
void SetSceneRenderHooks(const SceneRenderHooks* hooks);

class Scene;

// One frame: every visible scene into its lists and its pass groups or the back buffer,
// render textures, viewport objects, the after-effect chains (anti-aliasing last) and the
// window's overlays, between the device's BeginScene and EndScene; then the per-frame data
// ends (textures' frame, dynamic draw data, every scene's lists, the frame heap).
// gameTimeStep: the frame's game-time step in seconds. Always true.
bool RenderAllScenes(float gameTimeStep);
// Forget the stability reference and the back-off (restart, tests).
void ResetSceneRenderDriver();
// The last frame's main pass mask (0: no main scene) and whether a pass group drew (tests).
uint32_t GetLastSceneRenderMainMask();
bool DidLastSceneRenderDrawGroups();
// A scene's lists of the frame being drawn, null outside a frame or for a scene not gathered
// (overlay hooks and tests).
RenderInstanceLists* GetSceneRenderLists(Scene* scene);
