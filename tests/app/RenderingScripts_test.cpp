// The rendering family: the frame step's switches, the window's sizes and aspect, display
// modes and quality levels on the fake device, gamma and the after effects, preloaded
// effect variants, the full-screen texture, the agent-selection attachment and the texture
// queries on render's textures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "app/EngineSubsystems.h"
#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "app/LuaDebugging.h"
#include "app/ModuleHooks.h"
#include "app/ScriptFamilyTable.h"
#include "render/AfterEffectState.h"
#include "render/CameraParameters.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "core/EngineConsole.h"
#include "core/Matrix4.h"
#include "renderdevice/K3Texture.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderInstanceLists.h"
#include "renderdevice/support/FakeDeviceRig.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceDirectory.h"
#include "scene/AfterEffect.h"
#include "scene/Agent.h"
#include "scene/AgentModules.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/SceneModules.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneRecord.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptObject.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

const bool kRenderingScriptsTableInstalled = (InstallScriptFamilyTable(), true);

const char* const kRenderingScriptNames[] = {
    "Render", "RenderReset", "RenderSetRebootTexture", "RenderFullscreenTexture", "RenderEnable", "RenderDelay",
    "RenderIsRendering", "RenderLightmaps", "RenderGetQualityLevel", "RenderSetQualityLevel", "ScreenShot",
    "RenderSetScreenSize", "TestResolution", "RenderGetDisplayResolutions", "RenderGetQualityLevels",
    "RenderGetCurQualityLevel", "RenderUseLightsRadiusForDistances", "RenderSetCurQualityLevel",
    "RenderSetIphoneEmulation", "ResetShaderEmulation", "RenderSetAgentSelectableAE", "RenderSetSelectDimAmountAE",
    "RenderForce_16_by_9_AspectRatio", "RenderGetScreenResolution", "RenderGetAspectRatio", "RenderSetAspectRatio",
    "RenderSetFXToonRenderingQuality", "RenderSetFXShadowsRenderingQuality", "RenderAfterEffectsOnOff",
    "RenderSetGamma", "RenderGetGamma", "RenderPreloadShader",
};

// Every binary asked for by type is one in memory; every variant asked of a binary is made.
ObjCacheMgr* gRenderingScriptsCache = nullptr;
class RenderingScriptsEffects final : public K3EffectManagerImpl {
public:
    Handle<K3EffectBinary> GetEffectBinaryHandle(int32_t type, uint32_t features, int32_t) override {
        Handle<K3EffectBinary>& slot = mBinaries[{type, features}];
        if (slot.GetHandleObjectInfo()) return slot;
        const String name =
            String("qmcache:rendering_effect_") + std::to_string(type) + "_" + std::to_string(features) + ".k3fxb";
        MetaClassDescription* desc = GetMetaClassDescription<K3EffectBinary>();
        auto* binary = static_cast<K3EffectBinary*>(desc->NewObject());
        binary->mEffectType = type;
        binary->mEffectFeatures = features;
        Ptr<HandleObjectInfo> record =
            gRenderingScriptsCache->CreateHandleObjectInfo(ResourceAddress(name), binary, desc);
        slot = Handle<K3EffectBinary>(record.get());
        return slot;
    }
    K3Effect* CreateEffect(int32_t type, int32_t, uint32_t, uint32_t variance) override {
        return new K3Effect(nullptr, type, variance);
    }
    std::map<std::pair<int32_t, uint32_t>, Handle<K3EffectBinary>> mBinaries;
};
K3EffectManagerImpl* MakeRenderingScriptsEffects() { return new RenderingScriptsEffects; }

