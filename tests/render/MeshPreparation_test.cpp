// The mesh render object's preparation before a draw or lookup: running once, the override
// keys it applies, light groups, texture level requests and the lookups and handle
// collection that prepare first.
#include <gtest/gtest.h>

#include <cmath>

#include "renderdevice/K3Texture.h"
#include "render/MeshRenderObject.h"
#include "render/support/MeshRenderWorld.h"
#include "resource/HandleObjectInfo.h"
#include "scene/Camera.h"
#include "scene/LightGroup.h"
#include "scene/LightInstance.h"

namespace {

using meshrendertest::MeshRenderWorld;
using MeshPrepOverrides = Map<String, String>;

class MeshPreparationTest : public MeshRenderWorld {
protected:
    // hero draws a mesh with diffuse textures wall and floor (one set each) and light map lm.
    void SetUp() override {
        MeshRenderWorld::SetUp();
        mWall = Texture("wall.d3dtx");
        mFloor = Texture("floor.d3dtx");
        mNight = Texture("night.d3dtx");
        mLightmap = Texture("lm_a.d3dtx");
        mLightmapB = Texture("lm_b.d3dtx");
        const Handle<D3DMesh> mesh = Mesh("a.d3dmesh", 3, 0.0f, [&](D3DMesh& m) {
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mWall, "wall", 0.0f));
            m.mTextures[D3DMesh::eMeshTexDiffuse].PushBack(Tex(mFloor, "floor", 0.0f));
            m.mTextures[D3DMesh::eMeshTexLightmap].PushBack(Tex(mLightmap, "lm", 0.0f));
            for (int i = 0; i < 2; ++i) {
                D3DMesh::TriangleSet* set = m.mTriangleSets.PushBack(D3DMesh::TriangleSet());
                set->mTxIndex[0] = i;
                set->mTxIndex[1] = 0;
            }
        });
        mHero = MeshAgent("hero", mesh);
        mObject = ObjectOf(mHero);
        ASSERT_TRUE(mObject);
    }
    RenderTextureInstance& Diffuse(int i) { return mObject->mTextureInstances[0][i]; }
    RenderTextureInstance& Lightmap() { return mObject->mTextureInstances[1][0]; }

    Handle<K3Texture> mWall, mFloor, mNight, mLightmap, mLightmapB;
    Agent* mHero = nullptr;
    RenderObject_Mesh* mObject = nullptr;
};

TEST_F(MeshPreparationTest, PreparesOnceAndAppliesTheOverridesSetBefore) {
    SetKey(mHero, "Render Texture Overrides", MeshPrepOverrides{{"wall.d3dtx", "night.d3dtx"}});
    EXPECT_FALSE(mObject->mbPreparedToDraw);
    EXPECT_EQ(mObject->mTextureInstances[0].GetSize(), 0) << "the key alone builds nothing";

    MeshRenderObject::PrepareToDraw(*mObject);
    ASSERT_TRUE(mObject->mbPreparedToDraw);
    ASSERT_EQ(mObject->mTextureInstances[0].GetSize(), 2);
    EXPECT_EQ(Diffuse(0).mhTexture, mNight);
    EXPECT_EQ(Diffuse(1).mhTexture, mFloor);
    ASSERT_EQ(mObject->mBaseMeshInstance.mTriangleSets.GetSize(), 2);
    EXPECT_FALSE(mObject->mBaseMeshInstance.mTriangleSets[0].mEffects[0].IsEmpty()) << "effects chosen";
    ASSERT_EQ(mObject->mLightGroupInstances.GetSize(), 1);

    // Prepared: a changed light-group map read directly is not taken up until cleared.
    mObject->mLightGroups[Symbol("wall.d3dtx")] = Symbol("lamps");
    MeshRenderObject::PrepareToDraw(*mObject);
    EXPECT_EQ(mObject->mLightGroupInstances.GetSize(), 1);
    mObject->mbPreparedToDraw = false;
    MeshRenderObject::PrepareToDraw(*mObject);
    EXPECT_EQ(mObject->mLightGroupInstances.GetSize(), 2);
    EXPECT_EQ(Diffuse(0).mhTexture, mNight) << "instances already set up are not rebuilt";
}

