// A drawn frame: the scene render driver over a room of N mesh agents (boxes of 24 vertices
// and 12 triangles in a grid before the camera) lit by four point lights, an ambient light
// and a sun casting cascaded shadows, on the scriptable fake device with its call log off:
// every pass, list, parameter block and device call the OpenGL back end would receive, no
// driver behind them. The engine's effect archive is mounted, as the program does.
//
// The baseline builds what the frame hands on in flat arrays: per agent and pass a culling
// test, a world-view-projection product and the nearest lights, one record each, sorted by
// key, then one parameter block written per record.
//
// BM_DrawnFrameGl/N is the same frame on the OpenGL back end, presented each frame (so the
// driver's queued work is paid within it), in a window on the X display named by DISPLAY
// (an Xvfb server started for the run; LIBGL_ALWAYS_SOFTWARE=1 GALLIUM_DRIVER=llvmpipe);
// without a display it reports an error and measures nothing.
//
// Counters: "instances" is what the frame gathered over every scene pass; "bytes_per_frame"
// what a frame allocated (every operator new and the engine heap) after the first frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BenchAllocations.h"
#include "Platform/Direct3D9.h"
#include "Platform/FakeDirect3D9.h"
#include "Platform/NativeWindow.h"
#include "core/BlockPool.h"
#include "core/EngineHeap.h"
#include "core/Matrix4.h"
#include "core/Quaternion.h"
#include "core/ThreadScratch.h"
#include "meta/IntrinsicTypes.h"
#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectArchive.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinaryDataGlsl.h"
#include "renderdevice/K3MeshBuffer_D3D.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/ScreenTargets.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRuntimeHooks.h"
#include "resource/support/ResourceRuntimeTearDown.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "renderdevice/D3DMesh.h"
#include "scene/LightInstance.h"
#include "renderdevice/MeshDevice.h"
#include "scene/Node.h"
#include "scene/RenderObject_Mesh.h"
#include "scene/Scene.h"
#include "scene/SceneModules.h"
#include "support/MemoryLocation.h"

namespace {

constexpr int32_t kDrawnW = 800, kDrawnH = 450;
constexpr float kDrawnStep = 1.0f / 30.0f;
constexpr int kDrawnPointLights = 4;

int32_t gDrawnFrameNumber = 100;
int32_t DrawnFrameNumber() { return gDrawnFrameNumber; }

PropertySet* gDrawnPrefs = nullptr;

const CameraHost kDrawnHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) { w = kDrawnW, hh = kDrawnH; };
    h.getRenderOffset = [](int32_t& x, int32_t& y) { x = 0, y = 0; };
    h.getAspectRatio = [] { return float(kDrawnW) / float(kDrawnH); };
    return h;
}();

uint64_t DrawnAllocatedBytes() { return BenchNewBytes() + EngineHeap::GetBytesAllocatedTotal(); }

// The room is 60 x 60 across whatever the agents: a square grid, z from 0 to 60, before a
// camera that sees all of it from above and behind.
constexpr float kDrawnExtent = 60.0f;
constexpr float kDrawnHalfSize = 0.25f;

int DrawnSide(int agents) {
    int side = 1;
    while (side * side < agents) ++side;
    return side;
}

Vector3 DrawnAgentAt(int i, int agents) {
    const int side = DrawnSide(agents);
    const float step = kDrawnExtent / float(side);
    return Vector3(-kDrawnExtent * 0.5f + (float(i % side) + 0.5f) * step, 0.0f, (float(i / side) + 0.5f) * step);
}

Vector3 DrawnLightAt(int l) { return Vector3(float(l * 20 - 30), 4.0f, 10.0f + float(l) * 12.0f); }

void DrawnLookAt(Camera& camera) {
    camera.mNearClip = 1.0f, camera.mFarClip = 200.0f, camera.mHFOV = 70.0f;
    camera.mAspectRatio = float(kDrawnW) / float(kDrawnH);
    camera.LookAt(Vector3(0, 45, -30), Vector3(0, 0, 32));
}

