// The mesh instances of a mesh render object: the two mesh keys, set-up and release, the
// vertex arrays and the mesh giving up its buffers, skeleton binding, vertex-animation
// blending and the check of a mesh's triangle-set indices.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "anim/AnimationValueInterface.h"
#include "core/ComputedValueDerived.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3VertexArray.h"
#include "render/MeshRenderObject.h"
#include "render/support/MeshRenderWorld.h"
#include "renderdevice/K3VertexBufferSample.h"
#include "anim/SkeletonInstanceAnim.h"
#include "scene/Skeleton.h"
#include "scene/SkeletonInstance.h"

namespace {

using meshrendertest::MeshRenderWorld;

class MeshRenderInstancesTest : public MeshRenderWorld {
protected:
    static DCArray<Handle<D3DMesh>> List(std::initializer_list<Handle<D3DMesh>> handles) {
        DCArray<Handle<D3DMesh>> list;
        for (const Handle<D3DMesh>& h : handles) list.PushBack(h);
        return list;
    }
    // A skeleton held by a cache record: joints "root" and "arm" (child of root).
    Handle<Skeleton> Rig(const char* name) {
        MetaClassDescription* desc = GetMetaClassDescription<Skeleton>();
        auto* skeleton = static_cast<Skeleton*>(desc->NewObject());
        for (const char* joint : {"root", "arm"}) {
            Skeleton::Entry* entry = skeleton->mEntries.PushBack(Skeleton::Entry());
            entry->mJointName = Symbol(joint);
            entry->mParentIndex = skeleton->mEntries.GetSize() - 2;
        }
        skeleton->mEntries[1].mParentName = Symbol("root");
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(name), skeleton, desc);
        record->SetKeepLoaded(true);
        return Handle<Skeleton>(record.get());
    }
    static std::vector<std::string> Names(const RenderObject_Mesh& object) {
        std::vector<std::string> names;
        for (const RenderMeshInstance& i : object.mMeshInstanceList)
            names.emplace_back(i.mhD3DMesh.GetObjectName().DisplayText().c_str());
        return names;
    }
};

TEST_F(MeshRenderInstancesTest, TheBaseMeshKeyReplacesOnlyAnotherRecord) {
    const Handle<D3DMesh> a = Mesh("a.d3dmesh");
    const Handle<D3DMesh> b = Mesh("b.d3dmesh");
    Agent* hero = MeshAgent("hero", a);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    RenderMeshInstance& base = object->mBaseMeshInstance;
    MeshRenderObject::SetupMeshInstance(*object, base);
    ASSERT_TRUE(base.mbSetUp);
    object->mbPreparedToDraw = true;

    MeshRenderObject::SetD3DMesh(*object, Handle<D3DMesh>(a));
    EXPECT_TRUE(base.mbSetUp) << "its own handle releases nothing";
    EXPECT_TRUE(object->mbPreparedToDraw);

    MeshRenderObject::SetD3DMesh(*object, b);
    EXPECT_FALSE(base.mbSetUp);
    EXPECT_FALSE(object->mbPreparedToDraw);
    EXPECT_EQ(base.mhD3DMesh, b);
    EXPECT_TRUE(base.mTriangleSets.GetSize() == 0 && base.mhSceneProperties.IsEmpty());
}

