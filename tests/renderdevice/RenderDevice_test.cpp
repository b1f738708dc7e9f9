#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Platform/FakeDirect3D9.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/IntrinsicTypes.h"
#include "renderdevice/RenderDevice.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRuntimeHooks.h"

namespace d3d = plat::d3d9;

namespace {

PropertySet* gPrefs = nullptr;
std::vector<RenderDeviceStep> gSteps;
std::vector<std::pair<int32_t, int32_t>> gClientSizes;
std::vector<bool> gWindowedCalls;
std::vector<Vector2> gFullscreenCalls;
std::vector<uint32_t> gInvalidations;
bool gReadyDuringCreate = false; // seen ready inside Create

void NoteReady() { gReadyDuringCreate = gReadyDuringCreate || RenderDevice::IsReady() || ResourceRuntimeHooks::IsDeviceReady(); }

void RecordStep(RenderDeviceStep step) {
    gSteps.push_back(step);
    NoteReady();
}

// The window's choice: the listed resolution nearest in width, then height.
void Nearest(int32_t& w, int32_t& h) {
    std::vector<Vector2> modes;
    RenderDevice::GetDisplayResolutions(modes);
    int64_t best = -1;
    const int32_t wantW = w, wantH = h;
    for (const Vector2& m : modes) {
        const int64_t d = std::llabs(int64_t(m.x) - wantW) * 100000 + std::llabs(int64_t(m.y) - wantH);
        if (best < 0 || d < best) {
            best = d;
            w = int32_t(m.x);
            h = int32_t(m.y);
        }
    }
}

uint32_t Bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

std::string Hex(uint32_t v) {
    char t[16];
    std::snprintf(t, sizeof t, "0x%X", v);
    return t;
}

class RenderDeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterIntrinsicMetaClasses();
        RenderDevice::ResetForTest();
        gPrefs = &prefs;
        gSteps.clear();
        gClientSizes.clear();
        gWindowedCalls.clear();
        gFullscreenCalls.clear();
        gInvalidations.clear();
        gReadyDuringCreate = false;
        RenderDevice::Hooks hooks;
        hooks.getPreferences = [] { return gPrefs; };
        hooks.setClientSize = [](int32_t w, int32_t h) {
            NoteReady();
            gClientSizes.emplace_back(w, h);
        };
        hooks.findClosestDisplayMode = Nearest;
        hooks.setWindowed = [](bool w) { gWindowedCalls.push_back(w); };
        hooks.setFullscreenSize = [](const Vector2& s) { gFullscreenCalls.push_back(s); };
        hooks.step = RecordStep;
        RenderDevice::SetHooks(hooks);
        prefs.SetKeyValue(Symbol("Windowed"), true, true);
        prefs.SetKeyValue(Symbol("Window Size"), Vector2(800, 450), true);
        prefs.SetKeyValue(Symbol("Fullscreen Size"), Vector2(1280, 720), true);
        PropertySet::ProcessPendingChanges();
        Use(d3d::FakeProfile::Capable());
    }
    void TearDown() override {
        RenderDevice::RenderPrefs::Remove(&prefs);
        prefs.ClearCallbacks();
        RenderDevice::ResetForTest();
        d3d::SetBackend(nullptr);
        gPrefs = nullptr;
    }
    void Use(const d3d::FakeProfile& profile) {
        backend = std::make_unique<d3d::FakeBackend>(profile);
        d3d::SetBackend(backend.get());
    }
    d3d::FakeState& State() { return backend->State(); }
    std::vector<std::string>& Calls() { return State().calls; }
    void Set(const char* key, const auto& value) {
        prefs.SetKeyValue(Symbol(key), value, true);
        PropertySet::ProcessPendingChanges();
    }
    bool Stepped(RenderDeviceStep s) const { return std::count(gSteps.begin(), gSteps.end(), s) > 0; }
    // The render states set since the record was last cleared, as "state value" pairs.
    std::vector<std::string> States() const {
        std::vector<std::string> out;
        for (const std::string& c : backend->State().CallsStartingWith("SetRenderState ")) out.push_back(c.substr(15));
        return out;
    }

    PropertySet prefs;
    std::unique_ptr<d3d::FakeBackend> backend;
    int windowTag = 0;
};

// ---- creation

struct CreateRow {
    const char* name;
    void (*profile)(d3d::FakeProfile&);
    bool forceSoftware;
    bool ok;
    std::vector<std::string> creationCalls; // Direct3DCreate*, CreateDevice*, Release device
    bool ex;
};

