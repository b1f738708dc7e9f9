// Running after-effect chains on the fake device: which effect draws which pass into which
// screen target, what it reads, and what a missing input or program leaves undrawn.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/RenderDevice.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "renderdevice/ScreenTargets.h"
#include "render/support/EffectFixture.h"
#include "renderdevice/support/ScreenTargetWhere.h"
#include "renderdevice/CameraHost.h"

using namespace effecttest;

namespace {

// Records every full-screen pass: "effect.pass>target", plus " r0=<where slot 0 reads>"
// for the blur and glow passes and " r16=<where>" for the occlusion filter.
class AfterEffectRunDriver final : public RenderEffectDriver {
public:
    int32_t GetPassCount(K3Effect& effect) override {
        const auto found = passes.find(GetEffectTypeInfo(effect.GetBinary()->GetEffectType())->mpName);
        return found == passes.end() ? 1 : found->second;
    }
    void BeginPass(K3Effect&, int32_t pass) override { current = pass; }
    void Draw(K3Effect& effect, const RenderInstance&) override {
        const std::string name = GetEffectTypeInfo(effect.GetBinary()->GetEffectType())->mpName;
        std::string line = name + "." + std::to_string(current) + ">" +
                           rendertest::ScreenTargetWhere(RenderDevice::GetCurrentColorTarget(0));
        if (name == "FX_GaussianBlurX1" || name == "FX_Glow")
            line += " r0=" + rendertest::ScreenTargetWhere(GetScreenTargetForRead(0));
        if (name == "FX_OcclusionFilter") line += " r16=" + rendertest::ScreenTargetWhere(GetScreenTargetForRead(16));
        draws.push_back(line);
    }
    void EndPass(K3Effect&) override {}
    void UnbindAll(K3Effect&) override {}
    void ForgetAppliedGroups() override {}

    std::map<std::string, int32_t> passes;
    std::vector<std::string> draws;
    int32_t current = 0;
};

const CameraHost kAfterEffectRunHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = 320;
        hh = 180;
    };
    return h;
}();

class AfterEffectRunTest : public EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        SetCameraHost(&kAfterEffectRunHost);
        ResetScreenTargets();
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        ASSERT_TRUE(CreateAfterEffectGraph());
        BuiltInRenderResources::Create();
        SetRenderEffectDriver(&mDriver);
        for (int32_t i = 0; i < GetAfterEffectDescriptorCount(); ++i) {
            const int32_t type = GetAfterEffectDescriptor(i)->mEffectType;
            if (type != AfterEffectTypeByName("FX_RadialBlur")) Put(type); // one without a program
        }
        ClearScreenTargetsWritten();
    }
    void TearDown() override {
        ClearAfterEffectChains();
        ReleaseAfterEffectGraph();
        ShutdownScreenTargets();
        SetRenderEffectDriver(nullptr);
        RewindRenderFrameHeap();
        BuiltInRenderResources::Release();
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        SetCameraHost(nullptr);
        EffectFixture::TearDown();
    }
    void Put(int32_t type) {
        K3EffectBinary b(type, 0, 0);
        b.AddData(NewTestEntry(ePlatform_PC, 0, 10));
        b.AddData(NewTestEntry(ePlatform_PC, eEffectVariance_Depth, 10)); // the blur of a depth-of-field chain
        const std::string name = std::string(GetEffectTypeInfo(type)->mpName) +
                                 EffectQualitySuffixText(GetEffectQuality()) + ".k3fxb";
        PutBinary(name.c_str(), b);
    }
    void Request(std::initializer_list<const char*> names, bool post = false) {
        for (const char* name : names) ASSERT_TRUE(RequestAfterEffect(AfterEffectTypeByName(name), post)) << name;
        ASSERT_TRUE(BuildAfterEffectChains());
    }
    static void Written(std::initializer_list<int32_t> slots) {
        for (int32_t slot : slots) {
            ASSERT_TRUE(EnsureScreenTarget(slot)) << slot;
            SetScreenTargetWritten(slot, true);
        }
    }
    bool Run(int32_t root, bool last = false) {
        bool writesScene = false;
        const bool ran = RunAfterEffectChainNode(root, last, writesScene);
        mWroteScene = writesScene;
        return ran;
    }

    AfterEffectRunDriver mDriver;
    bool mWroteScene = false;
};

