// Copy and release of a mesh: what a copy duplicates, shares and leaves out, what it gives
// back when the heap refuses part of it, and the order of release.
#include <gtest/gtest.h>

#include <new>

#include "core/EngineHeap.h"
#include "core/FunctionBase.h"
#include "resource/PropertySet.h"
#include "renderdevice/D3DMesh.h"
#include "renderdevice/K3VertexSampleDataBase.h"
#include "scene/support/MeshBuilders.h"
#include "scene/support/SceneFixture.h"

using namespace scenetest;

namespace {

class D3DMeshCopyTest : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        GetMetaClassDescription<K3Texture>();
        MetaClassDescription* d = GetMetaClassDescription<PropertySet>();
        mProps = mCache->CreateHandleObjectInfo(ResourceAddress("hero_mesh.prop"), d->NewObject(), d);
        ASSERT_TRUE(mProps);
    }
    void TearDown() override {
        mProps = nullptr;
        SceneFixture::TearDown();
    }

    // A mesh with some of everything a copy handles, holding the properties record, two
    // sample buffers and two texture handles.
    void Fill(D3DMesh& mesh) {
        mesh.mName = "hero.d3dmesh";
        mesh.mVersion = 13;
        mesh.mAnimatedVertexCount = 2;
        mesh.mhMeshProperties = HandleBase(mProps.get());
        mesh.mpBasePositionSamples = K3VertexSampleDataBase::Create();
        mesh.mpBaseNormalSamples = K3VertexSampleDataBase::Create();
        ASSERT_TRUE(mesh.mpBasePositionSamples->Resize(2));
        ASSERT_TRUE(mesh.mTriangleSets.Reserve(10));
        for (int i = 0; i < 3; ++i) mesh.mTriangleSets.EmplaceBack()->mTriStrips.PushBack(uint16_t(i));
        mesh.mTextures[0].EmplaceBack()->mName.SetObject(ResourceAddress("skin.d3dtx"));
        mesh.mTextures[2].EmplaceBack()->mName.SetObject(ResourceAddress("bump.d3dtx"));
        mesh.mVertexAnimations.EmplaceBack()->mResourceGroupMembership[Symbol("face")] = 1.0f;
        mesh.mBonePalettes.EmplaceBack()->EmplaceBack()->mNumVerts = 4;
        mesh.mLocalTransformPalettes.EmplaceBack()->EmplaceBack();
        mesh.mSkinningData.EmplaceBack()->mBoneCount = 2;
        mesh.mBoneData.EmplaceBack()->mTextureIndex = 1;
        D3DMesh::AnimatedVertexEntry* entry = mesh.mToolAnimatedVertexEntries.EmplaceBack();
        entry->mBufferIndices.PushBack(3);
        entry->mResourceGroupMembership[Symbol("g")] = 0.5f;
        D3DMesh::AnimatedVertexGroupEntry& group = mesh.mToolAnimatedVertexGroupEntries[Symbol("mouth")];
        group.mSubEntries[Symbol("lips")].mVertexIndices.PushBack(1);
        group.mSubEntries[Symbol("jaw")].mResourceGroupMembership[Symbol("h")] = 0.25f;
        AddIndices(mesh, 3);
        AddStream(mesh, D3DMesh::ePosStream, 2, 12, 0, 3, K3VertexComponent::eVTypeFloat);
    }

    // The counts a copy changes, to compare before and after.
    struct Counts {
        int32_t mPropsHandles, mPropsLocks, mPositionRefs, mNormalRefs, mSkinHandles, mBumpHandles, mSampleRecords;
        bool operator==(const Counts&) const = default;
    };
    Counts CountsOf(const D3DMesh& mesh) const {
        return {mProps->GetHandleCount(),
                mProps->GetLockCount(),
                mesh.mpBasePositionSamples->GetRefCount(),
                mesh.mpBaseNormalSamples->GetRefCount(),
                mesh.mTextures[0][0].mName.GetHandleObjectInfo()->GetHandleCount(),
                mesh.mTextures[2][0].mName.GetHandleObjectInfo()->GetHandleCount(),
                K3VertexSampleDataBase::GetLiveCount()};
    }

    Ptr<HandleObjectInfo> mProps;
};

