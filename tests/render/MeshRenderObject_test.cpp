// The mesh render object as the renderer runs it: the renderable module's defaults and
// attach step, the object keys and what each change marks, destruction, the transform and
// bounds bookkeeping and the small queries.
#include <gtest/gtest.h>

#include <cfloat>
#include <functional>
#include <string>
#include <vector>

#include "anim/AnimationValueInterface.h"
#include "core/BlockPool.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/EngineHeap.h"
#include "render/MeshRenderObject.h"
#include "render/support/MeshRenderWorld.h"
#include "resource/PropertyResourceFile.h"
#include "renderdevice/CameraFacingTypes.h"
#include "renderdevice/EnumRenderMask.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "scene/LightInstance.h"
#include "scene/RenderObjectMeshSeam.h"
#include "renderdevice/ZTestFunction.h"

namespace {

using meshrendertest::MeshRenderWorld;

class MeshRenderObjectTest : public MeshRenderWorld {};

TEST_F(MeshRenderObjectTest, TheModuleFileHoldsTheDefaultsAndOnlyItsHeirsGetAnObject) {
    PropertySet stored;
    ASSERT_TRUE(PropertyResourceFile::Read(Ptr<ResourceConcreteLocation>(mGame), Symbol("module_renderable.prop"),
                                           stored));
    Set<Symbol> keys;
    stored.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), size_t(MeshRenderObject::kDefaultKeyCount));
    struct FloatRow {
        const char* key;
        float value;
    };
    for (const FloatRow& row : {FloatRow{"Fog Mesh Near Plane", 1.0f}, FloatRow{"Fog Mesh Far Plane", 20.0f},
                                FloatRow{"Render Specular Fresnel", 0.02777778f}, FloatRow{"Render Constant Alpha", -1.0f},
                                FloatRow{"Render Sorted Alpha Ref", 0.5f},
                                FloatRow{"Render Ambient Occlusion Lightmap", 0.5f}}) {
        float f = 0;
        EXPECT_TRUE(stored.GetKeyValue(Symbol(row.key), f, false) && f == row.value) << row.key;
    }
    bool b = true;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Render Receive Shadows Intensity"), b, false) && !b)
        << "stored as a bool, as the defaults have always held it";
    Color emission(1, 1, 1, 1);
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Render Emission Color"), emission, false) && emission == Color(0, 0, 0, 0));
    EnumRenderMaskWrite mask;
    mask.mVal = 0;
    EXPECT_TRUE(stored.GetKeyValue(Symbol("Render Mask Write"), mask, false) && mask.mVal == 1);

    Agent* plain = mRoom->CreateAgent("plain", StoredSet("plain.prop"), Vector3(), Quaternion(), false);
    EXPECT_EQ(plain->mpNode->GetObjDataCount(), 0);
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>());
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    EXPECT_EQ(hero->mpNode->GetObjDataCount(), 1);
    EXPECT_EQ(object->GetDirtyFlags(), 0x3fu);
    EXPECT_EQ(object->mpAgent, hero);
    EXPECT_EQ(object->mpScene, mRoom);
    EXPECT_EQ(object->GetNode(), hero->mpNode) << "it listens to the agent's node";
    // The callbacks ran once: fields hold the keys' values, not the constructor's.
    EXPECT_EQ(object->mFogNear, 1.0f);
    EXPECT_EQ(object->mFogFar, 20.0f);
    EXPECT_EQ(object->mSortedAlphaRef, 0.5f);
    EXPECT_EQ(object->mSpecularFresnel, 0.02777778f);
    EXPECT_TRUE(object->mbFXColorActive);
    EXPECT_EQ(object->mConstantEmission, Color(0, 0, 0, 0)) << "emission from its key, alpha from colour correction";
}

const char* const kMeshObjectCallbackKeys[] = {
    "D3D Mesh", "D3D Mesh List", "Camera Facing", "Camera Facing Type", "Render Global Scale", "Render Axis Scale",
    "Render Layer", "Render Depth Test", "Render Depth Write", "Render Depth Write Alpha", "Render 3D Alpha",
    "Render Texture Overrides", "Render LightMap Overrides", "Render Lighting Groups", "Render Constant Alpha",
    "Render Constant Alpha Multiply", "Render Color Write", "Render Force As Alpha", "Render Depth Test Function",
    "Render Share Skeleton With Agent", "Render Cull", "Cast Shadow", "High Quality Shadow", "Receive Shadows",
    "Receive Shadow Intensity", "Motion Blur Enabled", "Fog Override settings", "Fog Mesh Enabled", "Fog Mesh Color",
    "Fog Mesh Near Plane", "Fog Mesh Far Plane", "Render Sorted Alpha Ref", "Render Specular Fresnel",
    "Render FX Color Enabled", "Render Emission Color", "Render Color Correction", "Render Ambient Occlusion",
    "Render Ambient Occlusion Lightmap", "Render Ambient Occlusion Falloff", "Render Diffuse Color", "Render Static",
    "Render Mask Write", "Render Mask Test"};