TEST_F(MeshRenderInstancesTest, TheMeshListKeepsTheSameRecordsAndRebuildsOnAnyOtherChange) {
    const Handle<D3DMesh> a = Mesh("a.d3dmesh"), b = Mesh("b.d3dmesh"), c = Mesh("c.d3dmesh");
    Agent* hero = MeshAgent("hero", Handle<D3DMesh>(), List({a, b}));
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    ASSERT_EQ(Names(*object), (std::vector<std::string>{"a.d3dmesh", "b.d3dmesh"}));
    for (RenderMeshInstance& i : object->mMeshInstanceList) MeshRenderObject::SetupMeshInstance(*object, i);
    object->mbPreparedToDraw = true;

    MeshRenderObject::SetD3DMeshList(*object, List({b, a}));
    EXPECT_EQ(Names(*object), (std::vector<std::string>{"a.d3dmesh", "b.d3dmesh"})) << "another order changes nothing";
    EXPECT_TRUE(object->mMeshInstanceList[0].mbSetUp && object->mMeshInstanceList[1].mbSetUp);
    EXPECT_TRUE(object->mbPreparedToDraw);

    MeshRenderObject::SetD3DMeshList(*object, List({b, a, c}));
    EXPECT_EQ(Names(*object), (std::vector<std::string>{"b.d3dmesh", "a.d3dmesh", "c.d3dmesh"}));
    for (const RenderMeshInstance& i : object->mMeshInstanceList) EXPECT_FALSE(i.mbSetUp) << "every instance is rebuilt";
    EXPECT_FALSE(object->mbPreparedToDraw);

    const Handle<D3DMesh> ghost(ResourceAddress("ghost.d3dmesh"));
    MeshRenderObject::SetD3DMeshList(*object, List({ghost, a}));
    EXPECT_EQ(Names(*object), (std::vector<std::string>{"a.d3dmesh"})) << "a missing mesh is left out";
    MeshRenderObject::SetD3DMeshList(*object, List({}));
    EXPECT_EQ(object->mMeshInstanceList.GetSize(), 0);
}

TEST_F(MeshRenderInstancesTest, SetUpBindsTheMeshPropertiesAndReleaseUnbindsThem) {
    const Handle<D3DMesh> a = Mesh("a.d3dmesh", 3, 5.0f, [](D3DMesh& m) {
        m.mTriangleSets.PushBack(D3DMesh::TriangleSet());
        m.mTriangleSets.PushBack(D3DMesh::TriangleSet());
        m.mVertexAnimations.PushBack(D3DMesh::VertexAnimation());
        m.mFlags.Set(D3DMesh::eDeformable);
    });
    Agent* hero = MeshAgent("hero", a);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    RenderMeshInstance& base = object->mBaseMeshInstance;
    Set<void*> targets;
    MeshRenderObject::SetupMeshInstance(*object, base, &targets);
    ASSERT_TRUE(base.mbSetUp);
    EXPECT_EQ(base.mpRenderObject, object);
    EXPECT_TRUE(targets.count(&base));
    EXPECT_TRUE(base.mbDeformable);
    EXPECT_EQ(base.mBoundingSphere.mCenter, Vector3(5, 0, 0));
    EXPECT_EQ(base.mTriangleSets.GetSize(), 2);
    EXPECT_EQ(base.mVertexAnimationInstances.GetSize(), 1);
    const Handle<PropertySet> meshProps = a.GetObject()->mhMeshProperties;
    ASSERT_FALSE(meshProps.IsEmpty());
    EXPECT_TRUE(SceneSet(hero)->IsParentOrSelf(meshProps, false));
    const Symbol visible = a.GetObject()->GetPropertyKey("Visible");
    bool shown = false;
    EXPECT_TRUE(Props(hero)->GetKeyValue(visible, shown, true) && shown) << "the agent inherits the mesh's keys";

    // The per-mesh key reaches the instance, and the bounds leave the hidden mesh out.
    MeshRenderObject::UpdateBounds(*object);
    EXPECT_EQ(object->mLocalBoundingSphere.mCenter, Vector3(5, 0, 0));
    EXPECT_TRUE(object->mbHasDeformableMesh);
    SetKey(hero, "Mesh a - Visible", false);
    EXPECT_FALSE(base.mbVisible);
    MeshRenderObject::UpdateBounds(*object);
    EXPECT_EQ(object->mLocalBoundingBox.mMin.x, 3.40282347e38f);
    EXPECT_FALSE(object->mbHasDeformableMesh);

    MeshRenderObject::SetupMeshInstance(*object, base);
    EXPECT_EQ(base.mTriangleSets.GetSize(), 2) << "a set-up instance stays as it is";

    MeshRenderObject::ReleaseMeshInstance(*object, base);
    EXPECT_FALSE(SceneSet(hero)->IsParentOrSelf(meshProps, false));
    EXPECT_FALSE(Props(hero)->HasKeyCallback(visible));
    EXPECT_TRUE(base.mhD3DMesh.IsEmpty() && !base.mbSetUp && !base.mbDeformable);
    EXPECT_EQ(base.mTriangleSets.GetSize(), 0);
}