// The room on the fake device; made once per row.
class DrawnFrameRoom {
public:
    DrawnFrameRoom(int agents, bool gl) : mGl(gl) {
        ThreadScratch::CreateDefault();
        RegisterIntrinsicMetaClasses();
        ::GetMetaClassDescription<K3EffectBinaryDataGlsl>();
        StartDevice();
        if (!mDeviceMade) return;
        StartResources();
        MeshRenderObject::Install();
        MeshRenderObject::AddModulePropertyDefaults(Ptr<ResourceConcreteLocation>(mGame));
        mArchive = MountEffectArchive(GE_EFFECT_ARCHIVE);
        SetEffectQuality(eEffectQuality_High);
        ResetScreenTargets();
        BuiltInRenderResources::Create();
        ResetAfterEffectStateForTest();
        CreateAfterEffectGraph();
        ResetSceneRenderDriver();
        RenderDevice::SetClearColor(Color(0.0f, 0.0f, 0.0f, 1.0f));

        MetaClassDescription* sceneDesc = GetMetaClassDescription<Scene>();
        auto* scene = static_cast<Scene*>(sceneDesc->NewObject());
        scene->mName = "drawn_room.scene";
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress("drawn_room.scene"), scene, sceneDesc);
        scene->mpResourceRecord = record.get();
        mRoom = Handle<Scene>(record.get());
        mRoom->EnterSceneList();
        mRoom->mRenderSettings.mbAfterEffectsEnabled = true;
        mRoom->mRenderSettings.mbAntiAliasing = false;
        DrawnLookAt(mCamera);
        mRoom->SetActiveCamera(&mCamera);

        const Handle<D3DMesh> box = BoxMesh("drawn_box.d3dmesh", kDrawnHalfSize);
        auto* cls = Keep<PropertySet>("drawn_box.prop");
        cls->AddParent(GetModulePropertyHandle(eModuleFile_Renderable), false);
        cls->SetKeyValue(Symbol("D3D Mesh"), box, true);
        cls->SetKeyValue(Symbol("Cast Shadow"), true, true);
        const Handle<PropertySet> clsHandle(ResourceAddress("drawn_box.prop"));
        for (int i = 0; i < agents; ++i) {
            const String name = String("Box") + String(std::to_string(i).c_str());
            if (mRoom->CreateAgent(name, clsHandle, DrawnAgentAt(i, agents), Quaternion(), false)) ++mAgents;
        }
        mLamp = Keep<PropertySet>("drawn_lamp.prop");
        mLamp->AddParent(GetModulePropertyHandle(eModuleFile_Light), false);
        for (int l = 0; l < kDrawnPointLights; ++l) AddLight(LightType::ePoint, DrawnLightAt(l), Vector3(0, -1, 0), 25.0f);
        AddLight(LightType::eLocalAmbient, Vector3(0, 10, 40), Vector3(0, -1, 0), 200.0f);
        AddLight(LightType::eDirectionalSceneShadows, Vector3(0, 30, 0), Vector3(0.2f, -1.0f, 0.3f), 0.0f);
        Agent::ProcessPendingSetups();
        PropertySet::ProcessPendingChanges();
    }
    ~DrawnFrameRoom() {
        if (mDeviceMade) {
            if (mRoom.GetObject()) {
                mRoom->SetActiveCamera(nullptr);
                mRoom->DestroyAgents();
                mRoom->LeaveSceneList();
            }
            mRoom.Clear();
            ResetSceneRenderDriver();
            ClearAfterEffectChains();
            ReleaseAfterEffectGraph();
            ShutdownScreenTargets();
            K3RenderTargetPool::ReleaseAll();
            RewindRenderFrameHeap();
            DynamicDrawData::ReleaseAll();
            BuiltInRenderResources::Release();
            ResetAfterEffectStateForTest();
            if (mArchive) UnmountEffectArchive();
            for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
            for (const char* file : {"module_light.prop", "module_after_effect.prop", "module_viewport.prop"})
                SetModuleDefaultsHook(file, nullptr);
            ShutdownModulePropertyHandles();
            test::TearDownResourceRuntime(mCache);
            MeshRenderObject::Uninstall();
        }
        RenderDevice::ResetForTest();
        plat::d3d9::SetBackend(nullptr);
        mWindow.reset();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        SetCameraHost(nullptr);
        gDrawnPrefs = nullptr;
        BlockPool::TrimAll();
    }

    bool Ready(int agents) const { return mDeviceMade && mArchive && mAgents == agents; }

    // One frame as the program draws it; answers the instances the room gathered.
    uint32_t Frame() {
        ++gDrawnFrameNumber;
        mGathered = 0;
        SceneRenderHooks hooks;
        hooks.gatherOverlays = &CountRoom;
        sCounting = this;
        SetSceneRenderHooks(&hooks);
        RenderAllScenes(kDrawnStep);
        SetSceneRenderHooks(nullptr);
        sCounting = nullptr;
        if (mGl) RenderDevice::Present();
        BlockPool::TrimAll();
        return mGathered;
    }

    // The room's instances of the last frame in pass p.
    uint32_t PassCount(int32_t p) const { return mPassCounts[p]; }

