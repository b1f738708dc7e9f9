#include "render/ShadowPasses.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Matrix4.h"
#include "core/ThreadPool.h"
#include "core/ThreadScratch.h"
#include "render/AfterEffectGraph.h"
#include "render/CameraParameters.h"
#include "render/DebugDraw.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3RenderTarget.h"
#include "render/MeshRenderObject.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderTargetSet.h"
#include "render/ScreenParameters.h"
#include "render/ShadowGeometry.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Agent.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"

namespace {

constexpr uint16_t kShadowTriangleList = 4;
constexpr uint32_t kShadowStencilBit = 128;
// Stencil operation codes of the state block (the device's less one).
constexpr uint32_t kShadowStencilZero = 1;
constexpr uint32_t kShadowStencilReplace = 2;

Camera* ShadowNewCamera() {
    Camera* camera = GetRenderFrameHeap().New<Camera>();
    if (!camera) NoteRenderFrameHeapFailure();
    return camera;
}

Handle<K3EffectBinary> ShadowEffectHandle(const char* name) {
    const int32_t type = AfterEffectTypeByName(name);
    return type < 0 ? Handle<K3EffectBinary>() : GetEffectBinaryHandle(type, 0);
}

// The binary loaded, or null when it is missing or does not load.
K3EffectBinary* ShadowLoadBinary(const Handle<K3EffectBinary>& handle) {
    HandleObjectInfo* info = handle.GetHandleObjectInfo();
    if (!info) return nullptr;
    if (!info->GetObject() && (!info->ResourceExists() || !info->Load())) return nullptr;
    return handle.GetObject();
}

// Every pass of effect over instance, forgetting the applied blocks after each.
void ShadowRunPasses(K3Effect& effect, const RenderInstance& instance) {
    RenderEffectDriver& driver = GetRenderEffectDriver();
    const int32_t passes = driver.GetPassCount(effect);
    for (int32_t pass = 0; pass < passes; ++pass) {
        driver.BeginPass(effect, pass);
        driver.Draw(effect, instance);
        driver.EndPass(effect);
        driver.ForgetAppliedGroups();
    }
    driver.UnbindAll(effect);
}

// The screen projection's state: only where stencil bit 7 is set, over the scene depth.
K3RenderStateBlock ShadowProjectionState() {
    K3RenderStateBlock s = K3RenderStateBlock::GetDefault();
    s.SetField(eRenderState_StencilEnable, 1);
    s.SetField(eRenderState_StencilFunc, eCompare_NotEqual);
    s.SetField(eRenderState_StencilMask, kShadowStencilBit);
    s.SetField(eRenderState_StencilRef, 0);
    s.SetField(eRenderState_StencilWriteMask, 0);
    s.SetField(eRenderState_CullMode, 0);
    s.SetField(eRenderState_ZEnable, 1);
    s.SetField(eRenderState_ZFunc, eCompare_LessEqual);
    return s;
}

int32_t ShadowCountCasters(RenderObject_Mesh* const* casters) {
    int32_t n = 0;
    while (casters && casters[n]) ++n;
    return n;
}

// The casters' shadow-map instances seen from the light camera, sorted.
void ShadowGatherCasters(ShadowPass& pass, RenderObject_Mesh* const* casters, int32_t count) {
    RenderPassContext context;
    context.mpLists = &pass.mLists;
    context.mPassFlags = kShadowMapPassFlags;
    context.mpCamera = pass.mpLightCamera;
    for (int32_t i = 0; i < count; ++i) casters[i]->AddToRenderLists(context);
    pass.mLists.SortPasses(kShadowMapPassFlags);
}

ShadowPass* ShadowNewPass(const char* effect, LightInstance* light, ShadowGridResult* result) {
    ShadowPass* pass = GetRenderFrameHeap().New<ShadowPass>();
    Camera* camera = ShadowNewCamera();
    if (!pass || !camera) {
        if (!pass) NoteRenderFrameHeapFailure();
        return nullptr;
    }
    pass->mEffectType = AfterEffectTypeByName(effect);
    pass->mhEffect = ShadowEffectHandle(effect);
    pass->mRenderState = ShadowProjectionState();
    pass->mpLight = light;
    pass->mpLightCamera = camera;
    pass->mpGridResult = result;
    return pass;
}

ShadowCasterJob* ShadowNewJob(RenderObject_Mesh& caster, ShadowGridResult* result, ShadowPassList& list) {
    ShadowCasterJob* job = GetRenderFrameHeap().New<ShadowCasterJob>();
    if (!job) {
        NoteRenderFrameHeapFailure();
        return nullptr;
    }
    MeshRenderObject::GetShadowCasterBounds(caster, job->mCaster.mCentre, job->mCaster.mCorners);
    job->mpResult = result;
    job->mpDone = &list.mJobsDone;
    return job;
}

ShadowGridResult* ShadowNewResult(ShadowReceiverGrid* receivers, const Vector3& lightDir) {
    ShadowGridResult* result = GetRenderFrameHeap().New<ShadowGridResult>();
    if (!result || !result->Init(receivers, lightDir)) {
        NoteRenderFrameHeapFailure();
        return nullptr;
    }
    return result;
}

// One pass per caster ("Directional shadows", "Point shadows").
void ShadowBuildCasterPasses(ShadowPassList& list, ShadowCasterJobQueue& queue, LightInstance* light,
                             ShadowReceiverGrid* receivers, RenderObject_Mesh* const* casters, int32_t count) {
    Camera* view = list.GetViewCamera();
    const bool point = light->mLightType.mLightType == LightType::ePointShadows;
    for (int32_t i = 0; i < count; ++i) {
        ShadowCasterJob* job = ShadowNewJob(*casters[i], nullptr, list);
        if (!job) return;
        Vector3 dir = light->GetDirection();
        if (point) dir = (job->mCaster.mCentre - light->GetPosition()).Normalized();
        ShadowGridResult* result = ShadowNewResult(receivers, dir);
        if (!result) return;
        job->mpResult = result;
        ShadowPass* pass = ShadowNewPass("DirectionalLightShadow", light, result);
        if (!pass) return;
        FitShadowCamera(*job, dir, job->mCaster.mCorners, *pass->mpLightCamera, list.mShadowMapSize);
        ShadowGatherCasters(*pass, casters + i, 1);
        pass->mNear = view->mNearClip;
        pass->mFar = view->mFarClip;
        list.Append(pass);
        queue.Add(job);
        ++list.mJobCount;
    }
}

// The camera last reported for cascades it cannot split; forgotten once cascades split.
std::string gShadowReportedCamera;

// A camera whose cascades cannot be split is reported once, not every frame.
void ShadowReportBadCascades(Camera& view) {
    std::string& sLast = gShadowReportedCamera;
    Agent* agent = view.mpAgent.get();
    const std::string name = agent ? std::string(agent->mName.c_str()) : std::string("(no agent)");
    if (name == sLast) return;
    sLast = name;
    if (ConsoleBase* console = GetEngineConsole()) {
        const std::string text = "The camera " + name +
                                 " has no depth range to split into shadow cascades (near clip not above 0, "
                                 "or the shadow distance not beyond it); its cascaded shadows are left out.\n";
        console->WriteMessage(0, "Render", text.c_str());
    }
}

// One pass per cascade ("Directional scene shadows"), farthest first.
void ShadowBuildCascadePasses(ShadowPassList& list, ShadowCasterJobQueue& queue, LightInstance* light,
                              ShadowReceiverGrid* receivers, RenderObject_Mesh* const* casters, int32_t count) {
    Camera* view = list.GetViewCamera();
    const float near = view->mNearClip;
    const float far = std::min(light->mShadowMaxDistance, view->mFarClip);
    float starts[kShadowMaxCascades], ends[kShadowMaxCascades];
    const int32_t n = std::clamp(light->mShadowCascades, 1, kShadowMaxCascades);
    if (!ComputeShadowCascadeSplits(near, far, n, starts, ends)) {
        ShadowReportBadCascades(*view);
        return;
    }
    gShadowReportedCamera.clear();
    const Vector3 dir = light->GetDirection();
    ShadowGridResult* result = ShadowNewResult(receivers, dir);
    if (!result) return;
    BoundingBox box;
    for (int32_t i = 0; i < count; ++i) {
        ShadowCasterJob* job = ShadowNewJob(*casters[i], result, list);
        if (!job) return;
        for (int32_t c = 0; c < 8; ++c) {
            if (i == 0 && c == 0) box.SetToPoint(job->mCaster.mCorners[0]);
            else box.AddPoint(job->mCaster.mCorners[c]);
        }
        queue.Add(job);
        ++list.mJobCount;
    }
    const Vector3 centre = box.Center();
    const Vector3 eye = centre - dir * (kShadowLookFromScale * (box.mMax - box.mMin).Length());
    const bool bounds = RenderDevice::HasCap(eRenderCap_DepthBounds);
    for (int32_t i = n - 1; i >= 0; --i) {
        ShadowPass* pass = ShadowNewPass("CascadeLightShadow", light, result);
        if (!pass) return;
        if (!FitCascadeCamera(*view, box, *pass->mpLightCamera, list.mShadowMapSize, eye, centre, starts[i], ends[i]))
            continue; // no caster reaches the slice
        ShadowGatherCasters(*pass, casters, count);
        if (bounds) {
            pass->mRenderState.SetField(eRenderState_DepthBoundsEnable, 1);
            pass->mDepthBoundsMin = view->GetProjectedDepth(starts[i]);
            pass->mDepthBoundsMax = i == n - 1 ? 1.0f : view->GetProjectedDepth(ends[i]);
        }
        pass->mNear = starts[i];
        pass->mFar = ends[i];
        pass->mbClearStencilAfter = i != 0 && !bounds;
        list.Append(pass);
    }
}

} // namespace