TEST_F(MeshRenderInstancesTest, AnUnloadedMeshLeavesTheInstanceToTheNextSetUp) {
    const Handle<D3DMesh> ghost(ResourceAddress("ghost.d3dmesh"));
    Agent* hero = MeshAgent("hero", ghost);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    MeshRenderObject::SetupMeshInstance(*object, object->mBaseMeshInstance);
    EXPECT_FALSE(object->mBaseMeshInstance.mbSetUp);
    EXPECT_FALSE(object->mBaseMeshInstance.mhSceneProperties.IsEmpty()) << "the scene set is bound already";
}

// The buffer bound to each component slot of an array: "mesh:<stream>", "vb0", "vb1",
// "anim:p", "anim:n" or "-".
std::vector<std::string> MeshArraySlots(const K3VertexArray* array, const D3DMesh& mesh, const RenderMeshInstance& instance) {
    std::vector<std::string> out;
    for (int32_t slot = 0; slot < K3VertexBuffer::kComponentSlots; ++slot) {
        const K3VertexBuffer* b = array->GetVertexBuffer(slot);
        std::string name = "-";
        for (int32_t s = 0; s < D3DMesh::kStreamCount; ++s)
            if (b && b == mesh.GetVertexStream(s)) name = "mesh:" + std::to_string(s);
        if (b && b == BuiltInRenderResources::GetVertexBuffer(BuiltInRenderResources::eVB_DefaultColor)) name = "vb0";
        if (b && b == BuiltInRenderResources::GetVertexBuffer(BuiltInRenderResources::eVB_DefaultColor2)) name = "vb1";
        if (b && b == instance.mpAnimatedPositions) name = "anim:p";
        if (b && b == instance.mpAnimatedNormals) name = "anim:n";
        out.push_back(name);
    }
    return out;
}

TEST_F(MeshRenderInstancesTest, VertexArraysBindTheStreamsWithBuiltInColoursForMissingOnes) {
    using meshdevicetest::MeshDeviceAddStream;
    using meshdevicetest::kMeshDeviceFloat;
    const std::vector<uint8_t> twelve(36, 0), sixteen(48, 0);
    const Handle<D3DMesh> plain = Mesh("plain.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
        MeshDeviceAddStream(m, D3DMesh::eNormStream, 3, 12, {{K3VertexBuffer::eSlotNormal, 0, 3, kMeshDeviceFloat}},
                            twelve);
        MeshDeviceAddStream(m, D3DMesh::eColor2Stream, 3, 16, {{K3VertexBuffer::eSlotColor2, 0, 4, kMeshDeviceFloat}},
                            sixteen);
        m.mFlags.Set(D3DMesh::eHasZeroVertexAlpha);
    });
    Agent* hero = MeshAgent("hero", plain);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    RenderMeshInstance& base = object->mBaseMeshInstance;
    MeshRenderObject::SetupMeshInstance(*object, base);
    D3DMesh& mesh = *plain.GetObject();
    MeshRenderObject::BuildMeshInstanceVertexArrays(base, mesh);
    EXPECT_FALSE(base.mbVertexArraysStale);
    ASSERT_TRUE(base.mVertexArrays[0] && base.mVertexArrays[1]);
    EXPECT_FALSE(base.mVertexArrays[2] || base.mVertexArrays[3]) << "no animated vertices: arrays 0 and 1 only";
    EXPECT_EQ(base.mVertexArrays[0]->GetIndexBuffer(), mesh.GetIndexBuffer());
    EXPECT_EQ(MeshArraySlots(base.mVertexArrays[0], mesh, base),
              (std::vector<std::string>{"mesh:0", "-", "mesh:1", "-", "-", "vb0", "mesh:11", "-", "-", "-", "-", "-"}));
    EXPECT_EQ(MeshArraySlots(base.mVertexArrays[1], mesh, base)[5], "vb0");
    EXPECT_EQ(mesh.GetReleaseCallbacks().Count(), 1);

    // The mesh gives up its buffers: the arrays go, and the next build makes them again.
    mesh.ReleaseBuffers();
    EXPECT_TRUE(base.mbVertexArraysStale);
    for (K3VertexArray* array : base.mVertexArrays) EXPECT_EQ(array, nullptr);
    EXPECT_EQ(mesh.GetReleaseCallbacks().Count(), 0);
    MeshRenderObject::BuildMeshInstanceVertexArrays(base, mesh);
    EXPECT_FALSE(base.mbVertexArraysStale);
    EXPECT_EQ(MeshArraySlots(base.mVertexArrays[0], mesh, base)[5], "vb0");
    EXPECT_EQ(mesh.GetReleaseCallbacks().Count(), 1);

    // Releasing an instance whose arrays the mesh dropped leaves the mesh's list alone.
    mesh.ReleaseBuffers();
    RenderMeshInstance other;
    other.mhD3DMesh = plain;
    MeshRenderObject::BuildMeshInstanceVertexArrays(other, mesh);
    ASSERT_EQ(mesh.GetReleaseCallbacks().Count(), 1);
    MeshRenderObject::ReleaseMeshInstance(*object, base);
    EXPECT_EQ(mesh.GetReleaseCallbacks().Count(), 1);
    MeshRenderObject::ReleaseMeshInstance(*object, other);
    EXPECT_EQ(mesh.GetReleaseCallbacks().Count(), 0) << "a built instance takes its callback off";
}

