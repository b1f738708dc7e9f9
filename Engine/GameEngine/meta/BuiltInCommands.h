#pragma once
// The engine's built-in commands. Each reports its outcome as the result string
// "true" or "false" and does not run when the engine service it needs is not set
// (GameEngineCommandHooks).
#include "meta/GameEngineCommand.h"

// "Run": runs the engine. Arguments are ignored.
class Cmd_GameEngineRun : public GameEngineCommand {
public:
    bool Run(const DCArray<String>& args, DCArray<String>& results) override;
};

// "LoadScript <script>": names the script to load next, then runs the engine.
class Cmd_LoadScript : public GameEngineCommand {
public:
    bool Run(const DCArray<String>& args, DCArray<String>& results) override;
};

// "SetLanguageDatabase <database>": makes the database current through the script call
// LanguageSetDatabase("<database>").
class Cmd_SetLanguageDatabase : public GameEngineCommand {
public:
    bool Run(const DCArray<String>& args, DCArray<String>& results) override;

    // The script text for database. The name is written as a script string literal:
    // quotes and backslashes are escaped and control bytes written as \ddd, so a
    // name can never end the literal and run as script code.
    static String ScriptText(const String& database);
};
