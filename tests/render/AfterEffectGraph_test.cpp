// The after-effect descriptor graph, the requests a scene makes and the chains built from them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/ScreenTargets.h"
#include "scene/Camera.h"
#include "scene/support/ModuleWorld.h"
#include "renderdevice/support/FakeDeviceRig.h"

namespace {

int32_t AfterEffectGraphType(const char* name) {
    const int32_t type = AfterEffectTypeByName(name);
    EXPECT_GE(type, 0) << name;
    return type;
}

std::vector<int32_t> AfterEffectGraphTypes(std::initializer_list<const char*> names) {
    std::vector<int32_t> out;
    for (const char* name : names) out.push_back(AfterEffectGraphType(name));
    return out;
}

// A node and its children as "name(child, child)".
std::string AfterEffectGraphTree(const AfterEffectChainNode* node) {
    std::string text = GetEffectTypeInfo(node->mpDescriptor->mEffectType)->mpName;
    if (node->mChildren.empty()) return text;
    text += "(";
    for (size_t i = 0; i < node->mChildren.size(); ++i) {
        if (i) text += ", ";
        text += AfterEffectGraphTree(node->mChildren[i]);
    }
    return text + ")";
}

std::vector<std::string> AfterEffectGraphRoots(bool post) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < GetAfterEffectRootCount(post); ++i)
        out.push_back(AfterEffectGraphTree(GetAfterEffectRoot(post, i)));
    return out;
}

int AfterEffectGraphLines(const std::string& text) {
    int n = 0;
    for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
        if (GetEngineConsole()->GetLine(i).mText.find(text.c_str()) != String::npos) ++n;
    return n;
}

class AfterEffectGraphTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!GetEngineConsole()) {
            ASSERT_TRUE(CreateEngineConsole(false));
            mOwnConsole = true;
        }
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        ASSERT_TRUE(CreateAfterEffectGraph());
    }
    void TearDown() override {
        ReleaseAfterEffectGraph();
        ResetAfterEffectReportsForTest();
        ResetAfterEffectStateForTest();
        if (mOwnConsole) DestroyEngineConsole();
    }
    bool mOwnConsole = false;
};

TEST_F(AfterEffectGraphTest, DescriptorsFollowTheTableAndTheFirstProducerWins) {
    const std::vector<int32_t> order = AfterEffectGraphTypes(
        {"FX_GaussianBlurX1", "FX_GaussianBlurX2", "FX_GaussianBlurX3", "FX_GaussianBlurX4", "FX_DepthOfField",
         "FX_Glow", "FX_DimSelection", "FX_Levels", "FX_SMAA_EdgeDetect", "FX_SMAA_BlendWeight", "FX_SMAA_Final",
         "FX_FXAA", "FX_Copy", "FX_RadialBlur", "FX_MotionBlur", "FX_SSAO", "FX_OcclusionUpSample",
         "FX_OcclusionFilter", "FX_DownSampleDepth", "FX_CreateLinearDepth"});
    ASSERT_EQ(GetAfterEffectDescriptorCount(), int32_t(order.size()));
    for (int32_t i = 0; i < GetAfterEffectDescriptorCount(); ++i) {
        const AfterEffectDescriptor* d = GetAfterEffectDescriptor(i);
        EXPECT_EQ(d->mEffectType, order[size_t(i)]) << i;
        EXPECT_EQ(d->mOutputs.size(), 1u) << i;
        EXPECT_EQ(d->mbWritesScene, d->mOutputs[0] == 0) << i;
        EXPECT_EQ(d->mbClearOutput, i == 8) << i; // only the edge detection clears
        EXPECT_EQ(d->mCachedQuality, 2) << i;
    }
    const AfterEffectDescriptor* dof = FindAfterEffect(AfterEffectGraphType("FX_DepthOfField"));
    ASSERT_NE(dof, nullptr);
    EXPECT_EQ(dof->mInputs, (std::vector<int32_t>{8, 0, 3, 2}));
    // Slot 0 has many writers: the first in table order answers; slot 16 too (up-sample).
    struct Case {
        int32_t slot;
        const char* producer;
    } cases[] = {{0, "FX_DepthOfField"}, {2, "FX_GaussianBlurX1"}, {5, "FX_GaussianBlurX4"},
                 {16, "FX_OcclusionUpSample"}, {13, "FX_SMAA_BlendWeight"}, {9, "FX_CreateLinearDepth"}};
    for (const Case& c : cases) {
        ASSERT_NE(FindAfterEffectProducing(c.slot), nullptr) << c.slot;
        EXPECT_EQ(FindAfterEffectProducing(c.slot)->mEffectType, AfterEffectGraphType(c.producer)) << c.slot;
    }
    EXPECT_EQ(FindAfterEffectProducing(7), nullptr);
    EXPECT_EQ(FindAfterEffect(AfterEffectGraphType("FX_Null")), nullptr);

    // A second creation starts over: same count, no requests or roots kept.
    ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_Copy"), false));
    ASSERT_TRUE(BuildAfterEffectChains());
    SetAfterEffectFlag(eAfterEffect_Glow, true);
    ASSERT_TRUE(CreateAfterEffectGraph());
    EXPECT_EQ(GetAfterEffectDescriptorCount(), int32_t(order.size()));
    EXPECT_EQ(GetAfterEffectRootCount(false), 0);
    EXPECT_TRUE(GetAfterEffectQueue(false).empty());
    EXPECT_EQ(GetAfterEffectFlags(), 0u);
}

