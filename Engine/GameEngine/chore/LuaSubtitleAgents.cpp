#include "chore/LuaSubtitleAgents.h"

#include <iterator>

extern "C" {
#include <lua.h>
}

#include "chore/ActorAgentMapper.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptValues.h"
#include "text/LuaSubtitles.h"

namespace {

int luaSubtitleGetAgentName(lua_State* L) {
    Subtitle* subtitle = SubtitleScriptArg(L, 1);
    lua_settop(L, 0);
    String prefix, text;
    if (!SubtitleScriptLine(subtitle, prefix, text)) return ScriptPushString(L, String());
    return ScriptPushString(L, ActorAgentMapper::ActorToAgent(prefix));
}

constexpr ScriptFunctionEntry kSubtitleAgentFunctions[] = {
    {"SubtitleGetAgentName", &luaSubtitleGetAgentName},
};

} // namespace

void AddSubtitleAgentScriptFunctions() {
    AddScriptFunctions(kFamilySubtitles, kSubtitleAgentFunctions, std::size(kSubtitleAgentFunctions));
}
