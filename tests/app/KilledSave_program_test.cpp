// A program killed while it writes a saved game never damages the save already there: the
// game below saves the same large state over and over, and each kill (at several moments
// of a write) must leave the slot byte for byte as one whole save that loads. The sibling
// a kill leaves behind is never listed and goes with the next save of the slot.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

#include "app/support/ScriptedProgram.h"

namespace {

namespace fs = std::filesystem;

// 20 keys of 1 MB each: the save is tens of MB. With "mode" 'once' (the first line) the game
// saves once and quits; with 'loop' it saves again whenever no save is in flight. Both are
// the one script "game.lua", so that every save of either holds the same bytes (a save
// names its game script) and a kill after a finished save still finds the same slot.
constexpr const char* kKilledSaveGame =
    "rt = SaveLoadGetRuntimeProperties('state.prop')\n"
    "if loaded then\n"
    "  print('loaded ' .. tostring(PropertyGet(rt, 'Score')) .. ' ' .. #tostring(PropertyGet(rt, 'Key19')))\n"
    "  print('sibling listed ' .. tostring(FileExists('slot1.bundle.new')))\n"
    "  os.exit(0)\n"
    "else\n"
    "  PropertyCreate(rt, 'Score', 'int', 7)\n"
    "  local block = string.rep('x', 1000000)\n"
    "  for i = 0, 19 do PropertyCreate(rt, 'Key' .. i, 'String', block .. i) end\n"
    "  SetDoPostUpdateScriptCall(true)\n"
    "  started = false\n"
    "  function EnginePostUpdate()\n"
    "    if IsSaving() then return end\n"
    "    if started and mode == 'once' then print('saved'); os.exit(0) end\n"
    "    started = true\n"
    "    print('saving')\n"
    "    SaveGame('slot1')\n"
    "  end\n"
    "end\n";

class KilledSaveTest : public test::ScriptedProgram {
protected:
    std::string Slot(const char* name) const {
        const std::string exe = plat::ExecutableFolder();
        return mFolder + "/data/Quillmark Games/" + exe.substr(exe.rfind('/') + 1) + "/" + name;
    }
    static std::string Bytes(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // One run that saves once and quits.
    void SaveOnce() {
        WriteGameFile("game.lua", std::string("mode = 'once'\n") + kKilledSaveGame);
        WriteGameFile("_boot.lua", "NewGame('game.lua')\n");
        ASSERT_EQ(Finish(StartGame("0")), 0) << ErrorText();
        ASSERT_NE(ErrorText().find("ScriptOutput: saved\n"), std::string::npos) << ErrorText();
    }
};

TEST_F(KilledSaveTest, AKillDuringASaveLeavesTheSaveThereWholeAndLoadable) {
    SaveOnce();
    const std::string saved = Bytes(Slot("slot1.bundle"));
    ASSERT_GT(saved.size(), 20u * 1000000u);

    // Killed after a delay from the first "saving", or once the sibling holds some bytes.
    const struct {
        int delayMs;
        uintmax_t siblingBytes;
    } kills[] = {{0, 0}, {5, 0}, {40, 0}, {250, 0}, {0, 1}, {0, 8u << 20}, {0, 16u << 20}};
    for (const auto& k : kills) {
        SCOPED_TRACE(std::to_string(k.delayMs) + " ms, " + std::to_string(k.siblingBytes) + " bytes");
        WriteGameFile("game.lua", std::string("mode = 'loop'\n") + kKilledSaveGame);
        WriteGameFile("_boot.lua", "NewGame('game.lua')\n");
        const pid_t pid = StartGame("0");
        ASSERT_TRUE(WaitForError(pid, "ScriptOutput: saving\n")) << ErrorText();
        std::this_thread::sleep_for(std::chrono::milliseconds(k.delayMs));
        for (int i = 0; k.siblingBytes && i < 2000; ++i) {
            std::error_code ec;
            if (fs::file_size(Slot("slot1.bundle.new"), ec) >= k.siblingBytes && !ec) break;
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
        kill(pid, SIGKILL);
        Finish(pid);
        EXPECT_TRUE(Bytes(Slot("slot1.bundle")) == saved) << "the slot is not the whole save";

        WriteGameFile("_boot.lua", "LoadGame('slot1.bundle')\n");
        ASSERT_EQ(Finish(StartGame("0")), 0) << ErrorText();
        EXPECT_NE(ErrorText().find("ScriptOutput: loaded 7 1000002\n"), std::string::npos) << ErrorText();
        EXPECT_NE(ErrorText().find("ScriptOutput: sibling listed false\n"), std::string::npos) << ErrorText();
    }

    // A sibling left by a kill goes with the next save of the slot.
    std::ofstream(Slot("slot1.bundle.new")) << "half a save";
    SaveOnce();
    EXPECT_FALSE(fs::exists(fs::symlink_status(Slot("slot1.bundle.new"))));
    EXPECT_TRUE(Bytes(Slot("slot1.bundle")) == saved);
}

} // namespace
