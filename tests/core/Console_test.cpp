#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "core/Symbol.h"

namespace {

struct SeenLine {
    int level;
    std::string channel, text;
    bool operator==(const SeenLine&) const = default;
};

void Record(void* context, const ConsoleBase::Line& line) {
    static_cast<std::vector<SeenLine>*>(context)->push_back({line.mLevel, line.mChannel, line.mText});
}

void Capture(void* context, const char* text, size_t length) {
    static_cast<std::string*>(context)->append(text, length);
}

// The engine console for one test, with its lines recorded.
class EngineConsoleTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(CreateEngineConsole(false));
        console = GetEngineConsole();
        console->AddLineCallback(Record, &seen);
    }
    void TearDown() override {
        DestroyEngineConsole();
        EXPECT_EQ(GetEngineConsole(), nullptr);
    }
    ConsoleBase* console = nullptr;
    std::vector<SeenLine> seen;
};

} // namespace

TEST_F(EngineConsoleTest, EachLineCarriesTheLevelAndChannelCurrentAtItsNewline) {
    console->SetLevel(3);
    console->SetChannel("Render");
    console->WriteText("device ", 7);
    console->WriteText("lost\nsecond\n", 12);
    console->SetLevel(1);
    console->SetChannel("ScriptError");
    console->WriteText("half", 4);
    console->SetChannel("Cache");
    console->WriteText(" done\n\n", 7);
    const std::vector<SeenLine> expected = {
        {3, "Render", "device lost"},
        {3, "Render", "second"},
        {1, "Cache", "half done"},
        {1, "Cache", ""},
    };
    EXPECT_EQ(seen, expected);
    ASSERT_EQ(console->GetLineCount(), expected.size());
    EXPECT_EQ(console->GetLine(2).mChannel, "Cache");
    EXPECT_EQ(console->GetLine(99).mText, "");
}

