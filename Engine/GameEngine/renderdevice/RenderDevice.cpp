#include "renderdevice/RenderDevice.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

#include "core/EngineConsole.h"
#include "core/FunctionBase.h"
#include "core/Symbol.h"
#include "meta/TypedValueCallback.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRuntimeHooks.h"
#include "renderdevice/BuiltInRenderResources.h"
#include "renderdevice/DynamicDrawData.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3GlslEffect.h"
#include "renderdevice/K3RenderResource.h"
#include "renderdevice/K3RenderTarget.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/MeshDevice_D3D.h"
#include "renderdevice/ScreenTargets.h"

namespace d3d = plat::d3d9;

namespace {

constexpr K3RenderStateBlock kNoBlockApplied = [] {
    K3RenderStateBlock b;
    b.mData = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    return b;
}();

struct DeviceState {
    std::unique_ptr<d3d::Direct3D> d3d;
    std::unique_ptr<d3d::Device> device;
    d3d::WindowHandle window = nullptr;
    uint32_t adapter = 0;
    d3d::Caps caps;
    bool windowed = false;
    bool ready = false;
    bool resetRequested = false;
    bool presentOk = true;
    bool inScene = false;
    uint32_t capWord = 0;
    std::array<uint32_t, eSurface_Count> surfaceFormats{};
    uint32_t depthOnlyColorFormat = 0;
    std::array<uint32_t, eVTypeCount> vertexSupport{};
    std::array<uint32_t, 3> addressModes{};
    d3d::Surface* backBuffer = nullptr;
    d3d::Surface* depthSurface = nullptr;
    Color clearColor{0.0f, 0.0f, 0.0f, 0.0f};
    bool fxaaOn = false;
    int32_t fxaaType = 0;
    int32_t textureQuality = 0;
    K3RenderStateBlock stateCache = kNoBlockApplied;
    float gamma = 0.5f;
};

DeviceState gDev;
RenderDevice::Hooks gHooks;
RenderDevice::SceneSteps gSceneSteps;
RenderDevice::RenderPrefs gPrefs;
RenderDevice::RenderPrefs::SceneInvalidator gInvalidator = nullptr;

void Step(RenderDeviceStep step) {
    // The render resources are this layer's own: their walks run here, then the hook.
    if (step == RenderDeviceStep::ReleaseRenderResources) K3RenderResource::ReleaseAllDeviceObjects();
    if (step == RenderDeviceStep::RestoreRenderResources) K3RenderResource::RestoreAllDeviceObjects();
    // The effect system is this layer's too; a failed start is reported by it, and the
    // device goes on without effects (the next creation tries again).
    if (step == RenderDeviceStep::InitialiseEffectsAndBuiltIns) {
        // A new or reset device holds no binding the effects' caches remember.
        ResetEffectDeviceCaches();
        (void)InitEffectSystem();
    }
    if (step == RenderDeviceStep::ShutdownEffectSystem) ShutdownEffectSystem();
    // So are the depth-only surfaces, the screen targets and the temporary pool.
    if (step == RenderDeviceStep::ReleaseDepthOnlySurfaces) RenderDevice::ReleaseDepthOnlyColorSurfaces();
    if (step == RenderDeviceStep::ReleaseScreenTargets) {
        ReleaseScreenTargets();
        K3RenderTargetPool::ReleaseAll();
    }
    if (step == RenderDeviceStep::InitialiseEffectsAndBuiltIns || step == RenderDeviceStep::ResetScreenTargets)
        ResetScreenTargets();
    if (step == RenderDeviceStep::ShutdownScreenTargets) ShutdownScreenTargets();
    // The scene renderer's part: its after-effect graph and the cameras' render area.
    if (gSceneSteps.step) gSceneSteps.step(step);
    // So are the dynamic draw records and the built-in resources.
    if (step == RenderDeviceStep::EmptyDynamicPools) DynamicDrawData::ReleaseAll();
    if (step == RenderDeviceStep::InitialiseEffectsAndBuiltIns) BuiltInRenderResources::Create();
    if (step == RenderDeviceStep::ReleaseEngineResources) BuiltInRenderResources::Release();
    if (step == RenderDeviceStep::ReleaseLookupHandles) BuiltInRenderResources::ReleaseLookupHandles();
    if (gHooks.step) gHooks.step(step);
}

PropertySet* Preferences() { return gHooks.getPreferences ? gHooks.getPreferences() : nullptr; }

uint32_t FloatBits(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    return bits;
}

// ---- preference callbacks

// A callback of a plain function taking T: equal to another of the same kind and function.
template <class T> class PlainKeyCallback final : public TypedValueCallback<T> {
public:
    using Function = void (*)(const T&);
    explicit PlainKeyCallback(Function f) : mFunction(f) {}
    bool Equals(const FunctionBase& other) const override {
        return typeid(other) == typeid(*this) && static_cast<const PlainKeyCallback&>(other).mFunction == mFunction;
    }

protected:
    void OnValue(const T& value) override { mFunction(value); }

private:
    Function mFunction;
};

// A callback of a RenderPrefs method taking a bool, bound to the object.
class PrefsKeyCallback final : public TypedValueCallback<bool> {
public:
    using Method = void (RenderDevice::RenderPrefs::*)(bool);
    PrefsKeyCallback(RenderDevice::RenderPrefs* object, Method method) : mpObject(object), mMethod(method) {}
    bool Equals(const FunctionBase& other) const override {
        if (typeid(other) != typeid(*this)) return false;
        const auto& o = static_cast<const PrefsKeyCallback&>(other);
        return o.mpObject == mpObject && o.mMethod == mMethod;
    }
    void* GetTarget() const override { return mpObject; }

protected:
    void OnValue(const bool& value) override { (mpObject->*mMethod)(value); }

private:
    RenderDevice::RenderPrefs* mpObject;
    Method mMethod;
};

void OnFxAntiAliasing(const bool& on) { gDev.fxaaOn = on; }
void OnFxAntiAliasingType(const int32_t& type) { gDev.fxaaType = type; }
void OnBackgroundColor(const Color& c) { RenderDevice::SetClearColor(c); }
void OnTextureQuality(const int32_t& quality) { RenderDevice::SetTextureQuality(quality); }
void OnWindowed(const bool& windowed) {
    if (windowed != gDev.windowed && gHooks.setWindowed) gHooks.setWindowed(windowed);
}
void OnFullscreenSize(const Vector2& size) {
    if (gHooks.setFullscreenSize) gHooks.setFullscreenSize(size);
}

// A size read from the preferences: each side from 1 to the largest texture side, else the
// fallback (a damaged or hand-edited file must not size the back buffer).
Vector2 CheckedPreferenceSize(const Vector2& size, const Vector2& fallback) {
    auto fits = [](float v) { return v >= 1.0f && v <= float(plat::d3d9::kMaxTextureSide); };
    return fits(size.x) && fits(size.y) ? size : fallback;
}

const Symbol kWindowSize("Window Size");
const Symbol kFullscreenSize("Fullscreen Size");

const Symbol kWindowed("Windowed"), kFxaa("FX anti-aliasing"), kFxaaType("FX anti-aliasing Type"),
    kBackground("Background Color"), kQuality("Texture Quality");

void RemoveDeviceCallbacks(PropertySet& prefs) {
    const Symbol &windowed = kWindowed, &fxaa = kFxaa, &fxaaType = kFxaaType, &background = kBackground,
                 &quality = kQuality;
    prefs.RemoveKeyCallback(windowed, PlainKeyCallback<bool>(OnWindowed));
    prefs.RemoveKeyCallback(fxaa, PlainKeyCallback<bool>(OnFxAntiAliasing));
    prefs.RemoveKeyCallback(fxaaType, PlainKeyCallback<int32_t>(OnFxAntiAliasingType));
    prefs.RemoveKeyCallback(background, PlainKeyCallback<Color>(OnBackgroundColor));
    prefs.RemoveKeyCallback(kFullscreenSize, PlainKeyCallback<Vector2>(OnFullscreenSize));
    prefs.RemoveKeyCallback(quality, PlainKeyCallback<int32_t>(OnTextureQuality));
}

void RegisterDeviceCallbacks(PropertySet& prefs) {
    const Symbol &windowed = kWindowed, &fxaa = kFxaa, &fxaaType = kFxaaType, &background = kBackground,
                 &quality = kQuality;
    RemoveDeviceCallbacks(prefs);
    prefs.AddKeyCallback(fxaa, new PlainKeyCallback<bool>(OnFxAntiAliasing));
    prefs.AddKeyCallback(fxaaType, new PlainKeyCallback<int32_t>(OnFxAntiAliasingType));
    prefs.AddKeyCallback(background, new PlainKeyCallback<Color>(OnBackgroundColor));
    prefs.AddKeyCallback(quality, new PlainKeyCallback<int32_t>(OnTextureQuality));
    prefs.CallAllKeyCallbacksForTarget(nullptr);
    // Added after the call, so these two do not fire now.
    prefs.AddKeyCallback(windowed, new PlainKeyCallback<bool>(OnWindowed));
    prefs.AddKeyCallback(kFullscreenSize, new PlainKeyCallback<Vector2>(OnFullscreenSize));
}

// ---- capabilities

bool Usable(uint32_t format, uint32_t usage, uint32_t rtype, uint32_t displayFormat) {
    return gDev.d3d->CheckDeviceFormat(gDev.adapter, d3d::kDevTypeHal, displayFormat, usage, rtype, format) == d3d::kOk;
}

void FillCapabilities(uint32_t displayFormat) {
    using namespace plat::d3d9;
    auto depthTex = [&](uint32_t f) { return Usable(f, kUsageDepthStencil, kRTypeTexture, displayFormat); };
    const bool d16 = depthTex(kFmtD16), d24x8 = depthTex(kFmtD24X8);
    const bool df16 = depthTex(kFmtDF16), df24 = depthTex(kFmtDF24), intz = depthTex(kFmtINTZ);
    const bool nullRt = Usable(kFmtNULL, kUsageRenderTarget, kRTypeSurface, displayFormat);
    auto match = [&](uint32_t ds) {
        return gDev.d3d->CheckDepthStencilMatch(gDev.adapter, kDevTypeHal, displayFormat, kFmtNULL, ds) == kOk;
    };
    const bool nullTarget = nullRt && match(kFmtD16) && match(kFmtD24X8);
    const bool nvdb = Usable(kFmtNVDB, kUsageNone, kRTypeSurface, displayFormat);
    const bool ati1 = Usable(kFmtATI1, kUsageNone, kRTypeTexture, displayFormat);
    const bool ati2 = Usable(kFmtATI2, kUsageNone, kRTypeTexture, displayFormat);
    const bool r16f = Usable(kFmtR16F, kUsageRenderTarget, kRTypeTexture, displayFormat);
    const bool rg16f = Usable(kFmtG16R16F, kUsageRenderTarget, kRTypeTexture, displayFormat);

    uint32_t& cap = gDev.capWord;
    if (d16 && d24x8) cap |= eRenderCap_ShadowMapDepth;
    if (intz || (df16 && df24)) cap |= eRenderCap_ReadableDepth;
    if (intz) cap |= eRenderCap_INTZ;
    if (nullTarget) cap |= eRenderCap_NullTarget;
    if (nvdb) cap |= eRenderCap_DepthBounds;
    const Caps& c = gDev.caps;
    if ((cap & (eRenderCap_ShadowMapDepth | eRenderCap_ReadableDepth)) &&
        ((c.PS20Caps & Caps::kPs20GradientInstructions) || c.PixelShaderVersion >= PixelShaderVersion(3, 0)))
        cap |= eRenderCap_Shadows;
    if (c.VertexShaderVersion >= VertexShaderVersion(3, 0) && c.PixelShaderVersion >= PixelShaderVersion(3, 0))
        cap |= eRenderCap_ShaderModel3;
    cap |= eRenderCap_Basic;

    auto& t = gDev.surfaceFormats;
    t.fill(0);
    t[eSurface_ARGB8] = kFmtA8R8G8B8;
    t[eSurface_ARGB16] = kFmtA16B16G16R16;
    t[eSurface_RGB565] = kFmtR5G6B5;
    t[eSurface_ARGB1555] = kFmtA1R5G5B5;
    t[eSurface_ARGB4] = kFmtA4R4G4B4;
    t[eSurface_ARGB2101010] = kFmtA2R10G10B10;
    t[eSurface_A8] = kFmtA8;
    t[eSurface_L8] = kFmtL8;
    t[eSurface_AL8] = kFmtA8L8;
    t[eSurface_L16] = kFmtL16;
    t[eSurface_RG16] = kFmtG16R16;
    t[eSurface_R16F] = r16f ? kFmtR16F : kFmtR32F;
    t[eSurface_RG16F] = rg16f ? kFmtG16R16F : kFmtG32R32F;
    t[eSurface_RGBA16F] = kFmtA16B16G16R16F;
    t[eSurface_R32F] = kFmtR32F;
    t[eSurface_RG32F] = kFmtG32R32F;
    t[eSurface_RGBA32F] = kFmtA32B32G32R32F;
    const bool pcf = cap & eRenderCap_ShadowMapDepth;
    t[eSurface_DepthPCF16] = pcf ? uint32_t(kFmtD16) : 0;
    t[eSurface_DepthPCF24] = pcf ? uint32_t(kFmtD24X8) : 0;
    t[eSurface_Depth16] = (df16 && df24) ? uint32_t(kFmtDF16) : intz ? uint32_t(kFmtINTZ) : 0;
    t[eSurface_Depth24] = (df16 && df24) ? uint32_t(kFmtDF24) : intz ? uint32_t(kFmtINTZ) : 0;
    t[eSurface_DepthStencil32] = intz ? uint32_t(kFmtINTZ) : 0;
    t[eSurface_DXT1] = kFmtDXT1;
    t[eSurface_DXT3] = kFmtDXT3;
    t[eSurface_DXT5] = kFmtDXT5;
    t[eSurface_DXT5A] = ati1 ? kFmtATI1 : kFmtDXT5;
    t[eSurface_DXN] = ati2 ? uint32_t(kFmtATI2) : 0;
    gDev.depthOnlyColorFormat = nullTarget ? kFmtNULL : kFmtA8R8G8B8;
}

void FillLateCapabilities() {
    using namespace plat::d3d9;
    const Caps& c = gDev.caps;
    if ((gDev.capWord & eRenderCap_ShaderModel3) && (c.TextureFilterCaps & Caps::kFilterMinAnisotropic))
        gDev.capWord |= eRenderCap_Anisotropic;
    if (c.TextureFilterCaps & Caps::kFilterMipLinear) gDev.capWord |= eRenderCap_TrilinearMip;
    if (gDev.capWord & eRenderCap_Anisotropic) {
        const uint32_t level = std::min<uint32_t>(c.MaxAnisotropy, 4);
        for (uint32_t s = 0; s < 16; ++s) gDev.device->SetSamplerState(s, kSampMaxAnisotropy, level);
    }
    if (c.TextureAddressCaps & Caps::kAddressCapsBorder) gDev.capWord |= eRenderCap_BorderAddress;
    gDev.addressModes = {kAddressClamp, kAddressWrap,
                         (gDev.capWord & eRenderCap_BorderAddress) ? uint32_t(kAddressBorder) : uint32_t(kAddressClamp)};
    auto& v = gDev.vertexSupport;
    for (uint32_t i = 0; i < eVTypeCount; ++i) v[i] = eVTypeFloat;
    v[eVTypeNone] = eVTypeNone;
    v[eVTypeS16] = eVTypeS16;
    const uint32_t d = c.DeclTypes;
    auto both = [d](uint32_t a, uint32_t b) { return (d & a) && (d & b); };
    if (both(Caps::kDeclShort2N, Caps::kDeclShort4N)) v[eVTypeS8N] = v[eVTypeS16N] = eVTypeS16N;
    if (both(Caps::kDeclUShort2N, Caps::kDeclUShort4N)) v[eVTypeU8N] = v[eVTypeU16N] = eVTypeU16N;
    if (d & Caps::kDeclUByte4N) v[eVTypeU8N] = eVTypeU8N;
    if (d & Caps::kDeclUByte4) v[eVTypeU8] = eVTypeU8;
}

bool HasShaderModel2(const d3d::Caps& c) {
    return c.VertexShaderVersion >= d3d::VertexShaderVersion(2, 0) &&
           c.PixelShaderVersion >= d3d::PixelShaderVersion(2, 0);
}

void DropBoundState() {
    RenderDevice::DropTargetBinding();
    gDev.backBuffer = nullptr;
    gDev.depthSurface = nullptr;
    Step(RenderDeviceStep::ReleaseDepthOnlySurfaces);
    Step(RenderDeviceStep::ReleaseScreenTargets);
}

bool Fail() {
    gDev.device.reset();
    Step(RenderDeviceStep::ClearConsoleLineTag);
    return false;
}

// ---- render state

uint32_t BlendFactor(uint32_t code) { return code == 10 ? 14u : code + 1; }

void ApplyField(int32_t field, const K3RenderStateBlock& b) {
    using namespace plat::d3d9;
    d3d::Device& dev = *gDev.device;
    const uint32_t v = b.GetField(field);
    switch (field) {
    case eRenderState_SlopeScaleDepthBias: dev.SetRenderState(kRsSlopeScaleDepthBias, FloatBits(v ? 1.0f : 0.0f)); break;
    case eRenderState_ZEnable: dev.SetRenderState(kRsZEnable, v); break;
    case eRenderState_ZWriteEnable: dev.SetRenderState(kRsZWriteEnable, v); break;
    case eRenderState_ZFunc: dev.SetRenderState(kRsZFunc, v + 1); break;
    case eRenderState_CullMode: {
        uint32_t mode = v;
        if (b.GetField(eRenderState_CullFlip) && (mode == 1 || mode == 2)) mode = 3 - mode;
        dev.SetRenderState(kRsCullMode, mode + 1);
        break;
    }
    case eRenderState_AlphaTestEnable: dev.SetRenderState(kRsAlphaTestEnable, v); break;
    case eRenderState_AlphaFunc: dev.SetRenderState(kRsAlphaFunc, v + 1); break;
    case eRenderState_AlphaRef: dev.SetRenderState(kRsAlphaRef, v); break;
    case eRenderState_AlphaBlendEnable: dev.SetRenderState(kRsAlphaBlendEnable, v); break;
    case eRenderState_BlendOp: dev.SetRenderState(kRsBlendOp, v + 1); break;
    case eRenderState_SrcBlend: dev.SetRenderState(kRsSrcBlend, BlendFactor(v)); break;
    case eRenderState_DestBlend: dev.SetRenderState(kRsDestBlend, BlendFactor(v)); break;
    case eRenderState_ColorWriteMask: dev.SetRenderState(kRsColorWriteEnable, v); break;
    case eRenderState_SeparateAlphaBlendEnable: dev.SetRenderState(kRsSeparateAlphaBlendEnable, v); break;
    case eRenderState_BlendOpAlpha: dev.SetRenderState(kRsBlendOpAlpha, v + 1); break;
    case eRenderState_SrcBlendAlpha: dev.SetRenderState(kRsSrcBlendAlpha, BlendFactor(v)); break;
    case eRenderState_DestBlendAlpha: dev.SetRenderState(kRsDestBlendAlpha, BlendFactor(v)); break;
    case eRenderState_StencilEnable: dev.SetRenderState(kRsStencilEnable, v); break;
    case eRenderState_StencilFail: dev.SetRenderState(kRsStencilFail, v + 1); break;
    case eRenderState_StencilZFail: dev.SetRenderState(kRsStencilZFail, v + 1); break;
    case eRenderState_StencilPass: dev.SetRenderState(kRsStencilPass, v + 1); break;
    case eRenderState_StencilFunc: dev.SetRenderState(kRsStencilFunc, v + 1); break;
    case eRenderState_StencilRef: dev.SetRenderState(kRsStencilRef, v); break;
    case eRenderState_StencilMask: dev.SetRenderState(kRsStencilMask, v); break;
    case eRenderState_StencilWriteMask: dev.SetRenderState(kRsStencilWriteMask, v); break;
    case eRenderState_FillMode:
        dev.SetRenderState(kRsFillMode, v == 1 ? kFillWireframe : v == 2 ? kFillPoint : kFillSolid);
        dev.SetRenderState(kRsDepthBias, FloatBits(v ? -0.001f : 0.0f));
        break;
    case eRenderState_DepthBoundsEnable:
        if (gDev.capWord & eRenderCap_DepthBounds) dev.SetRenderState(kRsAdaptiveTessX, v ? uint32_t(kFmtNVDB) : 0u);
        break;
    default: break;
    }
}

} // namespace