TEST_F(MeshRenderInstancesTest, AnimatedAndInterleavedMeshesGetTheirArrays) {
    using meshdevicetest::MeshDeviceAddStream;
    using meshdevicetest::kMeshDeviceFloat;
    const Handle<D3DMesh> mesh = Mesh("woven.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
        m.SetVertexStream(D3DMesh::ePosStream, nullptr);
        MeshDeviceAddStream(m, D3DMesh::eInterleavedStream, 3, 28,
                            {{K3VertexBuffer::eSlotPosition, 0, 3, kMeshDeviceFloat},
                             {K3VertexBuffer::eSlotColor, 12, 4, kMeshDeviceFloat}},
                            std::vector<uint8_t>(84, 0));
        m.mFlags.Set(D3DMesh::eHasZeroVertexAlpha);
        m.mAnimatedVertexCount = 3;
    });
    Agent* hero = MeshAgent("hero", mesh);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    RenderMeshInstance& base = object->mBaseMeshInstance;
    MeshRenderObject::SetupMeshInstance(*object, base);
    ASSERT_TRUE(base.mpAnimatedPositions && base.mpAnimatedNormals);
    EXPECT_EQ(base.mpAnimatedPositions->mUsage, K3VertexBuffer::eUsageDynamic);
    EXPECT_EQ(base.mpAnimatedNormals->mType, 2);
    D3DMesh& m = *mesh.GetObject();
    MeshRenderObject::BuildMeshInstanceVertexArrays(base, m);
    for (K3VertexArray* array : base.mVertexArrays) ASSERT_TRUE(array);
    const std::string woven = "mesh:" + std::to_string(D3DMesh::eInterleavedStream);
    EXPECT_EQ(MeshArraySlots(base.mVertexArrays[0], m, base),
              (std::vector<std::string>{woven, "-", "-", "-", "-", woven, "vb1", "-", "-", "-", "-", "-"}));
    const std::vector<std::string> animated = MeshArraySlots(base.mVertexArrays[2], m, base);
    EXPECT_EQ(animated[0], "anim:p");
    EXPECT_EQ(animated[2], "anim:n");
    EXPECT_EQ(animated[5], woven);
    const std::vector<std::string> both = MeshArraySlots(base.mVertexArrays[3], m, base);
    EXPECT_EQ(both[0], "anim:p");
    EXPECT_EQ(both[5], "vb0");
    EXPECT_EQ(MeshArraySlots(base.mVertexArrays[1], m, base)[0], woven);
}

// A vertex value that writes fixed samples (x = value) with a weight.
struct MeshFixedSamplesValue : AnimatedValueInterface<K3PositionBufferSample> {
    MeshFixedSamplesValue(std::vector<float> xs, float weight) : mXs(std::move(xs)), mWeight(weight) {}
    void ComputeValue(void* result, PlaybackController*, float, const float*) override {
        auto* r = static_cast<ComputedValue<K3PositionBufferSample>*>(result);
        K3VertexSampleDataBase* samples = r->mValue.mpData.get();
        for (int32_t i = 0; samples && i < samples->GetNumVerts() && i < int32_t(mXs.size()); ++i) {
            const Vector3 v(mXs[i], mXs[i], mXs[i]);
            std::memcpy(samples->GetSample(i), &v, 12);
        }
        r->mContribution = mWeight;
    }
    std::vector<float> mXs;
    float mWeight;
};

