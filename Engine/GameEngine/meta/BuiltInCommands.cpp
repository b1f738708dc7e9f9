#include "meta/BuiltInCommands.h"

#include <cstdio>

namespace {

bool RunEngine(DCArray<String>& results) {
    const GameEngineCommandHooks& hooks = GameEngineCommandHooks::Get();
    if (!hooks.runEngine) return false;
    results.PushBack(String(hooks.runEngine() == 0 ? "true" : "false"));
    return true;
}

}  // namespace

bool Cmd_GameEngineRun::Run(const DCArray<String>&, DCArray<String>& results) { return RunEngine(results); }

bool Cmd_LoadScript::Run(const DCArray<String>& args, DCArray<String>& results) {
    const GameEngineCommandHooks& hooks = GameEngineCommandHooks::Get();
    if (args.IsEmpty() || !hooks.setPendingScript || !hooks.runEngine) return false;
    hooks.setPendingScript(args[0]);
    return RunEngine(results);
}

bool Cmd_SetLanguageDatabase::Run(const DCArray<String>& args, DCArray<String>& results) {
    const GameEngineCommandHooks& hooks = GameEngineCommandHooks::Get();
    if (args.IsEmpty() || !hooks.runScriptText) return false;
    results.PushBack(String(hooks.runScriptText(ScriptText(args[0])) ? "true" : "false"));
    return true;
}

String Cmd_SetLanguageDatabase::ScriptText(const String& database) {
    String text = "LanguageSetDatabase(\"";
    for (unsigned char c : database) {
        if (c == '"' || c == '\\') {
            text += '\\';
            text += char(c);
        } else if (c < 0x20 || c == 0x7f) {
            char code[8];
            std::snprintf(code, sizeof code, "\\%03u", unsigned(c));
            text += code;
        } else {
            text += char(c);
        }
    }
    text += "\")";
    return text;
}