TEST_F(RenderDeviceTest, CreationOverFakeProfiles) {
    const CreateRow rows[] = {
        {"capable, no 9Ex", [](d3d::FakeProfile&) {}, false, true,
         {"Direct3DCreate9Ex 32", "Direct3DCreate9 32", "CreateDevice 0 0x52"}, false},
        {"9Ex", [](d3d::FakeProfile& p) { p.has9Ex = true; }, false, true,
         {"Direct3DCreate9Ex 32", "CreateDeviceEx 0 0x52"}, true},
        {"profiler attached", [](d3d::FakeProfile& p) { p.has9Ex = true; p.perfStatus = 1; }, false, true,
         {"Direct3DCreate9 32", "CreateDevice 0 0x52"}, false},
        {"software forced", [](d3d::FakeProfile&) {}, true, true,
         {"Direct3DCreate9Ex 32", "Direct3DCreate9 32", "CreateDevice 0 0x22"}, false},
        {"hardware below shader model 2",
         [](d3d::FakeProfile& p) { p.hardwareCaps.PixelShaderVersion = d3d::PixelShaderVersion(1, 4); }, false, true,
         {"Direct3DCreate9Ex 32", "Direct3DCreate9 32", "CreateDevice 0 0x52", "Release device", "CreateDevice 0 0x22"},
         false},
        {"hardware creation fails",
         [](d3d::FakeProfile& p) { p.hardwareCreateResult = d3d::kNotAvailable; }, false, true,
         {"Direct3DCreate9Ex 32", "Direct3DCreate9 32", "CreateDevice 0 0x52", "CreateDevice 0 0x22"}, false},
        {"neither works",
         [](d3d::FakeProfile& p) {
             p.hardwareCreateResult = d3d::kNotAvailable;
             p.softwareCreateResult = d3d::kNotAvailable;
         },
         false, false, {"Direct3DCreate9Ex 32", "Direct3DCreate9 32", "CreateDevice 0 0x52", "CreateDevice 0 0x22"},
         false},
        {"software device below shader model 2",
         [](d3d::FakeProfile& p) {
             p.hardwareCreateResult = d3d::kNotAvailable;
             p.caps.VertexShaderVersion = d3d::VertexShaderVersion(1, 1);
         },
         false, false,
         {"Direct3DCreate9Ex 32", "Direct3DCreate9 32", "CreateDevice 0 0x52", "CreateDevice 0 0x22", "Release device"},
         false},
        {"no Direct3D", [](d3d::FakeProfile& p) { p.create9Fails = true; }, false, false,
         {"Direct3DCreate9Ex 32", "Direct3DCreate9 32"}, false},
    };
    for (const CreateRow& row : rows) {
        SCOPED_TRACE(row.name);
        RenderDevice::ResetForTest();
        SetUp();
        d3d::FakeProfile p = d3d::FakeProfile::Capable();
        row.profile(p);
        Use(p);
        Set("Force software vertex processing", row.forceSoftware);
        EXPECT_EQ(RenderDevice::Create(&windowTag), row.ok);
        std::vector<std::string> creation;
        for (const std::string& c : Calls())
            if (c.rfind("Direct3DCreate", 0) == 0 || c.rfind("CreateDevice", 0) == 0 || c == "Release device")
                creation.push_back(c);
        EXPECT_EQ(creation, row.creationCalls);
        EXPECT_EQ(RenderDevice::IsReady(), row.ok);
        EXPECT_EQ(ResourceRuntimeHooks::IsDeviceReady(), row.ok);
        EXPECT_EQ(RenderDevice::Exists(), row.ok);
        EXPECT_FALSE(gReadyDuringCreate);
        if (row.ok) {
            EXPECT_EQ(RenderDevice::HasCap(eRenderCap_Direct3D9Ex), row.ex);
            EXPECT_EQ(RenderDevice::UseManagedPool(), !row.ex);
        }
        const bool devicesTried = row.creationCalls.size() > 2 || row.ex;
        EXPECT_EQ(Stepped(RenderDeviceStep::ClearConsoleLineTag), !row.ok && devicesTried);
        TearDown();
    }
}

TEST_F(RenderDeviceTest, TheFirstAdapterWhoseCapsAnswerIsChosen) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.adapterCount = 3;
    p.adapterCapsResults = {d3d::kNotAvailable, d3d::kOk, d3d::kOk};
    Use(p);
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_EQ(RenderDevice::GetAdapter(), 1u);
    EXPECT_EQ(State().CallsStartingWith("CreateDevice"), (std::vector<std::string>{"CreateDevice 1 0x52"}));
}