std::vector<float> MeshFirstFloats(K3VertexBuffer* buffer) {
    const std::vector<uint8_t> bytes = meshdevicetest::MeshDeviceDataOf(buffer);
    std::vector<float> xs;
    for (size_t at = 0; at + 12 <= bytes.size(); at += 12) {
        float x;
        std::memcpy(&x, bytes.data() + at, 4);
        xs.push_back(x);
    }
    return xs;
}

TEST_F(MeshRenderInstancesTest, VertexAnimationsBlendIntoTheRestSamples) {
    struct Row {
        int32_t start, count;
        float weight;
        std::vector<float> expected;
    };
    const std::vector<Row> rows = {
        {1, 2, 1.0f, {0, 10, 20, 3}},
        {1, 2, 0.5f, {0, 5.5f, 11, 3}},
        {0, 1, 0.0f, {0, 1, 2, 3}},
        // Reaches past the four rest samples: the accumulator grows, the buffer keeps four.
        {3, 3, 1.0f, {0, 1, 2, 10}},
    };
    for (const Row& row : rows) {
        const std::string name = "wave" + std::to_string(row.start) + std::to_string(int(row.weight * 10)) + ".d3dmesh";
        const Handle<D3DMesh> mesh = Mesh(name.c_str(), 4, 0.0f, [&](D3DMesh& m) {
            m.mAnimatedVertexCount = 4;
            K3VertexSampleDataBase* rest = K3VertexSampleDataPtr_GetOrCreate(m.mpBasePositionSamples);
            ASSERT_TRUE(rest && rest->Resize(4));
            for (int32_t i = 0; i < 4; ++i) {
                const Vector3 v{float(i), float(i), float(i)};
                std::memcpy(rest->GetSample(i), &v, 12);
            }
            D3DMesh::VertexAnimation* animation = m.mVertexAnimations.PushBack(D3DMesh::VertexAnimation());
            animation->mStartIndex = row.start;
            animation->mNumVertices = row.count;
        });
        RenderMeshInstance instance;
        instance.mhD3DMesh = mesh;
        Agent* hero = MeshAgent(("hero" + name).c_str(), Handle<D3DMesh>());
        RenderObject_Mesh* object = ObjectOf(hero);
        ASSERT_TRUE(object);
        MeshRenderObject::SetupMeshInstance(*object, instance);
        ASSERT_EQ(instance.mVertexAnimationInstances.GetSize(), 1);
        MeshFixedSamplesValue value({10, 20, 30}, row.weight);
        instance.mVertexAnimationInstances[0].mpPositionValue = &value;
        MeshRenderObject::PrepareDeformableMesh(instance);
        EXPECT_EQ(instance.mbPositionsAnimated, row.weight > 0) << name;
        EXPECT_FALSE(instance.mbNormalsAnimated);
        if (row.weight > 0) {
            EXPECT_EQ(MeshFirstFloats(instance.mpAnimatedPositions), row.expected) << name;
        }
        instance.mVertexAnimationInstances[0].mpPositionValue = nullptr;
        MeshRenderObject::ReleaseMeshInstance(*object, instance);
    }
}