// What the full-screen texture draws: the colour and projection of each draw.
class RenderingScriptsDriver final : public RenderEffectDriver {
public:
    int32_t GetPassCount(K3Effect&) override { return 1; }
    void BeginPass(K3Effect&, int32_t) override {}
    void Draw(K3Effect&, const RenderInstance& instance) override {
        colors.push_back(static_cast<const ShadingParams*>(instance.mpParamBlocks[4])->mSH[0]);
        const auto* camera = static_cast<const CameraParams*>(instance.mpParamBlocks[0]);
        projections.push_back(camera->mpCamera->GetProjectionMatrix());
    }
    void EndPass(K3Effect&) override {}
    void UnbindAll(K3Effect&) override {}
    void ForgetAppliedGroups() override {}
    std::vector<Color> colors;
    std::vector<Matrix4> projections;
};

class RenderingScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(kRenderingScriptsTableInstalled);
        ScriptCacheFixture::SetUp();
        K3Texture::RegisterDescription();
        gRenderingScriptsCache = mCache;
        GameWindow::ResetForTest();
        GameEngine::ResetForTest();
        EngineSubsystems::RestoreDefaults();
    }
    void TearDown() override {
        SetTextureContentAccess(nullptr);
        if (mRoom) {
            mRoom->DestroyAgents();
            mRoom->LeaveSceneList();
            mRoomHandle.Clear();
            mFxClass.Clear();
            for (int s = 0; s < kModuleAttachStepCount; ++s) SetModuleAttachHook(s, nullptr);
            SetModuleDefaultsHook("module_after_effect.prop", nullptr);
            ShutdownModulePropertyHandles();
        }
        mTextures.clear();
        mRig.Stop();
        SetEffectManagerFactory(nullptr);
        GameWindow::ResetForTest();
        GameEngine::ResetForTest();
        EngineSubsystems::RestoreDefaults();
        ScriptCacheFixture::TearDown();
        gRenderingScriptsCache = nullptr;
    }

    // The device on the fake backend, with the in-memory effects.
    void StartDevice(const plat::d3d9::FakeProfile& profile = plat::d3d9::FakeProfile::Capable()) {
        ASSERT_TRUE(mRig.Start(profile));
        ShutdownEffectSystem();
        SetEffectManagerFactory(&MakeRenderingScriptsEffects);
        ASSERT_TRUE(InitEffectSystem());
        mRig.State().calls.clear();
    }
    static plat::d3d9::FakeProfile WithoutShaderModel3() {
        plat::d3d9::FakeProfile p = plat::d3d9::FakeProfile::Capable();
        p.caps.VertexShaderVersion = p.hardwareCaps.VertexShaderVersion = plat::d3d9::VertexShaderVersion(2, 0);
        p.caps.PixelShaderVersion = p.hardwareCaps.PixelShaderVersion = plat::d3d9::PixelShaderVersion(2, 0);
        return p;
    }
    int CallsNamed(const std::string& prefix) {
        const std::vector<std::string>& calls = mRig.State().calls;
        return int(std::count_if(calls.begin(), calls.end(),
                                 [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }));
    }

    // "count:v1,v2,..." of what the call returns.
    std::string Answer(const std::string& call) {
        return Eval("(function(...) local t = {} for i = 1, select('#', ...) do t[i] = tostring(select(i, ...)) end "
                    "return select('#', ...) .. ':' .. table.concat(t, ',') end)(" +
                    call + ")");
    }
    // A table of {x, y} entries as "WxH" items, blank-separated; the type of anything else.
    std::string Sizes(const std::string& call) {
        return Eval("(function(t) if type(t) ~= 'table' then return type(t) end local s = {} "
                    "for i, v in ipairs(t) do s[i] = v.x .. 'x' .. v.y end return table.concat(s, ' ') end)(" +
                    call + ")");
    }

    // A device texture of 4 x 4 with that many mip levels, held as "qmcache:<name>".
    K3Texture* MakeTexture(const char* name, uint32_t mips) {
        auto* texture = static_cast<K3Texture*>(GetMetaClassDescription<K3Texture>()->NewObject());
        K3TextureDesc desc;
        desc.mFormat = eSurface_ARGB8;
        desc.mWidth = desc.mHeight = 4;
        desc.mNumMips = mips;
        if (RenderDevice::Exists()) EXPECT_TRUE(texture->CreateFromDescription(desc));
        else texture->mNumMipLevels = mips;
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(String("qmcache:") + name),
                                                                      texture, GetMetaClassDescription<K3Texture>());
        mTextures.emplace_back(record.get());
        return texture;
    }

    // A room with the after-effect module; agents of mFxClass carry the attachment.
    void MakeRoom() {
        InitModulePropertyHandles(nullptr);
        InstallSceneModules();
        Ptr<ResourceConcreteLocation> folder =
            ResourceConcreteLocation_Directory::FindOrCreate(Symbol("Scripts"), String(mScripts), false);
        ASSERT_TRUE(RegisterAfterEffectModuleDefaults(folder));
        ResourceDirectory::RefreshAll();
        mRoomHandle = scenetest::SceneOfNewRecord(mCache, "room.scene");
        mRoom = mRoomHandle.GetObject();
        mRoom->EnterSceneList();
        HandleObjectInfo* record = nullptr;
        MakeSet("cls_fx.prop", &record)->AddParent(GetModulePropertyHandle(eModuleFile_AfterEffect), false);
        mFxClass = Handle<PropertySet>(record);
    }
    void Publish(const char* global, void* object, MetaClassDescription* desc) {
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(object, desc);
        proxy->Push(L, true);
        lua_setglobal(L, global);
    }

    test::FakeDeviceRig mRig;
    std::vector<Handle<K3Texture>> mTextures;
    Handle<Scene> mRoomHandle;
    Scene* mRoom = nullptr;
    Handle<PropertySet> mFxClass;
};

