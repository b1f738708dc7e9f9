// Whole frames of the scene render driver on the fake device: which scene pass and which
// after effect draws into which target, in what order, and what is cleared.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "render/BuiltInRenderResources.h"
#include "render/EffectSystem.h"
#include "render/RenderFrameHeap.h"
#include "render/RenderInstanceLists.h"
#include "render/RenderTexture.h"
#include "render/SceneRenderDriver.h"
#include "render/support/EffectFixture.h"
#include "render/support/FakeDeviceRig.h"
#include "render/support/ScreenTargetWhere.h"
#include "scene/Camera.h"
#include "scene/CameraHost.h"
#include "scene/RenderObjectInterface.h"
#include "scene/support/ModuleWorld.h"

namespace {

// Pushes one instance into each pass it is asked for; the instance's sort key is the pass.
class SceneFrameProbe final : public RenderObjectInterface {
public:
    SceneFrameProbe(Scene* scene, std::string name) : RenderObjectInterface(scene), mName(std::move(name)) {}
    MetaClassDescription* GetMetaClassDescription() override { return nullptr; }
    void* GetConcreteObject() override { return this; }
    void AddToRenderLists(RenderPassContext& context) override {
        for (int32_t pass = 0; pass < RenderInstanceLists::kPassCount; ++pass) {
            if (!(context.mPassFlags & (1u << pass))) continue;
            RenderInstance* instance = NewRenderInstance();
            instance->mpEffect = &mEffect;
            instance->mSortKey = uint64_t(pass);
            context.mpLists->Push(pass, instance);
        }
    }
    std::string mName;
    K3Effect mEffect{nullptr};
};

// Records "scene.p<pass>><target>" for scene instances and "effect.<pass>><target>" for
// full-screen effects.
class SceneFrameDriver final : public RenderEffectDriver {
public:
    int32_t GetPassCount(K3Effect&) override { return 1; }
    void BeginPass(K3Effect&, int32_t pass) override { current = pass; }
    void Draw(K3Effect& effect, const RenderInstance& instance) override {
        std::string name;
        if (effect.GetBinary()) {
            name = std::string(GetEffectTypeInfo(effect.GetBinary()->GetEffectType())->mpName) + "." +
                   std::to_string(current);
        } else {
            const auto found = names.find(&effect);
            name = (found == names.end() ? "?" : found->second) + ".p" + std::to_string(instance.mSortKey);
        }
        const K3RenderTarget* bound = RenderDevice::GetCurrentColorTarget(0);
        draws.push_back(name + ">" + (bound && bound == texture ? "tex" : rendertest::ScreenTargetWhere(bound)));
    }
    void EndPass(K3Effect&) override {}
    void UnbindAll(K3Effect&) override {}
    void ForgetAppliedGroups() override {}

