#pragma once
// The frame's shadow passes: for the main scene every shadow-casting light of kind 3
// ("Directional shadows") or 4 ("Point shadows") gets one pass per casting mesh, and every
// light of kind 9 ("Directional scene shadows") one pass per cascade. A pass owns a
// frame-heap light camera fitted to its casters, its own lists holding the casters'
// shadow-map instances (pass 7) and a ShadowGridResult that caster jobs fill on the thread
// pool. Later in the frame each pass renders its map and projects it onto the screen by
// drawing only the grid cells that can receive its shadow, with stencil tests keeping each
// light to the receivers of its shadow layers and each cascade to its depth slice.
// Everything but the list lives in the render frame heap. Main thread only (the jobs run
// AddCaster on workers). docs/shadows.md has the choices.
#include <cstdint>
#include <set>
#include <vector>

#include "core/BoundingBox.h"
#include "core/CompletionEvent.h"
#include "core/Ptr.h"
#include "core/Vector.h"
#include "renderdevice/K3RenderStateBlock.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/ShadowCasterJobs.h"
#include "render/ShadowGrid.h"
#include "resource/Handle.h"

class Camera;
class K3EffectBinary;
class K3RenderTarget;
class K3VertexArray;
class LightInstance;
class RenderObject_Mesh;
class Scene;

constexpr int32_t kShadowMapSize = 1024;
constexpr int32_t kShadowMapSizeLowQuality = 512;
constexpr int32_t kShadowGridColumns = 20;
constexpr int32_t kShadowGridRows = 10;
constexpr int32_t kShadowMapBorderTexels = 1;
constexpr float kShadowCascadeBlend = 0.4f;     // lambda between even and logarithmic splits
constexpr float kShadowCascadeOverlap = 1.005f; // a cascade reaches this far into the next
constexpr float kShadowMinDepthRange = 5.0f;    // without the shadow-map depth capability
constexpr float kShadowLookFromScale = 0.7f;    // eye distance per caster box diagonal
constexpr int32_t kShadowMapTargetKind = 4;
constexpr uint32_t kShadowMapPassFlags = 0x80;
constexpr int32_t kShadowMaxCascades = 10;

struct ShadowPass {
    ShadowPass* mpNext = nullptr;
    ShadowPass* mpPrev = nullptr;
    // "DirectionalLightShadow" for single passes, "CascadeLightShadow" for cascades.
    Handle<K3EffectBinary> mhEffect;
    int32_t mEffectType = -1;
    RenderInstanceLists mLists;
    K3RenderStateBlock mRenderState; // the screen projection's
    float mDepthBoundsMin = 0.0f, mDepthBoundsMax = 1.0f;
    K3RenderTarget* mpShadowMap = nullptr;
    LightInstance* mpLight = nullptr;
    Camera* mpLightCamera = nullptr;
    ShadowGridResult* mpGridResult = nullptr;
    float mNear = 0.0f, mFar = 0.0f; // the view depths the pass covers
    int32_t mCellCount = 0;
    K3VertexArray* mpCellGeometry = nullptr;
    bool mbClearStencilAfter = false;
};

// One per frame, on the render driver's stack. Its destructor waits for the jobs still
// running (the event's), so it must go before the frame heap is rewound.
struct ShadowPassList {
    int32_t mShadowMapSize = kShadowMapSize;
    Scene* mpScene = nullptr;     // null when no pass was made
    ShadowGrid* mpGrid = nullptr; // the view camera's 20 x 10 grid
    ShadowPass* mpFirst = nullptr;
    ShadowPass* mpLast = nullptr;
    int32_t mCount = 0;
    int32_t mJobCount = 0; // caster jobs queued this frame
    CompletionEvent mJobsDone;

    void Append(ShadowPass* pass);
    void Remove(ShadowPass* pass);
    Camera* GetViewCamera() const;
};