TEST_F(RenderDeviceTest, PresentParametersFollowTheDisplayAndTheMode) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.displayMode.Format = d3d::kFmtA8R8G8B8;
    Use(p);
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    d3d::PresentParameters want;
    want.BackBufferWidth = 800;
    want.BackBufferHeight = 450;
    want.BackBufferFormat = d3d::kFmtX8R8G8B8;
    want.BackBufferCount = 1;
    want.SwapEffect = d3d::kSwapEffectDiscard;
    want.hDeviceWindow = &windowTag;
    want.Windowed = true;
    want.EnableAutoDepthStencil = true;
    want.AutoDepthStencilFormat = d3d::kFmtD24S8;
    want.Flags = d3d::kPresentFlagLockableBackBuffer;
    want.PresentationInterval = d3d::kPresentIntervalImmediate;
    EXPECT_EQ(State().lastParameters, want);
    EXPECT_EQ(gClientSizes, (std::vector<std::pair<int32_t, int32_t>>{{800, 450}}));
    EXPECT_TRUE(Stepped(RenderDeviceStep::ReapplyWindow));
    EXPECT_FALSE(Stepped(RenderDeviceStep::ApplyFullscreenStyle));

    // Fullscreen on 9Ex: the fullscreen size, one interval, and the mode passed along.
    RenderDevice::ResetForTest();
    SetUp();
    p.has9Ex = true;
    Use(p);
    Set("Windowed", false);
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_EQ(State().lastParameters.BackBufferWidth, 1280u);
    EXPECT_EQ(State().lastParameters.PresentationInterval, d3d::kPresentIntervalOne);
    EXPECT_FALSE(State().lastParameters.Windowed);
    ASSERT_TRUE(State().lastHadModeEx);
    EXPECT_EQ(State().lastModeEx.Size, 24u);
    EXPECT_EQ(State().lastModeEx.Width, 1280u);
    EXPECT_EQ(State().lastModeEx.ScanLineOrdering, 1u);
    EXPECT_TRUE(Stepped(RenderDeviceStep::ApplyFullscreenStyle));
    EXPECT_FALSE(Stepped(RenderDeviceStep::ReapplyWindow));
    EXPECT_TRUE(Stepped(RenderDeviceStep::RaiseWindow));
    EXPECT_TRUE(Stepped(RenderDeviceStep::MarkCamerasDirty));
}

TEST_F(RenderDeviceTest, AFullscreenSizeTheDisplayLacksBecomesTheNearestMode) {
    Set("Windowed", false);
    Set("Window Size", Vector2(1000, 700));
    Set("Fullscreen Size", Vector2(1270, 700));
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    Vector2 window, fullscreen;
    ASSERT_TRUE(prefs.GetKeyValue(Symbol("Window Size"), window, false));
    ASSERT_TRUE(prefs.GetKeyValue(Symbol("Fullscreen Size"), fullscreen, false));
    EXPECT_EQ(window, Vector2(800, 450));
    EXPECT_EQ(fullscreen, Vector2(1280, 720));
    EXPECT_EQ(gClientSizes.back(), (std::pair<int32_t, int32_t>{1280, 720}));
    EXPECT_TRUE(gFullscreenCalls.empty()); // the write-back is no player's change
}

// A damaged or hand-edited preference never sizes the back buffer: each side must be a
// size from 1 to the largest texture side, else the default stands.
TEST_F(RenderDeviceTest, WindowSizesFromThePreferencesAreRangeChecked) {
    const float nan = std::nanf("");
    const Vector2 bad[] = {{nan, 450}, {800, INFINITY}, {-800, 450}, {0, 0}, {3e38f, 3e38f}, {800, 1e9f}};
    for (bool windowed : {true, false}) {
        for (const Vector2& size : bad) {
            SCOPED_TRACE(testing::Message() << (windowed ? "window " : "fullscreen ") << size.x << " x " << size.y);
            RenderDevice::ResetForTest();
            SetUp();
            Set("Windowed", windowed);
            Set(windowed ? "Window Size" : "Fullscreen Size", size);
            ASSERT_TRUE(RenderDevice::Create(&windowTag));
            EXPECT_EQ(State().lastParameters.BackBufferWidth, 800u);
            EXPECT_EQ(State().lastParameters.BackBufferHeight, 450u);
        }
    }
}

// ---- capabilities