// ---- the list

void ShadowPassList::Append(ShadowPass* pass) {
    pass->mpNext = nullptr;
    pass->mpPrev = mpLast;
    if (mpLast) mpLast->mpNext = pass;
    else mpFirst = pass;
    mpLast = pass;
    ++mCount;
}

void ShadowPassList::Remove(ShadowPass* pass) {
    if (pass->mpPrev) pass->mpPrev->mpNext = pass->mpNext;
    else mpFirst = pass->mpNext;
    if (pass->mpNext) pass->mpNext->mpPrev = pass->mpPrev;
    else mpLast = pass->mpPrev;
    pass->mpNext = pass->mpPrev = nullptr;
    --mCount;
}

Camera* ShadowPassList::GetViewCamera() const { return mpGrid ? mpGrid->mpCamera : nullptr; }

// ---- casters and receivers

RenderObject_Mesh** CollectShadowCasters(Scene& scene, LightInstance* light) {
    auto casts = [light](RenderObject_Mesh& mesh) {
        return mesh.mbCastShadows && !mesh.IsAgentHidden() && MeshRenderObject::IsLitBy(mesh, light);
    };
    int32_t n = 0;
    for (RenderObjectInterface* o = scene.GetRenderObjects().GetHead(); o; o = Scene::RenderObjectList::Next(o))
        if (auto* mesh = dynamic_cast<RenderObject_Mesh*>(o->GetMeshObject()); mesh && casts(*mesh)) ++n;
    auto** out = static_cast<RenderObject_Mesh**>(
        ThreadScratch::Alloc(sizeof(RenderObject_Mesh*) * size_t(n + 1), alignof(RenderObject_Mesh*)));
    if (!out) return nullptr;
    int32_t k = 0;
    for (RenderObjectInterface* o = scene.GetRenderObjects().GetHead(); o && k < n; o = Scene::RenderObjectList::Next(o))
        if (auto* mesh = dynamic_cast<RenderObject_Mesh*>(o->GetMeshObject()); mesh && casts(*mesh)) out[k++] = mesh;
    out[k] = nullptr;
    return out;
}