TEST_F(RenderingScriptsTest, TheThirtyTwoFunctionsAreRegisteredInOrderAndTheInertOnesGiveNothing) {
    std::vector<std::string> names;
    for (const ScriptFunctionNode* n = GetScriptFunctionList(kFamilyRendering)->mpFirst; n; n = n->mpNext) {
        EXPECT_FALSE(n->mbStub) << n->mpName;
        names.insert(names.begin(), n->mpName); // the list holds the last registered first
    }
    EXPECT_EQ(names, std::vector<std::string>(std::begin(kRenderingScriptNames), std::end(kRenderingScriptNames)));

    const char* const kInert[] = {
        "RenderSetRebootTexture('x')",   "RenderLightmaps(true)",           "RenderSetQualityLevel(4)",
        "ScreenShot('shot.png')",        "ScreenShot()",                    "RenderUseLightsRadiusForDistances(1)",
        "RenderSetIphoneEmulation(true)", "ResetShaderEmulation()",         "RenderSetFXToonRenderingQuality(2)",
        "RenderSetFXShadowsRenderingQuality('high')",
    };
    for (const char* call : kInert) EXPECT_EQ(Answer(call), "0:") << call;
    EXPECT_EQ(Answer("RenderGetQualityLevel()"), "1:0") << "whatever level was set";
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(RenderingScriptsTest, DelayAndEnableDecideWhatTheFrameStepsRender) {
    EngineSubsystems::Get().window->CreateWindowAndDevice();
    EXPECT_EQ(Answer("RenderIsRendering()"), "1:true");
    ASSERT_TRUE(Run("RenderDelay(3) RenderDelay(1)"));
    EXPECT_EQ(GameEngine::GetRenderDelay(), 3) << "a shorter delay does not cut the pending one";
    for (int step = 0; step < 3; ++step) {
        EXPECT_EQ(Answer("RenderIsRendering()"), "1:false") << step;
        EXPECT_FALSE(GameEngine::RenderFrame()) << step;
    }
    EXPECT_EQ(Answer("RenderIsRendering()"), "1:true");
    EXPECT_TRUE(GameEngine::RenderFrame()) << "the fourth step renders";

    // Off: nothing renders, whatever the delay; Render is the frame's render step at once.
    const uint32_t passes = GameEngine::GetRenderPassNumber();
    for (const char* off : {"RenderEnable(false)", "RenderEnable(nil)", "RenderEnable()"}) {
        ASSERT_TRUE(Run(off));
        EXPECT_EQ(Answer("RenderIsRendering()"), "1:false") << off;
        EXPECT_EQ(Answer("Render()"), "0:") << off;
        EXPECT_EQ(GameEngine::GetRenderPassNumber(), passes) << off;
    }
    ASSERT_TRUE(Run("RenderEnable('yes')")); // any value but nil and false is true
    EXPECT_TRUE(GameEngine::IsRenderEnabled());
    ASSERT_TRUE(Run("Render()"));
    EXPECT_EQ(GameEngine::GetRenderPassNumber(), passes + 1);
    ASSERT_TRUE(Run("RenderDelay('soon') RenderDelay(-4) RenderDelay(2.9)"));
    EXPECT_EQ(GameEngine::GetRenderDelay(), 2);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(RenderingScriptsTest, TheAspectIsForcedToSixteenByNineAndTheScreenSizeNeedsADevice) {
    GameWindow::SetClientSize(1000, 1000);
    ASSERT_TRUE(Run("RenderSetScreenSize(1024, 768)"));
    EXPECT_EQ(GameWindow::GetWindowSize(), Vector2(800, 450)) << "no device: nothing changes";
    EXPECT_FALSE(GameWindow::IsDeviceResetRequested());

    ASSERT_TRUE(Run("RenderForce_16_by_9_AspectRatio(false)"));
    EXPECT_TRUE(GameWindow::IsFixedAspect());
    EXPECT_EQ(GameWindow::GetTargetAspectRatio(), 1.7777778f);
    EXPECT_TRUE(GameWindow::IsDeviceResetRequested());
    GameWindow::SetClientSize(1000, 1000);
    EXPECT_EQ(Sizes("{RenderGetScreenResolution()}"), "1000x562");
    EXPECT_FLOAT_EQ(std::stof(Eval("RenderGetAspectRatio()")), 1000.0f / 562.0f);
    ASSERT_TRUE(Run("RenderSetAspectRatio(2)"));
    EXPECT_EQ(GameWindow::GetTargetAspectRatio(), 2.0f);

    StartDevice();
    GameWindow::ClearDeviceResetRequest();
    ASSERT_TRUE(Run("RenderSetScreenSize(1280.9, 720.2)"));
    EXPECT_EQ(GameWindow::GetWindowSize(), Vector2(1280, 720));
    EXPECT_EQ(GameWindow::GetFullscreenSize(), Vector2(1280, 720));
    EXPECT_TRUE(GameWindow::IsDeviceResetRequested());
    EXPECT_EQ(Errors(), 0u);

    // Sizes below one pixel would reset to an empty back buffer: refused with a report.
    GameWindow::ClearDeviceResetRequest();
    for (const char* bad : {"RenderSetScreenSize(0, 720)", "RenderSetScreenSize(1280, -5)",
                            "RenderSetScreenSize('wide', 720)", "RenderSetScreenSize(0.5, 0.5)",
                            "RenderSetScreenSize(1e30, 720)"}) {
        const size_t before = Errors();
        EXPECT_EQ(Answer(bad), "0:") << bad;
        ASSERT_EQ(Errors(), before + 1) << bad;
        EXPECT_NE(Lines("ScriptError").back().find("RenderSetScreenSize"), std::string::npos) << bad;
    }
    EXPECT_EQ(GameWindow::GetWindowSize(), Vector2(1280, 720));
    EXPECT_EQ(GameWindow::GetFullscreenSize(), Vector2(1280, 720));
    EXPECT_FALSE(GameWindow::IsDeviceResetRequested());
}

TEST_F(RenderingScriptsTest, DisplayModesAndQualityLevelsFollowTheDevice) {
    // No device: no modes (no value at all), six levels.
    EXPECT_EQ(Answer("TestResolution(800, 450)"), "1:false");
    EXPECT_EQ(Answer("RenderGetDisplayResolutions()"), "0:");
    EXPECT_EQ(Eval("table.concat(RenderGetQualityLevels(), ',')"), "1,2,3,4,5,6");

    StartDevice();
    const struct {
        const char* call;
        const char* answer;
    } kModes[] = {
        {"TestResolution(1280, 720)", "1:true"},   {"TestResolution(1280.7, 720.9)", "1:true"},
        {"TestResolution(1280, 721)", "1:false"},  {"TestResolution(720, 1280)", "1:false"},
        {"TestResolution('x', 720)", "1:false"},   {"TestResolution()", "1:false"},
    };
    for (const auto& c : kModes) EXPECT_EQ(Answer(c.call), c.answer) << c.call;
    EXPECT_EQ(Sizes("RenderGetDisplayResolutions()"), "800x450 800x600 1024x768 1280x720 1920x1080");
    EXPECT_EQ(Eval("table.concat(RenderGetQualityLevels(), ',')"), "1,2,3,4,5,6,7,8,9");

    // Levels: 9 at start; setting answers true also for the current level.
    EXPECT_EQ(Answer("RenderGetCurQualityLevel()"), "1:9");
    EXPECT_EQ(Answer("RenderSetCurQualityLevel(9)"), "1:true");
    EXPECT_EQ(GetEffectQuality(), int32_t(eEffectQuality_High));
    EXPECT_EQ(Answer("RenderSetCurQualityLevel(3.8)"), "1:true");
    EXPECT_EQ(Answer("RenderGetCurQualityLevel()"), "1:3");
    EXPECT_EQ(GetEffectQuality(), int32_t(eEffectQuality_Low));
    EXPECT_EQ(Answer("RenderSetCurQualityLevel(8)"), "1:true");
    EXPECT_EQ(GetEffectQuality(), int32_t(eEffectQuality_High));

    // No modes listed: nothing, not an empty table. Without shader model 3: six levels.
    plat::d3d9::FakeProfile bare = WithoutShaderModel3();
    bare.modes.clear();
    mRig.Stop();
    StartDevice(bare);
    EXPECT_EQ(Answer("RenderGetDisplayResolutions()"), "0:");
    EXPECT_EQ(Answer("TestResolution(1280, 720)"), "1:false");
    EXPECT_EQ(Eval("table.concat(RenderGetQualityLevels(), ',')"), "1,2,3,4,5,6");
    EXPECT_EQ(Answer("RenderSetCurQualityLevel(8)"), "1:true");
    EXPECT_EQ(GetEffectQuality(), int32_t(eEffectQuality_Low));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(RenderingScriptsTest, GammaResetAndTheAfterEffectSwitches) {
    EXPECT_EQ(Answer("RenderGetGamma()"), "1:0.5");
    ASSERT_TRUE(Run("RenderSetGamma(1.25)"));
    EXPECT_EQ(Answer("RenderGetGamma()"), "1:1.25");
    ASSERT_TRUE(Run("RenderSetGamma('bright')"));
    EXPECT_EQ(Answer("RenderGetGamma()"), "1:0");

    EXPECT_TRUE(AreAfterEffectsEnabled());
    ASSERT_TRUE(Run("RenderAfterEffectsOnOff(false)"));
    EXPECT_FALSE(AreAfterEffectsEnabled());
    ASSERT_TRUE(Run("RenderAfterEffectsOnOff(1)"));
    EXPECT_TRUE(AreAfterEffectsEnabled());
    ASSERT_TRUE(Run("RenderSetSelectDimAmountAE(0.375)"));
    EXPECT_EQ(GetSelectionDimAmount(), 0.375f);
    ASSERT_TRUE(Run("RenderSetSelectDimAmountAE(-2)"));
    EXPECT_EQ(GetSelectionDimAmount(), -2.0f);

    ASSERT_TRUE(Run("RenderReset()")); // no device: nothing to evict
    StartDevice();
    ASSERT_TRUE(Run("RenderReset()"));
    EXPECT_EQ(CallsNamed("EvictManagedResources"), 1);
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(RenderingScriptsTest, PreloadShaderMakesTheVariantsOfEachKeyFromTheNameAsGiven) {
    StartDevice();
    const struct {
        const char* arguments;
        std::set<uint32_t> keys; // the variants the binary then holds (0: the one all resolve to)
    } kCases[] = {
        {"", {}},
        {", 'x'", {0}},
        {", '12', ' -3', 'x'", {0, 12, uint32_t(-3)}},
        {", 12.9, '\\t\\n+7 apples'", {0, 12, 7}},
        {", '99999999999', '-99999999999'", {0, 0x7FFFFFFFu, 0x80000000u}},
        {", {}, true, nil", {0}},
    };
    int n = 0;
    for (const auto& c : kCases) {
        const std::string name = "fx_preload_" + std::to_string(n++); // no extension: none is added
        MetaClassDescription* desc = GetMetaClassDescription<K3EffectBinary>();
        auto* binary = static_cast<K3EffectBinary*>(MakeRecord(name.c_str(), desc)->GetObject());
        binary->mEffectType = -1; // no type: every key resolves to variance 0
        ASSERT_EQ(Answer("RenderPreloadShader('qmcache:" + name + "'" + c.arguments + ")"), "0:") << c.arguments;
        std::set<uint32_t> held;
        for (const auto& entry : binary->GetEffectMap()) held.insert(entry.first);
        EXPECT_EQ(held, c.keys) << c.arguments;
    }
    // With the extension added, the same name would be another resource.
    auto* named = static_cast<K3EffectBinary*>(
        MakeRecord("fx_named.k3fxb", GetMetaClassDescription<K3EffectBinary>())->GetObject());
    named->mEffectType = -1;
    EXPECT_EQ(Answer("RenderPreloadShader('qmcache:fx_named', '5')"), "0:");
    EXPECT_TRUE(named->GetEffectMap().empty());
    ASSERT_TRUE(Run("RenderPreloadShader('qmcache:fx_named.k3fxb', '5')"));
    EXPECT_EQ(named->GetEffectMap().size(), 2u) << "key 5 and the variance it resolves to";
    EXPECT_EQ(Answer("RenderPreloadShader()"), "0:");
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(RenderingScriptsTest, FullscreenTextureDrawsWhiteKeepingTheAspectOnlyWhenItCan) {
    // No device: nothing.
    EXPECT_EQ(Answer("RenderFullscreenTexture('qmcache:splash.d3dtx')"), "0:");

    StartDevice();
    InstallCameraHost();
    GameWindow::SetClientSize(1800, 900);
    MakeTexture("splash.d3dtx", 1);
    RenderingScriptsDriver driver;
    SetRenderEffectDriver(&driver);

    // A scene open on the device, or a texture that does not load: nothing.
    mRig.State().calls.clear();
    ASSERT_TRUE(RenderDevice::BeginScene());
    ASSERT_TRUE(Run("RenderFullscreenTexture('qmcache:splash.d3dtx')"));
    RenderDevice::EndScene();
    for (const char* call : {"RenderFullscreenTexture('qmcache:missing.d3dtx')", "RenderFullscreenTexture()",
                             "RenderFullscreenTexture(5, true)"})
        ASSERT_TRUE(Run(call)) << call;
    EXPECT_EQ(CallsNamed("BeginScene"), 1) << "only the test's own scene";
    EXPECT_EQ(CallsNamed("Present"), 0);
    EXPECT_TRUE(driver.colors.empty());

    // Else: the back buffer bound and cleared, one white draw, the scene ended, shown and the
    // device reset when one was asked for.
    RenderDevice::RequestReset();
    mRig.State().calls.clear();
    EXPECT_EQ(Answer("RenderFullscreenTexture('qmcache:splash.d3dtx', false)"), "0:");
    ASSERT_EQ(driver.colors.size(), 1u);
    EXPECT_EQ(driver.colors[0], Color(1, 1, 1, 1));
    // Keep aspect on the 2:1 area: the unit square spans 1/18 .. 17/18; not flipped (y down).
    const Vector3 left = TransformPoint(driver.projections[0], Vector3(0, 0, 0));
    const Vector3 right = TransformPoint(driver.projections[0], Vector3(1, 1, 0));
    EXPECT_NEAR((left.x + 1.0f) * 0.5f, 1.0f / 18.0f, 1e-5f);
    EXPECT_NEAR((right.x + 1.0f) * 0.5f, 17.0f / 18.0f, 1e-5f);
    EXPECT_GT(left.y, right.y);
    const std::vector<std::string>& calls = mRig.State().calls;
    auto at = [&](const std::string& prefix) {
        return std::find_if(calls.begin(), calls.end(),
                            [&](const std::string& c) { return c.compare(0, prefix.size(), prefix) == 0; }) -
               calls.begin();
    };
    ASSERT_LT(at("Clear "), std::ptrdiff_t(calls.size()));
    EXPECT_NE(calls[size_t(at("Clear "))].find(" 0x00000000 1 0"), std::string::npos) << "transparent black, depth 1";
    EXPECT_LT(at("BeginScene"), at("Clear "));
    EXPECT_LT(at("Clear "), at("EndScene"));
    EXPECT_LT(at("EndScene"), at("Present"));
    EXPECT_EQ(CallsNamed("Present"), 1);
    EXPECT_EQ(CallsNamed("Reset"), 1);
    EXPECT_LT(at("Present"), at("Reset"));
    EXPECT_FALSE(RenderDevice::IsResetRequested());
    EXPECT_FALSE(RenderDevice::IsInScene());
    EXPECT_EQ(Errors(), 0u);
    SetRenderEffectDriver(nullptr);
}

TEST_F(RenderingScriptsTest, AgentSelectableReachesOnlyTheAfterEffectAttachment) {
    MakeRoom();
    Agent* picked = mRoom->CreateAgent("picked", mFxClass, Vector3(), Quaternion(), false);
    Agent* plain = mRoom->CreateAgent("plain", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    ASSERT_TRUE(picked && plain);
    AfterEffect* effect = picked->mpNode->GetObjData<AfterEffect>(Symbol(), false);
    ASSERT_TRUE(effect);
    EXPECT_FALSE(effect->mSelectable);
    const int32_t plainAttachments = plain->mpNode->GetObjDataCount();

    ASSERT_TRUE(Run("RenderSetAgentSelectableAE('plain', true)"));
    EXPECT_EQ(plain->mpNode->GetObjDataCount(), plainAttachments) << "no attachment is made";
    ASSERT_TRUE(Run("RenderSetAgentSelectableAE('picked', true)"));
    EXPECT_TRUE(effect->mSelectable);
    ASSERT_TRUE(Run("RenderSetAgentSelectableAE('picked')"));
    EXPECT_FALSE(effect->mSelectable);
    ASSERT_TRUE(Run("RenderSetAgentSelectableAE('nobody', true) RenderSetAgentSelectableAE(nil, true)"));
    EXPECT_EQ(Errors(), 1u) << "the unknown name, not nil";
    GetEngineConsole()->ClearLines();

    // The record of another resource is no agent: the agent reader says so, naming the function.
    HandleObjectInfo* note = MakeRecord("n.snote", GetMetaClassDescription<test::ScriptNote>());
    Publish("note", note, GetMetaClassDescription<HandleObjectInfo>());
    ASSERT_TRUE(Run("RenderSetAgentSelectableAE(note, true)"));
    ASSERT_EQ(Errors(), 1u);
    EXPECT_NE(Lines("ScriptError")[0].find("RenderSetAgentSelectableAE"), std::string::npos);
    EXPECT_FALSE(effect->mSelectable);
}

TEST_F(RenderingScriptsTest, TextureQueriesReadRenderTextures) {
    StartDevice();
    InstallTextureContentAccess();
    MakeTexture("one.d3dtx", 1);
    K3Texture* many = MakeTexture("many.d3dtx", 3);
    const struct {
        const char* call;
        const char* answer;
    } kCases[] = {
        {"TextureGetMipMapping('qmcache:one.d3dtx')", "1:false"},
        {"TextureGetMipMapping('qmcache:many.d3dtx')", "1:true"},
        {"TextureGetMipMapping('qmcache:unknown.d3dtx')", "1:nil"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Answer(c.call), c.answer) << c.call;

    // Filtering switches its bit only.
    many->mSamplerState.mData = 0xABCu | kSamplerFilteringBit;
    ASSERT_TRUE(Run("TextureSetFiltering('qmcache:many.d3dtx', false)"));
    EXPECT_EQ(many->mSamplerState.mData, 0xABCu & ~kSamplerFilteringBit);
    ASSERT_TRUE(Run("TextureSetFiltering('qmcache:many.d3dtx', true)"));
    EXPECT_EQ(many->mSamplerState.mData, 0xABCu | kSamplerFilteringBit);
    EXPECT_EQ(Errors(), 0u);
}

// Every number that sizes the picture takes effect within its documented range or is refused
// with a report naming the function: never an empty render area, and the ratio read back is
// the one the render area has.
TEST_F(RenderingScriptsTest, NumbersThatSizeThePictureTakeEffectOrAreReported) {
    StartDevice();
    ASSERT_TRUE(Run("RenderForce_16_by_9_AspectRatio(true)"));
    GameWindow::SetClientSize(800, 800);
    struct Case {
        const char* call;
        const char* reportedBy;  // null: takes effect
        const char* renderSize;  // after the call
    };
    const Case cases[] = {
        {"RenderSetAspectRatio(1e30)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(1e-30)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(0/0)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(math.huge)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(-2)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(0)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(10.5)", "RenderSetAspectRatio", "800x450"},
        {"RenderSetAspectRatio(10)", nullptr, "800x80"},
        {"RenderSetAspectRatio(0.1)", nullptr, "80x800"},
        {"RenderSetAspectRatio(1.7777778)", nullptr, "800x450"},
        {"RenderSetScreenSize(16385, 720)", "RenderSetScreenSize", "800x450"},
        {"RenderSetScreenSize(1280, 1e9)", "RenderSetScreenSize", "800x450"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        const size_t before = Errors();
        ASSERT_TRUE(Run(c.call));
        GameWindow::SetClientSize(800, 800);
        if (c.reportedBy) {
            ASSERT_EQ(Errors(), before + 1);
            EXPECT_NE(Lines("ScriptError").back().find(c.reportedBy), std::string::npos);
        } else {
            EXPECT_EQ(Errors(), before);
        }
        EXPECT_EQ(Sizes("{RenderGetScreenResolution()}"), c.renderSize);
        const IntSize size = GameWindow::GetRenderSize();
        ASSERT_GT(size.width, 0);
        ASSERT_GT(size.height, 0);
        EXPECT_FLOAT_EQ(std::stof(Eval("RenderGetAspectRatio()")), float(size.width) / float(size.height));
    }
}

TEST_F(RenderingScriptsTest, HostileArgumentsRaiseNoScriptError) {
    StartDevice();
    MakeRoom();
    mRoom->CreateAgent("a", mFxClass, Vector3(), Quaternion(), false);
    mRoom->CreateAgent("b", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    std::string names;
    for (const char* name : kRenderingScriptNames) names += std::string(names.empty() ? "" : ", ") + "'" + name + "'";
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(names)), "");
    EXPECT_FALSE(RenderDevice::IsInScene());
}

} // namespace
