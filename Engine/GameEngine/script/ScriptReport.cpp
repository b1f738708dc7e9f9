#include "script/ScriptReport.h"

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

String ScriptErrorPrefix() { return String(); }
