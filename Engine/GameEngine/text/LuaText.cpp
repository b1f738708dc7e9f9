#include "text/LuaText.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "anim/PlaybackController.h"
#include "core/Color.h"
#include "resource/PropertySet.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Agent.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"
#include "text/RenderObject_Text.h"

namespace {

PropertySet* TextScriptProps(const Ptr<Agent>& agent, Handle<PropertySet>& holder) {
    return agent ? agent->GetProperties(holder).GetObject() : nullptr;
}

// Stores value in the agent's key (made when missing); its callbacks are queued.
template <class T> void TextScriptSetKey(const Ptr<Agent>& agent, const char* key, const T& value) {
    Handle<PropertySet> holder;
    PropertySet* set = TextScriptProps(agent, holder);
    if (!set) return;
    if (PropertySet::KeyInfo* info = set->GetKeyInfo(Symbol(key), PropertySet::eKeyMode_Create))
        info->SetValue(set, &value, GetMetaClassDescription<T>());
}

// Pushes the key's value, or nil without an agent, the key, or a value of that type.
template <class T, class Push> int TextScriptGetKey(lua_State* L, const Ptr<Agent>& agent, const char* key, Push push) {
    Handle<PropertySet> holder;
    PropertySet* set = TextScriptProps(agent, holder);
    T value{};
    if (!set || !set->GetKeyValue(Symbol(key), value, true)) return ScriptReturnNil(L);
    return push(L, value);
}

RenderObject_Text* TextScriptObject(const Ptr<Agent>& agent) { return ScriptAgentObject<RenderObject_Text>(agent); }

float TextScriptFloat(lua_State* L, int index) { return float(lua_tonumber(L, index)); }

// A whole number toward zero; values beyond int32 (or not finite) give fallback.
int32_t TextScriptInt(lua_State* L, int index, int32_t fallback) {
    const double v = std::trunc(lua_tonumber(L, index));
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return fallback;
    return int32_t(v);
}

// (agent, string) readers of the display text or of a given string.
String TextScriptOptionalText(lua_State* L, int n, RenderObject_Text* text, bool emptyCounts) {
    if (ScriptArgPassed(n, 2)) {
        String given = ScriptToString(L, 2);
        if (emptyCounts || !given.empty()) return given;
    }
    return text ? text->GetDisplayText() : String();
}

int luaTextRenderEmptyChars(lua_State* L) {
    ScriptBeginCall(L);
    const bool on = lua_toboolean(L, 1) != 0;
    lua_settop(L, 0);
    TextLayout::sRenderEmptyCharacters = on;
    return 0;
}

int luaTextRefreshRenderedText(lua_State* L) {
    ScriptBeginCall(L);
    lua_settop(L, 0);
    RenderObject_Text::RefreshAll(ResourceRuntimeHooks::FrameNumber());
    return 0;
}

int luaTextGet(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    return TextScriptGetKey<String>(L, agent, "Text String", &ScriptPushString);
}

int luaTextSet(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const String text = ScriptToString(L, 2);
    lua_settop(L, 0);
    TextScriptSetKey(agent, "Text String", text);
    return 0;
}

int luaTextEnableBackground(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const bool on = lua_toboolean(L, 2) != 0;
    lua_settop(L, 0);
    TextScriptSetKey(agent, "Text Background", on);
    return 0;
}

int luaTextGetBackgroundColor(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    return TextScriptGetKey<Color>(L, agent, "Text Background Color", &ScriptPushColor);
}

template <const char* Key> int TextScriptSetColor(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Color c(0.0f, 0.0f, 0.0f, 1.0f);
    ScriptArgToColor(L, 2, c);
    lua_settop(L, 0);
    TextScriptSetKey(agent, Key, c);
    return 0;
}
constexpr char kTextScriptBackgroundColorKey[] = "Text Background Color";
constexpr char kTextScriptColorKey[] = "Text Color";

int luaTextSetFont(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const Handle<Font> font = ScriptArgToHandle<Font>(L, 2);
    lua_settop(L, 0);
    if (font.GetObject()) TextScriptSetKey(agent, "Text Font", font);
    return 0;
}

template <const char* Key> int TextScriptSetFloat(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    const float v = TextScriptFloat(L, 2);
    lua_settop(L, 0);
    TextScriptSetKey(agent, Key, v);
    return 0;
}
constexpr char kTextScriptKerningKey[] = "Text Kerning";
constexpr char kTextScriptMinWidthKey[] = "Text Min Width";
constexpr char kTextScriptScaleKey[] = "Text Scale";
constexpr char kTextScriptWidthKey[] = "Text Width";

int luaTextGetMinWidth(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    return TextScriptGetKey<float>(L, agent, kTextScriptMinWidthKey, &ScriptPushNumber);
}

int luaTextGetNumPages(lua_State* L) {
    ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    lua_settop(L, 0);
    if (!text) return ScriptReturnNil(L);
    lua_pushinteger(L, text->GetPageCount());
    return 1;
}

int luaTextGetCurPage(lua_State* L) {
    ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    lua_settop(L, 0);
    if (!text) return ScriptReturnNil(L);
    lua_pushinteger(L, text->mCurrentPage);
    return 1;
}

// (agent, page): entry page (+1, less 1, for the end) of the page starts; nil for a page
// outside the pages.
int TextScriptPageEdge(lua_State* L, bool end) {
    ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    const int32_t page = TextScriptInt(L, 2, -1);
    lua_settop(L, 0);
    if (!text || page < 0 || page >= text->GetPageCount() || page + 1 >= text->mPageStarts.GetSize())
        return ScriptReturnNil(L);
    lua_pushinteger(L, end ? text->mPageStarts[page + 1] - 1 : text->mPageStarts[page]);
    return 1;
}
int luaTextGetPageStart(lua_State* L) { return TextScriptPageEdge(L, false); }
int luaTextGetPageEnd(lua_State* L) { return TextScriptPageEdge(L, true); }

int luaTextSetCurPage(lua_State* L) {
    ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    const int32_t page = TextScriptInt(L, 2, -1);
    lua_settop(L, 0);
    if (text) text->SetCurrentPage(page);
    return 0;
}

int luaTextAdvancePage(lua_State* L) {
    ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    lua_settop(L, 0);
    bool advanced = false;
    if (text) {
        text->mCurrentPage = text->GetPageFromController(text->GetDisplayText());
        advanced = text->AdvancePageFromController();
    }
    lua_pushboolean(L, advanced);
    return 1;
}

// The text object of argument 1 with its font resolved, and in s the text to measure
// (argument 2, or the object's own).
RenderObject_Text* TextScriptMeasured(lua_State* L, bool emptyCounts, String& s) {
    const int n = ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    s = TextScriptOptionalText(L, n, text, emptyCounts);
    lua_settop(L, 0);
    if (text) text->ResolveFont();
    return text;
}

int luaTextGetHeight(lua_State* L) {
    String s;
    RenderObject_Text* text = TextScriptMeasured(L, false, s);
    return ScriptPushNumber(L, text ? float(text->CountPageRows(s)) * text->GetLineHeight() : 0.0f);
}

int luaTextGetWidth(lua_State* L) {
    String s;
    RenderObject_Text* text = TextScriptMeasured(L, false, s);
    return ScriptPushNumber(L, text ? std::fabs(text->GetLineWidth(s, 0)) : 0.0f);
}

int luaTextSetPlaybackController(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    Ptr<PlaybackController> controller = ScriptArgToController(L, "TextSetPlaybackController", 2);
    lua_settop(L, 0);
    RenderObject_Text* text = TextScriptObject(agent);
    if (text && controller) text->SetPlaybackController(controller.get());
    return 0;
}

int luaTextCreatePlaybackController(lua_State* L) {
    ScriptBeginCall(L);
    Ptr<Agent> agent = ScriptArgToAgent(L, 1);
    lua_settop(L, 0);
    RenderObject_Text* text = TextScriptObject(agent);
    if (!text) return ScriptReturnNil(L);
    Ptr<PlaybackController> controller(new PlaybackController());
    controller->SetLength(0.0f);
    controller->SetName(Symbol(String(String("ScriptTextPBC_") + agent->mName)));
    text->SetPlaybackController(controller.get());
    return ScriptPushPlaybackController(L, controller.get());
}

int luaTextGetLines(lua_State* L) {
    String s;
    RenderObject_Text* text = TextScriptMeasured(L, true, s);
    if (!text) return 0;
    DCArray<String> rows;
    text->GetLines(&rows, s);
    lua_createtable(L, rows.GetSize(), 0);
    for (int32_t i = 0; i < rows.GetSize(); ++i) {
        ScriptPushString(L, rows[i]);
        lua_rawseti(L, -2, i + 1);
    }
    return 1;
}

int luaTextGetNumLines(lua_State* L) {
    String s;
    RenderObject_Text* text = TextScriptMeasured(L, true, s);
    lua_pushinteger(L, text ? text->GetLines(nullptr, s) : 0);
    return 1;
}

int luaTextGetLineHeight(lua_State* L) {
    ScriptBeginCall(L);
    RenderObject_Text* text = TextScriptObject(ScriptArgToAgent(L, 1));
    lua_settop(L, 0);
    return ScriptPushNumber(L, text ? text->GetLineHeight() : 0.0f);
}

const ScriptFunctionEntry kTextFunctions[] = {
    {"TextRenderEmptyChars", &luaTextRenderEmptyChars},
    {"TextRefreshRenderedText", &luaTextRefreshRenderedText},
    {"TextGet", &luaTextGet},
    {"TextSet", &luaTextSet},
    {"TextEnableBackground", &luaTextEnableBackground},
    {"TextGetBackgroundColor", &luaTextGetBackgroundColor},
    {"TextSetBackgroundColor", &TextScriptSetColor<kTextScriptBackgroundColorKey>},
    {"TextSetColor", &TextScriptSetColor<kTextScriptColorKey>},
    {"TextSetFont", &luaTextSetFont},
    {"TextSetKerning", &TextScriptSetFloat<kTextScriptKerningKey>},
    {"TextGetMinWidth", &luaTextGetMinWidth},
    {"TextSetMinWidth", &TextScriptSetFloat<kTextScriptMinWidthKey>},
    {"TextSetScale", &TextScriptSetFloat<kTextScriptScaleKey>},
    {"TextSetWidth", &TextScriptSetFloat<kTextScriptWidthKey>},
    {"TextGetNumPages", &luaTextGetNumPages},
    {"TextGetCurPage", &luaTextGetCurPage},
    {"TextGetPageStart", &luaTextGetPageStart},
    {"TextGetPageEnd", &luaTextGetPageEnd},
    {"TextSetCurPage", &luaTextSetCurPage},
    {"TextAdvancePage", &luaTextAdvancePage},
    {"TextGetHeight", &luaTextGetHeight},
    {"TextGetWidth", &luaTextGetWidth},
    {"TextSetPlaybackController", &luaTextSetPlaybackController},
    {"TextCreatePlaybackController", &luaTextCreatePlaybackController},
    {"TextGetLines", &luaTextGetLines},
    {"TextGetNumLines", &luaTextGetNumLines},
    {"TextGetLineHeight", &luaTextGetLineHeight},
};

} // namespace

void AddTextScriptFunctions() { AddScriptFunctions(kFamilyText, kTextFunctions, std::size(kTextFunctions)); }