private:
    static inline DrawnFrameRoom* sCounting = nullptr;
    // The overlay step runs while the room's lists of the frame still stand.
    static void CountRoom(RenderInstanceLists&, RenderInstanceLists&, Camera*) {
        if (!sCounting) return;
        RenderInstanceLists* lists = GetSceneRenderLists(sCounting->mRoom.GetObject());
        if (!lists) return;
        sCounting->mGathered = lists->CountInstances(RenderInstanceLists::kAllPasses);
        for (int32_t p = 0; p < RenderInstanceLists::kPassCount; ++p) sCounting->mPassCounts[p] = lists->GetCount(p);
    }

    void StartDevice() {
        RenderDevice::ResetForTest();
        if (mGl) {
            if (!std::getenv("DISPLAY")) return;
            mWindow = plat::NativeWindow::Create("Drawn frame", kDrawnW, kDrawnH, false);
            if (!mWindow) return;
            plat::d3d9::SetBackend(&plat::d3d9::GlBackend());
        } else {
            mBackend = std::make_unique<plat::d3d9::FakeBackend>(plat::d3d9::FakeProfile::Capable());
            mBackend->State().record = false;
            plat::d3d9::SetBackend(mBackend.get());
        }
        ResourceRuntimeHooks::SetFrameCounter(&DrawnFrameNumber);
        SetCameraHost(&kDrawnHost);
        gDrawnPrefs = &mPrefs;
        RenderDevice::Hooks hooks;
        hooks.getPreferences = [] { return gDrawnPrefs; };
        RenderDevice::SetHooks(hooks);
        mPrefs.SetKeyValue(Symbol("Windowed"), true, true);
        mPrefs.SetKeyValue(Symbol("Window Size"), Vector2(float(kDrawnW), float(kDrawnH)), true);
        PropertySet::ProcessPendingChanges();
        mDeviceMade = mGl ? RenderDevice::Create(mWindow.get()) : RenderDevice::Create(&mWindowTag);
    }

    void StartResources() {
        ResourceLogicalLocation::InitializeRegistry();
        mGame = new test::MemoryLocation("Game", "/mem/game/");
        GetMasterLocation()->AddSubLocation(Symbol("Game"), 0, Ptr<ResourceLogicalLocation>(mGame));
        AsyncStreamManager::Create();
        mCache = new ObjCacheMgr;
        InitModulePropertyHandles(nullptr);
        InstallSceneModules();
        RegisterLightModuleDefaults(Ptr<ResourceConcreteLocation>(mGame));
    }

    template <class T> T* Keep(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<T>();
        auto* object = static_cast<T*>(desc->NewObject());
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), object, desc);
        record->SetKeepLoaded(true);
        return object;
    }

    static void AddStream(D3DMesh& mesh, int32_t stream, int32_t slot, int32_t count, const std::vector<float>& values) {
        auto* buffer = new K3VertexBuffer_D3D;
        buffer->SetComponent(slot, 0, uint32_t(count), K3VertexComponent::eVTypeFloat);
        const int32_t verts = int32_t(values.size()) / count;
        if (!buffer->Create(verts, count * 4, 0, 0) || !buffer->Lock(false)) {
            delete buffer;
            return;
        }
        std::copy(values.begin(), values.end(), reinterpret_cast<float*>(buffer->GetLockedData()));
        buffer->Unlock();
        mesh.SetVertexStream(stream, buffer);
    }

    // A box of half size h: 24 vertices (position, normal, UV1), one triangle set drawing a
    // white diffuse texture.
    Handle<D3DMesh> BoxMesh(const char* name, float h) {
        MetaClassDescription* desc = GetMetaClassDescription<D3DMesh>();
        auto* mesh = static_cast<D3DMesh*>(desc->NewObject());
        mesh->mName = name;
        std::vector<float> pos, nrm, uv;
        std::vector<uint16_t> idx;
        const Vector3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
        for (const Vector3& n : normals) {
            const Vector3 a = std::fabs(n.x) > 0.5f ? Vector3(0, 1, 0) : Vector3(1, 0, 0);
            const Vector3 b(n.y * a.z - n.z * a.y, n.z * a.x - n.x * a.z, n.x * a.y - n.y * a.x);
            const uint16_t base = uint16_t(pos.size() / 3);
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners) {
                const Vector3 p = (n + a * c[0] + b * c[1]) * h;
                pos.insert(pos.end(), {p.x, p.y, p.z});
                nrm.insert(nrm.end(), {n.x, n.y, n.z});
                uv.insert(uv.end(), {(c[0] + 1) * 0.5f, (c[1] + 1) * 0.5f});
            }
            idx.insert(idx.end(), {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2),
                                   uint16_t(base + 3)});
        }
        AddStream(*mesh, D3DMesh::ePosStream, K3VertexBuffer::eSlotPosition, 3, pos);
        AddStream(*mesh, D3DMesh::eNormStream, K3VertexBuffer::eSlotNormal, 3, nrm);
        AddStream(*mesh, D3DMesh::eUV1Stream, K3VertexBuffer::eSlotUV1, 2, uv);
        auto* indices = new K3IndexBuffer_D3D;
        if (indices->Create(int32_t(idx.size()), K3IndexBuffer::eFormatIndex16, 0) && indices->Lock()) {
            std::copy(idx.begin(), idx.end(), reinterpret_cast<uint16_t*>(indices->GetLockedData()));
            indices->Unlock();
            mesh->SetIndexBuffer(indices);
        } else {
            delete indices;
        }
        mesh->mBoundingBox = BoundingBox(Vector3(-h, -h, -h), Vector3(h, h, h));
        mesh->mBoundingSphere = Sphere{Vector3(), h * 1.7321f};
        D3DMeshTexture t;
        t.mName = WhiteTexture("drawn_white.d3dtx");
        t.mNameSymbol = Symbol("box");
        t.mBoundingBox = mesh->mBoundingBox;
        t.mBoundingSphere = mesh->mBoundingSphere;
        mesh->mTextures[D3DMesh::eMeshTexDiffuse].PushBack(t);
        D3DMesh::TriangleSet* set = mesh->mTriangleSets.PushBack(D3DMesh::TriangleSet());
        set->mTxIndex[0] = 0;
        set->mMinVertIndex = 0;
        set->mMaxVertIndex = 23;
        set->mStartIndex = 0;
        set->mNumPrimitives = 12;
        set->mNumTotalIndices = 36;
        set->mAmbientColor = Color(1, 1, 1, 1);
        set->mBoundingBox = mesh->mBoundingBox;
        set->mBoundingSphere = mesh->mBoundingSphere;
        GetMeshDevice().CreateMeshProperties(*mesh);
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), mesh, desc);
        record->SetKeepLoaded(true);
        return Handle<D3DMesh>(record.get());
    }

    Handle<K3Texture> WhiteTexture(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<K3Texture>();
        auto* t = static_cast<K3Texture*>(desc->NewObject());
        K3TextureDesc d;
        d.mFormat = eSurface_ARGB8;
        d.mWidth = d.mHeight = 4;
        d.mNumMips = 1;
        t->CreateFromDescription(d);
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), t, desc);
        record->SetKeepLoaded(true);
        return Handle<K3Texture>(record.get());
    }

    void AddLight(int32_t kind, const Vector3& at, const Vector3& dir, float reach) {
        Quaternion q;
        q.SetDirection(dir.Normalized());
        const String name = String("Lamp") + String(std::to_string(mLights++).c_str());
        Agent* a = mRoom->CreateAgent(name, Handle<PropertySet>(ResourceAddress("drawn_lamp.prop")), at, q, false);
        LightInstance* l = a ? a->mpNode->GetObjData<LightInstance>(Symbol(), false) : nullptr;
        if (!l) return;
        l->mLightType.mLightType = kind;
        l->mbTurnedOn = true;
        l->mMaxDistance = reach;
        l->mMinDistance = reach * 0.5f;
        l->mShadowMaxDistance = 100.0f;
        l->mShadowCascades = 3;
    }

    bool mGl;
    PropertySet mPrefs;
    std::unique_ptr<plat::d3d9::FakeBackend> mBackend;
    std::unique_ptr<plat::NativeWindow> mWindow;
    int mWindowTag = 0;
    bool mDeviceMade = false;
    bool mArchive = false;
    test::MemoryLocation* mGame = nullptr; // deleted with every location at shutdown
    ObjCacheMgr* mCache = nullptr;
    Handle<Scene> mRoom;
    PropertySet* mLamp = nullptr;
    Camera mCamera;
    int mAgents = 0;
    int mLights = 0;
    uint32_t mGathered = 0;
    uint32_t mPassCounts[RenderInstanceLists::kPassCount] = {};
};