TEST_F(MeshRenderObjectTest, SetAgentBindsTheObjectKeysAndDestructionUnbindsThem) {
    static_assert(sizeof(kMeshObjectCallbackKeys) / sizeof(kMeshObjectCallbackKeys[0]) == MeshRenderObject::kCallbackKeyCount);
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>());
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    PropertySet* props = Props(hero);
    for (const char* key : kMeshObjectCallbackKeys) EXPECT_TRUE(props->HasKeyCallback(Symbol(key))) << key;
    for (const char* key : {"Render Vertex Shader", "Render Pixel Shader", "Render Receive Shadows Intensity"})
        EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;
    EXPECT_EQ(mRoom->GetRenderObjects().GetCount(), 1);

    // Bound again after every callback went: the same keys, the node listened to again.
    props->RemoveAllCallbacks(object);
    MeshRenderObject::SetAgent(*object, Ptr<Agent>(hero));
    EXPECT_EQ(object->GetNode(), hero->mpNode);
    for (const char* key : kMeshObjectCallbackKeys) EXPECT_TRUE(props->HasKeyCallback(Symbol(key))) << key;

    hero->mpNode->RemoveObjData<RenderObject_Mesh>(Symbol());
    for (const char* key : kMeshObjectCallbackKeys) EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;
    EXPECT_EQ(mRoom->GetRenderObjects().GetCount(), 0) << "it left the scene";
}

// One row: a key written with a value, what the object must then hold, the bits it marks.
struct MeshKeyEffectRow {
    const char* what;
    std::function<void(Agent*)> write;
    std::function<bool(const RenderObject_Mesh&)> holds;
    uint32_t dirty;
};