void ExpectNewMesh(const D3DMesh& mesh) {
    EXPECT_TRUE(mesh.mName.empty());
    EXPECT_EQ(mesh.mVersion, 0);
    EXPECT_EQ(mesh.mFlags.mFlags, uint32_t(D3DMesh::eIsManualSort));
    EXPECT_EQ(mesh.mTriangleStripState, 1);
    EXPECT_EQ(mesh.mAnimatedVertexCount, 0);
    EXPECT_EQ(mesh.mDiffuseScale.x, 1.0f);
    EXPECT_EQ(mesh.mDetailScale.y, 1.0f);
    EXPECT_TRUE(mesh.mhMeshProperties.IsEmpty());
    EXPECT_EQ(mesh.mpBasePositionSamples, nullptr);
    EXPECT_EQ(mesh.mpBaseNormalSamples, nullptr);
    EXPECT_EQ(mesh.GetIndexBuffer(), nullptr);
    for (int32_t s = 0; s < D3DMesh::kStreamCount; ++s) EXPECT_EQ(mesh.GetVertexStream(s), nullptr);
    EXPECT_EQ(mesh.mTriangleSets.GetCapacity(), 0);
    for (const auto& slot : mesh.mTextures) EXPECT_EQ(slot.GetCapacity(), 0);
    EXPECT_EQ(mesh.mVertexAnimations.GetCapacity(), 0);
    EXPECT_EQ(mesh.mBonePalettes.GetCapacity(), 0);
    EXPECT_EQ(mesh.mToolAnimatedVertexEntries.GetCapacity(), 0);
    EXPECT_TRUE(mesh.mToolAnimatedVertexGroupEntries.empty());
    EXPECT_EQ(mesh.GetReleaseCallbacks().Count(), 0);
}

TEST_F(D3DMeshCopyTest, ANewMeshCopiesToTheDefaultsThroughItsDescription) {
    MetaClassDescription* d = GetMetaClassDescription<D3DMesh>();
    void* source = d->NewObject();
    ASSERT_NE(source, nullptr);
    alignas(D3DMesh) unsigned char place[sizeof(D3DMesh)];
    d->CopyConstructObject(place, source);
    ExpectNewMesh(*reinterpret_cast<D3DMesh*>(place));
    d->DestroyObject(place);
    d->DeleteObject(source);
}

TEST_F(D3DMeshCopyTest, ACopyDuplicatesArraysWithTheirCapacitiesAndLeavesBuffersBehind) {
    D3DMesh source;
    Fill(source);
    D3DMesh copy(source);
    EXPECT_EQ(copy.mTriangleSets.GetSize(), 3);
    EXPECT_EQ(copy.mTriangleSets.GetCapacity(), 10);
    EXPECT_NE(copy.mTriangleSets.GetData(), source.mTriangleSets.GetData());
    EXPECT_NE(copy.mTriangleSets[2].mTriStrips.GetData(), source.mTriangleSets[2].mTriStrips.GetData());
    EXPECT_EQ(copy.mTriangleSets[2].mTriStrips[0], 2);
    EXPECT_EQ(copy.mBonePalettes[0][0].mNumVerts, 4);
    EXPECT_NE(copy.mBonePalettes[0].GetData(), source.mBonePalettes[0].GetData());
    EXPECT_EQ(copy.mToolAnimatedVertexGroupEntries[Symbol("mouth")].mSubEntries.size(), 2u);
    EXPECT_EQ(copy.mToolAnimatedVertexEntries[0].mBufferIndices[0], 3);
    EXPECT_EQ(copy.mName, "hero.d3dmesh");
    EXPECT_EQ(copy.mAnimatedVertexCount, 2);
    // Buffers and release callbacks belong to the source alone.
    EXPECT_EQ(copy.GetIndexBuffer(), nullptr);
    EXPECT_EQ(copy.GetVertexStream(D3DMesh::ePosStream), nullptr);
    EXPECT_NE(source.GetIndexBuffer(), nullptr);
}

TEST_F(D3DMeshCopyTest, ACopyHoldsOneMoreOfEachCountedPartUntilItDies) {
    D3DMesh source;
    Fill(source);
    const Counts before = CountsOf(source);
    EXPECT_EQ(before.mPropsLocks, 1);
    {
        D3DMesh copy(source);
        Counts expected = before;
        ++expected.mPropsHandles, ++expected.mPropsLocks, ++expected.mPositionRefs, ++expected.mNormalRefs;
        ++expected.mSkinHandles, ++expected.mBumpHandles;
        EXPECT_EQ(CountsOf(source), expected);
        EXPECT_EQ(copy.mpBasePositionSamples, source.mpBasePositionSamples);
        EXPECT_EQ(copy.mhMeshProperties.GetHandleObjectInfo(), mProps.get());
    }
    EXPECT_EQ(CountsOf(source), before);
}