TEST_F(RenderDeviceTest, CapabilitiesOfACapableDevice) {
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_EQ(RenderDevice::GetCaps(), 0x7FFu);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_Depth16), d3d::kFmtDF16);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DepthStencil32), d3d::kFmtINTZ);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DXT5A), d3d::kFmtATI1);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DXN), d3d::kFmtATI2);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_R16F), d3d::kFmtR16F);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(6), 0u);
    EXPECT_EQ(RenderDevice::GetDepthOnlyColorFormat(), d3d::kFmtNULL);
    EXPECT_EQ(RenderDevice::GetAddressMode(2), d3d::kAddressBorder);
    std::vector<std::string> aniso = State().CallsStartingWith("SetSamplerState");
    ASSERT_EQ(aniso.size(), 16u);
    EXPECT_EQ(aniso.front(), "SetSamplerState 0 10 4");
    EXPECT_EQ(aniso.back(), "SetSamplerState 15 10 4");
    // Every usable-format question is asked of adapter 0 in the display's format.
    EXPECT_EQ(State().CallsStartingWith("CheckDeviceFormat 0 22 2 3 0x5A544E49").size(), 1u); // INTZ
}

TEST_F(RenderDeviceTest, CapabilitiesFallBackPerProfile) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.unsupportedFormats = {d3d::kFmtDF16, d3d::kFmtINTZ, d3d::kFmtR16F, d3d::kFmtATI1, d3d::kFmtATI2};
    p.depthStencilMatch = false;
    p.caps.TextureAddressCaps = 0;
    p.caps.MaxAnisotropy = 2;
    p.caps.DeclTypes = d3d::Caps::kDeclUShort2N | d3d::Caps::kDeclUShort4N | d3d::Caps::kDeclUByte4N |
                       d3d::Caps::kDeclShort2N; // SHORT4N missing
    p.hardwareCaps = p.caps;
    Use(p);
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_Depth16), 0u);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_Depth24), 0u);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DepthStencil32), 0u);
    EXPECT_FALSE(RenderDevice::HasCap(eRenderCap_ReadableDepth));
    EXPECT_FALSE(RenderDevice::HasCap(eRenderCap_INTZ));
    EXPECT_TRUE(RenderDevice::HasCap(eRenderCap_ShadowMapDepth));
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_R16F), d3d::kFmtR32F);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_RG16F), d3d::kFmtG16R16F);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DXT5A), d3d::kFmtDXT5);
    EXPECT_EQ(RenderDevice::GetSurfaceFormat(eSurface_DXN), 0u);
    EXPECT_FALSE(RenderDevice::HasCap(eRenderCap_NullTarget));
    EXPECT_EQ(RenderDevice::GetDepthOnlyColorFormat(), d3d::kFmtA8R8G8B8);
    EXPECT_EQ(RenderDevice::GetAddressMode(0), d3d::kAddressClamp);
    EXPECT_EQ(RenderDevice::GetAddressMode(1), d3d::kAddressWrap);
    EXPECT_EQ(RenderDevice::GetAddressMode(2), d3d::kAddressClamp);
    EXPECT_EQ(State().CallsStartingWith("SetSamplerState 3 10 ").front(), "SetSamplerState 3 10 2");
    // UBYTE4N beats the USHORT rule for U8N; without both SHORTs the signed types are floats.
    // The table is indexed and answered in the stored component numbering.
    using VC = K3VertexComponent;
    const struct { int32_t stored; int32_t device; } supportRows[] = {
        {VC::eVTypeNone, VC::eVTypeNone}, {VC::eVTypeFloat, VC::eVTypeFloat}, {VC::eVTypeS8N, VC::eVTypeFloat},
        {VC::eVTypeU8N, VC::eVTypeU8N}, {VC::eVTypeS16N, VC::eVTypeFloat}, {VC::eVTypeU16N, VC::eVTypeU16N},
        {VC::eVTypeN11_11_10, VC::eVTypeFloat}, {VC::eVTypeS8, VC::eVTypeFloat}, {VC::eVTypeU8, VC::eVTypeFloat},
        {VC::eVTypeS16, VC::eVTypeS16}, {VC::eVTypeU16, VC::eVTypeFloat},
    };
    for (const auto& row : supportRows)
        EXPECT_EQ(RenderDevice::GetVertexComponentSupport(uint32_t(row.stored)), uint32_t(row.device)) << row.stored;
    EXPECT_EQ(uint32_t(eVTypeS8N), 2u);
    EXPECT_EQ(uint32_t(eVTypeS16), 9u);
}