TEST_F(MeshPreparationTest, OverrideEntriesHideReplaceAndGiveWayToScripts) {
    MeshRenderObject::PrepareToDraw(*mObject);
    SetKey(mHero, "Render Texture Overrides", MeshPrepOverrides{{"wall.d3dtx", ""}});
    EXPECT_TRUE(Diffuse(0).mbHidden);
    SetKey(mHero, "Render Texture Overrides", MeshPrepOverrides{});
    EXPECT_FALSE(Diffuse(0).mbHidden);
    EXPECT_EQ(Diffuse(0).mhTexture, mWall);

    // A name that does not load keeps what is shown.
    SetKey(mHero, "Render Texture Overrides", MeshPrepOverrides{{"wall.d3dtx", "missing.d3dtx"}});
    EXPECT_EQ(Diffuse(0).mhTexture, mWall);
    EXPECT_FALSE(Diffuse(0).mbHidden);

    // A script's texture survives a change without an entry for it; an entry replaces it.
    Diffuse(1).SetOverride(mNight);
    ASSERT_TRUE(Diffuse(1).mbOverridden);
    SetKey(mHero, "Render Texture Overrides", MeshPrepOverrides{{"wall.d3dtx", "night.d3dtx"}});
    EXPECT_EQ(Diffuse(1).mhTexture, mNight);
    EXPECT_TRUE(Diffuse(1).mbOverridden);
    SetKey(mHero, "Render Texture Overrides", MeshPrepOverrides{{"floor.d3dtx", "wall.d3dtx"}});
    EXPECT_EQ(Diffuse(1).mhTexture, mWall);
    EXPECT_FALSE(Diffuse(1).mbOverridden);
    EXPECT_EQ(Diffuse(0).mhTexture, mWall) << "wall lost its entry: its mesh texture again";

    // Light maps match their current texture's name.
    SetKey(mHero, "Render LightMap Overrides", MeshPrepOverrides{{"lm_a.d3dtx", "lm_b.d3dtx"}});
    EXPECT_EQ(Lightmap().mhTexture, mLightmapB);
    SetKey(mHero, "Render LightMap Overrides", MeshPrepOverrides{{"lm_x.d3dtx", "night.d3dtx"}});
    EXPECT_EQ(Lightmap().mhTexture, mLightmap);
}

TEST_F(MeshPreparationTest, LightingGroupsRebuildOnlyOnAChangeAndAnswerIsLitBy) {
    const Map<Symbol, Symbol> groups{{Symbol("wall.d3dtx"), Symbol("lamps")}};
    SetKey(mHero, "Render Lighting Groups", groups);
    MeshRenderObject::PrepareToDraw(*mObject);
    ASSERT_EQ(mObject->mLightGroupInstances.GetSize(), 2);
    EXPECT_EQ(Diffuse(0).mLightGroupName, Symbol("lamps"));

    SetKey(mHero, "Render Lighting Groups", Map<Symbol, Symbol>(groups));
    EXPECT_TRUE(mObject->mbPreparedToDraw) << "an equal map";
    SetKey(mHero, "Render Lighting Groups", Map<Symbol, Symbol>{{Symbol("floor.d3dtx"), Symbol("sun")}});
    EXPECT_FALSE(mObject->mbPreparedToDraw);
    // A lookup prepares again.
    ASSERT_NE(mObject->FindTextureInstanceByName(Symbol("floor.d3dtx")), nullptr);
    EXPECT_EQ(Diffuse(1).mLightGroupName, Symbol("sun"));
    EXPECT_EQ(Diffuse(0).mLightGroupName, Symbol("default"));

    LightInstance bulb(nullptr);
    EXPECT_FALSE(MeshRenderObject::IsLitBy(*mObject, &bulb));
    LightGroup* sun = mRoom->GetLightGroup(Symbol("sun"), false);
    ASSERT_NE(sun, nullptr);
    sun->AddLight(&bulb);
    EXPECT_TRUE(MeshRenderObject::IsLitBy(*mObject, &bulb));
    mRoom->GetLightGroup(Symbol("lamps"), true)->AddLight(&bulb);
    sun->RemoveLight(&bulb);
    EXPECT_FALSE(MeshRenderObject::IsLitBy(*mObject, &bulb)) << "lamps no longer lights it";
    mRoom->GetLightGroup(Symbol("lamps"), false)->RemoveLight(&bulb);
}

