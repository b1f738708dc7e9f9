#include "app/LuaRendering.h"

#include <cstdint>
#include <iterator>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "app/GameEngine.h"
#include "app/GameWindow.h"
#include "core/Color.h"
#include "core/Vector.h"
#include "render/AfterEffectState.h"
#include "render/DebugDraw.h"
#include "renderdevice/EffectSystem.h"
#include "renderdevice/K3EffectBinary.h"
#include "renderdevice/K3Texture.h"
#include "renderdevice/RenderDevice.h"
#include "resource/Handle.h"
#include "scene/AfterEffect.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/SceneScriptServices.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"

namespace {

// The aspect ratio RenderForce_16_by_9_AspectRatio forces.
constexpr float kRenderingForcedAspect = 1.7777778f;
// The aspect ratios RenderSetAspectRatio takes, and the largest side RenderSetScreenSize takes.
constexpr float kRenderingMinAspect = 0.1f;
constexpr float kRenderingMaxAspect = 10.0f;
constexpr int32_t kRenderingMaxScreenSide = 16384;
// Levels offered with and without shader model 3.
constexpr int32_t kRenderingLevelsHigh = 9;
constexpr int32_t kRenderingLevelsLow = 6;

// Guards RenderFullscreenTexture against running inside itself.
int32_t gRenderingFullscreenBusy = 0;

// Every function starts so: room for two results.
void RenderingEnter(lua_State* L) { lua_checkstack(L, 2); }

int RenderingReturnNothing(lua_State* L) {
    lua_settop(L, 0);
    return 0;
}

int RenderingReturnBool(lua_State* L, bool value) {
    lua_settop(L, 0);
    lua_pushboolean(L, value);
    return 1;
}

int RenderingReturnNumber(lua_State* L, float value) {
    lua_settop(L, 0);
    ScriptPushNumber(L, value);
    return 1;
}

// The decimal value at the start of text: leading white space skipped, an optional sign,
// the digits up to the first other character; 0 without digits. A value beyond 32 bits
// stops at its nearer end.
int32_t RenderingVarianceKeyOfText(const char* text) {
    if (!text) return 0;
    const char* p = text;
    while (*p == ' ' || (*p >= '\t' && *p <= '\r')) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    int64_t value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        value = value * 10 + (*p - '0');
        if (value > int64_t(INT32_MAX) + 1) value = int64_t(INT32_MAX) + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return int32_t(value);
}

// An argument's text form (a number as Lua writes it); a value that is neither number nor
// text reads as "".
String RenderingArgText(lua_State* L, int index) {
    if (!lua_isstring(L, index)) return String();
    lua_pushvalue(L, index); // converting a copy leaves the argument a number
    size_t length = 0;
    const char* text = lua_tolstring(L, -1, &length);
    String out = text ? String(text, length) : String();
    lua_pop(L, 1);
    return out;
}

// ---- frame step and switches

int luaRender(lua_State* L) {
    RenderingEnter(L);
    lua_settop(L, 0);
    GameEngine::RenderFrame();
    return 0;
}

int luaRenderReset(lua_State* L) {
    RenderingEnter(L);
    lua_settop(L, 0);
    RenderDevice::EvictManagedResources();
    return 0;
}

int luaRenderSetRebootTexture(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNothing(L);
}

int luaRenderEnable(lua_State* L) {
    RenderingEnter(L);
    const bool on = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    GameEngine::SetRenderEnabled(on);
    return 0;
}

int luaRenderDelay(lua_State* L) {
    RenderingEnter(L);
    const int32_t frames = ScriptArgToInt(L, 1);
    lua_settop(L, 0);
    GameEngine::RaiseRenderDelay(frames);
    return 0;
}

int luaRenderIsRendering(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnBool(L, GameEngine::IsRenderEnabled() && GameEngine::GetRenderDelay() <= 0);
}

int luaRenderLightmaps(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToBool(L, 1);
    return RenderingReturnNothing(L);
}

int luaRenderGetQualityLevel(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNumber(L, 0.0f);
}

int luaRenderSetQualityLevel(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToFloat(L, 1);
    return RenderingReturnNothing(L);
}

int luaScreenShot(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToString(L, 1);
    return RenderingReturnNothing(L);
}

// ---- full-screen texture

int luaRenderFullscreenTexture(lua_State* L) {
    RenderingEnter(L);
    const int count = lua_gettop(L);
    const Handle<K3Texture> handle = ScriptArgToHandle<K3Texture>(L, 1);
    if (count == 2) (void)ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (!RenderDevice::Exists() || RenderDevice::IsInScene() || gRenderingFullscreenBusy != 0) return 0;
    gRenderingFullscreenBusy = 1;
    K3Texture* texture = handle.GetObject(); // stamped, loaded when it is not
    if (texture && RenderDevice::BeginScene()) {
        RenderDevice::SetBackBufferTarget(ClearParams::All(0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0));
        DebugDraw::DrawFullscreenTexture(texture, Color(1.0f, 1.0f, 1.0f, 1.0f), true, false);
        RenderDevice::EndScene();
        RenderDevice::Present();
        RenderDevice::ResetIfNeeded();
    }
    --gRenderingFullscreenBusy;
    return 0;
}

// ---- window sizes and display modes

int luaRenderSetScreenSize(lua_State* L) {
    RenderingEnter(L);
    const int32_t width = ScriptArgToInt(L, 1);
    const int32_t height = ScriptArgToInt(L, 2);
    if (width < 1 || height < 1 || width > kRenderingMaxScreenSide || height > kRenderingMaxScreenSide) {
        // A device reset would ask for an empty or impossible back buffer: the sizes stay.
        ReportScriptError(String::Format("%s: %d x %d is no screen size", ScriptCalledName(L).c_str(), int(width),
                                         int(height)));
        return RenderingReturnNothing(L);
    }
    lua_settop(L, 0);
    if (!RenderDevice::Exists()) return 0;
    const Vector2 size{float(width), float(height)};
    GameWindow::SetWindowSize(size);
    GameWindow::SetFullscreenSize(size);
    return 0;
}

int luaTestResolution(lua_State* L) {
    RenderingEnter(L);
    const int32_t width = ScriptArgToInt(L, 1);
    const int32_t height = ScriptArgToInt(L, 2);
    return RenderingReturnBool(L, RenderDevice::Exists() && RenderDevice::IsFullscreenModeAvailable(width, height));
}

int luaRenderGetDisplayResolutions(lua_State* L) {
    RenderingEnter(L);
    lua_settop(L, 0);
    std::vector<Vector2> modes;
    RenderDevice::GetDisplayResolutions(modes);
    if (modes.empty()) return 0;
    lua_createtable(L, int(modes.size()), 0);
    for (size_t i = 0; i < modes.size(); ++i) {
        ScriptPushVector2(L, modes[i]);
        lua_rawseti(L, -2, int(i + 1));
    }
    return 1;
}

// ---- quality levels

int luaRenderGetQualityLevels(lua_State* L) {
    RenderingEnter(L);
    lua_settop(L, 0);
    const int32_t count =
        RenderDevice::HasCap(eRenderCap_ShaderModel3) ? kRenderingLevelsHigh : kRenderingLevelsLow;
    lua_createtable(L, count, 0);
    for (int32_t i = 1; i <= count; ++i) {
        lua_pushinteger(L, i);
        lua_rawseti(L, -2, i);
    }
    return 1;
}

int luaRenderGetCurQualityLevel(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNumber(L, float(GetEffectRenderQualityLevel()));
}

int luaRenderUseLightsRadiusForDistances(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToBool(L, 1);
    return RenderingReturnNothing(L);
}

int luaRenderSetCurQualityLevel(lua_State* L) {
    RenderingEnter(L);
    const int32_t level = ScriptArgToInt(L, 1);
    SetEffectQualityForRenderQuality(level);
    return RenderingReturnBool(L, true);
}

int luaRenderSetIphoneEmulation(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNothing(L);
}

int luaResetShaderEmulation(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNothing(L);
}

// ---- after effects

int luaRenderSetAgentSelectableAE(lua_State* L) {
    RenderingEnter(L);
    const Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool selectable = ScriptArgToBool(L, 2);
    lua_settop(L, 0);
    if (agent && agent->mpNode)
        if (AfterEffect* effect = agent->mpNode->GetObjData<AfterEffect>(Symbol(), false))
            effect->mSelectable = selectable;
    return 0;
}

int luaRenderSetSelectDimAmountAE(lua_State* L) {
    RenderingEnter(L);
    const float amount = ScriptArgToFloat(L, 1);
    lua_settop(L, 0);
    SetSelectionDimAmount(amount);
    return 0;
}

// ---- aspect ratio

int luaRenderForce_16_by_9_AspectRatio(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToBool(L, 1); // read and ignored: 16:9 is always forced
    lua_settop(L, 0);
    GameWindow::SetFixedAspect(true);
    GameWindow::SetAspectRatio(kRenderingForcedAspect);
    return 0;
}

int luaRenderGetScreenResolution(lua_State* L) {
    RenderingEnter(L);
    lua_settop(L, 0);
    const IntSize size = GameWindow::GetRenderSize();
    ScriptPushVector2(L, Vector2(float(size.width), float(size.height)));
    return 1;
}

int luaRenderGetAspectRatio(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNumber(L, GameWindow::GetAspectRatio());
}

int luaRenderSetAspectRatio(lua_State* L) {
    RenderingEnter(L);
    const double aspect = lua_tonumber(L, 1);
    // Compared as the float it becomes (0.1 in a script is just below 0.1f); the double test
    // first keeps NaN and numbers beyond float range out of the conversion.
    const bool convertible = aspect > 0.0 && aspect < 100.0;
    if (!convertible || !(float(aspect) >= kRenderingMinAspect && float(aspect) <= kRenderingMaxAspect)) {
        // Beyond these the render area of any window loses a side or most of it.
        ReportScriptError(String::Format("%s: %.9g is no aspect ratio (%g to %g)", ScriptCalledName(L).c_str(),
                                         aspect, double(kRenderingMinAspect), double(kRenderingMaxAspect)));
        return RenderingReturnNothing(L);
    }
    lua_settop(L, 0);
    GameWindow::SetAspectRatio(float(aspect));
    return 0;
}

int luaRenderSetFXToonRenderingQuality(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToInt(L, 1);
    return RenderingReturnNothing(L);
}

int luaRenderSetFXShadowsRenderingQuality(lua_State* L) {
    RenderingEnter(L);
    (void)ScriptArgToInt(L, 1);
    return RenderingReturnNothing(L);
}

int luaRenderAfterEffectsOnOff(lua_State* L) {
    RenderingEnter(L);
    const bool on = ScriptArgToBool(L, 1);
    lua_settop(L, 0);
    SetAfterEffectsEnabled(on);
    return 0;
}

// ---- gamma and effects

int luaRenderSetGamma(lua_State* L) {
    RenderingEnter(L);
    const float gamma = ScriptArgToFloat(L, 1);
    lua_settop(L, 0);
    RenderDevice::SetGamma(gamma);
    return 0;
}

int luaRenderGetGamma(lua_State* L) {
    RenderingEnter(L);
    return RenderingReturnNumber(L, RenderDevice::GetGamma());
}

int luaRenderPreloadShader(lua_State* L) {
    RenderingEnter(L);
    const int count = lua_gettop(L);
    // The name as given: no extension is added.
    const Handle<K3EffectBinary> handle(ResourceAddress(ScriptArgToString(L, 1)));
    std::vector<int32_t> keys;
    for (int i = 2; i <= count; ++i) keys.push_back(RenderingVarianceKeyOfText(RenderingArgText(L, i).c_str()));
    lua_settop(L, 0);
    K3EffectBinary* binary = handle.GetObject(); // stamped, loaded when it is not
    if (!binary) return 0;
    for (int32_t key : keys) (void)binary->PreloadEffect(uint32_t(key));
    return 0;
}

constexpr ScriptFunctionEntry kRenderingFunctions[] = {
    {"Render", &luaRender},
    {"RenderReset", &luaRenderReset},
    {"RenderSetRebootTexture", &luaRenderSetRebootTexture},
    {"RenderFullscreenTexture", &luaRenderFullscreenTexture},
    {"RenderEnable", &luaRenderEnable},
    {"RenderDelay", &luaRenderDelay},
    {"RenderIsRendering", &luaRenderIsRendering},
    {"RenderLightmaps", &luaRenderLightmaps},
    {"RenderGetQualityLevel", &luaRenderGetQualityLevel},
    {"RenderSetQualityLevel", &luaRenderSetQualityLevel},
    {"ScreenShot", &luaScreenShot},
    {"RenderSetScreenSize", &luaRenderSetScreenSize},
    {"TestResolution", &luaTestResolution},
    {"RenderGetDisplayResolutions", &luaRenderGetDisplayResolutions},
    {"RenderGetQualityLevels", &luaRenderGetQualityLevels},
    {"RenderGetCurQualityLevel", &luaRenderGetCurQualityLevel},
    {"RenderUseLightsRadiusForDistances", &luaRenderUseLightsRadiusForDistances},
    {"RenderSetCurQualityLevel", &luaRenderSetCurQualityLevel},
    {"RenderSetIphoneEmulation", &luaRenderSetIphoneEmulation},
    {"ResetShaderEmulation", &luaResetShaderEmulation},
    {"RenderSetAgentSelectableAE", &luaRenderSetAgentSelectableAE},
    {"RenderSetSelectDimAmountAE", &luaRenderSetSelectDimAmountAE},
    {"RenderForce_16_by_9_AspectRatio", &luaRenderForce_16_by_9_AspectRatio},
    {"RenderGetScreenResolution", &luaRenderGetScreenResolution},
    {"RenderGetAspectRatio", &luaRenderGetAspectRatio},
    {"RenderSetAspectRatio", &luaRenderSetAspectRatio},
    {"RenderSetFXToonRenderingQuality", &luaRenderSetFXToonRenderingQuality},
    {"RenderSetFXShadowsRenderingQuality", &luaRenderSetFXShadowsRenderingQuality},
    {"RenderAfterEffectsOnOff", &luaRenderAfterEffectsOnOff},
    {"RenderSetGamma", &luaRenderSetGamma},
    {"RenderGetGamma", &luaRenderGetGamma},
    {"RenderPreloadShader", &luaRenderPreloadShader},
};
static_assert(std::size(kRenderingFunctions) == 32);

} // namespace

void AddRenderingScriptFunctions() {
    AddScriptFunctions(kFamilyRendering, kRenderingFunctions, std::size(kRenderingFunctions));
}
