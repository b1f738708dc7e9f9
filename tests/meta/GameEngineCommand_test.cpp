#include <gtest/gtest.h>

#include <vector>

#include "meta/BuiltInCommands.h"
#include "core/CommandBuilder.h"
#include "meta/GameEngineCommand.h"

namespace {

struct ThreadedCommand : GameEngineCommand {
    bool Run(const DCArray<String>& args, DCArray<String>& results) override {
        for (const String& a : args) results.PushBack(a);
        return true;
    }
    bool WantsOwnThread() const override { return true; }
};

std::vector<String> ToVector(const DCArray<String>& a) { return std::vector<String>(a.begin(), a.end()); }

// Registers the built-ins and a test command, with engine services that record their use.
class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        GameEngineCommand::RegisterBuiltIns();
        CommandBuilder::Register(new CommandBuilder_Typed<ThreadedCommand>("Echo"));
        auto& hooks = GameEngineCommandHooks::Get();
        hooks.runScriptText = [this](const String& t) {
            scripts.push_back(t);
            return scriptOk;
        };
        hooks.setPendingScript = [this](const String& n) { pending = n; };
        hooks.runEngine = [this] {
            ++runs;
            return exitCode;
        };
    }
    void TearDown() override {
        CommandBuilder::DestroyAll();
        GameEngineCommandHooks::Get() = GameEngineCommandHooks();
    }

    std::vector<String> scripts;
    bool scriptOk = true;
    String pending;
    int runs = 0;
    int exitCode = 0;
    DCArray<String> results;
};

TEST_F(CommandTest, BuiltInsAreAppendedInOrderAndDestroyedFromTheFront) {
    std::vector<String> names;
    for (CommandBuilder* b = CommandBuilder::List().GetHead(); b; b = IntrusiveList<CommandBuilder, 0>::Next(b))
        names.push_back(b->GetName());
    EXPECT_EQ(names, (std::vector<String>{"Run", "LoadScript", "SetLanguageDatabase", "Echo"}));
    EXPECT_FALSE(CommandBuilder::Register(CommandBuilder::Find("Run")));  // already listed
    EXPECT_FALSE(CommandBuilder::Register(nullptr));
    EXPECT_EQ(CommandBuilder::List().GetCount(), 4);
    CommandBuilder::DestroyAll();
    EXPECT_EQ(CommandBuilder::List().GetCount(), 0);
    EXPECT_EQ(CommandBuilder::Find("Run"), nullptr);
}

TEST_F(CommandTest, ExecuteTable) {
    struct Row {
        const char* text;
        bool ok;
        std::vector<String> results;
    };
    const Row rows[] = {
        {nullptr, false, {}},
        {"", false, {}},
        {"   ", true, {}},                          // no word: nothing to run
        {"Unknown a b", true, {}},                  // unknown first word
        {"run", true, {}},                          // names are spelled exactly
        {"Echo  a\tb  ", true, {"a", "b"}},         // runs of blanks separate words
        {"Run", true, {"true"}},
        {"LoadScript", false, {}},                  // missing argument
        {"LoadScript start.lua", true, {"true"}},
        {"SetLanguageDatabase", false, {}},
        {"SetLanguageDatabase french.langdb", true, {"true"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text ? row.text : "(null)");
        results.PushBack(String("stale"));
        EXPECT_EQ(GameEngineCommand::Execute(row.text, results), row.ok);
        EXPECT_EQ(ToVector(results), row.results);
    }
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(pending, "start.lua");
    EXPECT_EQ(scripts, (std::vector<String>{"LanguageSetDatabase(\"french.langdb\")"}));
}

TEST_F(CommandTest, OutcomesAndMissingServices) {
    exitCode = 3;
    EXPECT_TRUE(GameEngineCommand::Execute("Run", results));
    EXPECT_EQ(ToVector(results), std::vector<String>{"false"});
    scriptOk = false;
    EXPECT_TRUE(GameEngineCommand::Execute("SetLanguageDatabase x", results));
    EXPECT_EQ(ToVector(results), std::vector<String>{"false"});

    GameEngineCommandHooks::Get() = GameEngineCommandHooks();
    for (const char* text : {"Run", "LoadScript a.lua", "SetLanguageDatabase x"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(GameEngineCommand::Execute(text, results));
        EXPECT_TRUE(results.IsEmpty());
    }
}

TEST_F(CommandTest, RunsOnOwnThread) {
    EXPECT_FALSE(GameEngineCommand::RunsOnOwnThread(nullptr));
    EXPECT_FALSE(GameEngineCommand::RunsOnOwnThread(""));
    EXPECT_FALSE(GameEngineCommand::RunsOnOwnThread("Unknown"));
    EXPECT_FALSE(GameEngineCommand::RunsOnOwnThread("Run"));
    EXPECT_TRUE(GameEngineCommand::RunsOnOwnThread("Echo x"));
    EXPECT_TRUE(GameEngineCommand::RunsOnOwnThread(" Echo"));
}

TEST(SetLanguageDatabase, ScriptTextKeepsTheNameInsideTheStringLiteral) {
    struct Row {
        const char* name;
        const char* text;
    };
    const Row rows[] = {
        {"english", R"(LanguageSetDatabase("english"))"},
        {"", R"(LanguageSetDatabase(""))"},
        {R"(x") os.exit(1) --)", R"(LanguageSetDatabase("x\") os.exit(1) --"))"},
        {R"(a\)", R"(LanguageSetDatabase("a\\"))"},  // a trailing backslash cannot eat the quote
        {R"(\")", R"(LanguageSetDatabase("\\\""))"},
        {"a\nb\x01", R"(LanguageSetDatabase("a\010b\001"))"},
        {"caf\xc3\xa9", "LanguageSetDatabase(\"caf\xc3\xa9\")"},  // UTF-8 passes unchanged
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Cmd_SetLanguageDatabase::ScriptText(row.name), row.text);
    }
}

}  // namespace
