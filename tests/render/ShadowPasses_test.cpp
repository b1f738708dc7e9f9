// The frame's shadow passes as records: which lights and casters make passes and jobs, the
// cascade splits and their order and stencil clears, passes dropped before their maps, the
// light cameras' depth range, the maps' size, clear and viewport, the cell vertices and
// the layer stencil quads.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/LinearHeap.h"
#include "core/Quaternion.h"
#include "core/ThreadScratch.h"
#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/ScreenTargets.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderFrameHeap.h"
#include "render/ShadowPasses.h"
#include "render/support/ShadowPassWorld.h"
#include "scene/Camera.h"
#include "scene/LightInstance.h"
#include "scene/Scene.h"

namespace {

std::vector<std::string> ShadowPassesRenderLines() {
    std::vector<std::string> lines;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        if (GetEngineConsole()->GetLine(i).mChannel == "Render")
            lines.emplace_back(GetEngineConsole()->GetLine(i).mText.c_str());
    return lines;
}

using ShadowPassesTest = shadowpasstest::ShadowPassWorld;

using shadowpasstest::kShadowDown;

TEST_F(ShadowPassesTest, WithoutCastersNoPassAndNoJob) {
    Floor();
    Caster("ghost", Vector3(0, 0.5f, 10))->mbCastShadows = false;
    for (int32_t kind : {LightType::eDirectionalShadows, LightType::eDirectionalSceneShadows}) {
        LightInstance* light = Light(kind == 3 ? "sun3" : "sun9", kind, kShadowDown);
        ShadowPassList list;
        BuildShadowPasses(mRoom, list);
        EXPECT_EQ(list.mCount, 0) << kind;
        EXPECT_EQ(list.mJobCount, 0) << kind;
        EXPECT_EQ(list.mpScene, nullptr) << kind;
        PrepareShadowPasses(list, true);
        light->mbTurnedOn = false;
    }
    EXPECT_EQ(ShadowCasterJobQueue::GetRunningCount(), 0);
}

TEST_F(ShadowPassesTest, ThreeCastersUnderADirectionalShadowsLightGiveThreePassesMapsAndJobs) {
    Floor();
    RenderObject_Mesh* casters[] = {Caster("a", Vector3(-2, 0, 10)), Caster("b", Vector3(0, 0, 12)),
                                    Caster("c", Vector3(2, 0, 14))};
    LightInstance* light = Light("sun", LightType::eDirectionalShadows, kShadowDown);
    for (RenderObject_Mesh* c : casters) ASSERT_TRUE(MeshRenderObject::IsLitBy(*c, light));

    ShadowPassList list;
    BuildShadowPasses(mRoom, list);
    ASSERT_EQ(list.mCount, 3);
    EXPECT_EQ(list.mJobCount, 3);
    EXPECT_EQ(list.mpScene, mRoom);
    EXPECT_EQ(list.mShadowMapSize, 1024);
    const int32_t directional = AfterEffectTypeByName("DirectionalLightShadow");
    for (ShadowPass* p : Passes(list)) {
        EXPECT_EQ(p->mEffectType, directional);
        EXPECT_EQ(p->mpLight, light);
        EXPECT_EQ(p->mLists.GetCount(7), 1u); // its own caster only
        EXPECT_FLOAT_EQ(p->mNear, 1.0f);
        EXPECT_FLOAT_EQ(p->mFar, 150.0f);
        EXPECT_FALSE(p->mbClearStencilAfter);
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_StencilFunc), uint32_t(eCompare_NotEqual));
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_StencilMask), 128u);
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_StencilWriteMask), 0u);
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_ZFunc), uint32_t(eCompare_LessEqual));
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_ZEnable), 1u);
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_CullMode), 0u);
        // The rest is the engine's default block: colour is written.
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_ColorWriteMask), 15u);
        EXPECT_EQ(p->mRenderState.GetField(eRenderState_SrcBlend), uint32_t(eBlend_One));
    }
    // Each result is its own: three grid results, each filled by its caster's job.
    EXPECT_NE(list.mpFirst->mpGridResult, list.mpLast->mpGridResult);

    mRig.State().calls.clear();
    PrepareShadowPasses(list, true);
    ASSERT_EQ(list.mCount, 3);
    std::vector<K3RenderTarget*> maps;
    for (ShadowPass* p : Passes(list)) {
        EXPECT_GT(p->mCellCount, 0);
        EXPECT_NE(p->mpCellGeometry, nullptr);
        ASSERT_NE(p->mpShadowMap, nullptr);
        EXPECT_EQ(p->mpShadowMap->GetWidth(), 1024);
        EXPECT_EQ(p->mpShadowMap->mKind, kShadowMapTargetKind);
        for (K3RenderTarget* m : maps) EXPECT_NE(m, p->mpShadowMap);
        maps.push_back(p->mpShadowMap);
    }
    // Each map: cleared to white, depth 1 and stencil 0, drawn inside a one-texel border.
    EXPECT_EQ(mRig.State().CallsStartingWith("SetViewport 1 1 1022 1022").size(), 3u);
    size_t whiteClears = 0;
    for (const std::string& c : mRig.State().CallsStartingWith("Clear "))
        whiteClears += c.find("0xFFFFFFFF 1 0") != std::string::npos;
    EXPECT_EQ(whiteClears, 3u);
}