// Makes the scene's passes and queues their caster jobs on the default thread pool (none:
// they run at once). Nothing without an active camera.
void BuildShadowPasses(Scene* scene, ShadowPassList& list);
// Waits for the jobs, builds each pass's cell geometry, drops the passes with no cell in
// their depth range and, with renderMaps, renders the maps still missing.
void PrepareShadowPasses(ShadowPassList& list, bool renderMaps);
// A pooled depth target of size x size and kind with pass 7 of lists drawn into it
// ((size - 2)^2 viewport at (1, 1), cleared to colour 1, depth 1.0, stencil 0); restore
// pushes the targets bound before and pops them afterwards. Null when the lists hold
// nothing in pass 7 or no target can be had.
K3RenderTarget* RenderShadowMap(int32_t size, RenderInstanceLists& lists, int32_t kind, bool restore);
// Projects every pass onto the bound colour target (the scene depth bound for the stencil
// and depth tests), reading sceneDepth; each map goes back to the pool once projected.
void RenderShadowProjection(K3RenderTarget* sceneDepth, ShadowPassList& list);
// Stencil bit 7 := 1 where the pixel's shadow layer holds light (and, with a distance > 0,
// it lies nearer than that projected depth), else 0 where the light draws a quad.
void MarkShadowLayerStencil(Scene& scene, LightInstance* light, float distance);
// The render states of the quads MarkShadowLayerStencil draws, in order: with k the
// smaller of limit and the layer count, one for the light's layers below k as a mask, then
// one per later layer holding the light; atDistance tests the quads' depth.
std::vector<K3RenderStateBlock> GetShadowLayerStencilStates(const std::vector<std::set<Ptr<LightInstance>>>& layers,
                                                            int32_t limit, LightInstance* light, bool atDistance);
// The same into out (emptied first), for a caller that keeps out from frame to frame.
void GetShadowLayerStencilStates(const std::vector<std::set<Ptr<LightInstance>>>& layers, int32_t limit,
                                 LightInstance* light, bool atDistance, std::vector<K3RenderStateBlock>& out);

// The scene's shown mesh objects casting shadows that light reaches, null-terminated, on
// the thread's scratch stack (the caller sets a mark); null when the stack has no room.
RenderObject_Mesh** CollectShadowCasters(Scene& scene, LightInstance* light);
// The same walk for receivers: each adds its sphere to receivers, which then computes its
// cell corners.
void FillShadowReceivers(ShadowReceiverGrid& receivers, Scene& scene, LightInstance* light);

// The light camera of one caster: from the caster's centre back along the light by 0.7 x
// |corner 0 - corner 7|, an orthographic window over the snapped light-space box of the
// corners (a (mapSize - 2)-texel map), near and far its depth range (at least 5.0 deep
// without the shadow-map depth capability).
void FitShadowCamera(const ShadowCasterJob& job, const Vector3& lightDir, const Vector3 (&corners)[8],
                     Camera& lightCamera, int32_t mapSize);
// The light camera of one cascade: from eye at target, the window over the snapped
// light-space box of the view slice [sliceNear, sliceFar], near and far the depth range
// of the casters' box inside it. False (camera unusable) when no part of the box lies in
// the window.
bool FitCascadeCamera(Camera& viewCamera, const BoundingBox& casters, Camera& lightCamera, int32_t mapSize,
                      const Vector3& eye, const Vector3& target, float sliceNear, float sliceFar);
// The cascade split starts and ends for n cascades (clamped to 1..10) over [near, far];
// false (nothing written) when near is not above 0 or far not beyond near.
bool ComputeShadowCascadeSplits(float near, float far, int32_t n, float (&starts)[kShadowMaxCascades],
                                float (&ends)[kShadowMaxCascades]);
// Four vertices (x, y, z, u, v) per grid cell whose caster range meets [near, far]: its
// caster rectangle on screen at the projected depth of max(the cell's caster minimum
// depth, near). Null when cells is 0 or no buffer can be had.
K3VertexArray* BuildShadowCellGeometry(int32_t cells, const ShadowGridResult& result, Camera& viewCamera,
                                       float near, float far);
// The cell vertices as BuildShadowCellGeometry writes them (5 floats each), for cells
// cells at most; the number of cells written. W and H are the render-area size.
int32_t WriteShadowCellVertices(float* out, int32_t cells, const ShadowGridResult& result, Camera& viewCamera,
                                float near, float far, int32_t width, int32_t height);
