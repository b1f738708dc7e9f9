#include "script/ScriptReport.h"

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "script/ScriptManager.h"

namespace {

// One closed line: the console only closes a line at its '\n'.
void Report(const char* channel, const String& text) {
    ConsoleBase* console = GetEngineConsole();
    if (!console) return;
    String line = text;
    if (line.empty() || line.back() != '\n') line += '\n';
    console->WriteMessage(0, channel, line.c_str());
}

} // namespace

void ReportScriptError(const String& text) {
    if (ScriptManager::GetCurrentCoroutine()) Report(kScriptErrorChannel, text);
}

void ReportScriptErrorAlways(const String& text) { Report(kScriptErrorChannel, text); }
void ReportScriptOutput(const String& text) { Report(kScriptOutputChannel, text); }
void ReportScriptFailure(const String& text) { Report(nullptr, text); }

String ScriptErrorPrefix() { return String(); }