TEST_F(ShadowPassesTest, MapsAre512AtLowEffectQuality) {
    Floor();
    Caster("a", Vector3(0, 0, 10));
    Light("sun", LightType::eDirectionalShadows, kShadowDown);
    ASSERT_EQ(SetEffectQuality(eEffectQuality_Low), eEffectQuality_Low);
    ShadowPassList list;
    BuildShadowPasses(mRoom, list);
    EXPECT_EQ(list.mShadowMapSize, 512);
    PrepareShadowPasses(list, true);
    ASSERT_EQ(list.mCount, 1);
    ASSERT_NE(list.mpFirst->mpShadowMap, nullptr);
    EXPECT_EQ(list.mpFirst->mpShadowMap->GetWidth(), 512);
    EXPECT_EQ(mRig.State().CallsStartingWith("SetViewport 1 1 510 510").size(), 1u);
}

// A caster behind the camera throws its shadow where the view does not reach: its pass
// has no cell and goes before a map is drawn for it.
TEST_F(ShadowPassesTest, APassWithNoCellIsRemovedBeforeItsMap) {
    Floor();
    Caster("seen", Vector3(0, 0, 10));
    Caster("behind", Vector3(0, 0, -10));
    Light("sun", LightType::eDirectionalShadows, Vector3(0, -1, -0.2f));
    ShadowPassList list;
    BuildShadowPasses(mRoom, list);
    ASSERT_EQ(list.mCount, 2);
    mRig.State().calls.clear();
    PrepareShadowPasses(list, true);
    ASSERT_EQ(list.mCount, 1);
    EXPECT_EQ(list.mpFirst, list.mpLast);
    EXPECT_NE(list.mpFirst->mpShadowMap, nullptr);
    EXPECT_EQ(mRig.State().CallsStartingWith("SetViewport 1 1 1022 1022").size(), 1u);
}

struct ShadowCascadeCase {
    bool depthBounds;
};

class ShadowCascadesTest : public ShadowPassesTest, public ::testing::WithParamInterface<ShadowCascadeCase> {
protected:
    void SetUp() override {
        plat::d3d9::FakeProfile profile = plat::d3d9::FakeProfile::Capable();
        if (!GetParam().depthBounds) profile.unsupportedFormats.insert(plat::d3d9::kFmtNVDB);
        StartWith(profile);
    }
};