TEST_F(RenderDeviceTest, NoAnisotropyWithoutShaderModel3) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.caps.VertexShaderVersion = d3d::VertexShaderVersion(2, 0);
    p.hardwareCaps = p.caps;
    Use(p);
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_FALSE(RenderDevice::HasCap(eRenderCap_Anisotropic));
    EXPECT_FALSE(RenderDevice::HasCap(eRenderCap_ShaderModel3));
    EXPECT_TRUE(State().CallsStartingWith("SetSamplerState").empty());
}

// ---- preferences

TEST_F(RenderDeviceTest, PreferenceCallbacks) {
    Set("Background Color", Color(0.25f, 0.5f, 0.75f, 1.0f));
    Set("FX anti-aliasing", true);
    Set("FX anti-aliasing Type", int32_t(2));
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_EQ(RenderDevice::GetClearColor(), Color(0.25f, 0.5f, 0.75f, 0.0f));
    EXPECT_TRUE(RenderDevice::IsFxAntiAliasingOn());
    EXPECT_EQ(RenderDevice::GetFxAntiAliasingType(), 2);
    EXPECT_TRUE(gWindowedCalls.empty()); // not fired when registered
    EXPECT_TRUE(gFullscreenCalls.empty());

    // A full creation again (after a shutdown) never doubles a callback.
    RenderDevice::Shutdown();
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    Set("Windowed", false);
    EXPECT_EQ(gWindowedCalls, std::vector<bool>{false});
    Set("Fullscreen Size", Vector2(1024, 768));
    EXPECT_EQ(gFullscreenCalls, std::vector<Vector2>{Vector2(1024, 768)});
    Set("Background Color", Color(1, 0, 0, 1));
    EXPECT_EQ(RenderDevice::GetClearColor(), Color(1, 0, 0, 0));
    // The current mode asked again: nothing to toggle.
    gWindowedCalls.clear();
    Set("Windowed", true);
    EXPECT_TRUE(gWindowedCalls.empty());
}

TEST_F(RenderDeviceTest, RenderPrefsKeys) {
    RenderDevice::RenderPrefs::SetSceneInvalidator([](uint32_t mask) { gInvalidations.push_back(mask); });
    RenderDevice::RenderPrefs& rp = RenderDevice::RenderPrefs::Get();
    EXPECT_TRUE(rp.mbLegacyLightLimits);
    Set("Legacy Light Limits", true);
    Set("Force Load Full Textures", true);
    RenderDevice::RenderPrefs::Install(&prefs);
    RenderDevice::RenderPrefs::Install(&prefs);
    EXPECT_TRUE(rp.mbCallbacksRegistered);
    EXPECT_TRUE(rp.mbForceLoadFullTextures);
    EXPECT_TRUE(gInvalidations.empty()); // unchanged values
    Set("Legacy Light Limits", false);
    EXPECT_EQ(gInvalidations, std::vector<uint32_t>{0x24});
    Set("Extended Specular", true);
    EXPECT_EQ(gInvalidations, (std::vector<uint32_t>{0x24, 0x24}));
    Set("Extended Specular", true);
    Set("Force Load Full Textures", false);
    EXPECT_EQ(gInvalidations.size(), 2u);
    EXPECT_FALSE(rp.mbForceLoadFullTextures);
    RenderDevice::RenderPrefs::Remove(&prefs);
    EXPECT_FALSE(rp.mbCallbacksRegistered);
    Set("Legacy Light Limits", true);
    EXPECT_FALSE(rp.mbLegacyLightLimits);
}

// ---- loss and reset