    std::map<const K3Effect*, std::string> names;
    const K3RenderTarget* texture = nullptr; // a render texture's target
    std::vector<std::string> draws;
    int32_t current = 0;
};

const CameraHost kSceneFrameHost = [] {
    CameraHost h;
    h.getRenderSize = [](int32_t& w, int32_t& hh) {
        w = 320;
        hh = 180;
    };
    return h;
}();

struct SceneFrameSeen {
    std::vector<Camera*> overlayCameras;
    Scene* watched = nullptr;       // a scene whose gathered instances the overlay step counts
    uint32_t watchedInstances = 0;
    K3Effect overlay{nullptr};
};
SceneFrameSeen gSceneFrameSeen;

void SceneFrameOverlays(RenderInstanceLists&, RenderInstanceLists& b, Camera* camera) {
    gSceneFrameSeen.overlayCameras.push_back(camera);
    if (RenderInstanceLists* lists = GetSceneRenderLists(gSceneFrameSeen.watched))
        gSceneFrameSeen.watchedInstances = lists->CountInstances(RenderInstanceLists::kAllPasses);
    RenderInstance* instance = NewRenderInstance();
    instance->mpEffect = &gSceneFrameSeen.overlay;
    instance->mSortKey = 4;
    b.Push(4, instance);
}

class SceneFrameTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        ::GetMetaClassDescription<effecttest::TestEffectEntry>();
        SetCameraHost(&kSceneFrameHost);
        ASSERT_TRUE(mRig.Start());
        SetCameraHost(&kSceneFrameHost);
        ResetScreenTargets();
        BuiltInRenderResources::Create();
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        ASSERT_TRUE(CreateAfterEffectGraph());
        ResetSceneRenderDriver();
        SetRenderEffectDriver(&mDriver);
        gSceneFrameSeen.overlayCameras.clear();
        gSceneFrameSeen.watched = nullptr;
        gSceneFrameSeen.watchedInstances = 0;
        mDriver.names[&gSceneFrameSeen.overlay] = "overlay";
        SceneRenderHooks hooks;
        hooks.gatherOverlays = &SceneFrameOverlays;
        SetSceneRenderHooks(&hooks);
        RenderDevice::SetClearColor(Color(0.0f, 0.0f, 1.0f, 1.0f));
        for (int32_t i = 0; i < GetAfterEffectDescriptorCount(); ++i) PutEffect(GetAfterEffectDescriptor(i)->mEffectType);
    }
    void TearDown() override {
        for (Scene* s : {mRoom, mHall, mCellar})
            if (s) s->SetActiveCamera(nullptr);
        mProbes.clear();
        SetSceneRenderHooks(nullptr);
        SetRenderEffectDriver(nullptr);
        ResetSceneRenderDriver();
        ClearAfterEffectChains();
        ReleaseAfterEffectGraph();
        ShutdownScreenTargets();
        RewindRenderFrameHeap();
        BuiltInRenderResources::Release();
        ResetAfterEffectStateForTest();
        ResetAfterEffectReportsForTest();
        SetEffectQuality(eEffectQuality_High);
        mRig.Stop();
        ModuleWorld::TearDown();
    }
    void PutEffect(int32_t type) {
        K3EffectBinary b(type, 0, 0);
        b.AddData(effecttest::NewTestEntry(ePlatform_PC, 0, 10));
        std::vector<uint8_t> bytes;
        ASSERT_EQ(effecttest::WriteBinary(b, bytes), eMetaOp_Succeed);
        mGame->Put(std::string(GetEffectTypeInfo(type)->mpName) + EffectQualitySuffixText(GetEffectQuality()) +
                       ".k3fxb",
                   bytes);
    }
    // A scene with a camera and one probe object named after it.
    Scene* Shown(const char* name, bool afterEffects, bool antiAliasing) {
        Scene* scene = MakeScene((std::string(name) + ".scene").c_str());
        scene->mRenderSettings.mbAfterEffectsEnabled = afterEffects;
        scene->mRenderSettings.mbAntiAliasing = antiAliasing;
        mCameras.push_back(std::make_unique<Camera>());
        scene->SetActiveCamera(mCameras.back().get());
        mProbes.push_back(std::make_unique<SceneFrameProbe>(scene, name));
        mDriver.names[&mProbes.back()->mEffect] = name;
        return scene;
    }
    std::vector<std::string> Clears() { return mRig.State().CallsStartingWith("Clear"); }

    test::FakeDeviceRig mRig;
    SceneFrameDriver mDriver;
    std::vector<std::unique_ptr<Camera>> mCameras;
    std::vector<std::unique_ptr<SceneFrameProbe>> mProbes;
    Scene* mRoom = nullptr;
    Scene* mHall = nullptr;
    Scene* mCellar = nullptr;
};