void FillShadowReceivers(ShadowReceiverGrid& receivers, Scene& scene, LightInstance* light) {
    receivers.BeginFill();
    for (RenderObjectInterface* o = scene.GetRenderObjects().GetHead(); o; o = Scene::RenderObjectList::Next(o)) {
        auto* mesh = dynamic_cast<RenderObject_Mesh*>(o->GetMeshObject());
        if (!mesh || !mesh->mbReceiveShadowsNew || mesh->IsAgentHidden() || !MeshRenderObject::IsLitBy(*mesh, light))
            continue;
        const Sphere sphere = MeshRenderObject::GetWorldBoundingSphere(*mesh);
        receivers.AddReceiver(sphere.mCenter, sphere.mRadius);
    }
    receivers.ComputeCellCorners();
}

// ---- light cameras

namespace {

void ShadowLightViewBounds(Camera& lightCamera, const Vector3* points, int32_t count, Vector3& min, Vector3& max) {
    const Matrix4& view = lightCamera.GetViewMatrix();
    min = max = TransformPoint(view, points[0]);
    for (int32_t i = 1; i < count; ++i) {
        const Vector3 p = TransformPoint(view, points[i]);
        min = Min(min, p);
        max = Max(max, p);
    }
}

void ShadowSetWindow(Camera& lightCamera, const Vector3& min, const Vector3& max, float near, float far) {
    lightCamera.SetOrthographic(min.x, max.x, max.y, min.y, near, far);
    // The frustum's near and far planes (culling) take the clip distances.
    lightCamera.mNearClip = near;
    lightCamera.mFarClip = far;
}

} // namespace