TEST_F(AfterEffectGraphTest, ChainsResolveProducersOfNonBaseInputsInQueueOrder) {
    for (const char* name : {"FX_Glow", "FX_DepthOfField", "FX_SMAA_Final"})
        ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType(name), false));
    for (const char* name : {"FX_OcclusionUpSample", "FX_OcclusionFilter"})
        ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType(name), true));
    ASSERT_TRUE(BuildAfterEffectChains());
    EXPECT_EQ(AfterEffectGraphRoots(false),
              (std::vector<std::string>{
                  "FX_Glow(FX_GaussianBlurX4(FX_GaussianBlurX3(FX_GaussianBlurX2(FX_GaussianBlurX1))))",
                  "FX_DepthOfField(FX_GaussianBlurX2(FX_GaussianBlurX1), FX_GaussianBlurX1)",
                  "FX_SMAA_Final(FX_SMAA_BlendWeight(FX_SMAA_EdgeDetect))"}));
    // Slot 16 reads itself: its first producer is the up-sample, which reads ambient occlusion.
    EXPECT_EQ(AfterEffectGraphRoots(true),
              (std::vector<std::string>{"FX_OcclusionUpSample(FX_SSAO(FX_DownSampleDepth))",
                                        "FX_OcclusionFilter(FX_OcclusionUpSample(FX_SSAO(FX_DownSampleDepth)))"}));
    EXPECT_TRUE(GetAfterEffectQueue(false).empty());
    EXPECT_TRUE(GetAfterEffectQueue(true).empty());

    // Building again without requests leaves the chains empty; clearing forgets everything.
    ASSERT_TRUE(BuildAfterEffectChains());
    EXPECT_EQ(GetAfterEffectRootCount(false), 0);
    ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_Levels"), false));
    ClearAfterEffectChains();
    EXPECT_TRUE(GetAfterEffectQueue(false).empty());
    EXPECT_FALSE(RequestAfterEffect(AfterEffectGraphType("FX_Null"), false));
}

TEST_F(AfterEffectGraphTest, AChainThatCannotBeBuiltKeepsItsRequestsAndIsReportedOnce) {
    // Without the blend weights nobody writes slot 13: the final anti-aliasing cannot be built.
    ReleaseAfterEffectGraph();
    ASSERT_TRUE(CreateAfterEffectGraph());
    ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_Levels"), false));
    ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_SMAA_Final"), false));
    ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_OcclusionFilter"), true));
    const_cast<AfterEffectDescriptor*>(FindAfterEffect(AfterEffectGraphType("FX_SMAA_BlendWeight")))->mOutputs = {15};
    const std::vector<int32_t> primary = GetAfterEffectQueue(false), post = GetAfterEffectQueue(true);

    for (int frame = 0; frame < 2; ++frame) {
        EXPECT_FALSE(BuildAfterEffectChains()) << frame;
        EXPECT_EQ(GetAfterEffectQueue(false), primary) << frame;
        // The post chain is not built when the primary one fails.
        EXPECT_EQ(GetAfterEffectQueue(true), post) << frame;
        EXPECT_EQ(GetAfterEffectRootCount(true), 0) << frame;
    }
    EXPECT_EQ(AfterEffectGraphLines("After effect FX_SMAA_Final"), 1);
    ClearAfterEffectChains();
    EXPECT_TRUE(GetAfterEffectQueue(false).empty());
    EXPECT_TRUE(GetAfterEffectQueue(true).empty());
    EXPECT_EQ(GetAfterEffectRootCount(false), 0);
    ASSERT_TRUE(BuildAfterEffectChains());

    // More roots than a chain holds: the rest stay queued.
    for (int i = 0; i < kAfterEffectMaxRoots + 1; ++i)
        ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_Copy"), false));
    EXPECT_FALSE(BuildAfterEffectChains());
    EXPECT_EQ(GetAfterEffectQueue(false).size(), size_t(kAfterEffectMaxRoots + 1));
    EXPECT_EQ(AfterEffectGraphLines("After effect FX_Copy"), 1);
}

