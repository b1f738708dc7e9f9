// docs/script-reference.md and its pages under docs/script/ document every function the
// program gives scripts: the program is run on a copy of the sample game whose _boot.lua
// prints the name of every function in _G, and the test fails naming each function with no
// entry, each entry with no function, and each entry without its call form or still a draft.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "app/support/ProgramRun.h"

namespace {

// Lua's own base functions, which the engine leaves as Lua defines them (the reference says
// so once); "print", "error", "dofile" and "loadfile" are the engine's and have entries.
const std::set<std::string> kLuaOwn = {
    "assert", "collectgarbage", "gcinfo",   "getfenv", "getmetatable", "ipairs", "load",
    "loadstring", "module",     "next",     "pairs",   "pcall",        "rawequal", "rawget",
    "rawset",  "require",       "select",   "setfenv", "setmetatable", "tonumber", "tostring",
    "type",    "unpack",        "xpcall"};

struct Entry {
    std::string page;
    int line = 0;
    std::string text; // the lines after the heading, up to the next heading
};

// "### Name" headings of every page under docs/script/.
std::map<std::string, Entry> ReadEntries(const std::filesystem::path& folder, std::string& faults) {
    std::map<std::string, Entry> entries;
    for (const auto& file : std::filesystem::directory_iterator(folder)) {
        if (file.path().extension() != ".md") continue;
        std::ifstream in(file.path());
        Entry* open = nullptr;
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            if (line.rfind("#", 0) == 0) open = nullptr;
            if (line.rfind("### ", 0) != 0) {
                if (open) open->text += line + "\n";
                continue;
            }
            const std::string name = line.substr(4);
            const std::string where = file.path().filename().string() + ":" + std::to_string(number);
            if (auto it = entries.find(name); it != entries.end()) {
                faults += where + ": " + name + " has a second entry (the first is in " + it->second.page + ")\n";
                continue;
            }
            open = &entries[name];
            open->page = where;
            open->line = number;
        }
    }
    return entries;
}

class ScriptReference : public test::ProgramRun {};

TEST_F(ScriptReference, EveryFunctionTheProgramGivesScriptsHasOneEntryAndEveryEntryOneFunction) {
    const std::filesystem::path docs = std::filesystem::path(GE_SOURCE_DIR) / "docs";
    ASSERT_TRUE(std::filesystem::exists(docs / "script-reference.md"));
    std::string faults;
    const std::map<std::string, Entry> entries = ReadEntries(docs / "script", faults);
    ASSERT_FALSE(entries.empty()) << "no entries under " << docs / "script";

    CopySampleGame();
    std::ofstream(mFolder + "/game/_boot.lua", std::ios::binary)
        << "for name, value in pairs(_G) do\n"
           "  if type(name) == 'string' and type(value) == 'function' then print('function ' .. name) end\n"
           "end\n"
           "print('listed')\n"
           "EngineQuit()\n";
    const pid_t pid = StartProgram(mProgram, "100", {"GAMEENGINE_CONSOLE=1"}, mFolder + "/errors.txt");
    mRunning.push_back(pid);
    const int code = Wait(pid);
    std::erase(mRunning, pid);
    const std::string console = ErrorText();
    ASSERT_EQ(code, 0) << console;
    ASSERT_NE(console.find("ScriptOutput: listed\n"), std::string::npos) << console;

    std::set<std::string> functions;
    std::istringstream lines(console);
    const std::string mark = "ScriptOutput: function ";
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(mark, 0) == 0) functions.insert(line.substr(mark.size()));
    ASSERT_GT(functions.size(), 1000u) << console;

    for (const std::string& name : functions)
        if (!entries.count(name) && !kLuaOwn.count(name))
            faults += name + " has no entry under docs/script/\n";
    for (const auto& [name, entry] : entries) {
        if (!functions.count(name)) {
            faults += entry.page + ": " + name + " is documented but the program gives scripts no such function\n";
            continue;
        }
        // The call form comes first: "`Name(arguments)`", with " → results" where there are any.
        std::istringstream text(entry.text);
        std::string first;
        while (std::getline(text, first) && first.empty()) {}
        if (first.rfind("`" + name + "(", 0) != 0)
            faults += entry.page + ": " + name + "'s entry does not start with its call form `" + name + "(...)`\n";
        if (entry.text.find("TODO") != std::string::npos)
            faults += entry.page + ": " + name + "'s entry is still a draft\n";
    }
    EXPECT_EQ(faults, "");
}

} // namespace