// Three cascades over near 1 and a shadow distance of 100 (the view reaches 150): the
// splits blend even and logarithmic steps; each cascade reaches 0.5 % into the next. They
// are made and drawn farthest first. With depth bounds each is kept to its slice by the
// test; without, the farther two clear stencil bit 7 behind them instead.
TEST_P(ShadowCascadesTest, SplitsOrderAndStencilClears) {
    const bool bounds = GetParam().depthBounds;
    ASSERT_EQ(RenderDevice::HasCap(eRenderCap_DepthBounds), bounds);
    Floor();
    Caster("near", Vector3(0, 0, 10));
    Caster("mid", Vector3(1, 0, 35));
    Caster("far", Vector3(-1, 0, 70));
    Light("sun", LightType::eDirectionalSceneShadows, kShadowDown);
    ShadowPassList list;
    BuildShadowPasses(mRoom, list);
    EXPECT_EQ(list.mJobCount, 3);
    const std::vector<ShadowPass*> passes = Passes(list);
    ASSERT_EQ(passes.size(), 3u);
    const struct {
        float near, far;
    } slices[] = {{48.8177f, 100.0f}, {22.2566f, 49.0618f}, {1.0f, 22.3679f}};
    const int32_t cascade = AfterEffectTypeByName("CascadeLightShadow");
    for (size_t i = 0; i < 3; ++i) {
        const ShadowPass& p = *passes[i];
        EXPECT_NEAR(p.mNear, slices[i].near, 1e-3f) << i;
        EXPECT_NEAR(p.mFar, slices[i].far, 1e-3f) << i;
        EXPECT_EQ(p.mEffectType, cascade);
        // Every caster is offered; those outside the cascade's window are culled by its camera.
        EXPECT_GE(p.mLists.GetCount(7), 1u);
        EXPECT_LE(p.mLists.GetCount(7), 3u);
        EXPECT_EQ(p.mpGridResult, passes[0]->mpGridResult);
        EXPECT_EQ(p.mbClearStencilAfter, !bounds && i < 2) << i;
        EXPECT_EQ(p.mRenderState.GetField(eRenderState_DepthBoundsEnable), bounds ? 1u : 0u);
        if (bounds) {
            EXPECT_FLOAT_EQ(p.mDepthBoundsMin, mView.GetProjectedDepth(slices[i].near));
            EXPECT_FLOAT_EQ(p.mDepthBoundsMax, i == 0 ? 1.0f : mView.GetProjectedDepth(slices[i].far));
        } else {
            EXPECT_EQ(p.mDepthBoundsMin, 0.0f);
            EXPECT_EQ(p.mDepthBoundsMax, 1.0f);
        }
        EXPECT_LT(p.mpLightCamera->mOrthoNear, p.mpLightCamera->mOrthoFar);
    }
    PrepareShadowPasses(list, false);
}

INSTANTIATE_TEST_SUITE_P(DepthBounds, ShadowCascadesTest,
                         ::testing::Values(ShadowCascadeCase{true}, ShadowCascadeCase{false}),
                         [](const auto& info) { return info.param.depthBounds ? "With" : "Without"; });