TEST_F(MeshRenderInstancesTest, BindingASkeletonMapsBonesToJointsAndMissingOnesToMinusOne) {
    const Handle<Skeleton> rig = Rig("rig.skl");
    const Handle<D3DMesh> mesh = Mesh("body.d3dmesh", 3, 0.0f, [](D3DMesh& m) {
        DCArray<D3DMesh::PaletteEntry>* palette = m.mBonePalettes.PushBack(DCArray<D3DMesh::PaletteEntry>());
        palette->PushBack(D3DMesh::PaletteEntry())->mBoneName = Symbol("arm");
        palette->PushBack(D3DMesh::PaletteEntry())->mBoneName = Symbol("tail");
        m.mBoneData.PushBack(D3DMesh::BoneEntry())->mBoneName = Symbol("root");
        m.mBoneData.PushBack(D3DMesh::BoneEntry())->mBoneName = Symbol("wing");
    });
    RenderMeshInstance instance;
    instance.mhD3DMesh = mesh;
    MeshRenderObject::BindSkeleton(instance, rig);
    ASSERT_EQ(instance.mBonePaletteJointIndices.GetSize(), 1);
    EXPECT_EQ(instance.mBonePaletteJointIndices[0][0], 1);
    EXPECT_EQ(instance.mBonePaletteJointIndices[0][1], -1);
    ASSERT_EQ(instance.mBoneDataJointIndices.GetSize(), 2);
    EXPECT_EQ(instance.mBoneDataJointIndices[0], 0);
    EXPECT_EQ(instance.mBoneDataJointIndices[1], -1);
    EXPECT_EQ(instance.mhSkeleton, rig);
    instance.mBoneDataJointIndices[0] = 7;
    MeshRenderObject::BindSkeleton(instance, rig);
    EXPECT_EQ(instance.mBoneDataJointIndices[0], 7) << "the same skeleton is not bound again";
}

TEST_F(MeshRenderInstancesTest, SkinnedBoundsComeOncePerFrameFromThePaletteSpheres) {
    const Handle<Skeleton> rig = Rig("rig.skl");
    const Handle<D3DMesh> mesh = Mesh("body.d3dmesh", 3, 0.0f, [](D3DMesh& m) {
        DCArray<D3DMesh::PaletteEntry>* palette = m.mBonePalettes.PushBack(DCArray<D3DMesh::PaletteEntry>());
        for (const char* bone : {"arm", "tail", "root"}) {
            D3DMesh::PaletteEntry* entry = palette->PushBack(D3DMesh::PaletteEntry());
            entry->mBoneName = Symbol(bone);
            entry->mNumVerts = 4;
            entry->mBoundingSphere = Sphere{Vector3(1, 2, 3), 0.5f};
        }
        (*palette)[1].mBoundingSphere = Sphere{Vector3(100, 100, 100), 1.0f}; // a bone the skeleton lacks
        (*palette)[2].mNumVerts = 0;                                            // no vertices
        (*palette)[2].mBoundingSphere = Sphere{Vector3(-100, 0, 0), 1.0f};
    });
    Agent* hero = MeshAgent("hero", mesh);
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    SkeletonInstanceAnim::ComputeDerivedData(*rig.GetObject());
    SkeletonInstance* skeleton = SkeletonInstanceAnim::Create(*rig.GetObject(), hero, hero->mpNode, rig);
    ASSERT_TRUE(skeleton);
    MeshRenderObject::SetupMeshInstance(*object, object->mBaseMeshInstance);
    MeshRenderObject::UpdateBounds(*object);

    MeshRenderObject::UpdateFromSkeleton(*object, skeleton);
    EXPECT_EQ(object->mSkinnedBoundsFrame, test::FakeDeviceRig::sFrame);
    EXPECT_EQ(object->mBaseMeshInstance.mhSkeleton, rig);
    EXPECT_EQ(object->mAnimatedBoundingBox, BoundingBox(Vector3(0.5f, 1.5f, 2.5f), Vector3(1.5f, 2.5f, 3.5f)));

    (*mesh.GetObject()->mBonePalettes.begin())[0].mBoundingSphere = Sphere{Vector3(), 1.0f};
    MeshRenderObject::UpdateFromSkeleton(*object, skeleton);
    EXPECT_EQ(object->mAnimatedBoundingBox.mMax, Vector3(1.5f, 2.5f, 3.5f)) << "once per frame";
    ++test::FakeDeviceRig::sFrame;
    MeshRenderObject::UpdateFromSkeleton(*object, skeleton);
    EXPECT_EQ(object->mAnimatedBoundingBox, BoundingBox(Vector3(-1, -1, -1), Vector3(1, 1, 1)));
}

