// The program mounts the effect archive from beside itself. A copy of the program in a folder
// without the archive, or beside a damaged one, says so once on the "Render" channel and
// plays the sample game to its frame limit, drawing nothing with effects.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/support/ProgramRun.h"
#include "renderdevice/EffectArchive.h"

namespace {

using test::ProgramRun;

class EffectArchiveProgram : public ProgramRun {};

size_t EffectArchiveProgramCount(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(EffectArchiveProgram, MissingOrDamagedArchiveIsReportedOnceAndTheGameRuns) {
    ASSERT_NO_FATAL_FAILURE(CopySampleGame());
    struct Case {
        const char* folder;
        const char* archive; // null: none beside the program
        const char* says;
    };
    const Case cases[] = {
        {"no-archive", nullptr, "is missing"},
        {"damaged-archive", "not an archive at all", "is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        const std::string folder = mFolder + "/" + c.folder;
        ASSERT_TRUE(plat::MakeFolder(folder.c_str()));
        const std::string copy = folder + "/GameEngine";
        ASSERT_EQ(std::system(("cp '" + mProgram + "' '" + copy + "'").c_str()), 0);
        const std::string archive = folder + "/" + kEffectArchiveFileName;
        if (c.archive) std::ofstream(archive, std::ios::binary) << c.archive;
        const std::string errors = mFolder + "/" + c.folder + ".txt";
        EXPECT_EQ(Wait(StartProgram(copy, "30", {"GAMEENGINE_CONSOLE=1"}, errors)), 0);
        const std::string text = ReadText(errors);
        EXPECT_EQ(EffectArchiveProgramCount(text, "Render: The effect archive"), 1u) << text;
        EXPECT_EQ(EffectArchiveProgramCount(text, "Render: The effect archive " + archive + " " + c.says), 1u)
            << text;
    }
}

} // namespace