// The splits divide by the near clip: without a positive near clip and a range beyond it
// there are no cascades (instead of NaN splits), reported once for the camera.
TEST_F(ShadowPassesTest, CascadesNeedAPositiveNearClipAndARangeBeyondIt) {
    float starts[kShadowMaxCascades], ends[kShadowMaxCascades];
    const struct {
        float near, far;
        bool ok;
    } cases[] = {{1.0f, 100.0f, true}, {0.0f, 100.0f, false}, {-1.0f, 100.0f, false},
                 {5.0f, 5.0f, false},  {5.0f, 2.0f, false},   {1.0f, INFINITY, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(ComputeShadowCascadeSplits(c.near, c.far, 3, starts, ends), c.ok) << c.near << ".." << c.far;
        if (!c.ok) continue;
        for (int32_t i = 0; i < 3; ++i) EXPECT_TRUE(std::isfinite(starts[i]) && std::isfinite(ends[i]));
    }

    ASSERT_TRUE(CreateEngineConsole(false));
    Floor();
    Caster("a", Vector3(0, 0, 10));
    LightInstance* light = Light("sun", LightType::eDirectionalSceneShadows, kShadowDown);
    {
        // A frame whose cascades split: a camera reported before may be reported again.
        ShadowPassList list;
        BuildShadowPasses(mRoom, list);
        EXPECT_GT(list.mCount, 0);
        PrepareShadowPasses(list, false);
        RewindRenderFrameHeap();
    }
    const struct {
        const char* what;
        float nearClip, shadowDistance;
    } bad[] = {{"near clip 0", 0.0f, 100.0f}, {"shadow distance before the near clip", 1.0f, 0.5f}};
    for (const auto& b : bad) {
        mView.mNearClip = b.nearClip;
        light->mShadowMaxDistance = b.shadowDistance;
        const size_t before = ShadowPassesRenderLines().size();
        for (int frame = 0; frame < 2; ++frame) {
            ShadowPassList list;
            BuildShadowPasses(mRoom, list);
            EXPECT_EQ(list.mCount, 0) << b.what;
            EXPECT_EQ(list.mJobCount, 0) << b.what;
            PrepareShadowPasses(list, true);
            RewindRenderFrameHeap();
        }
        // One report for the camera, not one per frame.
        const std::vector<std::string> lines = ShadowPassesRenderLines();
        EXPECT_EQ(lines.size() - before, b.nearClip == 0.0f ? 1u : 0u) << b.what;
    }
    ASSERT_FALSE(ShadowPassesRenderLines().empty());
    EXPECT_NE(ShadowPassesRenderLines().back().find("camera"), std::string::npos);
    DestroyEngineConsole();
}

// At low effect quality (with INTZ) the main scene's passes are built at the frame's start
// and each map is drawn where the scene projects them, between its passes 3 and 4.
TEST_F(ShadowPassesTest, TheFrameBuildsAndDrawsTheMainScenesPasses) {
    ResetScreenTargets();
    BuiltInRenderResources::Create();
    ResetAfterEffectStateForTest();
    ASSERT_TRUE(CreateAfterEffectGraph());
    ResetSceneRenderDriver();
    Floor();
    Caster("a", Vector3(0, 0, 10));
    Caster("b", Vector3(2, 0, 12));
    Light("sun", LightType::eDirectionalShadows, kShadowDown);
    mRoom->mRenderSettings.mbAfterEffectsEnabled = true;
    ASSERT_TRUE(mRoom->HasShadowLayers());
    ASSERT_EQ(SetEffectQuality(eEffectQuality_Low), eEffectQuality_Low);
    ASSERT_TRUE(RenderDevice::HasCap(eRenderCap_Shadows) && RenderDevice::HasCap(eRenderCap_INTZ));
    for (bool shadowLight : {true, false}) {
        if (!shadowLight) mRoom->GetLightInstances().GetHead()->mLightType.mLightType = LightType::eDirectional;
        mRoom->SetLightsDirty();
        mRig.State().calls.clear();
        EXPECT_TRUE(RenderAllScenes(1.0f / 30.0f));
        EXPECT_EQ(Calls("SetViewport 1 1 510 510"), shadowLight ? 2u : 0u) << shadowLight;
        EXPECT_EQ(ShadowCasterJobQueue::GetRunningCount(), 0);
    }
    ResetSceneRenderDriver();
    ClearAfterEffectChains();
    ReleaseAfterEffectGraph();
    ShutdownScreenTargets();
    BuiltInRenderResources::Release();
    ResetAfterEffectStateForTest();
}

// ---- light cameras

// A flat caster seen face on from above has no depth of its own: without the shadow-map
// depth capability its light camera still spans 5.0, with it the range stays as fitted.
TEST_F(ShadowPassesTest, AFlatCasterGetsAtLeastFiveOfLightDepthWithoutShadowMapDepth) {
    for (bool depthCap : {true, false}) {
        plat::d3d9::FakeProfile profile = plat::d3d9::FakeProfile::Capable();
        if (!depthCap) profile.unsupportedFormats.insert(plat::d3d9::kFmtD16);
        mRig.Stop();
        ASSERT_TRUE(mRig.Start(profile));
        ASSERT_EQ(RenderDevice::HasCap(eRenderCap_ShadowMapDepth), depthCap);
        ShadowCasterJob job;
        job.mCaster.mCentre = Vector3(3, 0, 4);
        const float x[2] = {2, 4}, z[2] = {3, 5};
        // Caster order: x from bit 2, y none, z from bits 0 and 1 around the face.
        const int zi[8] = {0, 1, 1, 0, 0, 1, 1, 0};
        for (int c = 0; c < 8; ++c) job.mCaster.mCorners[c] = Vector3(x[c >> 2], 0.0f, z[zi[c]]);
        Camera light;
        FitShadowCamera(job, Vector3(0, -1, 0), job.mCaster.mCorners, light, 1024);
        // The eye is 0.7 x |corner 0 - corner 7| back along the light.
        const float reach = 0.7f * std::sqrt(4.0f + 0.0f + 0.0f);
        EXPECT_NEAR(light.GetTransform().mTrans.y, reach, 1e-4f);
        EXPECT_TRUE(light.mbOrthographic);
        EXPECT_NEAR(light.mOrthoNear, reach, 1e-3f);
        if (depthCap) EXPECT_NEAR(light.mOrthoFar - light.mOrthoNear, 0.0f, 1e-3f);
        else EXPECT_FLOAT_EQ(light.mOrthoFar - light.mOrthoNear, kShadowMinDepthRange);
        EXPECT_EQ(light.mNearClip, light.mOrthoNear);
        EXPECT_EQ(light.mFarClip, light.mOrthoFar);
        // The window holds the caster, grown by at most a texel or so of a 1022 map.
        EXPECT_LT(light.mOrthoRight - light.mOrthoLeft, 2.0f * 1.01f);
        EXPECT_GE(light.mOrthoRight - light.mOrthoLeft, 2.0f);
    }
}

// ---- cell geometry

TEST(ShadowCellGeometry, VerticesFollowTheCellsCasterRectangles) {
    LinearHeap heap;
    Camera view;
    view.mNearClip = 1.0f, view.mFarClip = 100.0f, view.mHFOV = 60.0f, view.mAspectRatio = 16.0f / 9.0f;
    ShadowGrid grid;
    grid.Setup(&heap, 20, 10, &view);
    ShadowReceiverGrid receivers;
    ASSERT_TRUE(receivers.Init(&grid));
    ShadowGridResult result;
    ASSERT_TRUE(result.Init(&receivers, Vector3(0, -1, 0)));
    // Cell (3, 2) shadowed on its right half's upper half from depth 4; cell (7, 5) lies
    // beyond the range asked for; its rectangle beyond the cell is kept to the cell.
    ShadowCasterBounds& a = result.Cell(3, 2);
    a.mMinX = 0.25f, a.mMaxX = 0.75f, a.mMinY = 0.5f, a.mMaxY = 1.0f, a.mMinDepth = 4.0f, a.mMaxDepth = 6.0f;
    ShadowCasterBounds& b = result.Cell(7, 5);
    b.mMinX = -0.5f, b.mMaxX = 1.5f, b.mMinY = 0.0f, b.mMaxY = 1.0f, b.mMinDepth = 30.0f, b.mMaxDepth = 40.0f;
    ASSERT_EQ(result.CountCellsInDepthRange(5.0f, 20.0f), 1);

    float v[2 * 20];
    ASSERT_EQ(WriteShadowCellVertices(v, 2, result, view, 5.0f, 20.0f, 160, 90), 1);
    // x = (j + cx) 2/N - 1 - 1/W, y = (i + cy) 2/M - 1 + 1/H, u = (j + cx)/N, v = 1 - (i + cy)/M,
    // z the projected depth of max(4, 5).
    const float z = view.GetProjectedDepth(5.0f);
    const float expected[4][5] = {{-0.68125f, -0.5f + 1.0f / 90, z, 0.1625f, 0.75f},
                                  {-0.68125f, -0.4f + 1.0f / 90, z, 0.1625f, 0.70f},
                                  {-0.63125f, -0.4f + 1.0f / 90, z, 0.1875f, 0.70f},
                                  {-0.63125f, -0.5f + 1.0f / 90, z, 0.1875f, 0.75f}};
    for (int k = 0; k < 4; ++k)
        for (int c = 0; c < 5; ++c) EXPECT_NEAR(v[k * 5 + c], expected[k][c], 1e-5f) << k << ", " << c;

    ASSERT_EQ(WriteShadowCellVertices(v, 2, result, view, 1.0f, 100.0f, 160, 90), 2);
    EXPECT_NEAR(v[20 + 3], 7.0f / 20, 1e-6f); // clamped to the cell's left edge
    EXPECT_NEAR(v[20 + 10 + 3], 8.0f / 20, 1e-6f);
    EXPECT_NEAR(v[20 + 2], view.GetProjectedDepth(30.0f), 1e-6f);
}

// ---- layer stencil

// Layers 0 and 1 fit the limit of 2 channel bits; layers 2 and 3 are numbered in bits 2
// to 5. Each light's first quad also zeroes bit 7 where it fails.
TEST_F(ShadowPassesTest, LayerStencilQuads) {
    LightInstance* a = Light("a", LightType::eDirectionalShadows, kShadowDown);
    LightInstance* b = Light("b", LightType::eDirectionalShadows, kShadowDown);
    LightInstance* c = Light("c", LightType::eDirectionalShadows, kShadowDown);
    using Layer = std::set<Ptr<LightInstance>>;
    const std::vector<Layer> layers = {Layer{Ptr<LightInstance>(a)}, Layer{Ptr<LightInstance>(a), Ptr<LightInstance>(b)},
                                       Layer{Ptr<LightInstance>(b), Ptr<LightInstance>(c)}, Layer{Ptr<LightInstance>(a)}};
    struct Quad {
        uint32_t function, mask, reference;
        bool zeroOnFail;
    };
    const struct {
        LightInstance* light;
        std::vector<Quad> quads;
    } cases[] = {
        {a, {{eCompare_NotEqual, 0x3, 128, true}, {eCompare_Equal, 0x3C, (2u << 2) | 128, false}}},
        {b, {{eCompare_NotEqual, 0x2, 128, true}, {eCompare_Equal, 0x3C, (1u << 2) | 128, false}}},
        {c, {{eCompare_Equal, 0x3C, (1u << 2) | 128, true}}},
    };
    for (const auto& cs : cases)
        for (bool atDistance : {false, true}) {
            const std::vector<K3RenderStateBlock> states = GetShadowLayerStencilStates(layers, 2, cs.light, atDistance);
            ASSERT_EQ(states.size(), cs.quads.size());
            for (size_t i = 0; i < states.size(); ++i) {
                const K3RenderStateBlock& s = states[i];
                const Quad& q = cs.quads[i];
                EXPECT_EQ(s.GetField(eRenderState_StencilFunc), q.function) << i;
                EXPECT_EQ(s.GetField(eRenderState_StencilMask), q.mask) << i;
                EXPECT_EQ(s.GetField(eRenderState_StencilRef), q.reference) << i;
                EXPECT_EQ(s.GetField(eRenderState_StencilFail), q.zeroOnFail ? 1u : 0u) << i;
                EXPECT_EQ(s.GetField(eRenderState_StencilZFail), q.zeroOnFail ? 1u : 0u) << i;
                EXPECT_EQ(s.GetField(eRenderState_StencilPass), 2u); // replace
                EXPECT_EQ(s.GetField(eRenderState_StencilWriteMask), 128u);
                EXPECT_EQ(s.GetField(eRenderState_ColorWriteMask), 0u);
                EXPECT_EQ(s.GetField(eRenderState_ZWriteEnable), 0u);
                EXPECT_EQ(s.GetField(eRenderState_CullMode), 1u); // the default block's
                EXPECT_EQ(s.GetField(eRenderState_ZEnable), atDistance ? 1u : 0u);
                if (atDistance) {
                    EXPECT_EQ(s.GetField(eRenderState_ZFunc), uint32_t(eCompare_GreaterEqual));
                }
            }
        }
    // A limit beyond the layers: every layer is a bit of the mask.
    const std::vector<K3RenderStateBlock> all = GetShadowLayerStencilStates(layers, 6, a, false);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].GetField(eRenderState_StencilMask), 0xBu);
}

} // namespace