void RenderDevice::SetHooks(const Hooks& hooks) { gHooks = hooks; }
void RenderDevice::SetSceneSteps(const SceneSteps& steps) { gSceneSteps = steps; }

// ---- RenderPrefs

RenderDevice::RenderPrefs& RenderDevice::RenderPrefs::Get() { return gPrefs; }

void RenderDevice::RenderPrefs::Install(PropertySet* preferences) {
    if (gPrefs.mbCallbacksRegistered || !preferences) return;
    using M = PrefsKeyCallback;
    preferences->AddKeyCallback(Symbol("Legacy Light Limits"), new M(&gPrefs, &RenderPrefs::SetLegacyLightLimits));
    preferences->AddKeyCallback(Symbol("Extended Specular"), new M(&gPrefs, &RenderPrefs::SetExtendedSpecular));
    preferences->AddKeyCallback(Symbol("Force Load Full Textures"),
                                new M(&gPrefs, &RenderPrefs::SetForceLoadFullTextures));
    gPrefs.mbCallbacksRegistered = true;
    preferences->CallAllKeyCallbacksForTarget(&gPrefs);
}

void RenderDevice::RenderPrefs::Remove(PropertySet* preferences) {
    if (preferences) preferences->RemoveAllCallbacks(&gPrefs);
    gPrefs.mbCallbacksRegistered = false;
}