void DrawnFrameRun(benchmark::State& state, bool gl) {
    const int agents = int(state.range(0));
    DrawnFrameRoom room(agents, gl);
    if (!room.Ready(agents)) {
        state.SkipWithError(gl ? "the room could not be made (X display, OpenGL device, effect archive, agents)"
                               : "the room could not be made (fake device, effect archive, agents)");
        return;
    }
    // The first frames make the effects, targets and blocks a frame keeps.
    uint32_t instances = 0;
    for (int f = 0; f < 3; ++f) instances = room.Frame();
    const uint64_t bytesBefore = DrawnAllocatedBytes();
    int64_t frames = 0;
    for (auto _ : state) {
        instances = room.Frame();
        ++frames;
    }
    // Read before the counters below, whose map allocates.
    const uint64_t bytesAfter = DrawnAllocatedBytes();
    state.counters["instances"] = double(instances);
    for (int32_t p = 0; p < RenderInstanceLists::kPassCount; ++p)
        if (room.PassCount(p)) state.counters["pass" + std::to_string(p)] = double(room.PassCount(p));
    state.counters["bytes_per_frame"] = frames ? double(bytesAfter - bytesBefore) / double(frames) : 0.0;
    state.SetItemsProcessed(int64_t(state.iterations()) * agents);
}

