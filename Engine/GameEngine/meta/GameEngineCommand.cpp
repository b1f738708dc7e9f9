#include "meta/GameEngineCommand.h"

#include <memory>

#include "meta/BuiltInCommands.h"
#include "core/CommandBuilder.h"

GameEngineCommand::~GameEngineCommand() = default;

GameEngineCommandHooks& GameEngineCommandHooks::Get() {
    static GameEngineCommandHooks hooks;
    return hooks;
}

namespace {
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
}  // namespace

DCArray<String> GameEngineCommand::SplitWords(std::string_view text) {
    DCArray<String> words;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && IsBlank(text[i])) ++i;
        const size_t start = i;
        while (i < text.size() && !IsBlank(text[i])) ++i;
        if (i > start) words.PushBack(String(text.substr(start, i - start)));
    }
    return words;
}

void GameEngineCommand::RegisterBuiltIns() {
    CommandBuilder::Register(new CommandBuilder_Typed<Cmd_GameEngineRun>("Run"));
    CommandBuilder::Register(new CommandBuilder_Typed<Cmd_LoadScript>("LoadScript"));
    CommandBuilder::Register(new CommandBuilder_Typed<Cmd_SetLanguageDatabase>("SetLanguageDatabase"));
}

bool GameEngineCommand::RunsOnOwnThread(const char* text) {
    if (!text || !*text) return false;
    const DCArray<String> words = SplitWords(text);
    if (words.IsEmpty()) return false;
    const CommandBuilder* builder = CommandBuilder::Find(words[0]);
    if (!builder) return false;
    std::unique_ptr<GameEngineCommand> command(builder->Create());
    return command && command->WantsOwnThread();
}

bool GameEngineCommand::Execute(const char* text, DCArray<String>& results) {
    results.ClearElements();
    if (!text || !*text) return false;
    const DCArray<String> words = SplitWords(text);
    if (words.IsEmpty()) return true;  // blanks only: no word names a command
    const CommandBuilder* builder = CommandBuilder::Find(words[0]);
    if (!builder) return true;
    std::unique_ptr<GameEngineCommand> command(builder->Create());
    if (!command) return false;
    DCArray<String> args;
    for (int32_t i = 1; i < words.GetSize(); ++i) args.PushBack(words[i]);
    DCArray<String> out;
    if (!command->Run(args, out)) return false;
    for (const String& s : out) results.PushBack(s);
    return true;
}
