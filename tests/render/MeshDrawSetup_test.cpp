// The mesh render object's effect choice per triangle set (feature word and the nine pass
// slots), the draw set-up of one set (vertex array, vertex and draw ranges) and the
// local-transform palettes of camera-facing parts.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/Matrix4.h"
#include "core/ThreadScratch.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectSystem.h"
#include "render/MeshRenderObject.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstance.h"
#include "render/support/MeshRenderWorld.h"
#include "scene/Camera.h"

namespace {

using meshrendertest::MeshRenderWorld;

class MeshDrawSetupTest : public MeshRenderWorld {
protected:
    void SetUp() override {
        MeshRenderWorld::SetUp();
        ASSERT_EQ(SetEffectQuality(eEffectQuality_High), eEffectQuality_High);
        mObjectHolder = std::make_unique<RenderObject_Mesh>(mRoom);
        mObject = mObjectHolder.get();
        mObject->mEffectQuality = 0;
    }
    void TearDown() override {
        ReleaseRenderFrameHeap();
        mObjectHolder.reset();
        MeshRenderWorld::TearDown();
    }
    // Runs the choice for set on a fresh triangle-set instance whose slots 3, 4 and 8 hold
    // a marker effect.
    RenderTriangleSetInstance Select(const D3DMeshTriangleSet& set, bool deformable = false) {
        RenderMeshInstance instance;
        instance.mbDeformable = deformable;
        RenderTriangleSetInstance out;
        for (int slot : {3, 4, 8}) out.mEffects[slot] = GetEffectBinaryHandle(1, 0);
        MeshRenderObject::SelectTriangleSetEffects(*mObject, instance, mMesh, mRoom, set, out);
        return out;
    }
    static D3DMeshTriangleSet DiffuseSet() {
        D3DMeshTriangleSet set;
        set.mTxIndex[0] = 0;
        return set;
    }
    static Symbol Binary(const char* type, const char* suffix = "_QHi") {
        return Symbol((std::string(type) + suffix + ".k3fxb").c_str());
    }