TEST_F(AfterEffectRunTest, GlowRunsEachBlurLevelOnceTheFirstReadingTheGlowSource) {
    Request({"FX_Glow"});
    Written({0, 1, 7});
    ASSERT_TRUE(Run(0));
    EXPECT_TRUE(mWroteScene);
    EXPECT_EQ(mDriver.draws, (std::vector<std::string>{"FX_GaussianBlurX1.0>2 r0=7", "FX_GaussianBlurX2.0>3",
                                                       "FX_GaussianBlurX3.0>4", "FX_GaussianBlurX4.0>5",
                                                       "FX_Glow.0>0 r0=0"}));
    for (int32_t slot : {2, 3, 4, 5, 0}) EXPECT_TRUE(IsScreenTargetWritten(slot)) << slot;
    // Without the glow source written the glow draws nothing, not even its blur levels.
    ClearScreenTargetsWritten();
    Written({0, 1});
    mDriver.draws.clear();
    EXPECT_FALSE(Run(0));
    EXPECT_TRUE(mDriver.draws.empty());
}

TEST_F(AfterEffectRunTest, AChildWhoseOutputIsWrittenIsNotRunAgain) {
    // Depth of field reads slots 3 and 2: the second blur level runs the first, which the
    // second child then finds written.
    Request({"FX_DepthOfField", "FX_Levels", "FX_Copy"});
    Written({0, 1, 7, 8});
    ASSERT_TRUE(Run(0));
    ASSERT_TRUE(Run(1));
    ASSERT_TRUE(Run(2, true));
    EXPECT_EQ(mDriver.draws,
              (std::vector<std::string>{"FX_GaussianBlurX1.0>2 r0=0", "FX_GaussianBlurX2.0>3",
                                        "FX_DepthOfField.0>0", "FX_Levels.0>0", "FX_Copy.0>bb"}));
    EXPECT_TRUE(RenderDevice::IsBackBufferBound());
}

TEST_F(AfterEffectRunTest, AFailingNodeDrawsNothingAndTheNextRootsStillRun) {
    // Dimming reads slot 7, which no scene pass wrote; the radial blur has no program.
    Request({"FX_DimSelection", "FX_RadialBlur", "FX_Levels", "FX_FXAA"});
    Written({0, 1});
    for (int frame = 0; frame < 2; ++frame) {
        mDriver.draws.clear();
        EXPECT_FALSE(Run(0));
        EXPECT_FALSE(Run(1));
        EXPECT_TRUE(Run(2));
        EXPECT_TRUE(Run(3, true));
        EXPECT_EQ(mDriver.draws, (std::vector<std::string>{"FX_Levels.0>0", "FX_FXAA.0>bb"}));
    }
    // The missing program is named once per run, not once per frame.
    int named = 0;
    for (const SeenLine& line : RenderLines()) named += line.text.find("FX_RadialBlur") != std::string::npos;
    EXPECT_EQ(named, 1);
    bool writesScene = true;
    EXPECT_FALSE(RunAfterEffectChainNode(4, false, writesScene));
    EXPECT_FALSE(writesScene);
}

TEST_F(AfterEffectRunTest, OnePassIntoAPrimaryTwoPassesPingPongBackIntoIt) {
    // The edge detection writes slot 12 straight into its primary, cleared first.
    Request({"FX_SMAA_Final"});
    Written({0, 1});
    State().calls.clear();
    ASSERT_TRUE(Run(0));
    EXPECT_EQ(mDriver.draws, (std::vector<std::string>{"FX_SMAA_EdgeDetect.0>12", "FX_SMAA_BlendWeight.0>13",
                                                       "FX_SMAA_Final.0>0"}));
    EXPECT_EQ(State().CallsStartingWith("Clear").size(), 1u);

    // A two-pass filter of slot 16 reads the old content first and ends in the primary.
    mDriver.draws.clear();
    mDriver.passes["FX_OcclusionFilter"] = 2;
    Request({"FX_OcclusionFilter"}, true);
    EXPECT_FALSE(RunPostAfterEffect(AfterEffectTypeByName("FX_OcclusionFilter")));
    Written({16});
    ASSERT_TRUE(RunPostAfterEffect(AfterEffectTypeByName("FX_OcclusionFilter")));
    EXPECT_EQ(mDriver.draws,
              (std::vector<std::string>{"FX_OcclusionFilter.0>16' r16=16", "FX_OcclusionFilter.1>16 r16=16'"}));
    EXPECT_EQ(GetScreenTargetSlot(16)->mpSecondary, nullptr);
    EXPECT_FALSE(RunPostAfterEffect(AfterEffectTypeByName("FX_SSAO")));
}

} // namespace