TEST_F(RenderDeviceTest, ALostDeviceIsAskedUntilItCanBeResetThenReset) {
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    gSteps.clear();
    Calls().clear();
    State().results["Present"] = {d3d::kDeviceLost};
    State().results["TestCooperativeLevel"] = {d3d::kDeviceLost, d3d::kDeviceLost, d3d::kDeviceNotReset};
    RenderDevice::Present();
    EXPECT_FALSE(RenderDevice::IsPresentOk());
    RenderDevice::Present();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Present", "TestCooperativeLevel"}));
    EXPECT_FALSE(RenderDevice::IsResetRequested());

    // Asked to reset while still lost: the answer is the loss, nothing resets.
    RenderDevice::RequestReset();
    EXPECT_EQ(RenderDevice::ResetIfNeeded(), d3d::kDeviceLost);
    EXPECT_TRUE(RenderDevice::IsResetRequested());
    EXPECT_TRUE(State().CallsStartingWith("Reset").empty());

    RenderDevice::Present(); // DEVICENOTRESET
    EXPECT_TRUE(RenderDevice::IsPresentOk());
    EXPECT_TRUE(RenderDevice::IsResetRequested());
    Calls().clear();
    EXPECT_EQ(RenderDevice::ResetIfNeeded(), 1);
    EXPECT_FALSE(RenderDevice::IsResetRequested());
    EXPECT_EQ(State().CallsStartingWith("Reset"), std::vector<std::string>{"Reset"});
    EXPECT_TRUE(State().CallsStartingWith("CreateDevice").empty());
    EXPECT_TRUE(State().CallsStartingWith("CheckDeviceFormat").empty()); // steps 11-13 skipped
    const std::vector<RenderDeviceStep> order = {RenderDeviceStep::ReleaseRenderResources,
                                                 RenderDeviceStep::EmptyDynamicPools,
                                                 RenderDeviceStep::RestoreRenderResources};
    std::vector<RenderDeviceStep> seen;
    for (RenderDeviceStep s : gSteps)
        if (std::find(order.begin(), order.end(), s) != order.end()) seen.push_back(s);
    EXPECT_EQ(seen, order);
    EXPECT_EQ(Calls().back(), "Clear 7 0x00000000 1 0");
    EXPECT_EQ(RenderDevice::GetCurrentTarget(), RenderDevice::GetBackBuffer());
    ASSERT_NE(RenderDevice::GetBackBuffer(), nullptr);
    RenderDevice::Present();
    EXPECT_EQ(Calls().back(), "Present");
    EXPECT_EQ(RenderDevice::ResetIfNeeded(), 0);
}

// ---- render state

TEST_F(RenderDeviceTest, RenderStateBlocksApplyInFullThenByChange) {
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    Calls().clear();
    K3RenderStateBlock b = K3RenderStateBlock::GetDefault();
    b.SetField(eRenderState_StencilRef, 5);
    b.SetField(eRenderState_DepthBoundsEnable, 1);
    RenderDevice::ApplyRenderStateBlock(b);
    const std::vector<std::string> full = {
        "27 0x0", "171 0x1", "19 0x2", "20 0x1", "206 0x0", "209 0x1", "207 0x1", "208 0x1",
        "7 0x0", "23 0x4", "14 0x0", "168 0xF", "22 0x2", "15 0x0", "25 0x1", "24 0x0",
        "52 0x0", "53 0x1", "54 0x1", "55 0x1", "56 0x1", "57 0x5", "58 0x0", "59 0x0",
        "175 0x0", "8 0x3", "195 0x0", "180 " + Hex(d3d::kFmtNVDB)};
    EXPECT_EQ(States(), full);

    Calls().clear();
    RenderDevice::ApplyRenderStateBlock(b);
    EXPECT_TRUE(Calls().empty());

    b.SetField(eRenderState_CullFlip, 1);
    RenderDevice::ApplyRenderStateBlock(b);
    EXPECT_EQ(States(), std::vector<std::string>{"22 0x3"});

    Calls().clear();
    b.SetField(eRenderState_SlopeScaleDepthBias, 1);
    b.SetField(eRenderState_FillMode, 1);
    RenderDevice::ApplyRenderStateBlock(b);
    EXPECT_EQ(States(), (std::vector<std::string>{"175 " + Hex(Bits(1.0f)), "8 0x2", "195 " + Hex(Bits(-0.001f))}));

    // A new creation (a reset) forgets the cache: everything again.
    RenderDevice::RequestReset();
    ASSERT_EQ(RenderDevice::ResetIfNeeded(), 1);
    Calls().clear();
    RenderDevice::ApplyRenderStateBlock(b);
    EXPECT_EQ(States().size(), full.size());
}

TEST_F(RenderDeviceTest, DepthBoundsNeedTheCapability) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.unsupportedFormats = {d3d::kFmtNVDB};
    Use(p);
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    Calls().clear();
    K3RenderStateBlock b = K3RenderStateBlock::GetDefault();
    b.SetField(eRenderState_DepthBoundsEnable, 1);
    RenderDevice::ApplyRenderStateBlock(b);
    EXPECT_EQ(States().size(), 27u);
    EXPECT_TRUE(State().CallsStartingWith("SetRenderState 180").empty());
    RenderDevice::SetDepthBounds(1, 2);
    EXPECT_EQ(States().size(), 27u);

    RenderDevice::ResetForTest();
    SetUp();
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    Calls().clear();
    RenderDevice::SetDepthBounds(1, 2);
    EXPECT_EQ(States(), (std::vector<std::string>{"182 0x1", "183 0x2"}));
}

// ---- frames, draws, modes, formats