void FitShadowCamera(const ShadowCasterJob& job, const Vector3& lightDir, const Vector3 (&corners)[8],
                     Camera& lightCamera, int32_t mapSize) {
    const float reach = kShadowLookFromScale * (corners[0] - corners[7]).Length();
    lightCamera.LookAt(job.mCaster.mCentre - lightDir * reach, job.mCaster.mCentre);
    Vector3 min, max;
    ShadowLightViewBounds(lightCamera, corners, 8, min, max);
    SnapShadowBoundsToTexels(min, max, mapSize - 2);
    const float near = -max.z;
    float far = -min.z;
    if (!RenderDevice::HasCap(eRenderCap_ShadowMapDepth)) far = near + std::max(kShadowMinDepthRange, far - near);
    ShadowSetWindow(lightCamera, min, max, near, far);
}

bool FitCascadeCamera(Camera& viewCamera, const BoundingBox& casters, Camera& lightCamera, int32_t mapSize,
                      const Vector3& eye, const Vector3& target, float sliceNear, float sliceFar) {
    lightCamera.LookAt(eye, target);
    Vector3 slice[8];
    viewCamera.GetWorldFrustumCorners(slice, sliceNear, sliceFar);
    Vector3 min, max;
    ShadowLightViewBounds(lightCamera, slice, 8, min, max);
    SnapShadowBoundsToTexels(min, max, mapSize - 2);
    const Matrix4& view = lightCamera.GetViewMatrix();
    Vector3 box[8];
    for (int32_t c = 0; c < 8; ++c)
        box[c] = TransformPoint(view, Vector3((c & 1) ? casters.mMax.x : casters.mMin.x,
                                              (c & 2) ? casters.mMax.y : casters.mMin.y,
                                              (c & 4) ? casters.mMax.z : casters.mMin.z));
    float near = 0.0f, far = 0.0f;
    GetBoxDepthRangeInRect(near, far, min, max, box);
    // Nothing inside leaves the range inverted at +-3.4e38: no usable projection.
    if (!(near <= far)) return false;
    ShadowSetWindow(lightCamera, min, max, near, far);
    return true;
}