TEST_F(D3DMeshCopyTest, SampleBuffersGoBackToTheirPoolOnceWhenTheLastHolderDies) {
    const int32_t live = K3VertexSampleDataBase::GetLiveCount();
    auto* source = new D3DMesh;
    Fill(*source);
    K3VertexSampleDataBase* positions = source->mpBasePositionSamples.get();
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), live + 2);
    auto* copy = new D3DMesh(*source);
    // Assigning the buffer already held keeps its count.
    copy->mpBasePositionSamples = positions;
    EXPECT_EQ(positions->GetRefCount(), 2);
    delete source;
    EXPECT_EQ(positions->GetRefCount(), 1);
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), live + 2);
    delete copy;
    EXPECT_EQ(K3VertexSampleDataBase::GetLiveCount(), live);
}

TEST_F(D3DMeshCopyTest, ARefusedAllocationAtAnyPointOfACopyGivesEverythingBack) {
    D3DMesh source;
    Fill(source);
    const std::vector<uint8_t> stored = StoredMesh(source);
    const Counts before = CountsOf(source);
    int refusals = 0;
    for (uint32_t n = 1; n < 1000; ++n) {
        SCOPED_TRACE(n);
        alignas(D3DMesh) unsigned char place[sizeof(D3DMesh)];
        bool complete = false;
        EngineHeap::FailNthAllocation(n);
        auto* copy = new (place) D3DMesh(source, &complete);
        EngineHeap::FailNthAllocation(0);
        if (complete) {
            copy->~D3DMesh();
            break;
        }
        ++refusals;
        ExpectNewMesh(*copy);
        EXPECT_EQ(CountsOf(source), before);
        copy->~D3DMesh();
        EXPECT_EQ(StoredMesh(source), stored);
    }
    // Every array block, record index array and map node of the fill was refused once.
    EXPECT_GE(refusals, 15);
    EXPECT_EQ(CountsOf(source), before);
}

// Records each call (the value and description it was given) and what the mesh still held
// at that moment.
class ReleaseProbe : public FunctionBase {
public:
    struct Seen {
        void* mpValue = nullptr;
        const MetaClassDescription* mpDesc = nullptr;
        int32_t mTriangleSets = -1;
        bool mHadIndexBuffer = false;
        int mCalls = 0;
        int mDeleted = 0;
    };
    explicit ReleaseProbe(Seen& seen) : mSeen(seen) {}
    ~ReleaseProbe() override { ++mSeen.mDeleted; }
    bool Equals(const FunctionBase& other) const override { return &other == this; }
    void Call1(void* value, const MetaClassDescription* desc) override {
        ++mSeen.mCalls;
        mSeen.mpValue = value;
        mSeen.mpDesc = desc;
        auto* mesh = static_cast<D3DMesh*>(value);
        mSeen.mTriangleSets = mesh->mTriangleSets.GetSize();
        mSeen.mHadIndexBuffer = mesh->GetIndexBuffer() != nullptr;
    }
    Seen& mSeen;
};

TEST_F(D3DMeshCopyTest, ReleaseCallsEachCallbackOnceBeforeAnyMemberIsDestroyed) {
    ReleaseProbe::Seen first, second;
    auto* mesh = new D3DMesh;
    Fill(*mesh);
    ASSERT_TRUE(mesh->AddReleaseCallback(new ReleaseProbe(first)));
    ASSERT_TRUE(mesh->AddReleaseCallback(new ReleaseProbe(second)));
    {
        D3DMesh copy(*mesh); // takes none of them
        EXPECT_EQ(copy.GetReleaseCallbacks().Count(), 0);
    }
    EXPECT_EQ(first.mCalls, 0);
    void* address = mesh;
    delete mesh;
    for (const ReleaseProbe::Seen* seen : {&first, &second}) {
        EXPECT_EQ(seen->mCalls, 1);
        EXPECT_EQ(seen->mDeleted, 1);
        EXPECT_EQ(seen->mpValue, address);
        EXPECT_EQ(seen->mpDesc, GetMetaClassDescription<D3DMesh>());
        EXPECT_EQ(seen->mTriangleSets, 3);
        EXPECT_TRUE(seen->mHadIndexBuffer);
    }
}

} // namespace