TEST_F(MeshPreparationTest, LookupsAndHandleCollectionPrepareFirst) {
    // Kind 0 only: the light map is not found by name.
    EXPECT_EQ(mObject->FindTextureInstanceByName(Symbol("lm_a.d3dtx")), nullptr);
    EXPECT_TRUE(mObject->mbPreparedToDraw);
    EXPECT_EQ(mObject->FindTextureInstanceByTexture(mFloor), &Diffuse(1));

    Agent* other = MeshAgent("other", ObjectOf(mHero)->mBaseMeshInstance.mhD3DMesh);
    RenderObject_Mesh* fresh = ObjectOf(other);
    ASSERT_TRUE(fresh);
    Set<HandleObjectInfo*> records;
    MetaClassDescription* desc = GetMetaClassDescription<RenderObject_Mesh>();
    ASSERT_EQ(Meta::PerformOperation(fresh, desc, nullptr, MetaOperation_CollectHandleObjectInfos, &records),
              eMetaOp_Succeed);
    for (HandleObjectInfo* record :
         {mWall.GetHandleObjectInfo(), mFloor.GetHandleObjectInfo(), mLightmap.GetHandleObjectInfo()})
        EXPECT_EQ(records.count(record), 1u);
    EXPECT_EQ(records.count(fresh->mBaseMeshInstance.mhD3DMesh.GetHandleObjectInfo()), 1u);
}

TEST_F(MeshPreparationTest, TextureLevelsFollowDistanceWithHysteresis) {
    EXPECT_EQ(MeshRenderObject::TextureLodLevel(1.0f, 0.0f, 100.0f), 1024.0f);
    EXPECT_EQ(MeshRenderObject::TextureLodLevel(1.0f, 0.0000005f, 100.0f), 1024.0f);
    EXPECT_NEAR(MeshRenderObject::TextureLodLevel(2.0f, 4.0f, 16.0f), 0.5f * std::log2(256.0f) + 1.0f, 1e-4f);
    EXPECT_EQ(MeshRenderObject::TextureLodLevel(1.0f, 1.0f, 0.001f), 0.0f);

    MeshRenderObject::PrepareToDraw(*mObject);
    Camera camera;
    auto ask = [&](float z) {
        camera.mTransform.mTrans = Vector3(0, 0, z);
        MeshRenderObject::RequestTextureLods(*mObject, true, &camera);
        return mObject->mLastTextureLodDistance;
    };
    mObject->ClearAllDirtyFlags();
    const float radius = mObject->mLocalBoundingSphere.mRadius;
    EXPECT_FLOAT_EQ(ask(10.0f), 10.0f - radius);
    EXPECT_FLOAT_EQ(ask(10.4f), 10.0f - radius) << "within +0.5";
    EXPECT_FLOAT_EQ(ask(9.9995f), 10.0f - radius) << "within -0.001";
    EXPECT_FLOAT_EQ(ask(9.9f), 9.9f - radius);
    mObject->SetDirtyFlags(RenderObject_Mesh::eDirtyTextures);
    EXPECT_FLOAT_EQ(ask(10.0f), 10.0f - radius) << "dirty textures ask again";

    // Hidden and render-to-texture instances ask nothing: they are not even resolved.
    mObject->ClearAllDirtyFlags();
    for (RenderTextureInstance& t : mObject->mTextureInstances[0]) MeshRenderObject::ForgetTexture(t);
    Diffuse(0).mbHidden = true;
    ask(20.0f);
    EXPECT_EQ(Diffuse(0).mpTexture, nullptr);
    EXPECT_NE(Diffuse(1).mpTexture, nullptr);
}

} // namespace