TEST_F(SceneFrameTest, WithoutAVisibleSceneTheBackBufferIsClearedAndOnlyOverlaysDrawn) {
    mRoom = Shown("room", true, false);
    mRoom->SetHidden(true);
    mRig.State().calls.clear();
    EXPECT_TRUE(RenderAllScenes(1.0f / 30.0f));
    EXPECT_EQ(mDriver.draws, std::vector<std::string>{"overlay.p4>bb"});
    EXPECT_EQ(Clears(), std::vector<std::string>{"Clear 7 0xFF0000FF 1 0"});
    EXPECT_EQ(gSceneFrameSeen.overlayCameras, std::vector<Camera*>{nullptr});
    EXPECT_EQ(GetLastSceneRenderMainMask(), 0u);
    const std::vector<std::string> scene = mRig.State().CallsStartingWith("EndScene");
    EXPECT_EQ(scene.size(), 1u);
}

TEST_F(SceneFrameTest, ScenesWithoutAfterEffectsAreLayeredKeepingColour) {
    mRoom = Shown("room", false, false);
    mHall = Shown("hall", false, false);
    mRig.State().calls.clear();
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(mDriver.draws, (std::vector<std::string>{"room.p1>bb", "room.p3>bb", "room.p4>bb", "hall.p1>bb",
                                                       "hall.p3>bb", "hall.p4>bb", "overlay.p4>bb"}));
    // The back buffer once whole, then the second scene's depth and stencil only.
    EXPECT_EQ(Clears(), (std::vector<std::string>{"Clear 7 0xFF0000FF 1 0", "Clear 6 0x00000000 1 0"}));
    EXPECT_EQ(gSceneFrameSeen.overlayCameras, std::vector<Camera*>{mRoom->GetActiveCamera()});
}

TEST_F(SceneFrameTest, TheMainSceneDrawsItsGroupsAndAntiAliasingCoversTheScenesThatAskForIt) {
    ASSERT_EQ(GetEffectQuality(), eEffectQuality_High);
    mRoom = Shown("room", true, false);
    Scene* attic = Shown("attic", true, false); // a second scene with after effects
    mHall = Shown("hall", false, true);
    mCellar = Shown("cellar", false, false);
    gSceneFrameSeen.watched = attic;
    mRoom->GetActiveCamera()->mFXMotionBlurActive = true;
    const bool intz = RenderDevice::HasCap(eRenderCap_INTZ);
    RenderAllScenes(1.0f / 30.0f);
    std::vector<std::string> want = {"room.p0>8"};
    if (intz) want.push_back("FX_CreateLinearDepth.0>9");
    for (const char* d : {"room.p2>14", "room.p6>7", "room.p8>7", "room.p3>0", "room.p4>0",
                          // the glow, on slot 0's second target, then the scene that asks for
                          // anti-aliasing over it
                          "FX_GaussianBlurX1.0>2", "FX_GaussianBlurX2.0>3", "FX_GaussianBlurX3.0>4",
                          "FX_GaussianBlurX4.0>5", "FX_Glow.0>0'", "hall.p1>0'", "hall.p3>0'", "hall.p4>0'",
                          // the anti-aliasing root (a copy: anti-aliasing is off), then the rest
                          "FX_Copy.0>bb", "cellar.p1>bb", "cellar.p3>bb", "cellar.p4>bb", "overlay.p4>bb"})
        want.push_back(d);
    EXPECT_EQ(mDriver.draws, want);
    EXPECT_TRUE(DidLastSceneRenderDrawGroups());
    // A new camera is not stable: no motion blur and no velocity pass this frame.
    EXPECT_EQ(GetLastSceneRenderMainMask(), 25u | 0x4 | 0x140);
    EXPECT_GT(gSceneFrameSeen.watchedInstances, 0u); // gathered, never drawn
    EXPECT_EQ(GetSceneRenderLists(attic), nullptr); // the frame's lists are gone
}

