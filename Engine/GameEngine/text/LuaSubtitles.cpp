#include "text/LuaSubtitles.h"

#include <cmath>
#include <iterator>
#include <string>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/SceneScriptServices.h"
#include "scene/ScriptAgentCalls.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"
#include "text/RenderObject_Text.h"
#include "text/Subtitle.h"
#include "text/TextMarkup.h"

Subtitle* SubtitleScriptArg(lua_State* L, int index) {
    if (!lua_isnumber(L, index)) return nullptr;
    const double value = std::trunc(lua_tonumber(L, index));
    if (!(value >= -2147483648.0 && value <= 2147483647.0)) return nullptr;
    const int32_t id = static_cast<int32_t>(value);
    return id == 0 ? nullptr : Subtitle::FindByID(id);
}

bool SubtitleScriptLine(Subtitle* subtitle, String& prefix, String& text) {
    return subtitle && subtitle->ReadLine(prefix, text);
}

namespace {

int luaAdvanceActiveSubtitles(lua_State* L) {
    lua_settop(L, 0);
    Subtitle::AdvanceActive();
    return 0;
}

int luaSubtitleAdvanceToEnd(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    if (subtitle) subtitle->RequestAdvance();
    return 0;
}

int luaSubtitleGetDlgInstanceID(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    if (!subtitle || subtitle->GetDlgInstanceID() == -1) lua_pushnil(L);
    else lua_pushnumber(L, subtitle->GetDlgInstanceID());
    return 1;
}

int luaSubtitleGetContribution(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    Ptr<PlaybackController> c = subtitle ? subtitle->GetController() : Ptr<PlaybackController>();
    lua_pushnumber(L, c ? c->GetContribution() : 0.0f);
    return 1;
}

int luaSubtitleGetLength(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    Ptr<PlaybackController> c = subtitle ? subtitle->GetController() : Ptr<PlaybackController>();
    lua_pushnumber(L, c ? c->GetLength() : 0.0f);
    return 1;
}

int luaSubtitleGetController(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    Ptr<PlaybackController> c = subtitle ? subtitle->GetController() : Ptr<PlaybackController>();
    if (!c) {
        lua_pushnil(L);
        return 1;
    }
    return ScriptPushPlaybackController(L, c.get());
}

int luaSubtitleGetPrefix(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    String prefix, text;
    SubtitleScriptLine(subtitle, prefix, text);
    return ScriptPushString(L, prefix);
}

int luaSubtitleGetText(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    String prefix, text;
    SubtitleScriptLine(subtitle, prefix, text);
    bool strip = true;
    if (PropertySet* prefs = ResourcePreferences::Get()) {
        bool value = true;
        if (prefs->GetKeyValue(Symbol("Strip director's comments"), value, true)) strip = value;
    }
    if (strip) TextStripBracketed(text);
    return ScriptPushString(L, text);
}

int luaSubtitleGetTextComments(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    String prefix, text, joined;
    SubtitleScriptLine(subtitle, prefix, text);
    DCArray<String> comments;
    TextSplitByDelimiters(text, comments, "[", "]");
    for (int32_t i = 0; i < comments.GetSize(); ++i) {
        if (i > 0) joined += ", ";
        joined += comments[i];
    }
    return ScriptPushString(L, joined);
}

int luaSubtitleGetLangResID(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    LanguageRes* record = subtitle ? subtitle->GetLanguageRes().GetObject() : nullptr;
    return ScriptPushString(L, record ? String(std::to_string(record->mID).c_str()) : String());
}

// The list holds exactly one callback afterwards, bound to the named function (a nil or
// non-string argument binds the empty name, which does nothing).
int SubtitleScriptSetCallback(lua_State* L, CallbackList& list) {
    const String name = lua_type(L, 1) == LUA_TSTRING ? ScriptArgToString(L, 1) : String();
    lua_settop(L, 0);
    list.DeleteAll();
    list.AddScriptFunction(name);
    return 0;
}
int luaSubtitleSetCreateCallback(lua_State* L) { return SubtitleScriptSetCallback(L, Subtitle::GetCreateCallbacks()); }
int luaSubtitleSetDestroyCallback(lua_State* L) {
    return SubtitleScriptSetCallback(L, Subtitle::GetDestroyCallbacks());
}
int luaSubtitleSetBeginSequenceCallback(lua_State* L) {
    return SubtitleScriptSetCallback(L, Subtitle::GetBeginSequenceCallbacks());
}
int luaSubtitleSetEndSequenceCallback(lua_State* L) {
    return SubtitleScriptSetCallback(L, Subtitle::GetEndSequenceCallbacks());
}

int luaSubtitleBindDisplayAgent(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    Ptr<Agent> agent = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (subtitle && agent) subtitle->BindDisplayAgent(agent.get());
    return 0;
}

// Only the agent's text object lets the line go; the subtitle still names the agent, so
// binding it again changes nothing.
int luaSubtitleUnbindDisplayAgent(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    Ptr<Agent> agent = ScriptArgToAgent(L, 2);
    lua_settop(L, 0);
    if (subtitle && agent)
        if (RenderObject_Text* text = ScriptAgentObject<RenderObject_Text>(agent)) text->SetPlaybackController(nullptr);
    return 0;
}

constexpr ScriptFunctionEntry kSubtitleFunctions[] = {
    {"AdvanceActiveSubtitles", &luaAdvanceActiveSubtitles},
    {"SubtitleAdvanceToEnd", &luaSubtitleAdvanceToEnd},
    {"SubtitleGetDlgInstanceID", &luaSubtitleGetDlgInstanceID},
    {"SubtitleGetContribution", &luaSubtitleGetContribution},
    {"SubtitleGetLength", &luaSubtitleGetLength},
    {"SubtitleGetController", &luaSubtitleGetController},
    {"SubtitleGetPrefix", &luaSubtitleGetPrefix},
    {"SubtitleGetText", &luaSubtitleGetText},
    {"SubtitleGetTextComments", &luaSubtitleGetTextComments},
    {"SubtitleGetLangResID", &luaSubtitleGetLangResID},
    {"SubtitleSetCreateCallback", &luaSubtitleSetCreateCallback},
    {"SubtitleSetDestroyCallback", &luaSubtitleSetDestroyCallback},
    {"SubtitleSetBeginSequenceCallback", &luaSubtitleSetBeginSequenceCallback},
    {"SubtitleSetEndSequenceCallback", &luaSubtitleSetEndSequenceCallback},
    {"SubtitleBindDisplayAgent", &luaSubtitleBindDisplayAgent},
    {"SubtitleUnbindDisplayAgent", &luaSubtitleUnbindDisplayAgent},
};

} // namespace

void AddSubtitleScriptFunctions() {
    AddScriptFunctions(kFamilySubtitles, kSubtitleFunctions, std::size(kSubtitleFunctions));
}