bool ComputeShadowCascadeSplits(float near, float far, int32_t n, float (&starts)[kShadowMaxCascades],
                                float (&ends)[kShadowMaxCascades]) {
    // The logarithmic term divides by near: without a positive near and a range beyond it
    // the splits come out NaN or infinite.
    if (!(near > 0.0f) || !(far > near) || !std::isfinite(far)) return false;
    n = std::clamp(n, 1, kShadowMaxCascades);
    starts[0] = near;
    for (int32_t i = 1; i < n; ++i) {
        const float t = float(i) / float(n);
        starts[i] = (1.0f - kShadowCascadeBlend) * (near + (far - near) * t) +
                    kShadowCascadeBlend * near * std::pow(far / near, t);
    }
    for (int32_t i = 0; i < n - 1; ++i) ends[i] = starts[i + 1] * kShadowCascadeOverlap;
    ends[n - 1] = far;
    return true;
}

// ---- cell geometry

int32_t WriteShadowCellVertices(float* out, int32_t cells, const ShadowGridResult& result, Camera& viewCamera,
                                float near, float far, int32_t width, int32_t height) {
    const int32_t cols = result.mCols, rows = result.mRows;
    const float dx = width > 0 ? 1.0f / float(width) : 0.0f;
    const float dy = height > 0 ? 1.0f / float(height) : 0.0f;
    int32_t written = 0;
    for (int32_t i = 0; i < rows && written < cells; ++i)
        for (int32_t j = 0; j < cols && written < cells; ++j) {
            const ShadowCasterBounds& b = result.mpCells[j + i * cols];
            if (!(b.mMinDepth <= far && b.mMaxDepth >= near)) continue;
            const float z = viewCamera.GetProjectedDepth(std::max(b.mMinDepth, near));
            // The rectangle is kept to its cell: overlapping neighbours would shade twice.
            const float x0 = std::clamp(b.mMinX, 0.0f, 1.0f), x1 = std::clamp(b.mMaxX, 0.0f, 1.0f);
            const float y0 = std::clamp(b.mMinY, 0.0f, 1.0f), y1 = std::clamp(b.mMaxY, 0.0f, 1.0f);
            const float corners[4][2] = {{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}};
            for (const auto& c : corners) {
                const float u = (float(j) + c[0]) / float(cols);
                const float v = (float(i) + c[1]) / float(rows);
                *out++ = u * 2.0f - 1.0f - dx;
                *out++ = v * 2.0f - 1.0f + dy;
                *out++ = z;
                *out++ = u;
                *out++ = 1.0f - v;
            }
            ++written;
        }
    return written;
}

K3VertexArray* BuildShadowCellGeometry(int32_t cells, const ShadowGridResult& result, Camera& viewCamera,
                                       float near, float far) {
    if (cells <= 0) return nullptr;
    DynamicDrawData* record = nullptr;
    auto* out = static_cast<float*>(DynamicDrawData::Begin(record, DynamicDrawData::eFormatPosition3UV2, 4 * cells,
                                                           DynamicDrawData::ePrimitiveQuads));
    if (!out) return nullptr;
    int32_t width = 0, height = 0;
    RenderDevice::GetRenderSize(width, height);
    const int32_t written = WriteShadowCellVertices(out, cells, result, viewCamera, near, far, width, height);
    // Cells the count saw but the walk did not (none when both use one rule) stay degenerate.
    std::fill(out + 20 * written, out + 20 * cells, 0.0f);
    return DynamicDrawData::End(record);
}

// ---- building and preparing