TEST_F(EngineConsoleTest, PrintfIsOneLevelZeroMessageWithoutChannelAndResetsAfter) {
    console->SetLevel(4);
    console->SetChannel("Dlg System");
    ConsolePrintf("\"%s\": Failed to load all dependant resources.\n", "a.scene");
    EXPECT_EQ(console->GetLevel(), 0);
    EXPECT_EQ(console->GetChannel(), "");

    console->WriteMessage(2, "ResourceLocation", "no such file\n");
    EXPECT_EQ(console->GetLevel(), 0);
    EXPECT_EQ(console->GetChannel(), "");

    // A message without a newline leaves its text pending for the next one.
    ConsolePrintf("%d of %d", 1, 2);
    ConsolePrintf(" done\n");
    const std::vector<SeenLine> expected = {
        {0, "", "\"a.scene\": Failed to load all dependant resources."},
        {2, "ResourceLocation", "no such file"},
        {0, "", "1 of 2 done"},
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(EngineConsoleTest, PrintfCutsTextBeyondItsBuffer) {
    const std::string big(10000, 'x');
    ConsolePrintf("%s\n", big.c_str());
    ConsolePrintf("after\n");
    // The newline was cut with the rest, so the cut text and the next line join.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].text, std::string(8191, 'x') + "after");
    ConsolePrintf(nullptr);
    EXPECT_EQ(seen.size(), 1u);
}

TEST_F(EngineConsoleTest, ValueOutputAndVerbosityWriteNoLines) {
    console->SetLevel(0);
    console->WriteString(String("address failed\n"));
    console->WriteSymbol(Symbol("Cache"));
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(console->GetLineCount(), 0u);

    console->SetLevel(5);
    console->SetChannel("ScriptOutput");
    ConsoleSetVerbosity(-3);
    EXPECT_EQ(console->GetVerbosity(), -3);
    EXPECT_EQ(console->GetLevel(), 0);
    EXPECT_EQ(console->GetChannel(), "");
}

TEST(ConsoleBase, LevelIsClampedAndAbandonedMessageResets) {
    ConsoleBase console;
    struct Case { int set, expect; } cases[] = {{-1, 0}, {0, 0}, {3, 3}, {5, 5}, {6, 5}, {1000, 5}};
    for (const Case& c : cases) {
        console.SetLevel(c.set);
        EXPECT_EQ(console.GetLevel(), c.expect) << c.set;
    }
    console.SetChannel("ScriptError");
    console.SetChannel(nullptr);
    EXPECT_EQ(console.GetChannel(), "");
    console.SetChannel("Dialog System");
    console.ResetMessage();
    EXPECT_EQ(console.GetLevel(), 0);
    EXPECT_EQ(console.GetChannel(), "");
}

namespace {
struct SelfRemover {
    ConsoleBase* console;
    int calls = 0;
};
void RemoveSelf(void* context, const ConsoleBase::Line&) {
    auto* self = static_cast<SelfRemover*>(context);
    ++self->calls;
    EXPECT_TRUE(self->console->RemoveLineCallback(RemoveSelf, self));
    // Writing from a callback reaches the console again on the same thread.
    self->console->WriteText("from callback\n", 14);
}
} // namespace

TEST(ConsoleBase, CallbackMayRemoveItselfAndWriteWhileCalled) {
    ConsoleBase console;
    std::vector<SeenLine> seen;
    SelfRemover remover{&console};
    EXPECT_FALSE(console.AddLineCallback(nullptr, nullptr));
    ASSERT_TRUE(console.AddLineCallback(RemoveSelf, &remover));
    EXPECT_FALSE(console.AddLineCallback(RemoveSelf, &remover));
    ASSERT_TRUE(console.AddLineCallback(Record, &seen));
    console.WriteText("one\ntwo\n", 8);
    EXPECT_EQ(remover.calls, 1);
    // Every callback of the list that was current when a line closed sees it.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "from callback");
    EXPECT_EQ(seen[1].text, "one");
    EXPECT_EQ(seen[2].text, "two");
    EXPECT_FALSE(console.RemoveLineCallback(RemoveSelf, &remover));
    EXPECT_TRUE(console.RemoveLineCallback(Record, &seen));
}

TEST(ConsoleBase, StoreKeepsOnlyTheNewestLines) {
    ConsoleBase console;
    for (size_t i = 0; i < ConsoleBase::kMaxStoredLines + 10; ++i) {
        const std::string line = std::to_string(i) + "\n";
        console.WriteText(line.data(), line.size());
    }
    ASSERT_EQ(console.GetLineCount(), ConsoleBase::kMaxStoredLines);
    EXPECT_EQ(console.GetLine(0).mText, "10");
    console.ClearLines();
    EXPECT_EQ(console.GetLineCount(), 0u);
}

TEST(ConsoleEcho, SwitchIsOnForAnyValueButEmptyOrZero) {
    struct Case { const char* value; bool on; } cases[] = {
        {nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"yes", true}, {"00", true},
    };
    for (const Case& c : cases) EXPECT_EQ(ConsoleEchoSwitchOn(c.value), c.on) << (c.value ? c.value : "null");
}

TEST(ConsoleEcho, EchoedLinesAreChannelColonTextOrTheTextAlone) {
    for (bool echo : {false, true}) {
        ASSERT_TRUE(CreateEngineConsole(echo));
        ConsoleBase* console = GetEngineConsole();
        EXPECT_EQ(console->IsEchoOn(), echo);
        std::string out;
        console->SetEchoSink(Capture, &out);
        console->WriteMessage(1, "ScriptOutput", "hello\nworld\n");
        ConsolePrintf("plain %d\n", 7);
        console->WriteString(String("discarded\n"));
        EXPECT_EQ(out, echo ? "ScriptOutput: hello\nScriptOutput: world\nplain 7\n" : "") << echo;
        DestroyEngineConsole();
    }
}

TEST(ConsoleEcho, AWholeLineWithANulIsEchoedAsOneLine) {
    ConsoleBase console(1, true);
    std::string out;
    console.SetEchoSink(Capture, &out);
    console.WriteLine(0, "ScriptOutput", std::string_view("a\0b", 3));
    console.WriteLine(0, nullptr, "next");
    EXPECT_EQ(out, "ScriptOutput: a\\0b\nnext\n");
    ASSERT_EQ(console.GetLineCount(), 2u);
    EXPECT_EQ(console.GetLine(0).mText, "a\\0b");
}

TEST(ConsoleEcho, DefaultSinkIsStandardError) {
    ConsoleBase console(1, true);
    ::testing::internal::CaptureStderr();
    console.WriteMessage(0, "Cache", "evicted\n");
    console.WriteMessage(0, nullptr, "bare\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Cache: evicted\nbare\n");
}

TEST(EngineConsole, WithoutAConsoleOutputIsDropped) {
    ASSERT_EQ(GetEngineConsole(), nullptr);
    ConsolePrintf("nobody listens %d\n", 1);
    ConsoleSetVerbosity(2);
    ASSERT_TRUE(CreateEngineConsole(false));
    ConsoleBase* first = GetEngineConsole();
    EXPECT_TRUE(CreateEngineConsole(true)); // keeps the existing console
    EXPECT_EQ(GetEngineConsole(), first);
    EXPECT_FALSE(first->IsEchoOn());
    EXPECT_EQ(first->GetMode(), 1);
    EXPECT_EQ(first->GetLineCount(), 0u);
    DestroyEngineConsole();
    DestroyEngineConsole();
}

// Error lines reach the echo whether or not echo is on, and only once when it is.
TEST(ConsoleEcho, ErrorLinesAreEchoedOnceWithOrWithoutTheSwitch) {
    for (bool echo : {false, true}) {
        ConsoleBase console(1, echo);
        std::string out;
        console.SetEchoSink(Capture, &out);
        console.WriteErrorLine("ScriptError", "Boom: argument 1: expected a controller, got a boolean");
        console.WriteLine(0, "Cache", "Loaded: x.prop");
        console.WriteErrorLine(nullptr, "fatal");
        EXPECT_EQ(out, echo ? "ScriptError: Boom: argument 1: expected a controller, got a boolean\nCache: Loaded: "
                              "x.prop\nfatal\n"
                            : "ScriptError: Boom: argument 1: expected a controller, got a boolean\nfatal\n")
            << echo;
        EXPECT_EQ(console.GetLineCount(), 3u);
    }
}