TEST_F(RenderDeviceTest, ScenesDrawsAndSettings) {
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    EXPECT_NE(RenderDevice::GetCurrentTarget(), nullptr);
    EXPECT_TRUE(RenderDevice::BeginScene());
    EXPECT_FALSE(RenderDevice::BeginScene());
    EXPECT_TRUE(RenderDevice::IsInScene());
    Calls().clear();
    for (uint32_t type = 1; type <= 6; ++type) RenderDevice::DrawPrimitive(type, 3, 4);
    RenderDevice::DrawIndexedPrimitive(4, 1, 20, 6, 2);
    RenderDevice::EndScene();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"DrawPrimitive 1 3 4", "DrawPrimitive 2 3 4", "DrawPrimitive 3 3 4",
                                                 "DrawPrimitive 4 3 4", "DrawPrimitive 5 3 4", "DrawPrimitive 6 3 4",
                                                 "DrawIndexedPrimitive 4 0 1 20 6 2", "EndScene"}));
    EXPECT_EQ(RenderDevice::GetCurrentTarget(), nullptr);
    EXPECT_FALSE(RenderDevice::IsInScene());
    EXPECT_TRUE(RenderDevice::BeginScene());
    RenderDevice::EndScene();

    EXPECT_FLOAT_EQ(RenderDevice::GetGamma(), 0.5f);
    Calls().clear();
    RenderDevice::SetGamma(0.8f);
    EXPECT_FLOAT_EQ(RenderDevice::GetGamma(), 0.8f);
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(RenderDevice::UseManagedPool());
}

TEST_F(RenderDeviceTest, DisplayModes) {
    d3d::FakeProfile p = d3d::FakeProfile::Capable();
    p.modes = {{1280, 720, 60, d3d::kFmtX8R8G8B8}, {640, 480, 60, d3d::kFmtR5G6B5},
               {1280, 720, 75, d3d::kFmtX8R8G8B8}, {1024, 768, 60, d3d::kFmtX8R8G8B8}};
    Use(p);
    Set("Fullscreen Size", Vector2(1024, 768));
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    std::vector<Vector2> modes;
    RenderDevice::GetDisplayResolutions(modes);
    EXPECT_EQ(modes, (std::vector<Vector2>{Vector2(1280, 720), Vector2(1024, 768)}));
    EXPECT_TRUE(RenderDevice::IsFullscreenModeAvailable(1024, 768));
    EXPECT_FALSE(RenderDevice::IsFullscreenModeAvailable(640, 480)); // not X8R8G8B8
    EXPECT_FALSE(RenderDevice::IsFullscreenModeAvailable(1024, 720));
}

TEST_F(RenderDeviceTest, FormatConversions) {
    struct Row { uint32_t d3d; int32_t surface; } from[] = {
        {d3d::kFmtR16F, -1}, {d3d::kFmtA16B16G16R16F, -1}, {d3d::kFmtX8R8G8B8, eSurface_ARGB8},
        {d3d::kFmtX1R5G5B5, eSurface_RGB565}, {d3d::kFmtA4L4, eSurface_AL8}, {d3d::kFmtD16Lockable, eSurface_Depth16},
        {d3d::kFmtD32, eSurface_Depth24}, {d3d::kFmtD24X4S4, eSurface_DepthStencil32}, {d3d::kFmtDXT2, eSurface_DXT3},
        {d3d::kFmtDXT4, eSurface_DXT5}, {d3d::kFmtATI1, eSurface_DXT5A}, {d3d::kFmtATI2, eSurface_DXN},
        {d3d::kFmtA32B32G32R32F, eSurface_RGBA32F}, {d3d::kFmtINTZ, -1}};
    for (const Row& r : from) EXPECT_EQ(RenderDevice::SurfaceFormatFromD3DFormat(r.d3d), r.surface) << r.d3d;
    struct Back { int32_t surface; uint32_t d3d; } to[] = {
        {eSurface_R16F, d3d::kFmtR16F}, {128, d3d::kFmtX8R8G8B8}, {eSurface_DepthPCF16, d3d::kFmtD16},
        {eSurface_Depth24, d3d::kFmtD24X8}, {eSurface_DepthStencil32, d3d::kFmtD24S8}, {eSurface_DXT5A, d3d::kFmtATI1},
        {eSurface_DXN, d3d::kFmtATI2}, {6, 0}, {-1, 0}, {129, 0}};
    for (const Back& r : to) EXPECT_EQ(RenderDevice::D3DFormatFromSurfaceFormat(r.surface), r.d3d) << r.surface;
}

// ---- errors

