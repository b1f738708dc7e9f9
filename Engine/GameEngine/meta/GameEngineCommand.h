#pragma once
// GameEngineCommand: an engine command named on the command line ("Run", "LoadScript",
// "SetLanguageDatabase"). The text's first word names the command's builder
// (CommandBuilder), the other words are its arguments.
#include <functional>
#include <string_view>

#include "meta/DCArray.h"
#include "core/String.h"

class GameEngineCommand {
public:
    virtual ~GameEngineCommand();

    // Runs the command with its arguments and appends its result strings ("true" or
    // "false" for the outcome). False when it could not run at all (missing argument,
    // missing engine service).
    virtual bool Run(const DCArray<String>& args, DCArray<String>& results) = 0;
    // Whether the engine should run this command on a thread of its own.
    virtual bool WantsOwnThread() const { return false; }

    // The builders "Run", "LoadScript" and "SetLanguageDatabase", appended at the back of
    // the builder list.
    static void RegisterBuiltIns();
    // The own-thread flag of the command named by text's first word; false for null or
    // empty text and for an unknown name.
    static bool RunsOnOwnThread(const char* text);
    // Splits text into words and runs the command named by the first with the others,
    // copying its result strings into results (emptied first). False for null or empty
    // text and when the command could not run; true with no results for an unknown name.
    static bool Execute(const char* text, DCArray<String>& results);

    // The words of text, separated by runs of blanks (space, tab, CR, LF).
    static DCArray<String> SplitWords(std::string_view text);
};

// What the built-in commands need from later parts of the engine; each is empty until
// the engine sets it, and a command whose service is missing does not run.
struct GameEngineCommandHooks {
    // Runs script text; true when it ran.
    std::function<bool(const String& text)> runScriptText;
    // Names the script that the script manager loads next.
    std::function<void(const String& name)> setPendingScript;
    // Runs the engine from a command; its exit code (0 for success).
    std::function<int()> runEngine;

    static GameEngineCommandHooks& Get();
};