TEST_F(MeshRenderObjectTest, KeyChangesStoreAndMarkAsTheirTableSays) {
    const std::vector<MeshKeyEffectRow> rows = {
        {"global scale at its value", [](Agent* a) { SetKey(a, "Render Global Scale", 1.0f); },
         [](const RenderObject_Mesh& o) { return o.mObjectScale == 1.0f; }, 0},
        {"global scale 2", [](Agent* a) { SetKey(a, "Render Global Scale", 2.0f); },
         [](const RenderObject_Mesh& o) {
             return o.mRenderScale == Vector3(2, 2, 2) && o.mRenderScaleMax == 2.0f && o.mbRenderScaleAboveOne;
         },
         0x09},
        {"axis scale within 1e-8 squared", [](Agent* a) { SetKey(a, "Render Axis Scale", Vector3(1.00005f, 1, 1)); },
         [](const RenderObject_Mesh& o) { return o.mAxisScale == Vector3(1, 1, 1); }, 0},
        {"axis scale with global 2", [](Agent* a) { SetKey(a, "Render Axis Scale", Vector3(1, -3, 0.5f)); },
         [](const RenderObject_Mesh& o) {
             return o.mRenderScale == Vector3(2, -6, 1) && o.mRenderScaleMax == 6.0f && o.mbRenderScaleAboveOne;
         },
         0x09},
        {"constant alpha -5", [](Agent* a) { SetKey(a, "Render Constant Alpha", -5.0f); },
         [](const RenderObject_Mesh& o) { return o.mAlphaStreamValue == -1.0f && !o.mbConstantAlpha; }, 0},
        {"constant alpha 0", [](Agent* a) { SetKey(a, "Render Constant Alpha", 0.0f); },
         [](const RenderObject_Mesh& o) { return o.mAlphaStreamValue == 0.0f && o.mbConstantAlpha; }, 0x09},
        {"diffuse colour with alpha 0.3", [](Agent* a) { SetKey(a, "Render Diffuse Color", Color(0.5f, 0.5f, 0.5f, 0.3f)); },
         [](const RenderObject_Mesh& o) { return o.mDiffuseColor == Color(0.5f, 0.5f, 0.5f, 1.0f); }, 0x04},
        {"the same diffuse colour again",
         [](Agent* a) {
             Props(a)->SetKeyValue(Symbol("Render Diffuse Color"), Color(0.5f, 0.5f, 0.5f, 0.3f), true);
             Props(a)->NotifyValueChanged(Symbol("Render Diffuse Color"));
             PropertySet::ProcessPendingChanges();
         },
         [](const RenderObject_Mesh& o) { return o.mDiffuseColor == Color(0.5f, 0.5f, 0.5f, 1.0f); }, 0x04},
        {"colour correction", [](Agent* a) { SetKey(a, "Render Color Correction", 0.25f); },
         [](const RenderObject_Mesh& o) { return o.mConstantEmission == Color(0, 0, 0, 0.25f); }, 0x04},
        {"emission colour", [](Agent* a) { SetKey(a, "Render Emission Color", Color(0.1f, 0.2f, 0.3f, 0.9f)); },
         [](const RenderObject_Mesh& o) { return o.mConstantEmission == Color(0.1f, 0.2f, 0.3f, 0.25f); }, 0x04},
        {"fog colour", [](Agent* a) { SetKey(a, "Fog Mesh Color", Color(1, 1, 1, 0.5f)); },
         [](const RenderObject_Mesh& o) { return o.mFogColor == Color(1, 1, 1, 0.5f); }, 0x01},
        {"depth test function", [](Agent* a) {
             ZTestFunction z;
             z.mZTestType = 2;
             SetKey(a, "Render Depth Test Function", z);
         },
         [](const RenderObject_Mesh& o) { return o.mZFunc.mZTestType == 2; }, 0x08},
        {"mask test", [](Agent* a) {
             EnumRenderMaskTest m;
             m.mVal = 3;
             SetKey(a, "Render Mask Test", m);
         },
         [](const RenderObject_Mesh& o) { return o.mMaskTest == 3; }, 0x08},
        {"fx colour", [](Agent* a) { SetKey(a, "Render FX Color Enabled", false); },
         [](const RenderObject_Mesh& o) { return !o.mbFXColorActive; }, 0x10},
        {"cull (stored only)", [](Agent* a) { SetKey(a, "Render Cull", false); },
         [](const RenderObject_Mesh& o) { return !o.mbCulling; }, 0},
        {"layer", [](Agent* a) { SetKey(a, "Render Layer", int32_t(7)); },
         [](const RenderObject_Mesh& o) { return o.mRenderLayer == 7; }, 0},
        {"share skeleton", [](Agent* a) { SetKey(a, "Render Share Skeleton With Agent", String("Rig")); },
         [](const RenderObject_Mesh& o) { return o.mSharedSkeletonAgentName == Symbol("rig"); }, 0},
        {"lighting groups",
         [](Agent* a) { SetKey(a, "Render Lighting Groups", Map<Symbol, Symbol>{{Symbol("wall"), Symbol("stage")}}); },
         [](const RenderObject_Mesh& o) { return o.mLightGroups.size() == 1; }, 0},
        {"vertex shader", [](Agent* a) { SetKey(a, "Render Vertex Shader", String("x")); },
         [](const RenderObject_Mesh&) { return true; }, 0},
        {"pixel shader", [](Agent* a) { SetKey(a, "Render Pixel Shader", String("x")); },
         [](const RenderObject_Mesh&) { return true; }, 0},
        {"receive shadows intensity (no callback)", [](Agent* a) { SetKey(a, "Render Receive Shadows Intensity", true); },
         [](const RenderObject_Mesh& o) { return o.mRecShadowsIntensity == 1.0f; }, 0},
        {"fog near as an int", [](Agent* a) { SetKey(a, "Fog Mesh Near Plane", int32_t(50)); },
         [](const RenderObject_Mesh& o) { return o.mFogNear == 1.0f; }, 0},
        {"camera facing as a float", [](Agent* a) { SetKey(a, "Camera Facing", 1.0f); },
         [](const RenderObject_Mesh& o) { return !o.mbCameraFacing; }, 0},
    };
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>());
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    for (const MeshKeyEffectRow& row : rows) {
        object->ClearAllDirtyFlags();
        row.write(hero);
        EXPECT_TRUE(row.holds(*object)) << row.what;
        EXPECT_EQ(object->GetDirtyFlags(), row.dirty) << row.what;
    }
}

