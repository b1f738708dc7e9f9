// The records a mesh stores: their stored sizes, defaults, copies and assignments, the
// triangle set's material answers, and the vertex-animation records.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "meta/DCArray.h"
#include "meta/ValueTypes.h"
#include "resource/Handle.h"
#include "renderdevice/D3DMesh.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"

using namespace scenetest;

namespace {

template <class T> std::vector<uint8_t> Stored(T& v) { return MainSectionOf(&v, GetMetaClassDescription<T>()); }
template <class T> int Read(T& v, const std::vector<uint8_t>& section) {
    return ReadSection(&v, GetMetaClassDescription<T>(), section);
}

TEST(MeshRecords, StoredSizesOfTheRecords) {
    DCArray<D3DMesh::TriangleSet> sets;
    sets.EmplaceBack();
    DCArray<D3DMesh::Texture> textures;
    textures.EmplaceBack();
    DCArray<D3DMesh::BoneEntry> bones;
    bones.EmplaceBack();
    bones.EmplaceBack();
    DCArray<D3DMesh::SkinningEntry> skinning;
    skinning.EmplaceBack();
    DCArray<D3DMesh::PaletteEntry> palette;
    palette.EmplaceBack();
    DCArray<D3DMesh::LocalTransformEntry> transforms;
    transforms.EmplaceBack();
    D3DMesh::AnimatedVertexSubGroupEntry sub;
    struct Row {
        const char* mName;
        size_t mBytes;
        size_t mExpected;
    };
    const Row rows[] = {
        {"a default triangle set in an array", Stored(sets).size(), 4 + 276},
        {"a texture with an empty handle in an array", Stored(textures).size(), 4 + 72},
        {"two bone entries", Stored(bones).size(), 4 + 2 * 12},
        {"a skinning entry", Stored(skinning).size(), 4 + 24},
        {"a palette entry", Stored(palette).size(), 4 + 56},
        {"a local transform entry", Stored(transforms).size(), 4 + 36},
        {"a default sub-group entry alone", Stored(sub).size(), 32},
    };
    for (const Row& row : rows) EXPECT_EQ(row.mBytes, row.mExpected) << row.mName;

    // mTxIndex: a block of 4 + 44 bytes holding eleven -1, after the flags, seven ints, the
    // box and the sphere's block.
    const std::vector<uint8_t> set = Stored(sets);
    ByteBuilder txIndex;
    for (int i = 0; i < 11; ++i) txIndex.U32(0xFFFFFFFF);
    const std::vector<uint8_t> block = ByteBuilder().Block(txIndex).Get();
    const size_t at = 4 + 4 + 7 * 4 + 24 + 20;
    EXPECT_EQ(std::vector<uint8_t>(set.begin() + long(at), set.begin() + long(at + block.size())), block);

    EXPECT_EQ(Stored(sub), ByteBuilder()
                               .U64(0)
                               .Block(ByteBuilder().U32(0))
                               .Block(ByteBuilder().U32(0))
                               .U32(0xFFFFFFFF)
                               .U32(0xFFFFFFFF)
                               .Get());
}

TEST(MeshRecords, ATriangleSetAnswersItsMaterialFromItsMembers) {
    D3DMesh::TriangleSet set;
    set.mfBumpHeight = 1.5f;
    set.mfDetailBumpHeight = 2.5f;
    set.mfEccentricity = 3.5f;
    set.mSpecularColor = {0.1f, 0.2f, 0.3f, 0.4f};
    set.mAmbientColor = {0.5f, 0.6f, 0.7f, 0.8f};
    set.mAlphaMode = D3DMesh::TriangleSet::eBlendModeAdd;
    set.mfReflectivity = 4.5f;
    set.mReceiveShadowIntensity = 0.25f;
    set.mToonOutlineColor = {1, 2, 3, 4};
    set.mToonOutlineInvertColor = {5, 6, 7, 8};
    set.mToonOutlineSize = 9.0f;
    set.mToonMaxZConstOutlineSize = 10.5f;
    set.mToonMinZConstOutlineSize = 11.5f;
    set.mSubsurfaceScateringRadius = 12.5f;
    set.mGlowIntensity = 13.5f;
    set.mSpecularOnAlpha = 14.5f;
    const ShaderParams& p = set;

    const std::pair<int, float> floats[] = {
        {1, p.GetBumpHeight()},      {2, p.GetDetailBumpHeight()},       {3, p.GetEccentricity()},
        {9, p.GetReflectivity()},    {11, p.GetReceiveShadowIntensity()}, {15, p.GetToonOutlineSize()},
        {16, p.GetToonMaxZ()},       {17, p.GetToonMinZ()},               {19, p.GetSubsurfaceRadius()},
        {20, p.GetGlowIntensity()},  {22, p.GetSpecularOnAlpha()},
    };
    const std::map<int, float> expected = {{1, 1.5f},   {2, 2.5f},   {3, 3.5f},   {9, 4.5f},   {11, 0.25f}, {15, 4.5f},
                                           {16, 10.5f}, {17, 11.5f}, {19, 12.5f}, {20, 13.5f}, {22, 14.5f}};
    for (const auto& [slot, value] : floats) EXPECT_EQ(value, expected.at(slot)) << "slot " << slot;
    EXPECT_EQ(p.GetSpecularColor(), Color(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(p.GetAmbientColor(), Color(0.5f, 0.6f, 0.7f, 0.8f));
    EXPECT_EQ(p.GetToonOutlineColor(), Color(1, 2, 3, 4));
    EXPECT_EQ(p.GetToonOutlineInvertColor(), Color(5, 6, 7, 8));
    EXPECT_EQ(p.GetAlphaMode(), 5);

    // The yes/no slots, each from its own flag or texture index.
    struct Switch {
        int mSlot;
        std::function<void(D3DMesh::TriangleSet&)> mTurnOn;
        std::function<bool(const ShaderParams&)> mAsk;
    };
    const Switch switches[] = {
        {6, [](auto& s) { s.mFlags.Set(0x200); }, [](const ShaderParams& q) { return q.IsSelfIlluminated(); }},
        {7, [](auto& s) { s.mTxIndex[1] = 0; }, [](const ShaderParams& q) { return q.HasLightmap(); }},
        {10, [](auto& s) { s.mTxIndex[6] = 3; }, [](const ShaderParams& q) { return q.HasSpecularTexture(); }},
        {18, [](auto& s) { s.mFlags.Set(0x2); }, [](const ShaderParams& q) { return q.IsToonRendering(); }},
        {21, [](auto& s) { s.mFlags.Set(0x20); }, [](const ShaderParams& q) { return q.IsBumpAsNormalMap(); }},
    };
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.mSlot);
        D3DMesh::TriangleSet off;
        EXPECT_FALSE(s.mAsk(off));
        D3DMesh::TriangleSet on;
        s.mTurnOn(on);
        EXPECT_TRUE(s.mAsk(on));
    }
    D3DMesh::TriangleSet shadows;
    EXPECT_TRUE(static_cast<const ShaderParams&>(shadows).ReceivesShadows()); // slot 12
    shadows.mFlags.Clear(0x80);
    EXPECT_FALSE(static_cast<const ShaderParams&>(shadows).ReceivesShadows());
}

TEST(MeshRecords, NewElementsTakeTheirDefaults) {
    DCArray<D3DMesh::LocalTransformEntry> transforms;
    ASSERT_TRUE(transforms.SetSize(1));
    EXPECT_EQ(transforms[0].mTransform.mRot, Quaternion(0, 0, 0, 1));
    EXPECT_EQ(transforms[0].mTransform.mTrans, Vector3(0, 0, 0));
    EXPECT_EQ(transforms[0].mCameraFacingType, -1);

    D3DMesh::Texture texture;
    EXPECT_EQ(texture.mMaxObjAreaPerUVArea, -1.0f);
    EXPECT_TRUE(texture.mName.IsEmpty());

    D3DMesh::TriangleSet set;
    EXPECT_EQ(set.mFlags.mFlags, 0x180u);
    for (int32_t index : set.mTxIndex) EXPECT_EQ(index, -1);
    EXPECT_EQ(set.mReceiveShadowIntensity, -1.0f);
    EXPECT_EQ(set.mToonOutlineColor, Color(1, 0, 0, 1));
    EXPECT_EQ(set.mDiffuseColor, Color(1, 1, 1, 1));
    EXPECT_EQ(set.mUVScreenSpaceScaling, 0.5f);

    D3DMesh::AnimatedVertexGroupEntry group;
    EXPECT_EQ(group.mVertexOffset, -1);
    D3DMesh::VertexAnimation animation;
    EXPECT_EQ(animation.mStartIndex, 0);
    EXPECT_EQ(animation.mNumVertices, 0);
}

TEST(MeshRecords, TriangleSetCopiesOwnTheirStripsAndAssignmentKeepsRoom) {
    D3DMesh::TriangleSet source;
    ASSERT_TRUE(source.mTriStrips.Reserve(4));
    for (uint16_t i : {1, 2, 3}) source.mTriStrips.PushBack(i);
    source.mGlowIntensity = 0.75f;

    D3DMesh::TriangleSet copy(source);
    EXPECT_EQ(copy.mTriStrips.GetCapacity(), 4);
    EXPECT_NE(copy.mTriStrips.GetData(), source.mTriStrips.GetData());
    EXPECT_EQ(copy.mGlowIntensity, 0.75f);
    EXPECT_EQ(static_cast<ShaderParams&>(copy).GetGlowIntensity(), 0.75f);

    D3DMesh::TriangleSet roomy;
    ASSERT_TRUE(roomy.mTriStrips.Reserve(8));
    const uint16_t* kept = roomy.mTriStrips.GetData();
    roomy = source;
    EXPECT_EQ(roomy.mTriStrips.GetData(), kept);
    EXPECT_EQ(roomy.mTriStrips.GetCapacity(), 8);
    ASSERT_EQ(roomy.mTriStrips.GetSize(), 3);
    EXPECT_EQ(roomy.mTriStrips[2], 3);

    D3DMesh::TriangleSet small;
    ASSERT_TRUE(small.mTriStrips.Reserve(2));
    small = source;
    EXPECT_EQ(small.mTriStrips.GetCapacity(), 4);
    EXPECT_EQ(small.mTriStrips.GetSize(), 3);
}

class MeshRecordHandles : public SceneFixture {};

TEST_F(MeshRecordHandles, ATextureCopyOrAssignmentMovesItsHandleReference) {
    GetMetaClassDescription<K3Texture>();
    D3DMesh::Texture a;
    a.mName.SetObject(ResourceAddress("a.d3dtx"));
    a.mFlags.Set(D3DMesh::Texture::eFlagHasSpecular);
    a.mMaxObjAreaPerUVArea = 3.0f;
    D3DMesh::Texture b;
    b.mName.SetObject(ResourceAddress("b.d3dtx"));
    HandleObjectInfo* ra = a.mName.GetHandleObjectInfo();
    HandleObjectInfo* rb = b.mName.GetHandleObjectInfo();
    const int32_t countA = ra->GetHandleCount();
    const int32_t countB = rb->GetHandleCount();
    {
        D3DMesh::Texture copy(a);
        EXPECT_EQ(ra->GetHandleCount(), countA + 1);
        EXPECT_EQ(ra->GetLockCount(), 0);
    }
    EXPECT_EQ(ra->GetHandleCount(), countA);
    b = a;
    EXPECT_EQ(ra->GetHandleCount(), countA + 1);
    EXPECT_EQ(rb->GetHandleCount(), countB - 1);
    EXPECT_EQ(b.mName.GetHandleObjectInfo(), ra);
    EXPECT_EQ(b.mFlags.mFlags, uint32_t(D3DMesh::Texture::eFlagHasSpecular));
    EXPECT_EQ(b.mMaxObjAreaPerUVArea, 3.0f);
}

TEST(MeshRecords, AnIndexArrayCopyKeepsItsRoomWithoutStorageUntilRead) {
    D3DMesh::AnimatedVertexEntry reserved;
    ASSERT_TRUE(reserved.mBufferIndices.GrowCapacity(16));
    D3DMesh::AnimatedVertexEntry copy(reserved);
    EXPECT_EQ(copy.mBufferIndices.GetSize(), 0);
    EXPECT_EQ(copy.mBufferIndices.GetCapacity(), 16);
    EXPECT_EQ(copy.mBufferIndices.GetData(), nullptr);

    ASSERT_EQ(Read(copy.mBufferIndices, ByteBuilder().U32(3).U32(7).U32(8).U32(9).Get()), eMetaOp_Succeed);
    ASSERT_NE(copy.mBufferIndices.GetData(), nullptr);
    EXPECT_EQ(copy.mBufferIndices.GetCapacity(), 16 + 3);
    ASSERT_EQ(copy.mBufferIndices.GetSize(), 3);
    EXPECT_EQ(copy.mBufferIndices[2], 9);

    // A copy of a record with elements owns them.
    D3DMesh::AnimatedVertexEntry filled(copy);
    EXPECT_NE(filled.mBufferIndices.GetData(), copy.mBufferIndices.GetData());
    EXPECT_EQ(filled.mBufferIndices.GetCapacity(), 19);
    EXPECT_EQ(filled.mBufferIndices[0], 7);
}

TEST(MeshRecords, AssignmentKeepsTheTargetsRoomAndSelfAssignmentKeepsTheMap) {
    D3DMesh::AnimatedVertexSubGroupEntry source;
    ASSERT_TRUE(source.mVertexIndices.GrowCapacity(4));
    for (int32_t i : {1, 2, 3}) source.mVertexIndices.PushBack(i);
    source.mResourceGroupMembership[Symbol("a")] = 0.5f;
    source.mVertexOffset = 12;

    D3DMesh::AnimatedVertexSubGroupEntry target;
    ASSERT_TRUE(target.mVertexIndices.GrowCapacity(8));
    target.mVertexIndices.PushBack(42);
    const int32_t* kept = target.mVertexIndices.GetData();
    target = source;
    EXPECT_EQ(target.mVertexIndices.GetData(), kept);
    EXPECT_EQ(target.mVertexIndices.GetCapacity(), 8);
    ASSERT_EQ(target.mVertexIndices.GetSize(), 3);
    EXPECT_EQ(target.mVertexIndices[0], 1);
    EXPECT_EQ(target.mResourceGroupMembership.size(), 1u);
    EXPECT_EQ(target.mVertexOffset, 12);

    const float* entry = &source.mResourceGroupMembership[Symbol("a")];
    D3DMesh::AnimatedVertexSubGroupEntry& same = source;
    source = same;
    EXPECT_EQ(&source.mResourceGroupMembership[Symbol("a")], entry);
    EXPECT_EQ(source.mResourceGroupMembership.size(), 1u);
    EXPECT_EQ(source.mVertexIndices.GetSize(), 3);

    D3DMesh::VertexAnimation animation;
    animation.mResourceGroupMembership[Symbol("b")] = 2.0f;
    const float* animationEntry = &animation.mResourceGroupMembership[Symbol("b")];
    D3DMesh::VertexAnimation& sameAnimation = animation;
    animation = sameAnimation;
    EXPECT_EQ(&animation.mResourceGroupMembership[Symbol("b")], animationEntry);
}

TEST(MeshRecords, RecordCopiesDuplicateTheirMapsAtEveryLevel) {
    D3DMesh::AnimatedVertexGroupEntry group;
    group.mVertexOffset = 3;
    D3DMesh::AnimatedVertexSubGroupEntry& sub = group.mSubEntries[Symbol("lips")];
    sub.mVertexIndices.PushBack(5);
    sub.mResourceGroupMembership[Symbol("face")] = 1.0f;

    D3DMesh::AnimatedVertexGroupEntry copy(group);
    ASSERT_EQ(copy.mSubEntries.size(), 1u);
    D3DMesh::AnimatedVertexSubGroupEntry& copied = copy.mSubEntries[Symbol("lips")];
    EXPECT_NE(copied.mVertexIndices.GetData(), sub.mVertexIndices.GetData());
    EXPECT_EQ(copied.mVertexIndices[0], 5);
    EXPECT_NE(&copied.mResourceGroupMembership[Symbol("face")], &sub.mResourceGroupMembership[Symbol("face")]);
    EXPECT_EQ(copy.mVertexOffset, 3);
    EXPECT_TRUE(IsWholeCopy(copy, group));
}

TEST(MeshRecords, AGroupReadWithoutSubEntriesKeepsItsStoredOffset) {
    Map<Symbol, D3DMesh::AnimatedVertexGroupEntry> groups;
    const std::vector<uint8_t> stored = ByteBuilder()
                                            .U32(1)
                                            .Sym("mouth")
                                            .Sym("mouth")
                                            .Block(ByteBuilder().U32(0))
                                            .U32(5)
                                            .Get();
    ASSERT_EQ(Read(groups, stored), eMetaOp_Succeed);
    ASSERT_EQ(groups.size(), 1u);
    const D3DMesh::AnimatedVertexGroupEntry& group = groups.begin()->second;
    EXPECT_EQ(group.mName, Symbol("mouth"));
    EXPECT_TRUE(group.mSubEntries.empty());
    EXPECT_EQ(group.mVertexOffset, 5);
    EXPECT_EQ(Stored(groups), stored);
}

} // namespace