void RenderDevice::RenderPrefs::SetSceneInvalidator(SceneInvalidator invalidator) { gInvalidator = invalidator; }

void RenderDevice::RenderPrefs::SetLegacyLightLimits(bool value) {
    if (value == mbLegacyLightLimits) return;
    mbLegacyLightLimits = value;
    if (gInvalidator) gInvalidator(kSceneDirtyMask);
}

void RenderDevice::RenderPrefs::SetExtendedSpecular(bool value) {
    if (value == mbExtendedSpecular) return;
    mbExtendedSpecular = value;
    if (gInvalidator) gInvalidator(kSceneDirtyMask);
}

void RenderDevice::RenderPrefs::SetForceLoadFullTextures(bool value) { mbForceLoadFullTextures = value; }

// ---- creation

std::unique_ptr<d3d::Direct3D> RenderDevice::CreateDirect3D9Ex() { return d3d::GetBackend().Create9Ex(d3d::kSdkVersion); }

bool RenderDevice::Create(d3d::WindowHandle window) {
    using namespace plat::d3d9;
    // 1. Ready only once this succeeds.
    gDev.ready = false;
    ResourceRuntimeHooks::SetDeviceReady(false);
    ResourceRuntimeHooks::SetDeviceMemory(&K3RenderResource::DeviceMemory());
    K3Texture::RegisterDescription();
    Vector2 windowSize(800.0f, 450.0f), fullscreenSize(800.0f, 450.0f);
    bool forceSoftware = false;
    if (gHooks.getWindowSettings) gHooks.getWindowSettings(gDev.windowed, windowSize, fullscreenSize);
    PropertySet* prefs = Preferences();
    if (prefs) {
        prefs->GetKeyValue(kWindowSize, windowSize, true);
        prefs->GetKeyValue(kFullscreenSize, fullscreenSize, true);
        prefs->GetKeyValue(Symbol("Force software vertex processing"), forceSoftware, true);
        prefs->GetKeyValue(Symbol("Windowed"), gDev.windowed, true);
    }
    windowSize = CheckedPreferenceSize(windowSize, Vector2(800.0f, 450.0f));
    fullscreenSize = CheckedPreferenceSize(fullscreenSize, Vector2(800.0f, 450.0f));
    // 2.
    const bool profiler = GetBackend().GetPerfStatus() != 0;
    if (window) gDev.window = window;
    // 3. Direct3D object, 9Ex when there is one and no profiler watches.
    if (!gDev.d3d) {
        if (!profiler) {
            gDev.d3d = CreateDirect3D9Ex();
            if (gDev.d3d) gDev.capWord |= eRenderCap_Direct3D9Ex;
        }
        if (!gDev.d3d) gDev.d3d = GetBackend().Create9(kSdkVersion);
        if (!gDev.d3d) return false;
    }
    const bool ex = gDev.d3d->IsEx();
    // 4. The first adapter whose caps answer.
    gDev.adapter = 0;
    for (uint32_t i = 0, n = gDev.d3d->GetAdapterCount(); i < n; ++i) {
        AdapterIdentifier id;
        gDev.d3d->GetAdapterIdentifier(i, id);
        Caps probe;
        if (gDev.d3d->GetDeviceCaps(i, kDevTypeHal, probe) == kOk) {
            gDev.adapter = i;
            break;
        }
    }
    // 5. A fullscreen size the display cannot show becomes the nearest one it can.
    if (!gDev.windowed && !IsFullscreenModeAvailable(int32_t(fullscreenSize.x), int32_t(fullscreenSize.y))) {
        int32_t w = int32_t(fullscreenSize.x), h = int32_t(fullscreenSize.y);
        if (gHooks.findClosestDisplayMode) gHooks.findClosestDisplayMode(w, h);
        fullscreenSize = Vector2(float(w), float(h));
        if (prefs) {
            windowSize = Vector2(800.0f, 450.0f);
            prefs->SetKeyValue(kWindowSize, windowSize, true);
            prefs->SetKeyValue(kFullscreenSize, fullscreenSize, true);
        }
    }
    // 6.
    DisplayMode mode;
    if (gDev.d3d->GetAdapterDisplayMode(gDev.adapter, mode) != kOk) {
        gDev.device.reset();
        gDev.d3d.reset();
        return false;
    }
    // 7.
    DropBoundState();
    // 8.
    const Vector2 size = gDev.windowed ? windowSize : fullscreenSize;
    const int32_t width = int32_t(size.x), height = int32_t(size.y);
    if (gHooks.setClientSize) gHooks.setClientSize(width, height);
    // 9.
    PresentParameters pp;
    pp.BackBufferWidth = uint32_t(std::max(width, 0));
    pp.BackBufferHeight = uint32_t(std::max(height, 0));
    pp.BackBufferFormat = mode.Format == kFmtA8R8G8B8 ? uint32_t(kFmtX8R8G8B8) : mode.Format;
    pp.BackBufferCount = 1;
    pp.SwapEffect = kSwapEffectDiscard;
    pp.hDeviceWindow = gDev.window;
    pp.Windowed = gDev.windowed;
    pp.EnableAutoDepthStencil = true;
    pp.AutoDepthStencilFormat = kFmtD24S8;
    pp.Flags = kPresentFlagLockableBackBuffer;
    pp.PresentationInterval = gDev.windowed ? kPresentIntervalImmediate : kPresentIntervalOne;
    DisplayModeEx modeEx;
    modeEx.Width = pp.BackBufferWidth;
    modeEx.Height = pp.BackBufferHeight;
    modeEx.Format = pp.BackBufferFormat;
    modeEx.ScanLineOrdering = kScanlineOrderingProgressive;
    const DisplayModeEx* pModeEx = (ex && !gDev.windowed) ? &modeEx : nullptr;

    if (gDev.device) {
        // 10. Reset path; a failed reset shows at the next present.
        gDev.resetRequested = false;
        Step(RenderDeviceStep::ReleaseRenderResources);
        Step(RenderDeviceStep::EmptyDynamicPools);
        gDev.device->Reset(pp, pModeEx);
        Step(RenderDeviceStep::RestoreRenderResources);
    } else {
        // 11. Hardware vertex processing first, unless forced off.
        bool created = false;
        if (!forceSoftware) {
            PresentParameters attempt = pp;
            if (gDev.d3d->CreateDevice(gDev.adapter, kDevTypeHal, gDev.window,
                                       kCreateHardwareVertexProcessing | kCreatePureDevice | kCreateFpuPreserve, attempt,
                                       pModeEx, gDev.device) == kOk) {
                gDev.device->GetDeviceCaps(gDev.caps);
                if (HasShaderModel2(gDev.caps)) created = true;
                else gDev.device.reset();
            }
        }
        if (!created) {
            PresentParameters attempt = pp;
            if (gDev.d3d->CreateDevice(gDev.adapter, kDevTypeHal, gDev.window,
                                       kCreateSoftwareVertexProcessing | kCreateFpuPreserve, attempt, pModeEx,
                                       gDev.device) != kOk)
                return Fail();
            if (gDev.d3d->GetDeviceCaps(gDev.adapter, kDevTypeHal, gDev.caps) != kOk || !HasShaderModel2(gDev.caps))
                return Fail();
        }
        // 12.
        FillCapabilities(mode.Format);
        // 13.
        if (prefs) RegisterDeviceCallbacks(*prefs);
    }
    // 14.
    gDev.device->SetRenderState(kRsLighting, 0);
    gDev.backBuffer = gDev.device->GetRenderTarget(0);
    gDev.depthSurface = gDev.device->GetDepthStencilSurface();
    MakeTargetWrappers();
    // 15.
    FillLateCapabilities();
    // 16.
    Step(RenderDeviceStep::InitialiseEffectsAndBuiltIns);
    // 17.
    if (gDev.windowed) Step(RenderDeviceStep::ReapplyWindow);
    EvictManagedResources();
    if (!gDev.windowed) ApplyFullscreenStyle();
    Step(RenderDeviceStep::RaiseWindow);
    Step(RenderDeviceStep::MarkCamerasDirty);
    // 18.
    ResetViewportCache();
    gDev.stateCache = kNoBlockApplied;
    gDev.resetRequested = false;
    gDev.ready = true;
    ResourceRuntimeHooks::SetDeviceReady(true);
    // Meshes read from now on keep their buffers on this device.
    SetMeshDevice(&MeshDevice_D3D::Get());
    // 19.
    SetBackBufferTarget(ClearParams::All(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0));
    return true;
}