void BuildShadowPasses(Scene* scene, ShadowPassList& list) {
    if (!scene) return;
    Camera* view = scene->GetActiveCamera();
    if (!view) return;
    list.mShadowMapSize = GetEffectQuality() == eEffectQuality_Low ? kShadowMapSizeLowQuality : kShadowMapSize;
    LinearHeap& heap = GetRenderFrameHeap();
    ShadowGrid* grid = heap.New<ShadowGrid>();
    if (!grid) {
        NoteRenderFrameHeapFailure();
        return;
    }
    grid->Setup(&heap, kShadowGridColumns, kShadowGridRows, view);
    list.mpGrid = grid;
    ShadowCasterJobQueue queue(ThreadPool::GetDefault());
    for (LightInstance* light = scene->GetLightInstances().GetHead(); light; light = Scene::LightList::Next(light)) {
        if (!light->CastsActiveShadows()) continue;
        const int32_t kind = light->mLightType.mLightType;
        ThreadScratch::ScopedMark mark;
        RenderObject_Mesh** casters = CollectShadowCasters(*scene, light);
        const int32_t count = ShadowCountCasters(casters);
        if (count == 0) continue;
        ShadowReceiverGrid* receivers = heap.New<ShadowReceiverGrid>();
        if (!receivers || !receivers->Init(grid)) {
            NoteRenderFrameHeapFailure();
            break;
        }
        FillShadowReceivers(*receivers, *scene, light);
        if (kind == LightType::eDirectionalShadows || kind == LightType::ePointShadows)
            ShadowBuildCasterPasses(list, queue, light, receivers, casters, count);
        else if (kind == LightType::eDirectionalSceneShadows)
            ShadowBuildCascadePasses(list, queue, light, receivers, casters, count);
    }
    queue.Submit();
    if (list.mCount > 0) list.mpScene = scene;
}

void PrepareShadowPasses(ShadowPassList& list, bool renderMaps) {
    // Always waited for: a job may be queued for a pass that was not made.
    list.mJobsDone.Wait();
    if (!list.mpScene) return;
    Camera* view = list.GetViewCamera();
    for (ShadowPass* pass = list.mpFirst; pass;) {
        ShadowPass* next = pass->mpNext;
        const int32_t cells = pass->mpGridResult ? pass->mpGridResult->CountCellsInDepthRange(pass->mNear, pass->mFar) : 0;
        pass->mCellCount = cells;
        if (cells > 0)
            pass->mpCellGeometry = BuildShadowCellGeometry(cells, *pass->mpGridResult, *view, pass->mNear, pass->mFar);
        if (cells == 0 || !pass->mpCellGeometry) {
            list.Remove(pass);
            pass->mhEffect = Handle<K3EffectBinary>();
        } else if (renderMaps && !pass->mpShadowMap) {
            pass->mpShadowMap = RenderShadowMap(list.mShadowMapSize, pass->mLists, kShadowMapTargetKind, false);
        }
        pass = next;
    }
}

// ---- drawing

K3RenderTarget* RenderShadowMap(int32_t size, RenderInstanceLists& lists, int32_t kind, bool restore) {
    if (lists.CountInstances(kShadowMapPassFlags) == 0) return nullptr;
    K3RenderTarget* target = K3RenderTargetPool::Acquire(size, size, kind);
    if (!target) return nullptr;
    RenderTargetSet set;
    set.SetDepthTarget(target);
    const ClearParams clear = ClearParams::All(1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0);
    if (restore) RenderDevice::PushRenderTargets(set, clear);
    else RenderDevice::SetRenderTargets(set, clear);
    RenderViewport viewport;
    viewport.mX = kShadowMapBorderTexels;
    viewport.mY = kShadowMapBorderTexels;
    viewport.mWidth = size - 2 * kShadowMapBorderTexels;
    viewport.mHeight = size - 2 * kShadowMapBorderTexels;
    viewport.mMinZ = 0.0f;
    viewport.mMaxZ = 1.0f;
    RenderDevice::SetViewport(viewport);
    lists.DrawPasses(kShadowMapPassFlags);
    if (restore) RenderDevice::PopRenderTargets();
    return target;
}