TEST_F(RenderDeviceTest, HandleError) {
    ASSERT_TRUE(CreateEngineConsole(false));
    auto text = [] {
        std::string t;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i) t += GetEngineConsole()->GetLine(i).mText + "\n";
        GetEngineConsole()->ClearLines();
        return t;
    };
    GetEngineConsole()->ClearLines();
    EXPECT_FALSE(RenderDevice::HandleError(0, 100));
    EXPECT_EQ(text(), "");
    EXPECT_TRUE(RenderDevice::HandleError(d3d::kOutOfMemory, 100));
    const std::string handled = text();
    EXPECT_NE(handled.find("D3D reported error (0x8007000E) \"Unknown Error\", sizeHint is 100, attempting to process..."),
              std::string::npos);
    EXPECT_NE(handled.find("  D3D error was processed, attempting to retry failed operation..."), std::string::npos);
    EXPECT_FALSE(RenderDevice::HandleError(d3d::kOutOfVideoMemory, 7));
    const std::string refused = text();
    EXPECT_NE(refused.find("(0x8876017C)"), std::string::npos);
    EXPECT_NE(refused.find("  D3D error was NOT handled!"), std::string::npos);
    EXPECT_EQ(refused.find("retry"), std::string::npos);
    DestroyEngineConsole();
}

// The cache's memory-freeing asks the device memory hook for spare buffers first: the
// amount it is asked for shows what HandleError requested.
struct SpareBuffers final : ResourceDeviceMemory {
    uint32_t budget = 0;
    std::vector<uint32_t> asked;
    uint32_t GetSecondaryBudget() override { return budget; }
    void ReleaseSpareBuffers(uint32_t bytes) override { asked.push_back(bytes); }
};

TEST_F(RenderDeviceTest, OutOfMemoryFreesTwiceTheHintFromTheBudgetInUse) {
    SpareBuffers memory;
    ResourceRuntimeHooks::SetDeviceMemory(&memory);
    auto* cache = new ObjCacheMgr;
    EXPECT_TRUE(RenderDevice::HandleError(d3d::kOutOfMemory, 1000)); // the engine heap
    memory.budget = 1 << 20;
    EXPECT_TRUE(RenderDevice::HandleError(d3d::kOutOfMemory, 300)); // the second budget
    EXPECT_FALSE(RenderDevice::HandleError(d3d::kOutOfVideoMemory, 300));
    EXPECT_EQ(memory.asked, (std::vector<uint32_t>{2000, 600}));
    delete cache;
    ResourceRuntimeHooks::SetDeviceMemory(nullptr);
}

// ---- restart and shutdown

TEST_F(RenderDeviceTest, RestartKeepsTheDeviceShutdownReleasesIt) {
    ASSERT_TRUE(RenderDevice::Create(&windowTag));
    gSteps.clear();
    Calls().clear();
    RenderDevice::ShutdownForRestart();
    RenderDevice::RestartAfterShutdown();
    EXPECT_TRUE(RenderDevice::Exists());
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(gSteps, (std::vector<RenderDeviceStep>{
                          RenderDeviceStep::ReleaseLookupHandles, RenderDeviceStep::ShutdownScreenTargets,
                          RenderDeviceStep::ReleaseAfterEffectGraph, RenderDeviceStep::ReleaseAfterEffectGraph,
                          RenderDeviceStep::CreateAfterEffectGraph, RenderDeviceStep::ResetScreenTargets}));
    // The device's keys were taken out at the shutdown; the restart attaches them again.
    RenderDevice::RemovePreferenceCallbacks(prefs);
    RenderDevice::RestartAfterShutdown();
    RenderDevice::RestartAfterShutdown();
    Set("Windowed", false);
    EXPECT_EQ(gWindowedCalls, std::vector<bool>{false});
    EXPECT_TRUE(RenderDevice::Shutdown());
    EXPECT_FALSE(RenderDevice::Exists());
    EXPECT_EQ(State().devicesAlive, 0);
    EXPECT_EQ(Calls().back(), "Release Direct3D");
    RenderDevice::Present(); // without a device: nothing
    EXPECT_EQ(Calls().back(), "Release Direct3D");
}

TEST(RenderDeviceNullBackend, CountsPresents) {
    RenderDevice::ResetForTest();
    d3d::SetBackend(nullptr);
    ASSERT_TRUE(RenderDevice::Create(nullptr));
    const int64_t before = d3d::NullPresentCount();
    RenderDevice::Present();
    RenderDevice::Present();
    EXPECT_EQ(d3d::NullPresentCount(), before + 2);
    EXPECT_EQ(RenderDevice::GetCaps() & 0x7FF, 0x7FFu);
    RenderDevice::ResetForTest();
}

} // namespace