TEST_F(MeshRenderInstancesTest, TheMeshCheckClearsBadTextureIndicesAndSkipsSetsWithBadPalettes) {
    struct Row {
        const char* what;
        int32_t texture, bonePalette, localPalette, localEntry;
        int32_t expectedTexture;
        bool skipped;
    };
    const std::vector<Row> rows = {
        {"all inside", 0, 0, 0, 1, 0, false},
        {"texture past its kind", 1, -1, -1, -1, -1, false},
        {"bone palette past the mesh", 0, 1, -1, -1, 0, true},
        {"local palette past the mesh", 0, -1, 1, 0, 0, true},
        {"entry past its palette", 0, -1, 0, 2, 0, true},
        {"negative palette", 0, -7, -1, -1, 0, true},
    };
    D3DMesh mesh;
    mesh.mName = "crate.d3dmesh";
    mesh.mTextures[0].PushBack(D3DMesh::Texture());
    mesh.mBonePalettes.PushBack(DCArray<D3DMesh::PaletteEntry>());
    DCArray<D3DMesh::LocalTransformEntry>* local = mesh.mLocalTransformPalettes.PushBack(DCArray<D3DMesh::LocalTransformEntry>());
    local->PushBack(D3DMesh::LocalTransformEntry());
    local->PushBack(D3DMesh::LocalTransformEntry());
    for (const Row& row : rows) {
        D3DMesh::TriangleSet* set = mesh.mTriangleSets.PushBack(D3DMesh::TriangleSet());
        set->mTxIndex[0] = row.texture;
        set->mBonePaletteIndex = row.bonePalette;
        set->mLocalTransformPaletteIndex = row.localPalette;
        set->mLocalTransformIndex = row.localEntry;
    }
    ASSERT_TRUE(CreateEngineConsole(false));
    auto renderLines = [] {
        std::vector<std::string> lines;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            if (GetEngineConsole()->GetLine(i).mChannel == "Render")
                lines.emplace_back(GetEngineConsole()->GetLine(i).mText.c_str());
        return lines;
    };
    EXPECT_EQ(MeshRenderObject::CheckMeshForDraw(mesh), 4);
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(mesh.mTriangleSets[int32_t(i)].mTxIndex[0], rows[i].expectedTexture) << rows[i].what;
        EXPECT_EQ(mesh.mTriangleSets[int32_t(i)].mbSkippedByDraw, rows[i].skipped) << rows[i].what;
    }
    const std::vector<std::string> first = renderLines();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_NE(first[0].find("crate.d3dmesh"), std::string::npos) << first[0];
    EXPECT_EQ(MeshRenderObject::CheckMeshForDraw(mesh), 4) << "a second check finds the same sets";
    EXPECT_EQ(renderLines().size(), 1u) << "and reports nothing new";
    DestroyEngineConsole();
}

TEST_F(MeshRenderInstancesTest, DestroyingTheAgentReleasesBuiltInstances) {
    const Handle<D3DMesh> a = Mesh("a.d3dmesh", 3, 0.0f, [](D3DMesh& m) { m.mAnimatedVertexCount = 3; });
    const Handle<D3DMesh> b = Mesh("b.d3dmesh");
    Agent* hero = MeshAgent("hero", a, List({b}));
    RenderObject_Mesh* object = ObjectOf(hero);
    ASSERT_TRUE(object);
    MeshRenderObject::SetupMeshInstance(*object, object->mBaseMeshInstance);
    MeshRenderObject::SetupMeshInstance(*object, object->mMeshInstanceList[0]);
    MeshRenderObject::BuildMeshInstanceVertexArrays(object->mBaseMeshInstance, *a.GetObject());
    MeshRenderObject::BuildMeshInstanceVertexArrays(object->mMeshInstanceList[0], *b.GetObject());
    const Handle<PropertySet> props = a.GetObject()->mhMeshProperties;
    ASSERT_TRUE(SceneSet(hero)->IsParentOrSelf(props, false));
    PropertySet* scene = SceneSet(hero);
    hero->mpNode->RemoveObjData<RenderObject_Mesh>(Symbol());
    EXPECT_EQ(a.GetObject()->GetReleaseCallbacks().Count(), 0);
    EXPECT_EQ(b.GetObject()->GetReleaseCallbacks().Count(), 0);
    EXPECT_FALSE(scene->IsParentOrSelf(props, false));
}

} // namespace
