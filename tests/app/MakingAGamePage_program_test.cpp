// docs/making-a-game.md is a game: its Lua snippets ("```lua file=NAME") are the start
// scripts of a copy of the sample game, and the program run on it must print every line of
// each snippet's "```text output" block (in order within the block), none of a "```text
// absent" block, report no script error and quit by itself. So the page cannot rot.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/support/ProgramRun.h"

namespace {

struct Block {
    std::string info; // the fence's words after the ```
    std::string body;
    int line = 0;     // the fence's line in the page
};

std::vector<Block> ReadBlocks(const std::string& page) {
    std::vector<Block> blocks;
    std::istringstream in(page);
    std::string line;
    bool open = false;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) != 0) {
            if (open) blocks.back().body += line + "\n";
            continue;
        }
        if (open) {
            open = false;
            continue;
        }
        blocks.push_back({line.substr(3), std::string(), number});
        open = true;
    }
    return blocks;
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) lines.push_back(line);
    return lines;
}

class MakingAGamePage : public test::ProgramRun {};

TEST_F(MakingAGamePage, EverySnippetRunsAndPrintsWhatThePageSays) {
    const std::filesystem::path pagePath = std::filesystem::path(GE_SOURCE_DIR) / "docs" / "making-a-game.md";
    const std::string page = ReadText(pagePath.string());
    ASSERT_FALSE(page.empty()) << "no page at " << pagePath;
    const std::vector<Block> blocks = ReadBlocks(page);

    // The game: the sample's stored resources, with the page's start scripts instead of its own.
    CopySampleGame();
    for (const char* own : {"_boot.lua", "_project.lua", "_resourcedescriptions_sample.lua", "sample_logic.lua"})
        std::filesystem::remove(mFolder + "/game/" + own);
    std::map<std::string, std::string> files;
    std::vector<const Block*> expected, absent;
    int snippets = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        if (b.info.rfind("lua", 0) != 0) {
            if (b.info == "text absent") absent.push_back(&b);
            continue;
        }
        const size_t at = b.info.find("file=");
        ASSERT_NE(at, std::string::npos) << "the snippet at line " << b.line << " names no file, so it never runs";
        files[b.info.substr(at + 5)] += b.body;
        ASSERT_TRUE(i + 1 < blocks.size() && blocks[i + 1].info == "text output" && !Lines(blocks[i + 1].body).empty())
            << "the snippet at line " << b.line << " is not followed by the lines it prints";
        expected.push_back(&blocks[i + 1]);
        ++snippets;
    }
    ASSERT_GT(snippets, 0) << "the page has no snippet";
    for (const auto& [name, text] : files)
        std::ofstream(mFolder + "/game/" + name, std::ios::binary) << text;

    const pid_t pid = StartProgram(mProgram, "1200", {"GAMEENGINE_CONSOLE=1"}, mFolder + "/errors.txt");
    mRunning.push_back(pid);
    const int code = Wait(pid);
    std::erase(mRunning, pid);
    const std::string console = ErrorText();
    EXPECT_EQ(code, 0) << console;
    EXPECT_NE(console.find("Run: The game quit at frame "), std::string::npos) << "the page's game quits:\n" << console;

    // Each fault once, then the console once.
    std::string faults;
    for (const std::string& line : Lines(console))
        if (line.rfind("ScriptError", 0) == 0 || line.rfind("ScriptOutput: script ", 0) == 0 ||
            line.find("[string \"") != std::string::npos)
            faults += "a script failed: " + line + "\n";
    for (const Block* block : expected) {
        size_t from = 0;
        for (const std::string& line : Lines(block->body)) {
            const size_t found = console.find("ScriptOutput: " + line + "\n", from);
            if (found == std::string::npos)
                faults += "page line " + std::to_string(block->line) + ": \"" + line + "\" is not printed (in order)\n";
            else
                from = found + 1;
        }
    }
    for (const Block* block : absent)
        for (const std::string& line : Lines(block->body))
            if (console.find("ScriptOutput: " + line + "\n") != std::string::npos)
                faults += "page line " + std::to_string(block->line) + ": \"" + line + "\" is printed\n";
    EXPECT_EQ(faults, "") << console;
}

} // namespace