TEST_F(SceneFrameTest, WithoutAMainSceneAnAntiAliasedSceneGoesThroughSlotZeroFirst) {
    mRoom = Shown("room", false, true);
    mHall = Shown("hall", false, false);
    mRig.State().calls.clear();
    RenderAllScenes(1.0f / 30.0f);
    // The room lands in slot 0; the anti-aliasing root brings it to the back buffer before
    // the hall, which is drawn over it there.
    EXPECT_EQ(mDriver.draws, (std::vector<std::string>{"room.p1>0", "room.p3>0", "room.p4>0", "FX_Copy.0>bb",
                                                       "hall.p1>bb", "hall.p3>bb", "hall.p4>bb", "overlay.p4>bb"}));
    EXPECT_EQ(Clears(), (std::vector<std::string>{"Clear 7 0xFF0000FF 1 0", "Clear 7 0xFF0000FF 1 0",
                                                  "Clear 6 0x00000000 1 0"}));
}

TEST_F(SceneFrameTest, MotionBlurWaitsTenFramesAfterAnUnstableCamera) {
    mRoom = Shown("room", true, false);
    mRoom->GetActiveCamera()->mFXMotionBlurActive = true;
    std::vector<bool> velocity, blurred;
    for (int frame = 0; frame < 12; ++frame) {
        mDriver.draws.clear();
        RenderAllScenes(1.0f / 30.0f);
        velocity.push_back((GetLastSceneRenderMainMask() & 0x20) != 0);
        bool blur = false;
        for (const std::string& d : mDriver.draws) blur |= d.rfind("FX_MotionBlur", 0) == 0;
        blurred.push_back(blur);
    }
    const std::vector<bool> want = {false, false, false, false, false, false,
                                    false, false, false, false, true,  true};
    EXPECT_EQ(velocity, want);
    EXPECT_EQ(blurred, want);
}

TEST_F(SceneFrameTest, RenderTexturesOfHiddenScenesAreGatheredAndDrawnFirst) {
    Camera::RegisterModule();
    ASSERT_TRUE(Camera::CreateModuleProperties(Ptr<ResourceConcreteLocation>(mGame)));
    mHall = Shown("hall", false, false);
    mHall->SetHidden(true);
    ASSERT_TRUE(mHall->CreateAgent("cam_tv", ModuleClass("cls_cam.prop", eModuleFile_Camera), Vector3(),
                                   Quaternion(), false));
    mRoom = Shown("room", false, false);
    RenderTexture texture;
    texture.SetSceneName(Symbol("hall.scene"));
    texture.SetCameraName(Symbol("cam_tv"));
    texture.Prepare(mRoom);
    ASSERT_NE(texture.GetTarget(), nullptr);
    mDriver.texture = texture.GetTarget();
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(mDriver.draws, (std::vector<std::string>{"hall.p3>tex", "hall.p4>tex", "room.p1>bb", "room.p3>bb",
                                                       "room.p4>bb", "overlay.p4>bb"}));
    EXPECT_EQ(texture.GetTarget(), nullptr); // given back at the end of the frame
}

TEST_F(SceneFrameTest, DimmingAndLowQualityChangeTheMainSceneMask) {
    mRoom = Shown("room", true, false);
    SetSelectionDimAmount(0.5f);
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(GetLastSceneRenderMainMask(), 25u | 0x4 | 0x200);
    for (const std::string& d : mDriver.draws) EXPECT_EQ(d.find(".p9"), std::string::npos) << d;

    // Low quality: groups 0 to 3 draw nothing; the scene lands in slot 0 for the copy.
    SetEffectQuality(eEffectQuality_Low);
    for (int32_t i = 0; i < GetAfterEffectDescriptorCount(); ++i) PutEffect(GetAfterEffectDescriptor(i)->mEffectType);
    mDriver.draws.clear();
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(GetLastSceneRenderMainMask(), 26u);
    EXPECT_EQ(mDriver.draws,
              (std::vector<std::string>{"room.p3>0", "room.p4>0", "FX_Copy.0>bb", "overlay.p4>bb"}));
}

} // namespace