// Requests a scene makes, on the fake device.
class AfterEffectQueueTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        Camera::RegisterModule();
        ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
        if (!GetEngineConsole()) {
            ASSERT_TRUE(CreateEngineConsole(false));
            mOwnConsole = true;
        }
        ResetAfterEffectStateForTest();
        ResetEffectSystemForTest();
        mRoom = MakeScene("room.scene");
        mRoom->SetActiveCamera(&mCamera);
    }
    void TearDown() override {
        ClearAfterEffectChains();
        ReleaseAfterEffectGraph();
        mRoom->SetActiveCamera(nullptr);
        rig.Stop();
        ResetEffectSystemForTest();
        ResetAfterEffectStateForTest();
        if (mOwnConsole) DestroyEngineConsole();
        ModuleWorld::TearDown();
    }
    bool StartDevice(bool intz) {
        plat::d3d9::FakeProfile profile = plat::d3d9::FakeProfile::Capable();
        if (!intz) profile.unsupportedFormats.insert(plat::d3d9::kFmtINTZ);
        if (!rig.Start(profile)) return false;
        return CreateAfterEffectGraph();
    }
    void SetAntiAliasing(bool on, int32_t type) {
        rig.prefs.SetKeyValue(Symbol("FX anti-aliasing"), on, true);
        rig.prefs.SetKeyValue(Symbol("FX anti-aliasing Type"), type, true);
        PropertySet::ProcessPendingChanges();
    }
    // Queues the frame's requests and builds the chains.
    void Queue() {
        QueueSceneAfterEffects(mRoom);
        QueueAntiAliasingAfterEffect();
        ASSERT_TRUE(BuildAfterEffectChains());
    }
    Scene* mRoom = nullptr;
    Camera mCamera;
    test::FakeDeviceRig rig;
    bool mOwnConsole = false;
};

TEST_F(AfterEffectQueueTest, HighQualityRequestsFollowTheCameraTheSceneAndTheSwitch) {
    ASSERT_TRUE(StartDevice(true));
    SetAntiAliasing(true, 0);
    mCamera.mbDOFEnabled = true;
    mCamera.mFXRadialBlurActive = true;
    mCamera.mFXMotionBlurActive = true;
    mRoom->mRenderSettings.mbLevelsEnabled = true;
    mRoom->mRenderSettings.mbAmbientOcclusionEnabled = true;
    Queue();
    EXPECT_EQ(GetAfterEffectCamera(), &mCamera);
    std::vector<std::string> roots = AfterEffectGraphRoots(false);
    for (std::string& r : roots) r = r.substr(0, r.find('('));
    EXPECT_EQ(roots, (std::vector<std::string>{"FX_Glow", "FX_DepthOfField", "FX_Levels", "FX_RadialBlur",
                                               "FX_MotionBlur", "FX_SMAA_Final"}));
    EXPECT_EQ(GetAfterEffectFlags(), uint32_t(eAfterEffect_Glow | eAfterEffect_DepthOfField | eAfterEffect_Levels |
                                              eAfterEffect_RadialBlur | eAfterEffect_MotionBlur |
                                              eAfterEffect_AntiAliasing));
    roots = AfterEffectGraphRoots(true);
    for (std::string& r : roots) r = r.substr(0, r.find('('));
    EXPECT_EQ(roots, (std::vector<std::string>{"FX_OcclusionUpSample", "FX_OcclusionFilter", "FX_CreateLinearDepth"}));
    ClearAfterEffectChains();
    EXPECT_EQ(GetAfterEffectCamera(), nullptr);

    // Dimming replaces glow; the switch off leaves levels and anti-aliasing (FXAA for type 1).
    SetSelectionDimAmount(0.5f);
    SetAntiAliasing(true, 1);
    Queue();
    EXPECT_EQ(GetAfterEffectRoot(false, 0)->mpDescriptor->mEffectType, AfterEffectGraphType("FX_DimSelection"));
    EXPECT_FALSE(TestAfterEffectFlag(eAfterEffect_Glow));
    EXPECT_TRUE(TestAfterEffectFlag(eAfterEffect_SelectionDim));
    EXPECT_EQ(GetAfterEffectRoot(false, GetAfterEffectRootCount(false) - 1)->mpDescriptor->mEffectType,
              AfterEffectGraphType("FX_FXAA"));
    ClearAfterEffectChains();
    SetAfterEffectsEnabled(false);
    Queue();
    roots = AfterEffectGraphRoots(false);
    EXPECT_EQ(roots, (std::vector<std::string>{"FX_Levels", "FX_FXAA"}));
    EXPECT_EQ(GetAfterEffectFlags(), uint32_t(eAfterEffect_Levels | eAfterEffect_AntiAliasing));
    EXPECT_EQ(AfterEffectGraphLines("After effect"), 0);
}