std::vector<K3RenderStateBlock> GetShadowLayerStencilStates(const std::vector<Scene::ShadowLayer>& layers,
                                                            int32_t limit, LightInstance* light, bool atDistance) {
    std::vector<K3RenderStateBlock> out;
    GetShadowLayerStencilStates(layers, limit, light, atDistance, out);
    return out;
}

void GetShadowLayerStencilStates(const std::vector<Scene::ShadowLayer>& layers, int32_t limit, LightInstance* light,
                                 bool atDistance, std::vector<K3RenderStateBlock>& out) {
    out.clear();
    const int32_t count = int32_t(layers.size());
    const int32_t k = std::clamp(limit, 0, std::min(count, 6));
    const Ptr<LightInstance> key(light);
    K3RenderStateBlock base = K3RenderStateBlock::GetDefault();
    base.SetField(eRenderState_ColorWriteMask, 0);
    base.SetField(eRenderState_ZWriteEnable, 0);
    base.SetField(eRenderState_StencilEnable, 1);
    base.SetField(eRenderState_StencilPass, kShadowStencilReplace);
    base.SetField(eRenderState_StencilWriteMask, kShadowStencilBit);
    base.SetField(eRenderState_ZEnable, atDistance ? 1 : 0);
    if (atDistance) base.SetField(eRenderState_ZFunc, eCompare_GreaterEqual);

    auto quad = [&](uint32_t function, uint32_t readMask, uint32_t reference) {
        K3RenderStateBlock q = base;
        q.SetField(eRenderState_StencilFunc, function);
        q.SetField(eRenderState_StencilMask, readMask);
        q.SetField(eRenderState_StencilRef, reference);
        // The light's first quad also clears bit 7 wherever it fails.
        if (out.empty()) {
            q.SetField(eRenderState_StencilFail, kShadowStencilZero);
            q.SetField(eRenderState_StencilZFail, kShadowStencilZero);
        }
        out.push_back(q);
    };
    uint32_t mask = 0;
    for (int32_t i = 0; i < k; ++i)
        if (layers[size_t(i)].count(key)) mask |= 1u << i;
    if (mask != 0) quad(eCompare_NotEqual, mask, kShadowStencilBit);
    const uint32_t upper = 0x3Fu & ~((1u << k) - 1u);
    for (int32_t t = k; t < count; ++t)
        if (layers[size_t(t)].count(key)) quad(eCompare_Equal, upper, (uint32_t(t - k + 1) << k) | kShadowStencilBit);
}

void MarkShadowLayerStencil(Scene& scene, LightInstance* light, float distance) {
    const Handle<K3EffectBinary> fxNull = ShadowEffectHandle("FX_Null");
    ScreenParams screen;
    if (distance > 0.0f) screen.SetScreenDepth(distance);
    screen.UpdateHash();
    RenderInstance quad;
    quad.mpParamBlocks[6] = &screen;
    // Main thread only: kept from frame to frame so that marking allocates nothing.
    static std::vector<K3RenderStateBlock> sStates;
    GetShadowLayerStencilStates(scene.GetShadowLayers(), scene.GetShadowChannelBits(), light, distance > 0.0f, sStates);
    for (const K3RenderStateBlock& state : sStates) {
        quad.mRenderState = state;
        DebugDraw::DrawFullscreenEffect(fxNull, nullptr, -1, &quad);
    }
}