TEST_F(MeshRenderObjectTest, WithoutAPoolBlockNothingIsAttachedAndTheAgentIsReportedOnce) {
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>());
    ASSERT_TRUE(hero->mpNode->RemoveObjData<RenderObject_Mesh>(Symbol()));
    // Fill the pool: take blocks until it grows, then the rest of the new chunk.
    BlockPool& pool = RenderObject_Mesh::GetPool();
    std::vector<void*> taken;
    const size_t chunks = pool.GetChunkCount();
    while (pool.GetChunkCount() == chunks && taken.size() < 100000) taken.push_back(pool.Alloc());
    for (int i = 1; i < 64; ++i) taken.push_back(pool.Alloc());
    ASSERT_TRUE(CreateEngineConsole(false));
    EngineHeap::FailNthAllocation(1);
    MeshRenderObject::CreateForAgent(hero, GetModulePropertyHandle(eModuleFile_Renderable));
    EngineHeap::FailNthAllocation(0);
    EXPECT_EQ(ObjectOf(hero), nullptr);
    int reports = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        if (GetEngineConsole()->GetLine(i).mChannel == "Render" &&
            GetEngineConsole()->GetLine(i).mText.find("'hero'") != String::npos)
            ++reports;
    EXPECT_EQ(reports, 1);
    DestroyEngineConsole();
    for (void* block : taken) pool.Free(block);
}

TEST_F(MeshRenderObjectTest, ReceiveShadowsMarksTheScenesLights) {
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>());
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    mRoom->mbLightsDirty = false;
    object->ClearAllDirtyFlags();
    SetKey(hero, "Receive Shadows", true);
    EXPECT_FALSE(mRoom->mbLightsDirty) << "unchanged";
    SetKey(hero, "Receive Shadows", false);
    EXPECT_TRUE(mRoom->mbLightsDirty);
    EXPECT_FALSE(object->mbReceiveShadowsNew);
    EXPECT_EQ(object->GetDirtyFlags(), 0x04u);
}

TEST_F(MeshRenderObjectTest, TransformBoundsAndQueries) {
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>());
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);

    // The same transform written again: the node tells the object, which rebuilds.
    hero->mpNode->SetWorldPos(hero->GetWorldPos());
    object->mWorldMatrix.m[3][0] = 99.0f;
    object->NodeInvalidated();
    ASSERT_TRUE(object->mbTransformDirty);
    MeshRenderObject::UpdateWorldTransform(*object, hero->GetWorldTransform());
    EXPECT_FALSE(object->mbTransformDirty);
    EXPECT_EQ(object->mWorldMatrix.m[3][0], 0.0f) << "the matrix is rebuilt";
    object->mWorldMatrix.m[3][0] = 99.0f;
    MeshRenderObject::UpdateWorldTransform(*object, Transform());
    EXPECT_EQ(object->mWorldMatrix.m[3][0], 99.0f) << "nothing without the flag";

    object->ClearAllDirtyFlags();
    MeshRenderObject::UpdateBounds(*object);
    EXPECT_EQ(object->mLocalBoundingBox.mMin, Vector3(3.40282347e38f, 3.40282347e38f, 3.40282347e38f));
    EXPECT_EQ(object->mLocalBoundingBox.mMax, Vector3(-3.40282347e38f, -3.40282347e38f, -3.40282347e38f));
    EXPECT_EQ(object->mAnimatedBoundingBox, object->mLocalBoundingBox);
    EXPECT_EQ(object->mLocalBoundingSphere, Sphere());
    EXPECT_EQ(object->GetDirtyFlags(), 0x3fu);

    // The world sphere ignores both scales.
    SetKey(hero, "Render Global Scale", 4.0f);
    SetKey(hero, "Render Axis Scale", Vector3(2, 2, 2));
    object->mLocalBoundingSphere = Sphere{Vector3(1, 0, 0), 2.0f};
    Quaternion quarter;
    quarter.SetAxisAngle(Vector3(0, 0, 1), 3.14159265f / 2);
    hero->mpNode->SetWorldRot(quarter);
    hero->mpNode->SetWorldPos(Vector3(10, 0, 0));
    const Sphere world = MeshRenderObject::GetWorldBoundingSphere(*object);
    EXPECT_NEAR(world.mCenter.x, 10.0f, 1e-5f);
    EXPECT_NEAR(world.mCenter.y, 1.0f, 1e-5f);
    EXPECT_EQ(world.mRadius, 2.0f);

    EXPECT_EQ(MeshRenderObject::GetAverageVertexAlpha(*object), 0.0f) << "no vertices";
}