    std::unique_ptr<RenderObject_Mesh> mObjectHolder;
    RenderObject_Mesh* mObject = nullptr;
    D3DMesh mMesh;
};

TEST_F(MeshDrawSetupTest, PassSlotsFollowTheAlphaClassAndKeepTheOptionalOnes) {
    const Symbol marker = Binary("Movie");
    const struct {
        int32_t alphaMode;
        const char *gbuffer, *shadow, *velocity, *glow;
    } rows[] = {
        {D3DMeshTriangleSet::eBlendModeNormal, "SceneGBuffer", "SceneShadowMap", "SceneVelocity", "SceneGlow"},
        {D3DMeshTriangleSet::eBlendModeAlphaTest, "SceneGBufferAlphaTest", "SceneShadowMapAlpha",
         "SceneVelocityAlpha", "SceneGlowAlphaTest"},
        {D3DMeshTriangleSet::eBlendModeAlpha, "SceneGBuffer", "SceneShadowMap", "SceneVelocity",
         "SceneGlowAlphaBlend"},
        {12, "SceneGBufferAlphaTest", "SceneShadowMapAlpha", "SceneVelocityAlpha", "SceneGlow"},
        {6, "SceneGBuffer", "SceneShadowMap", "SceneVelocity", "SceneGlow"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.alphaMode);
        D3DMeshTriangleSet set = DiffuseSet();
        set.mAlphaMode = r.alphaMode;
        RenderTriangleSetInstance out = Select(set);
        EXPECT_EQ(out.mFeatures, 0u);
        EXPECT_EQ(out.mEffects[0].GetObjectName(), Binary("Mesh"));
        EXPECT_EQ(out.mEffects[1].GetObjectName(), Binary("ScenePreZ"));
        EXPECT_EQ(out.mEffects[2].GetObjectName(), Binary(r.gbuffer));
        EXPECT_EQ(out.mEffects[5].GetObjectName(), Binary(r.shadow));
        EXPECT_EQ(out.mEffects[6].GetObjectName(), Binary(r.velocity));
        EXPECT_EQ(out.mEffects[7].GetObjectName(), Binary(r.glow));
        for (int slot : {3, 4, 8}) EXPECT_EQ(out.mEffects[slot].GetObjectName(), marker) << slot;
        EXPECT_EQ(out.mDirty & RenderObject_Mesh::eDirtyEffects, 0u);
    }
}

TEST_F(MeshDrawSetupTest, FeatureWordFollowsTexturesFlagsAndSceneSettings) {
    using SetFn = std::function<void(D3DMeshTriangleSet&)>;
    auto kinds = [](std::vector<int> ks) { return [ks](D3DMeshTriangleSet& s) { for (int k : ks) s.mTxIndex[k] = 0; }; };
    const struct {
        const char* what;
        SetFn fill;
        bool deformable;
        uint32_t features;
    } rows[] = {
        {"toon by kind 8", kinds({8}), false, 0x2000},
        {"toon env lighting", [](auto& s) { s.mFlags.Set(0x2 | 0x4); }, false, 0x4000},
        {"toon env with shades", [](auto& s) { s.mFlags.Set(0x2 | 0x4); s.mToonShades = 3; }, false, 0x2000},
        {"camera-space UVs", [](auto& s) { s.mUVGenMode = 1; }, false, 0x8000},
        {"light map", kinds({1}), false, 0x10},
        {"light map and static shadow", kinds({1, 10}), false, 0x810},
        {"static shadow alone", kinds({10}), false, 0},
        {"vertex colour", [](auto& s) { s.mFlags.Set(0x20000); }, false, 0x400},
        {"palette, deformable", [](auto& s) { s.mBonePaletteIndex = 0; }, true, 0x1},
        {"one-bone skinning", [](auto& s) { s.mLocalTransformPaletteIndex = 0; s.mFlags.Set(0x1000000); }, true, 0x3},
        {"palette, rigid", [](auto& s) { s.mBonePaletteIndex = 0; }, false, 0},
        {"deformable, no palette", [](auto&) {}, true, 0},
        {"normal map", kinds({2}), false, 0x4},
        {"env map, not reflective", kinds({3}), false, 0},
        {"env map, reflective", [](auto& s) { s.mTxIndex[3] = 0; s.mfReflectivity = 0.5f; }, false, 0x20},
        {"subsurface", [](auto& s) { s.mTxIndex[2] = 0; s.mSubsurfaceScateringRadius = 0.1f; }, false, 0x44},
        {"subsurface lost to a light map",
         [](auto& s) { s.mTxIndex[2] = s.mTxIndex[1] = 0; s.mSubsurfaceScateringRadius = 0.1f; }, false, 0x14},
        {"detail alone", kinds({4}), false, 0x80},
        {"detail bump", kinds({4, 5, 2}), false, 0x184},
        {"detail flags", [](auto& s) { s.mTxIndex[4] = 0; s.mFlags.Set(0x80000 | 0x800000); }, false, 0x41080},
        {"detail flags without detail", [](auto& s) { s.mTxIndex[5] = 0; s.mFlags.Set(0x80000 | 0x800000); }, false, 0},
        {"outline", [](auto& s) { s.mFlags.Set(0x200000); }, false, 0x200},
        {"outline 2 wins", [](auto& s) { s.mFlags.Set(0x300000); }, false, 0},
        {"specular colour, reflective", [](auto& s) { s.mTxIndex[6] = 0; s.mfReflectivity = 0.02f; }, false, 0x8},
        {"specular colour, not reflective", [](auto& s) { s.mTxIndex[6] = 0; s.mfReflectivity = 0.01f; }, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        D3DMeshTriangleSet set = DiffuseSet();
        r.fill(set);
        EXPECT_EQ(Select(set, r.deformable).mFeatures, r.features);
    }

    // Colour correction: the object's switch with the scene's, or the scene's tone map.
    mObject->mbFXColorActive = true;
    EXPECT_EQ(Select(DiffuseSet()).mFeatures, 0u);
    mRoom->mRenderSettings.mbFXColorEnabled = true;
    EXPECT_EQ(Select(DiffuseSet()).mFeatures, 0x10000u);
    mObject->mbFXColorActive = false;
    mRoom->mRenderSettings.mbTonemapEnabled = true;
    RenderTriangleSetInstance toned = Select(DiffuseSet());
    EXPECT_EQ(toned.mFeatures, 0x30000u);
    // Each type is named with the features it supports.
    EXPECT_EQ(toned.mEffects[0].GetObjectName(), Binary("Mesh", "_CC_TONE_QHi"));
    EXPECT_EQ(toned.mEffects[1].GetObjectName(), Binary("ScenePreZ"));
}

TEST_F(MeshDrawSetupTest, OptionalSlotsAndQualityLimits) {
    const Symbol marker = Binary("Movie");
    D3DMeshTriangleSet subsurface = DiffuseSet();
    subsurface.mTxIndex[2] = 0;
    subsurface.mSubsurfaceScateringRadius = 0.1f;
    subsurface.mFlags.Set(0x100000);
    RenderTriangleSetInstance high = Select(subsurface);
    EXPECT_EQ(high.mEffects[3].GetObjectName(), Binary("SceneToonOutline2", "_QHi"));
    EXPECT_EQ(high.mEffects[4].GetObjectName(), Binary("SceneToonOutline2_GBuffer"));
    EXPECT_EQ(high.mEffects[8].GetObjectName(), Binary("DynamicLightMap", "_BMP_QHi"));

    D3DMeshTriangleSet outline = DiffuseSet();
    outline.mFlags.Set(0x200000);
    RenderTriangleSetInstance first = Select(outline);
    EXPECT_EQ(first.mEffects[3].GetObjectName(), Binary("SceneToonOutline"));
    EXPECT_EQ(first.mEffects[4].GetObjectName(), marker);

    // Not subsurface at another object quality: slot 8 kept.
    mObject->mEffectQuality = 1;
    EXPECT_EQ(Select(subsurface).mEffects[8].GetObjectName(), marker);

    // At low quality the types without a low binary are stored empty.
    mObject->mEffectQuality = 0;
    ASSERT_EQ(SetEffectQuality(eEffectQuality_Low), eEffectQuality_Low);
    RenderTriangleSetInstance low = Select(subsurface);
    for (int slot : {2, 4, 6, 7, 8}) EXPECT_TRUE(low.mEffects[slot].IsEmpty()) << slot;
    for (int slot : {0, 1, 3, 5}) EXPECT_FALSE(low.mEffects[slot].IsEmpty()) << slot;
    EXPECT_EQ(MeshRenderObject::GetTriangleSetEffect(low.mEffects, 2, 0), nullptr);
}

TEST_F(MeshDrawSetupTest, DrawSetUpPicksTheArrayAndRanges) {
    K3VertexArray* arrays[4];
    char storage[4];
    for (int i = 0; i < 4; ++i) arrays[i] = reinterpret_cast<K3VertexArray*>(&storage[i]);
    const struct {
        bool vertexAnimationFlag, positionsAnimated, zeroVertexAlpha, constantAlpha;
        int array;
    } rows[] = {
        {false, false, false, false, 0}, {false, false, true, true, 1}, {false, false, true, false, 0},
        {false, false, false, true, 0},  {true, true, false, false, 2}, {true, true, true, true, 3},
        {true, false, false, false, 0},  {false, true, false, false, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.array);
        RenderMeshInstance instance;
        for (int i = 0; i < 4; ++i) instance.mVertexArrays[i] = arrays[i];
        instance.mbPositionsAnimated = r.positionsAnimated;
        D3DMesh mesh;
        if (r.zeroVertexAlpha) mesh.mFlags.Set(D3DMesh::eHasZeroVertexAlpha);
        mObject->mbConstantAlpha = r.constantAlpha;
        D3DMeshTriangleSet set;
        if (r.vertexAnimationFlag) set.mFlags.Set(D3DMeshTriangleSet::eFlagVertexAnimation);
        RenderInstance draw;
        MeshRenderObject::SetupTriangleSetDraw(*mObject, draw, instance, mesh, set);
        EXPECT_EQ(draw.mpVertexArray, arrays[r.array]);
        EXPECT_EQ(draw.mpDrawRanges, nullptr); // no primitives, no strips
    }

    // Strips [0, 10, 25] beside a list of 7 primitives; ranges come newest first. A pair
    // closer than two indices adds nothing.
    RenderMeshInstance instance;
    D3DMesh mesh;
    D3DMeshTriangleSet set;
    set.mMinVertIndex = 4, set.mMaxVertIndex = 90, set.mStartIndex = 30, set.mNumPrimitives = 7;
    for (uint16_t s : {0, 10, 25, 26}) set.mTriStrips.PushBack(s);
    RenderInstance draw;
    MeshRenderObject::SetupTriangleSetDraw(*mObject, draw, instance, mesh, set);
    EXPECT_EQ(draw.mMinVertex, 4);
    EXPECT_EQ(draw.mMaxVertex, 90);
    std::vector<std::vector<int>> ranges;
    for (RenderDrawRange* r = draw.mpDrawRanges; r; r = r->mpNext)
        ranges.insert(ranges.begin(), {r->mPrimitiveType, r->mStart, r->mPrimitiveCount});
    EXPECT_EQ(ranges, (std::vector<std::vector<int>>{{4, 30, 7}, {5, 0, 8}, {5, 10, 13}}));
}

TEST_F(MeshDrawSetupTest, LocalTransformPalettesFaceTheCameraFromTheirAnchor) {
    Camera camera;
    camera.mTransform.mRot = Quaternion(0.0f, 0.3826834f, 0.0f, 0.9238795f); // 45 degrees about y
    const Quaternion q(0.0f, 0.0f, 0.7071068f, 0.7071068f);                  // 90 degrees about z
    const Vector3 t(5, 6, 7);
    mObject->mWorldTransform = Transform(q, t);
    Matrix4 world;
    MatrixRotationTranslation(world, q, t);

    D3DMesh mesh;
    EXPECT_EQ(MeshRenderObject::BuildLocalTransformPalettes(*mObject, mesh, &camera), nullptr);

    mesh.mFlags.Set(0x20000000);
    DCArray<D3DMeshLocalTransformEntry>& palette = *mesh.mLocalTransformPalettes.PushBack({});
    const Quaternion ignored(0.6f, 0.0f, 0.0f, 0.8f);
    for (int32_t type : {1, 0, 7}) {
        D3DMeshLocalTransformEntry* e = palette.PushBack({});
        e->mTransform = Transform(ignored, Vector3(1, 2, 3));
        e->mCameraFacingType = type;
    }
    ASSERT_TRUE(ThreadScratch::CreateDefault());
    ThreadScratch::ScopedMark mark;
    Matrix4** palettes = MeshRenderObject::BuildLocalTransformPalettes(*mObject, mesh, &camera);
    ASSERT_NE(palettes, nullptr);
    const Vector3 anchor = QuaternionRotateVector(Vector3(1, 2, 3), q) + t;
    Matrix4 anchorMatrix, own;
    MatrixTranslation(anchorMatrix, anchor);
    MatrixRotationTranslation(own, ignored, Vector3(1, 2, 3));
    const Matrix4 expected[3] = {
        MatrixFacingCameraUpright(camera.mTransform.mRot) * anchorMatrix, // placed by the object: faces the camera
        anchorMatrix,                                                     // its facing bit missing: no turn
        own * world,                                                      // another type: its own transform
    };
    for (int i = 0; i < 3; ++i) {
        const Matrix4 placed = palettes[0][i] * world;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(placed.m[r][c], expected[i].m[r][c], 1e-4f) << i << " " << r << c;
    }
}

} // namespace