TEST_F(AfterEffectQueueTest, LowQualityKeepsOnlyLevelsAndTheAntiAliasingRoot) {
    struct Case {
        const char* what;
        bool intz, aa;
        int32_t aaType;
        bool cameraLevels, sceneLevels;
        std::vector<std::string> primary, post;
    } cases[] = {
        {"intz, aa type 0, camera levels", true, true, 0, true, false,
         {"FX_Levels", "FX_FXAA"}, {"FX_CreateLinearDepth"}},
        {"no intz, aa off, scene levels", false, false, 0, false, true, {"FX_Levels", "FX_Copy"}, {}},
        {"no levels", false, true, 1, false, false, {"FX_FXAA"}, {}},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(StartDevice(c.intz)) << c.what;
        ASSERT_EQ(SetEffectQuality(eEffectQuality_Low), eEffectQuality_Low);
        SetAntiAliasing(c.aa, c.aaType);
        SetSelectionDimAmount(1.0f);
        mCamera.mbDOFEnabled = mCamera.mFXRadialBlurActive = mCamera.mFXMotionBlurActive = true;
        mCamera.mFXLevelsActive = c.cameraLevels;
        mRoom->mRenderSettings.mbLevelsEnabled = c.sceneLevels;
        mRoom->mRenderSettings.mbAmbientOcclusionEnabled = true;
        Queue();
        EXPECT_EQ(AfterEffectGraphRoots(false), c.primary) << c.what;
        EXPECT_EQ(AfterEffectGraphRoots(true), c.post) << c.what;
        const uint32_t levels = c.cameraLevels || c.sceneLevels ? uint32_t(eAfterEffect_Levels) : 0u;
        EXPECT_EQ(GetAfterEffectFlags(), levels | eAfterEffect_AntiAliasing) << c.what;
        ClearAfterEffectChains();
        ReleaseAfterEffectGraph();
        rig.Stop();
        ResetEffectSystemForTest();
    }
}

TEST_F(AfterEffectQueueTest, TheDeviceMakesTheGraphAndARestartMakesItAgain) {
    ASSERT_TRUE(rig.Start());
    EXPECT_EQ(GetAfterEffectDescriptorCount(), 20);
    ASSERT_TRUE(RequestAfterEffect(AfterEffectGraphType("FX_Copy"), false));
    ASSERT_TRUE(BuildAfterEffectChains());

    RenderDevice::ShutdownForRestart();
    EXPECT_EQ(GetAfterEffectDescriptorCount(), 0);
    EXPECT_EQ(GetAfterEffectRootCount(false), 0);
    EXPECT_EQ(GetScreenTargetSlot(0), nullptr);
    EXPECT_FALSE(RequestAfterEffect(AfterEffectGraphType("FX_Copy"), false));

    RenderDevice::RestartAfterShutdown();
    EXPECT_EQ(GetAfterEffectDescriptorCount(), 20);
    EXPECT_NE(GetScreenTargetSlot(0), nullptr);
    Queue();
    EXPECT_EQ(AfterEffectGraphRoots(false).back(), "FX_Copy");

    ASSERT_TRUE(RenderDevice::Shutdown());
    EXPECT_EQ(GetAfterEffectDescriptorCount(), 0);
}

} // namespace