TEST_F(MeshRenderObjectTest, TheAverageVertexAlphaWeighsEachMeshByItsVertices) {
    auto coloured = [this](const char* name, int32_t verts, uint8_t alpha) {
        return Mesh(name, verts, 0.0f, [&](D3DMesh& m) {
            std::vector<uint8_t> bytes;
            for (int32_t v = 0; v < verts; ++v) bytes.insert(bytes.end(), {255, 255, 255, alpha});
            meshdevicetest::MeshDeviceAddStream(m, D3DMesh::eColorStream, verts, 4,
                                                {{K3VertexBuffer::eSlotColor, 0, 4, K3VertexComponent::eVTypeU8N}},
                                                bytes);
        });
    };
    DCArray<Handle<D3DMesh>> list;
    list.PushBack(coloured("clear.d3dmesh", 6, 0));
    Agent* hero = MeshAgent("hero", coloured("solid.d3dmesh", 2, 255), list);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    EXPECT_EQ(MeshRenderObject::GetAverageVertexAlpha(*object), 0.25f) << "2 opaque and 6 clear vertices";
    EXPECT_EQ(object->GetAverageAlpha(), 0.25f) << "the seam asks the renderer";
}

TEST_F(MeshRenderObjectTest, LightFade) {
    LightInstance light(nullptr);
    light.mMinDistance = 2.0f;
    light.mMaxDistance = 10.0f;
    const Vector3 at = light.GetPosition();
    struct Row {
        Vector3 position;
        float range;
        float expected;
    };
    for (const Row& row : {Row{at + Vector3(20, 0, 0), 3.5f, 1.0f}, Row{at + Vector3(20, 0, 0), 0.1f, 0.0f},
                           Row{at + Vector3(6, 0, 0), 1.0f, 1.0f}, Row{at + Vector3(100, 0, 0), 3.0f, 0.0f}})
        EXPECT_NEAR(MeshRenderObject::ComputeLightFade(&light, row.position, row.range), row.expected, 1e-6f)
            << row.range;
}

// A vertex value that records which controllers were taken off it.
struct MeshRemovalSpyValue : AnimatedValueInterface<K3PositionBufferSample> {
    bool RemoveValues(PlaybackController* controller) override {
        removed.push_back(controller);
        return true;
    }
    std::vector<PlaybackController*> removed;
};

TEST_F(MeshRenderObjectTest, RemovingAControllerReachesEveryVertexAnimationValue) {
    RenderObject_Mesh* object = RenderObject_Mesh::Create(mRoom);
    MeshRemovalSpyValue basePositions, listNormals;
    object->mBaseMeshInstance.mVertexAnimationInstances.PushBack(RenderVertexAnimationInstance())->mpPositionValue =
        &basePositions;
    RenderMeshInstance* listed = object->mMeshInstanceList.PushBack(RenderMeshInstance());
    listed->mVertexAnimationInstances.PushBack(RenderVertexAnimationInstance())->mpNormalValue = &listNormals;
    auto* controller = reinterpret_cast<PlaybackController*>(uintptr_t(0x1000));
    MeshRenderObject::RemoveAnimationValues(*object, controller);
    EXPECT_EQ(basePositions.removed, std::vector<PlaybackController*>{controller});
    EXPECT_EQ(listNormals.removed, std::vector<PlaybackController*>{controller});
    object->mBaseMeshInstance.mVertexAnimationInstances.ClearElements();
    object->mMeshInstanceList.ClearElements();
    GetMetaClassDescription<RenderObject_Mesh>()->DeleteObject(object);
}

TEST_F(MeshRenderObjectTest, DirtyBitsReachEveryTriangleSetAndTheirLightGroups) {
    RenderObject_Mesh* object = RenderObject_Mesh::Create(mRoom);
    object->mBaseMeshInstance.mTriangleSets.PushBack(RenderTriangleSetInstance())->mDirty = 0;
    RenderTriangleSetInstance* lit =
        object->mMeshInstanceList.PushBack(RenderMeshInstance())->mTriangleSets.PushBack(RenderTriangleSetInstance());
    lit->mDirty = 0;
    lit->mLightGroupInstanceIndex = 0;
    object->mLightGroupInstances.PushBack(LightGroupInstance())->mDirtyFlags = 0x20;
    object->ClearAllDirtyFlags();
    object->SetDirtyFlags(0x02);
    MeshRenderObject::PropagateDirtyFlags(*object);
    EXPECT_EQ(object->mBaseMeshInstance.mTriangleSets[0].mDirty, 0x02u);
    EXPECT_EQ(object->mMeshInstanceList[0].mTriangleSets[0].mDirty, 0x22u);
    GetMetaClassDescription<RenderObject_Mesh>()->DeleteObject(object);
}

} // namespace
