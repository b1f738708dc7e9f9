// Whole frames of the scene render driver on the fake device: which scene pass and which
// after effect draws into which target, in what order, and what is cleared.
#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "render/AfterEffectGraph.h"
#include "render/AfterEffectState.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/RenderTexture.h"
#include "render/SceneRenderDriver.h"
#include "renderdevice/ScreenTargets.h"
#include "render/support/EffectFixture.h"
#include "renderdevice/support/FakeDeviceRig.h"
#include "renderdevice/support/ScreenTargetWhere.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/RenderObjectInterface.h"
#include "scene/Scene.h"
#include "scene/SceneRenderSeam.h"
#include "scene/support/ModuleWorld.h"
#include "stream/AsyncStreamManager.h"
#include "stream/DataStreamMemory.h"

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

// Every frame the main scene's camera values reach the after effects (a second scene with
// after effects publishes nothing), and each shown scene's dirty mask is cleared once it
// gathered, so the next change reaches its objects again.
TEST_F(SceneFrameTest, EachFramePublishesTheMainScenesPostEffectsAndClearsDirtyMasks) {
    mRoom = Shown("room", true, false);
    mHall = Shown("hall", true, false);
    mCellar = Shown("cellar", false, false);
    Camera& room = *mRoom->GetActiveCamera();
    room.mFXLevelsActive = true;
    room.mFXLevelsWhite = 0.3f;
    room.mFXRadialBlurActive = true;
    room.mFXRadialBlurIntensity = 0.7f;
    mHall->GetActiveCamera()->mFXLevelsActive = true;
    mHall->GetActiveCamera()->mFXLevelsWhite = 0.8f;
    mRoom->mRenderSettings.mLevelsWhite = 0.9f;
    RenderPostEffectGlobals& g = RenderPostEffectGlobals::Get();
    g = RenderPostEffectGlobals{};
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(g.mPublishCount, 1);
    EXPECT_EQ(g.mLevels[1], 0.3f);
    EXPECT_EQ(g.mRadialBlurIntensity, 0.7f);
    room.mFXLevelsActive = false;
    room.mFXRadialBlurActive = false;
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(g.mPublishCount, 2);
    EXPECT_EQ(g.mLevels[1], 0.9f);
    EXPECT_EQ(g.mRadialBlurIntensity, 0.0f);

    mCellar->SetHidden(true);
    for (Scene* s : {mRoom, mHall, mCellar}) s->SetRenderDirty(0x1);
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(mRoom->mRenderDirtyMask, 0u);
    EXPECT_EQ(mHall->mRenderDirtyMask, 0u);
    EXPECT_EQ(mCellar->mRenderDirtyMask, 0x1u);
    SceneFrameProbe& probe = *mProbes.front();
    probe.ClearAllDirtyFlags();
    mRoom->SetRenderDirty(0x1);
    EXPECT_EQ(probe.GetDirtyFlags(), 0x1u);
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

// What the end of a frame has done at each of its observable moments: the overlays (the last
// step before it), the stream completion the frame's last poll runs, the scenes' reset of
// their render lists, and the rewind of the frame heap (an object placed there dies).
struct SceneFrameEnd {
    test::FakeDeviceRig* rig = nullptr;
    Scene* room = nullptr;
    int32_t texturesFrameAtStart = 0;
    bool scenesReset = false;
    bool heapObjectAlive = false;
    std::vector<std::string> moments;

    void Note(const char* moment) {
        const std::vector<std::string> ended = rig->State().CallsStartingWith("EndScene");
        moments.push_back(std::string(moment) + ": ended=" + std::to_string(ended.size()) +
                          " textureFrames=" + std::to_string(K3Texture::GetFrameStamp() - texturesFrameAtStart) +
                          " dynamicInUse=" + std::to_string(DynamicDrawData::GetInUseRecords().size()) +
                          " driverLists=" + std::to_string(GetSceneRenderLists(room) != nullptr) +
                          " scenesReset=" + std::to_string(scenesReset) +
                          " heapObject=" + std::to_string(heapObjectAlive));
    }
};
SceneFrameEnd gSceneFrameEnd;

struct SceneFrameEndHeapObject {
    SceneFrameEndHeapObject() { gSceneFrameEnd.heapObjectAlive = true; }
    ~SceneFrameEndHeapObject() {
        gSceneFrameEnd.Note("rewind");
        gSceneFrameEnd.heapObjectAlive = false;
    }
};

class SceneFrameEndRenderTexture final : public RenderToTexture {
public:
    void ResetRenderState() override {
        gSceneFrameEnd.Note("reset");
        gSceneFrameEnd.scenesReset = true;
    }
};

void SceneFrameEndCompletion(const AsyncStreamResult&) { gSceneFrameEnd.Note("poll"); }

// After the frame's first poll: a dynamic draw record taken, an object placed in the frame
// heap, and a stream read finished whose completion waits for the next poll.
void SceneFrameEndOverlays(RenderInstanceLists&, RenderInstanceLists&, Camera*) {
    DynamicDrawData* record = nullptr;
    if (DynamicDrawData::Begin(record, DynamicDrawData::eFormatPosition3, 3, DynamicDrawData::ePrimitivePlain))
        DynamicDrawData::End(record);
    GetRenderFrameHeap().New<SceneFrameEndHeapObject>();
    AsyncStreamManager* streams = AsyncStreamManager::GetInstance();
    static uint8_t buffer[4];
    AsyncStreamParams read;
    read.mpStream = DataStreamMemory::Create(ResourceAddress("memory:frame-end"));
    read.mpBuffer = buffer;
    read.mSize = read.mBufferSize = 0;
    read.mpCallback = &SceneFrameEndCompletion;
    if (streams && streams->QueueRead(read))
        for (int i = 0; i < 10000 && streams->GetCompletedCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    gSceneFrameEnd.Note("overlays");
}

TEST_F(SceneFrameTest, TheFrameEndsWithEndScenePollDynamicDataListsAndTheHeapInOrder) {
    mRoom = Shown("room", false, false);
    SceneFrameEndRenderTexture texture;
    mRoom->AddRenderTexture(&texture);
    gSceneFrameEnd = SceneFrameEnd();
    gSceneFrameEnd.rig = &mRig;
    gSceneFrameEnd.room = mRoom;
    gSceneFrameEnd.texturesFrameAtStart = K3Texture::GetFrameStamp();
    SceneRenderHooks hooks;
    hooks.gatherOverlays = &SceneFrameEndOverlays;
    SetSceneRenderHooks(&hooks);
    mRig.State().calls.clear();
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(gSceneFrameEnd.moments,
              (std::vector<std::string>{
                  "overlays: ended=0 textureFrames=0 dynamicInUse=1 driverLists=1 scenesReset=0 heapObject=1",
                  "poll: ended=1 textureFrames=1 dynamicInUse=1 driverLists=1 scenesReset=0 heapObject=1",
                  "reset: ended=1 textureFrames=1 dynamicInUse=0 driverLists=0 scenesReset=0 heapObject=1",
                  "rewind: ended=1 textureFrames=1 dynamicInUse=0 driverLists=0 scenesReset=1 heapObject=1"}));
    mRoom->RemoveRenderTexture(&texture);
    DynamicDrawData::ReleaseAll();
}

// What each restart step of the device left behind: the after-effect descriptors and
// whether the screen target registry is made.
std::vector<std::string> gSceneFrameRestartSteps;

void SceneFrameRestartStep(RenderDeviceStep step) {
    const char* name = "other";
    switch (step) {
    case RenderDeviceStep::ReleaseLookupHandles: name = "lookup handles released"; break;
    case RenderDeviceStep::ShutdownScreenTargets: name = "screen targets shut down"; break;
    case RenderDeviceStep::ReleaseAfterEffectGraph: name = "graph released"; break;
    case RenderDeviceStep::CreateAfterEffectGraph: name = "graph created"; break;
    case RenderDeviceStep::ResetScreenTargets: name = "screen targets reset"; break;
    default: break;
    }
    gSceneFrameRestartSteps.push_back(std::string(name) + ": descriptors=" +
                                      std::to_string(GetAfterEffectDescriptorCount()) +
                                      " registry=" + std::to_string(GetScreenTargetSlot(0) != nullptr));
}

TEST_F(SceneFrameTest, ARestartRemakesTheGraphAndTheTargetsInOrderAndFramesDrawAsBefore) {
    mRoom = Shown("room", true, false);
    mHall = Shown("hall", false, true);
    mCellar = Shown("cellar", false, false);
    const int32_t descriptors = GetAfterEffectDescriptorCount();
    ASSERT_GT(descriptors, 0);
    RenderAllScenes(1.0f / 30.0f);
    mDriver.draws.clear();
    mRig.State().calls.clear();
    RenderAllScenes(1.0f / 30.0f);
    const std::vector<std::string> draws = mDriver.draws, clears = Clears();
    ASSERT_FALSE(draws.empty());

    RenderDevice::Hooks hooks;
    hooks.getPreferences = [] { return test::FakeDeviceRig::sPrefs; };
    hooks.step = &SceneFrameRestartStep;
    RenderDevice::SetHooks(hooks);
    gSceneFrameRestartSteps.clear();
    const int32_t texturesBefore = mRig.State().texturesAlive;
    RenderDevice::ShutdownForRestart();
    // The registry and the temporary pool gave every screen target back.
    EXPECT_LT(mRig.State().texturesAlive, texturesBefore);
    RenderDevice::RestartAfterShutdown();
    const std::string n = std::to_string(descriptors);
    EXPECT_EQ(gSceneFrameRestartSteps, (std::vector<std::string>{
                                           "lookup handles released: descriptors=" + n + " registry=1",
                                           "screen targets shut down: descriptors=" + n + " registry=0",
                                           "graph released: descriptors=0 registry=0",
                                           "graph released: descriptors=0 registry=0",
                                           "graph created: descriptors=" + n + " registry=0",
                                           "screen targets reset: descriptors=" + n + " registry=1",
                                       }));

    mDriver.draws.clear();
    mRig.State().calls.clear();
    RenderAllScenes(1.0f / 30.0f);
    EXPECT_EQ(mDriver.draws, draws);
    EXPECT_EQ(Clears(), clears);
}

} // namespace