void BM_DrawnFrame(benchmark::State& state) { DrawnFrameRun(state, false); }
BENCHMARK(BM_DrawnFrame)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_DrawnFrameGl(benchmark::State& state) { DrawnFrameRun(state, true); }
BENCHMARK(BM_DrawnFrameGl)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);

// The flat-array frame: for each agent and each of the frame's passes (pre-pass, main
// colour, three shadow cascades) a sphere test against six planes, the world-view-projection
// product, the four nearest of the lights, a record with a 64-bit key; the records sorted by
// key, then per record a parameter block of the matrix and the lights' positions and colours.
struct DrawnFlatRecord {
    uint64_t key;
    Matrix4 wvp;
    int32_t lights[4];
    int32_t agent;
};

void BM_Baseline_DrawnFrame_FlatArrays(benchmark::State& state) {
    const int agents = int(state.range(0));
    constexpr int kPasses = 5;
    const int lights = kDrawnPointLights + 2;
    std::vector<Vector3> at(static_cast<size_t>(agents)), lightAt(static_cast<size_t>(lights));
    std::vector<Matrix4> world(static_cast<size_t>(agents)), passViews(kPasses);
    std::vector<float> lightColour(static_cast<size_t>(lights) * 4, 1.0f);
    for (int i = 0; i < agents; ++i) {
        at[size_t(i)] = DrawnAgentAt(i, agents);
        MatrixTranslation(world[size_t(i)], at[size_t(i)]);
    }
    for (int l = 0; l < lights; ++l) lightAt[size_t(l)] = DrawnLightAt(l);
    Camera view;
    DrawnLookAt(view);
    const Matrix4 viewProj = view.GetViewMatrix() * view.GetProjectionMatrix();
    for (int p = 0; p < kPasses; ++p) passViews[size_t(p)] = viewProj;
    // Planes of a box around the visible rows, as the cull test's data.
    const float planes[6][4] = {{1, 0, 0, 40}, {-1, 0, 0, 40}, {0, 1, 0, 10}, {0, -1, 0, 10}, {0, 0, 1, 1}, {0, 0, -1, 70}};
    std::vector<DrawnFlatRecord> records;
    records.reserve(size_t(agents) * kPasses);
    std::vector<float> block(size_t(agents) * kPasses * 32);
    for (auto _ : state) {
        records.clear();
        for (int p = 0; p < kPasses; ++p)
            for (int i = 0; i < agents; ++i) {
                const Vector3& c = at[size_t(i)];
                bool inside = true;
                for (const auto& pl : planes) inside &= pl[0] * c.x + pl[1] * c.y + pl[2] * c.z + pl[3] > -0.9f;
                if (!inside) continue;
                DrawnFlatRecord r;
                r.wvp = world[size_t(i)] * passViews[size_t(p)];
                float d[8];
                int order[8];
                for (int l = 0; l < lights; ++l) {
                    const Vector3 v = lightAt[size_t(l)] - c;
                    d[l] = v.x * v.x + v.y * v.y + v.z * v.z;
                    order[l] = l;
                }
                std::partial_sort(order, order + 4, order + lights, [&](int a, int b) { return d[a] < d[b]; });
                std::copy(order, order + 4, r.lights);
                r.agent = i;
                r.key = (uint64_t(p) << 56) | (uint64_t(uint32_t(d[order[0]] * 16.0f)) << 24) | uint64_t(i);
                records.push_back(r);
            }
        std::sort(records.begin(), records.end(), [](const DrawnFlatRecord& a, const DrawnFlatRecord& b) { return a.key < b.key; });
        float* out = block.data();
        for (const DrawnFlatRecord& r : records) {
            std::copy(&r.wvp.m[0][0], &r.wvp.m[0][0] + 16, out);
            for (int k = 0; k < 4; ++k) {
                const Vector3& l = lightAt[size_t(r.lights[k])];
                out[16 + k * 4] = l.x, out[17 + k * 4] = l.y, out[18 + k * 4] = l.z;
                out[19 + k * 4] = lightColour[size_t(r.lights[k]) * 4];
            }
            out += 32;
        }
        benchmark::DoNotOptimize(block.data());
        benchmark::ClobberMemory();
    }
    state.counters["records"] = double(records.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * agents);
}
BENCHMARK(BM_Baseline_DrawnFrame_FlatArrays)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
