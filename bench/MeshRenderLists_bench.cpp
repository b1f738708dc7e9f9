// Gathering the render instances of 200 mesh objects of 4 triangle sets each (main colour,
// pre-pass and shadow passes; null device backend): a frame with nothing dirty beside a frame
// with every dirty bit set on every object, beside bare copies of as many instances. An
// unchanged set costs one instance copy per list it enters; a dirty one rebuilds its blocks,
// render state and effect choice.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "Platform/Direct3D9.h"
#include "core/ThreadScratch.h"
#include "meta/MetaClass.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "renderdevice/RenderInstanceLists.h"
#include "resource/Handle.h"
#include "resource/HandleObjectInfo.h"
#include "resource/ObjCacheMgr.h"
#include "scene/Camera.h"
#include "renderdevice/D3DMesh.h"
#include "scene/RenderObject_Mesh.h"

namespace {

constexpr int kMeshListsBenchObjects = 200;
constexpr int kMeshListsBenchSets = 4;
constexpr uint32_t kMeshListsBenchPasses = 0x1 | 0x8 | 0x80;

// Objects without agents (at the origin), their mesh instance set up by hand: the gathering
// alone is measured, not the preparation.
class MeshListsBenchWorld {
public:
    MeshListsBenchWorld() {
        ThreadScratch::CreateDefault();
        RenderDevice::ResetForTest();
        plat::d3d9::SetBackend(nullptr);
        mDevice = RenderDevice::Create(nullptr);
        mCache = std::make_unique<ObjCacheMgr>();
        MetaClassDescription* desc = GetMetaClassDescription<D3DMesh>();
        auto* mesh = static_cast<D3DMesh*>(desc->NewObject());
        mesh->mName = "bench.d3dmesh";
        mesh->mBoundingBox = BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1));
        mesh->mBoundingSphere = Sphere{Vector3(), 1.7f};
        for (int s = 0; s < kMeshListsBenchSets; ++s) {
            D3DMesh::TriangleSet* set = mesh->mTriangleSets.PushBack(D3DMesh::TriangleSet());
            set->mMaxVertIndex = 2;
            set->mNumPrimitives = 1;
            set->mBoundingSphere = Sphere{Vector3(), 1.0f};
            set->mAlphaMode = s == 3 ? D3DMeshTriangleSet::eBlendModeAlphaTest : D3DMeshTriangleSet::eBlendModeNormal;
        }
        mRecord = mCache->CreateHandleObjectInfo(ResourceAddress("bench.d3dmesh"), mesh, desc);
        mRecord->SetKeepLoaded(true);
        const Handle<D3DMesh> handle(mRecord.get());
        for (int i = 0; i < kMeshListsBenchObjects; ++i) {
            auto object = std::make_unique<RenderObject_Mesh>(nullptr);
            RenderMeshInstance& instance = object->mBaseMeshInstance;
            instance.mhD3DMesh = handle;
            for (int s = 0; s < kMeshListsBenchSets; ++s) instance.mTriangleSets.PushBack(RenderTriangleSetInstance());
            instance.mbSetUp = true;
            instance.mbVertexArraysStale = false;
            instance.mpRenderObject = object.get();
            object->mLocalBoundingBox = mesh->mBoundingBox;
            object->mLocalBoundingSphere = mesh->mBoundingSphere;
            object->mAnimatedBoundingBox = mesh->mBoundingBox;
            object->mbPreparedToDraw = true;
            mObjects.push_back(std::move(object));
        }
        mCamera.mNearClip = 0.1f, mCamera.mFarClip = 100.0f, mCamera.mHFOV = 60.0f, mCamera.mAspectRatio = 16.0f / 9.0f;
        mCamera.LookAt(Vector3(0, 0, 10), Vector3());
    }
    ~MeshListsBenchWorld() {
        mLists.Reset();
        RewindRenderFrameHeap();
        for (auto& object : mObjects) MeshRenderObject::Release(*object);
        mObjects.clear();
        mRecord = nullptr;
        mCache->ClearAllKeepLoaded();
        mCache->Flush();
        mCache.reset();
        RenderDevice::ResetForTest();
    }

    bool Ready() const { return mDevice; }

    // One frame's gathering; dirty sets every bit on every object first.
    uint32_t Frame(bool dirty) {
        mLists.Reset();
        RewindRenderFrameHeap();
        RenderPassContext pass;
        pass.mpLists = &mLists;
        pass.mPassFlags = kMeshListsBenchPasses;
        pass.mpCamera = &mCamera;
        for (auto& object : mObjects) {
            if (dirty) object->SetDirtyFlags(RenderObject_Mesh::kAllDirty);
            MeshRenderObject::AddToRenderLists(*object, pass);
        }
        return mLists.CountInstances(RenderInstanceLists::kAllPasses);
    }

private:
    bool mDevice = false;
    std::unique_ptr<ObjCacheMgr> mCache;
    Ptr<HandleObjectInfo> mRecord;
    std::vector<std::unique_ptr<RenderObject_Mesh>> mObjects;
    Camera mCamera;
    RenderInstanceLists mLists;
};

void MeshListsBenchRun(benchmark::State& state, bool dirty) {
    MeshListsBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no null device");
        return;
    }
    world.Frame(true); // the first frame fills every block
    uint32_t instances = 0;
    for (auto _ : state) instances = world.Frame(dirty);
    state.counters["instances"] = double(instances);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshListsBenchObjects * kMeshListsBenchSets);
}

void BM_MeshRenderLists_CleanFrame(benchmark::State& state) { MeshListsBenchRun(state, false); }
BENCHMARK(BM_MeshRenderLists_CleanFrame);

void BM_MeshRenderLists_DirtyFrame(benchmark::State& state) { MeshListsBenchRun(state, true); }
BENCHMARK(BM_MeshRenderLists_DirtyFrame);

// What a clean frame cannot go below: one frame-heap copy and push per instance it makes.
void BM_Baseline_MeshRenderLists_CopyInstances(benchmark::State& state) {
    MeshListsBenchWorld world;
    if (!world.Ready()) {
        state.SkipWithError("no null device");
        return;
    }
    const uint32_t instances = world.Frame(true);
    RenderInstance templ;
    RenderInstanceLists lists;
    for (auto _ : state) {
        lists.Reset();
        RewindRenderFrameHeap();
        for (uint32_t i = 0; i < instances; ++i) lists.Push(3, NewRenderInstance(&templ));
        benchmark::DoNotOptimize(lists.GetHead(3));
    }
    state.counters["instances"] = double(instances);
    state.SetItemsProcessed(int64_t(state.iterations()) * kMeshListsBenchObjects * kMeshListsBenchSets);
}
BENCHMARK(BM_Baseline_MeshRenderLists_CopyInstances);

} // namespace