bool RenderDevice::Shutdown() {
    SetMeshDevice(nullptr);
    Step(RenderDeviceStep::ReleaseCursorResources);
    Step(RenderDeviceStep::ReleaseEngineResources);
    DropTargetBinding();
    gDev.backBuffer = nullptr;
    gDev.depthSurface = nullptr;
    Step(RenderDeviceStep::ReleaseDepthOnlySurfaces);
    Step(RenderDeviceStep::ShutdownEffectSystem);
    Step(RenderDeviceStep::ReleaseScreenTargets);
    gDev.device.reset();
    gDev.d3d.reset();
    gDev.ready = false;
    gDev.inScene = false;
    return true;
}

void RenderDevice::ShutdownForRestart() {
    Step(RenderDeviceStep::ReleaseLookupHandles);
    Step(RenderDeviceStep::ShutdownScreenTargets);
    Step(RenderDeviceStep::ReleaseAfterEffectGraph);
}

void RenderDevice::RestartAfterShutdown() {
    Step(RenderDeviceStep::ReleaseAfterEffectGraph);
    Step(RenderDeviceStep::CreateAfterEffectGraph);
    Step(RenderDeviceStep::ResetScreenTargets);
    // The shutdown took the device's keys out of the preferences with the window's.
    if (PropertySet* prefs = Preferences()) RegisterDeviceCallbacks(*prefs);
}

