// Saved games end to end in the program: a game saves its state, changes it and loads the
// save (the next frame starts the saved script with "loaded" true and the runtime set holds
// the saved keys), and a second run of the program loads the same save from the user folder.
#include <gtest/gtest.h>

#include <string>

#include "app/support/ScriptedProgram.h"

namespace {

using test::ScriptedProgram;

constexpr const char* kGame =
    "rt = SaveLoadGetRuntimeProperties('state.prop')\n"
    "if loaded then\n"
    "  print('loaded score ' .. tostring(PropertyGet(rt, 'Score')) .. ' extra ' .. tostring(PropertyGet(rt, 'Extra')))\n"
    "else\n"
    "  print('new game')\n"
    "  PropertyCreate(rt, 'Score', 'int', 7)\n"
    "  SetDoPostUpdateScriptCall(true)\n"
    "  frame = 0\n"
    "  function EnginePostUpdate()\n"
    "    frame = frame + 1\n"
    "    if frame == 2 then\n"
    "      print('saved as ' .. tostring(SaveGame('slot1')))\n"
    "      PropertySet(rt, 'Score', 9)\n"
    "      PropertyCreate(rt, 'Extra', 'int', 1)\n"
    "      LoadGame('slot1.bundle')\n"
    "      print('still score ' .. tostring(PropertyGet(rt, 'Score')))\n"
    "      SetDoPostUpdateScriptCall(false)\n"
    "    end\n"
    "  end\n"
    "end\n";

TEST_F(ScriptedProgram, ASavedGameLoadsInTheNextFrameAndInAnotherRun) {
    WriteGameFile("game.lua", kGame);
    WriteGameFile("_boot.lua", "NewGame('game.lua')\n");
    EXPECT_EQ(Finish(StartGame("30")), 0) << ErrorText();
    std::string text = ErrorText();
    const size_t saved = text.find("ScriptOutput: saved as slot1.bundle\n");
    ASSERT_NE(saved, std::string::npos) << text;
    EXPECT_LT(text.find("ScriptOutput: new game\n"), saved) << text;
    EXPECT_NE(text.find("ScriptOutput: still score 9\n", saved), std::string::npos) << "the load waits for a frame";
    EXPECT_NE(text.find("ScriptOutput: loaded score 7 extra nil\n", saved), std::string::npos) << text;

    WriteGameFile("_boot.lua", "LoadGame('slot1.bundle')\n");
    EXPECT_EQ(Finish(StartGame("10")), 0) << ErrorText();
    text = ErrorText();
    EXPECT_NE(text.find("ScriptOutput: loaded score 7 extra nil\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ScriptOutput: new game\n"), std::string::npos) << text;
}

} // namespace