void RenderShadowProjection(K3RenderTarget* sceneDepth, ShadowPassList& list) {
    Scene* scene = list.mpScene;
    Camera* view = list.GetViewCamera();
    if (!scene || !view) return;
    const Handle<K3EffectBinary> fxNull = ShadowEffectHandle("FX_Null");
    LightInstance* previous = nullptr;
    for (ShadowPass* pass = list.mpFirst; pass; pass = pass->mpNext) {
        K3RenderTarget* map = pass->mpShadowMap;
        if (!map) map = RenderShadowMap(list.mShadowMapSize, pass->mLists, kShadowMapTargetKind, true);
        pass->mpShadowMap = nullptr;
        if (!map) {
            pass->mhEffect = Handle<K3EffectBinary>();
            continue;
        }
        LightInstance* light = pass->mpLight;
        if (light != previous) {
            const float distance = light->mLightType.mLightType == LightType::eDirectionalSceneShadows
                                       ? view->GetProjectedDepth(light->mShadowMaxDistance)
                                       : -1.0f;
            MarkShadowLayerStencil(*scene, light, distance);
            previous = light;
        }
        Camera& lightCamera = *pass->mpLightCamera;
        ShadowParams shadow;
        shadow.SetViewCamera(view);
        shadow.SetLightCamera(&lightCamera);
        shadow.SetShadowMap(&map->mTexture);
        shadow.SetShadowColor(scene->mShadowColor);
        // The shadow keeps its full strength up to the light's shadow distance less its
        // falloff share, then fades out by that distance.
        const float reach = light->mShadowMaxDistance;
        shadow.SetFadeScale(1.0f);
        shadow.SetFadeRange(reach * (1.0f - light->mShadowDistanceFalloff), reach);
        const float depthRange = lightCamera.mOrthoFar - lightCamera.mOrthoNear;
        shadow.SetDepthBias(depthRange != 0.0f ? light->mShadowBias / depthRange : 0.0f);
        shadow.SetBorderTexels(float(kShadowMapBorderTexels));
        shadow.UpdateHash();
        ScreenParams screen;
        screen.SetDepthTexture(sceneDepth);
        screen.UpdateHash();
        CameraParams camera;
        camera.mpCamera = view;
        camera.UpdateVariance();

        RenderInstance instance;
        instance.mRenderState = pass->mRenderState;
        instance.mpParamBlocks[0] = &camera;
        instance.mpParamBlocks[5] = &shadow;
        instance.mpParamBlocks[6] = &screen;
        RenderDrawRange range{0, uint16_t(std::min(2 * pass->mCellCount, 0xFFFF)), kShadowTriangleList, nullptr};
        instance.mpDrawRanges = &range;
        instance.SetVertexRange(0, uint16_t(std::min(4 * pass->mCellCount - 1, 0xFFFF)));
        instance.mpVertexArray = pass->mpCellGeometry;
        const uint32_t variance = instance.GatherParamBlocks();

        // A missing projection effect skips the projection, not the pass's bookkeeping.
        if (K3EffectBinary* binary = ShadowLoadBinary(pass->mhEffect))
            if (K3Effect* effect = binary->GetEffect(variance)) {
                instance.mpEffect = effect;
                RenderDevice::SetDepthBounds(std::bit_cast<uint32_t>(pass->mDepthBoundsMin),
                                             std::bit_cast<uint32_t>(pass->mDepthBoundsMax));
                ShadowRunPasses(*effect, instance);
            }
        K3RenderTargetPool::Release(map);

        if (pass->mbClearStencilAfter)
            if (K3EffectBinary* binary = ShadowLoadBinary(fxNull)) {
                RenderInstance clear = instance;
                clear.mpParamBlocks[5] = nullptr;
                clear.mRenderState.SetField(eRenderState_ColorWriteMask, 0);
                clear.mRenderState.SetField(eRenderState_StencilWriteMask, kShadowStencilBit);
                clear.mRenderState.SetField(eRenderState_StencilPass, kShadowStencilZero);
                clear.mRenderState.SetField(eRenderState_ZEnable, 1);
                clear.mRenderState.SetField(eRenderState_ZFunc, eCompare_LessEqual);
                if (K3Effect* effect = binary->GetEffect(clear.GatherParamBlocks())) {
                    clear.mpEffect = effect;
                    ShadowRunPasses(*effect, clear);
                }
            }
        pass->mhEffect = Handle<K3EffectBinary>();
    }
}