void RenderDevice::ApplyWindowedStyle() { Step(RenderDeviceStep::ApplyWindowedStyle); }

void RenderDevice::ApplyFullscreenStyle() { Step(RenderDeviceStep::ApplyFullscreenStyle); }

// ---- frames

bool RenderDevice::BeginScene() {
    if (gDev.inScene || !gDev.device) return false;
    gDev.device->BeginScene();
    gDev.inScene = true;
    return true;
}

void RenderDevice::EndScene() {
    if (!gDev.inScene) return;
    if (gDev.device) gDev.device->EndScene();
    ForgetCurrentTargets();
    gDev.inScene = false;
}

void RenderDevice::Present() {
    if (!gDev.device) return;
    if (gDev.presentOk) {
        const HRESULT hr = (gDev.capWord & eRenderCap_Direct3D9Ex) ? gDev.device->PresentEx(gDev.window, 0)
                                                                   : gDev.device->Present(gDev.window);
        if (hr == d3d::kDeviceLost) gDev.presentOk = false;
        return;
    }
    if (gDev.device->TestCooperativeLevel() == d3d::kDeviceNotReset) {
        gDev.resetRequested = true;
        gDev.presentOk = true;
    }
}

RenderDevice::HRESULT RenderDevice::ResetIfNeeded() {
    if (!gDev.resetRequested) return d3d::kOk;
    if (gDev.device) {
        const HRESULT level = gDev.device->TestCooperativeLevel();
        if (level != d3d::kOk && level != d3d::kDeviceNotReset) return level;
    }
    return Create(gDev.window) ? 1 : 0;
}

