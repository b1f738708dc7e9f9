#include "script/ScriptReport.h"

extern "C" {
#include <lua.h>
}

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptManager.h"

namespace {

// One closed line, whatever bytes the text holds.
void Report(const char* channel, const String& text) {
    if (ConsoleBase* console = GetEngineConsole()) console->WriteLine(0, channel, text);
}

} // namespace

void ReportScriptError(const String& text) {
    if (ScriptManager::GetCurrentCoroutine()) Report(kScriptErrorChannel, text);
}

void ReportScriptErrorAlways(const String& text) { Report(kScriptErrorChannel, text); }
void ReportScriptOutput(const String& text) { Report(kScriptOutputChannel, text); }
void ReportScriptFailure(const String& text) { Report(nullptr, text); }

String ScriptCalledName(lua_State* L) {
    lua_Debug ar;
    if (!L || !lua_getstack(L, 0, &ar) || !lua_getinfo(L, "n", &ar) || !ar.name) return "?";
    return ar.name;
}

String ScriptQuotedName(const String& name) {
    constexpr size_t kShown = 64;
    if (name.size() <= kShown) return "'" + name + "'";
    return "'" + String(std::string_view(name).substr(0, kShown)) + "...'";
}

String ScriptErrorPrefix() { return String(); }