void RenderDevice::RequestReset() { gDev.resetRequested = true; }

void RenderDevice::ApplyRenderStateBlock(const K3RenderStateBlock& block) {
    if (!gDev.device) return;
    static constexpr int32_t kOrder[] = {9, 10, 11, 12, 14, 15, 16, 17, 1, 3, 2, 13, 4, 6, 7, 8,
                                         18, 19, 20, 21, 22, 23, 24, 25, 0, 26, 27};
    const bool all = gDev.stateCache == kNoBlockApplied;
    if (!all && block == gDev.stateCache) return;
    for (int32_t field : kOrder) {
        bool differs = all || block.GetField(field) != gDev.stateCache.GetField(field);
        if (field == eRenderState_CullMode)
            differs = differs || block.GetField(eRenderState_CullFlip) != gDev.stateCache.GetField(eRenderState_CullFlip);
        if (differs) ApplyField(field, block);
    }
    gDev.stateCache = block;
}

void RenderDevice::DrawPrimitive(uint32_t type, uint32_t startVertex, uint32_t count) {
    // Engine and Direct3D number the six primitive types alike.
    static constexpr uint32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6};
    if (gDev.device && type >= 1 && type <= 6) gDev.device->DrawPrimitive(kTypes[type], startVertex, count);
}

void RenderDevice::DrawIndexedPrimitive(uint32_t type, uint32_t minIndex, uint32_t vertexCount, uint32_t startIndex,
                                        uint32_t count) {
    static constexpr uint32_t kTypes[] = {0, 1, 2, 3, 4, 5, 6};
    if (gDev.device && type >= 1 && type <= 6)
        gDev.device->DrawIndexedPrimitive(kTypes[type], 0, minIndex, vertexCount, startIndex, count);
}

void RenderDevice::SetDepthBounds(uint32_t minBits, uint32_t maxBits) {
    if (!gDev.device || !(gDev.capWord & eRenderCap_DepthBounds)) return;
    gDev.device->SetRenderState(d3d::kRsAdaptiveTessZ, minBits);
    gDev.device->SetRenderState(d3d::kRsAdaptiveTessW, maxBits);
}

bool RenderDevice::UseManagedPool() { return !(gDev.capWord & eRenderCap_Direct3D9Ex); }

void RenderDevice::EvictManagedResources() {
    if (gDev.device) gDev.device->EvictManagedResources();
}

void RenderDevice::SetGamma(float gamma) {
    if (gamma != gDev.gamma) gDev.gamma = gamma;
}

float RenderDevice::GetGamma() { return gDev.gamma; }

bool RenderDevice::IsFullscreenModeAvailable(int32_t width, int32_t height) {
    if (!gDev.d3d) return false;
    d3d::DisplayMode m;
    for (uint32_t i = 0, n = gDev.d3d->GetAdapterModeCount(0, d3d::kFmtX8R8G8B8); i < n; ++i)
        if (gDev.d3d->EnumAdapterModes(0, d3d::kFmtX8R8G8B8, i, m) == d3d::kOk && int64_t(m.Width) == width &&
            int64_t(m.Height) == height)
            return true;
    return false;
}

void RenderDevice::GetDisplayResolutions(std::vector<Vector2>& out) {
    if (!gDev.d3d) return;
    d3d::DisplayMode m;
    for (uint32_t i = 0, n = gDev.d3d->GetAdapterModeCount(0, d3d::kFmtX8R8G8B8); i < n; ++i) {
        if (gDev.d3d->EnumAdapterModes(0, d3d::kFmtX8R8G8B8, i, m) != d3d::kOk) continue;
        const Vector2 r(float(m.Width), float(m.Height));
        const bool seen = std::any_of(out.begin(), out.end(), [&](const Vector2& e) {
            const float dx = e.x - r.x, dy = e.y - r.y;
            return dx * dx + dy * dy < 1e-6f;
        });
        if (!seen) {
            if (out.size() == out.capacity()) out.reserve(out.capacity() + std::max<size_t>(out.capacity(), 10));
            out.push_back(r);
        }
    }
}

int32_t RenderDevice::RetrySizeHint(int32_t attempt, int32_t size) {
    const int64_t hint = int64_t(attempt) * attempt * std::max(size, 0);
    return int32_t(std::min<int64_t>(hint, INT32_MAX));
}

bool RenderDevice::HandleError(HRESULT error, int32_t sizeHint) {
    if (error == d3d::kOk) return false;
    ConsolePrintf("D3D reported error (0x%08X) \"%s\", sizeHint is %d, attempting to process...\n", uint32_t(error),
                  GetDirect3DErrorText(int32_t(error)), sizeHint);
    if (error != d3d::kOutOfMemory) {
        ConsolePrintf("  D3D error was NOT handled!\n");
        return false;
    }
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) {
        const uint32_t amount = uint32_t(std::max(sizeHint, 0)) * 2u;
        if (cache->GetSecondaryBudget() > 0) cache->FreeSecondaryMemory(amount, true);
        else cache->FreeHeapMemory(amount, 0, nullptr, true);
    }
    ConsolePrintf("  D3D error was processed, attempting to retry failed operation...\n");
    return true;
}

int32_t RenderDevice::SurfaceFormatFromD3DFormat(uint32_t format) {
    using namespace plat::d3d9;
    switch (format) {
    case kFmtR8G8B8: case kFmtA8R8G8B8: case kFmtX8R8G8B8: case kFmtR3G3B2: case kFmtA8R3G3B2: return eSurface_ARGB8;
    case kFmtR5G6B5: case kFmtX1R5G5B5: return eSurface_RGB565;
    case kFmtA1R5G5B5: return eSurface_ARGB1555;
    case kFmtA4R4G4B4: case kFmtX4R4G4B4: return eSurface_ARGB4;
    case kFmtA8: return eSurface_A8;
    case kFmtA2B10G10R10: case kFmtA2R10G10B10: return eSurface_ARGB2101010;
    case kFmtG16R16: return eSurface_RG16;
    case kFmtA16B16G16R16: return eSurface_ARGB16;
    case kFmtL8: return eSurface_L8;
    case kFmtA8L8: case kFmtA4L4: return eSurface_AL8;
    case kFmtD16Lockable: case kFmtD16: return eSurface_Depth16;
    case kFmtD32: case kFmtD24X8: return eSurface_Depth24;
    case kFmtD15S1: case kFmtD24S8: case kFmtD24X4S4: return eSurface_DepthStencil32;
    case kFmtL16: return eSurface_L16;
    case kFmtA32B32G32R32F: return eSurface_RGBA32F;
    case kFmtDXT1: return eSurface_DXT1;
    case kFmtDXT2: case kFmtDXT3: return eSurface_DXT3;
    case kFmtDXT4: case kFmtDXT5: return eSurface_DXT5;
    case kFmtATI1: return eSurface_DXT5A;
    case kFmtATI2: return eSurface_DXN;
    default: return -1;
    }
}

uint32_t RenderDevice::D3DFormatFromSurfaceFormat(int32_t surfaceFormat) {
    using namespace plat::d3d9;
    switch (surfaceFormat) {
    case eSurface_ARGB8: return kFmtA8R8G8B8;
    case eSurface_ARGB16: return kFmtA16B16G16R16;
    case eSurface_RGB565: return kFmtR5G6B5;
    case eSurface_ARGB1555: return kFmtA1R5G5B5;
    case eSurface_ARGB4: return kFmtA4R4G4B4;
    case eSurface_ARGB2101010: return kFmtA2R10G10B10;
    case eSurface_A8: return kFmtA8;
    case eSurface_L8: return kFmtL8;
    case eSurface_AL8: return kFmtA8L8;
    case eSurface_L16: return kFmtL16;
    case eSurface_RG16: return kFmtG16R16;
    case eSurface_R16F: return kFmtR16F;
    case eSurface_RG16F: return kFmtG16R16F;
    case eSurface_RGBA16F: return kFmtA16B16G16R16F;
    case eSurface_R32F: return kFmtR32F;
    case eSurface_RG32F: return kFmtG32R32F;
    case eSurface_RGBA32F: return kFmtA32B32G32R32F;
    case eSurface_DepthPCF16: case eSurface_Depth16: return kFmtD16;
    case eSurface_DepthPCF24: case eSurface_Depth24: return kFmtD24X8;
    case eSurface_DepthStencil32: return kFmtD24S8;
    case eSurface_DXT1: return kFmtDXT1;
    case eSurface_DXT3: return kFmtDXT3;
    case eSurface_DXT5: return kFmtDXT5;
    case eSurface_DXT5A: return kFmtATI1;
    case eSurface_DXN: return kFmtATI2;
    case 128: return kFmtX8R8G8B8;
    default: return 0;
    }
}

// ---- state

d3d::Device* RenderDevice::GetDevice() { return gDev.device.get(); }
bool RenderDevice::Exists() { return gDev.device != nullptr; }
bool RenderDevice::IsReady() { return gDev.ready; }
bool RenderDevice::IsResetRequested() { return gDev.resetRequested; }
bool RenderDevice::IsPresentOk() { return gDev.presentOk; }
bool RenderDevice::IsInScene() { return gDev.inScene; }
bool RenderDevice::IsWindowed() { return gDev.windowed; }
uint32_t RenderDevice::GetCaps() { return gDev.capWord; }
const d3d::Caps& RenderDevice::GetDeviceCaps() { return gDev.caps; }
uint32_t RenderDevice::GetSurfaceFormat(int32_t f) { return f >= 0 && f < eSurface_Count ? gDev.surfaceFormats[f] : 0; }
uint32_t RenderDevice::GetDepthOnlyColorFormat() { return gDev.depthOnlyColorFormat; }
uint32_t RenderDevice::GetVertexComponentSupport(uint32_t t) { return t < eVTypeCount ? gDev.vertexSupport[t] : eVTypeFloat; }
uint32_t RenderDevice::GetAddressMode(uint32_t m) { return m < 3 ? gDev.addressModes[m] : 0; }
const Color& RenderDevice::GetClearColor() { return gDev.clearColor; }
void RenderDevice::SetClearColor(const Color& c) {
    gDev.clearColor.r = c.r;
    gDev.clearColor.g = c.g;
    gDev.clearColor.b = c.b;
}
void RenderDevice::SetTextureQuality(int32_t quality) {
    if (quality == gDev.textureQuality) return;
    gDev.textureQuality = quality;
    if (ObjCacheMgr* cache = ObjCacheMgr::GetInstance()) cache->ReloadAllOfClass(GetMetaClassDescription<K3Texture>());
}
void RenderDevice::RemovePreferenceCallbacks(PropertySet& preferences) { RemoveDeviceCallbacks(preferences); }
bool RenderDevice::IsFxAntiAliasingOn() { return gDev.fxaaOn; }
int32_t RenderDevice::GetFxAntiAliasingType() { return gDev.fxaaType; }
int32_t RenderDevice::GetTextureQuality() { return gDev.textureQuality; }
uint32_t RenderDevice::GetAdapter() { return gDev.adapter; }
d3d::Surface* RenderDevice::GetBackBuffer() { return gDev.backBuffer; }
d3d::Surface* RenderDevice::GetDepthSurface() { return gDev.depthSurface; }

void RenderDevice::ResetForTest() {
    DropTargetBinding();
    ResetViewportCache();
    ShutdownScreenTargets();
    if (gSceneSteps.resetForTest) gSceneSteps.resetForTest();
    BuiltInRenderResources::Release();
    SetMeshDevice(nullptr);
    gDev.device.reset();
    gDev.d3d.reset();
    gDev = DeviceState();
    gHooks = Hooks();
    gPrefs = RenderPrefs();
    gInvalidator = nullptr;
    ResetEffectSystemForTest();
    ResetEffectDeviceStateForTest();
    ResourceRuntimeHooks::SetDeviceReady(true);
}
