#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "core/Blowfish.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "resource/ResourceFramer.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePatchSet.h"
#include "resource/support/ArchiveBytes.h"
#include "resource/support/TestKey.h"
#include "script/ResourceAssembly.h"
#include "script/ScriptManager.h"
#include "script/ScriptReport.h"
#include "support/ScriptFixture.h"

namespace {

// Game folders added to a framer, scanned with the resource assembly as the program does. The
// first description script to run ("_resourcedescriptions_0.lua" in its own folder) makes
// Print record its lines in _printed.
class ResourceAssemblyTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        ResourceFramer::Create();
        AddGame("0", {{"_resourcedescriptions_0.lua",
                       "_printed = {} function Print(text) table.insert(_printed, text) end"}});
    }
    void TearDown() override {
        ScriptFixture::TearDown();
        ResourceFramer::Destroy();
    }

    // A folder below the scratch root holding the files; its path, ending in '/'.
    std::string AddGame(const std::string& folder, const std::vector<std::pair<std::string, std::string>>& files) {
        const std::string path = Path(folder) + "/";
        std::filesystem::create_directories(path);
        for (const auto& [name, text] : files) WriteText(path + name, text);
        Ptr<ResourceDirectory> directory = ResourceDirectory::FindOrCreate(String(path), false);
        EXPECT_TRUE(directory);
        ResourceFramer::Get()->AddGameDataDirectory(directory.get());
        return path;
    }

    void Scan() {
        ResourceAssembly assembly;
        ResourceFramer::Get()->ScanGameData(assembly);
    }

    std::vector<std::string> Printed() {
        std::vector<std::string> out;
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "_printed");
        for (int i = 1; lua_istable(L, -1); ++i) {
            lua_rawgeti(L, -1, i);
            if (!lua_isstring(L, -1)) {
                lua_pop(L, 1);
                break;
            }
            out.emplace_back(lua_tostring(L, -1));
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
        return out;
    }

    static Ptr<ResourcePatchSet> PatchSet(const char* name) { return ResourcePatchSet::Find(Symbol(name)); }
    static std::string FolderOf(const char* location) {
        auto* folder = dynamic_cast<ResourceConcreteLocation_Directory*>(
            ResourceConcreteLocation::FindByName(Symbol(location)).get());
        return folder ? std::string(folder->GetDirectory()->GetPath()) : "<none>";
    }
};

TEST_F(ResourceAssemblyTest, AConstantDescriptionMountsItsFolderIntoTheMaster) {
    const std::string game = AddGame("game", {
        {"_resourcedescriptions_game.lua",
         "local set = CreateSetDescription('Game')\n"
         "set.logicalDestination = '<>'\n"
         "set.enableMode = 'constant'\n"
         "set.priority = 50\n"
         "set.gameDataPriority = 5\n"
         "RegisterSetDescription(set)\n"},
        {"_project.lua", "x = 1"},
    });
    Scan();
    EXPECT_EQ(Printed(), (std::vector<std::string>{"Starting Resource Assembly", "Ending Resource Assembly"}));
    EXPECT_TRUE(ResourceLogicalLocation::Find(Symbol("<Game>")));
    ASSERT_TRUE(PatchSet("Game"));
    EXPECT_EQ(PatchSet("Game")->GetFlags(), uint32_t(ResourcePatchSet::eSet_Enabled)) << "(false, false, false), enabled";
    EXPECT_EQ(PatchSet("Game")->GetPriority(), 50);
    ASSERT_TRUE(PatchSet("Game Game Data"));
    EXPECT_TRUE(PatchSet("Game Game Data")->IsEnabled());
    EXPECT_EQ(PatchSet("Game Game Data")->GetPriority(), 5);
    EXPECT_EQ(FolderOf("<Game>/"), game) << "the base folder is mounted by default";
    EXPECT_EQ(FolderOf("<GameDataMountPoint2>/"), game);
    Ptr<ResourceConcreteLocation> project = FindResourceLocation(Symbol("_project.lua"));
    ASSERT_TRUE(project);
    EXPECT_EQ(project->GetName(), Symbol("<Game>/"));

    ASSERT_EQ(ResourceFramer::Get()->GetDescriptions().GetSize(), 1);
    const ResourceFramer::ResourceSetDescription& d = ResourceFramer::Get()->GetDescriptions()[0];
    EXPECT_EQ(d.name, "Game");
    EXPECT_EQ(d.logicalName, "<Game>");
    EXPECT_EQ(d.localDir, game);
    EXPECT_EQ(d.enableMode, "constant");
    EXPECT_EQ(d.gameDataName, "Game Game Data");
    EXPECT_TRUE(d.localDirIncludeBase);
    EXPECT_EQ(d.localDirExclude, (Set<String>{"_dev/"}));
    EXPECT_EQ(mHost.mInputMapperResets, 1) << "the input mappers are reset once, after the assembly";
}

struct ModeCase {
    const char* mode;
    bool mainSet;
    uint32_t flags; // of the main set after the assembly
};

TEST_F(ResourceAssemblyTest, TheEnableModeChoosesTheMainSetsFlagsAndWhetherItIsEnabled) {
    constexpr uint32_t kDyn = ResourcePatchSet::eSet_Dynamic, kBoot = ResourcePatchSet::eSet_Bootable,
                       kSticky = ResourcePatchSet::eSet_Sticky, kOn = ResourcePatchSet::eSet_Enabled;
    const ModeCase cases[] = {
        {"constant", true, kOn},
        {"bootable", true, kDyn | kBoot},
        {"localization", true, kDyn | kSticky},
        {"other", false, 0},
    };
    std::string script;
    for (const ModeCase& c : cases) {
        script += std::string("do local s = CreateSetDescription('") + c.mode + "') s.enableMode = '" + c.mode +
                  "' RegisterSetDescription(s) end\n";
    }
    AddGame("modes", {{"_resourcedescriptions_modes.lua", script}});
    Scan();
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.mode);
        Ptr<ResourcePatchSet> main = PatchSet(c.mode);
        ASSERT_EQ(bool(main), c.mainSet);
        if (main) {
            EXPECT_EQ(main->GetFlags(), c.flags);
        }
        Ptr<ResourcePatchSet> data = PatchSet((std::string(c.mode) + " Game Data").c_str());
        ASSERT_TRUE(data);
        EXPECT_EQ(data->GetFlags(), kOn) << "the game-data set is made (false, false, false) and enabled";
    }
    EXPECT_EQ(ResourceFramer::Get()->GetDescriptions().GetSize(), 4);
}

TEST_F(ResourceAssemblyTest, DescriptionPriorityDecidesBetweenTwoRegistrationsOfOneName) {
    const std::string a = AddGame("a", {{"_resourcedescriptions_a.lua",
                                         "local s = CreateSetDescription('Same') s.priority = 1 s.descriptionPriority = 2 "
                                         "s.enableMode = 'constant' RegisterSetDescription(s)"}});
    const std::string b = AddGame("b", {{"_resourcedescriptions_b.lua",
                                         "local s = CreateSetDescription('Same') s.priority = 3 s.descriptionPriority = 2 "
                                         "RegisterSetDescription(s)"},
                                        {"_resourcedescriptions_c.lua",
                                         "local s = CreateSetDescription('Other') s.descriptionPriority = -1 "
                                         "RegisterSetDescription(s) "
                                         "local t = CreateSetDescription('Other') t.descriptionPriority = 0 "
                                         "t.localDirIncludeBase = false RegisterSetDescription(t)"}});
    Scan();
    EXPECT_EQ(Printed(), (std::vector<std::string>{
                             "Cannot apply set Same from " + b + "_resourcedescriptions_b.lua at priority 3",
                             "The existing resource set from " + a + " is applied at higher priority 1",
                             "Starting Resource Assembly",
                             "Ending Resource Assembly",
                         }));
    ASSERT_TRUE(PatchSet("Same"));
    EXPECT_EQ(PatchSet("Same")->GetPriority(), 1) << "the first of equal priorities stays";
    EXPECT_EQ(FolderOf("<Same>/"), a);
    EXPECT_EQ(FolderOf("<Other>/"), "<none>") << "the higher description replaced the lower";
}

TEST_F(ResourceAssemblyTest, PathsReachScriptsAsStringsAndWorkAsPlainText) {
    // A quote, a bracket, "%" and the other pattern characters, and capitals, in a folder.
    const std::string odd = AddGame("We\"ird ]] (x)%1-.+*?[^$", {
        {"_resourcedescriptions_odd.lua",
         "_seen = _currentDirectory .. '|' .. _currentFile\n"
         "local s = CreateSetDescription('Odd%1') s.logicalDestination = '<>' s.enableMode = 'constant'\n"
         "RegisterSetDescription(s)\n"},
        {"odd.txt", "odd"},
    });
    Scan();
    EXPECT_EQ(Global("_seen"), odd + "|_resourcedescriptions_odd.lua");
    EXPECT_EQ(FolderOf("<Odd%1>/"), odd);
    Ptr<ResourceConcreteLocation> found = FindResourceLocation(Symbol("odd.txt"));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetName(), Symbol("<Odd%1>/"));
}

TEST_F(ResourceAssemblyTest, IncludeAndExcludeListsCompareFolderEndsWithoutCase) {
    const std::string dev = AddGame("Base/_DEV", {{"_resourcedescriptions_dev.lua",
                                                  "local s = CreateSetDescription('Excluded') RegisterSetDescription(s)\n"
                                                  "local o = CreateSetDescription('Only') o.localDirExclude = nil\n"
                                                  "o.localDirIncludeOnly = {'_Dev/'} RegisterSetDescription(o)\n"
                                                  "local p = CreateSetDescription('Picky') p.localDirExclude = nil\n"
                                                  "p.localDirIncludeOnly = {'other/'} RegisterSetDescription(p)\n"
                                                  "local q = CreateDevSetDescriptionFromBaseSet(p) RegisterSetDescription(q)\n"}});
    Scan();
    EXPECT_EQ(FolderOf("<Excluded>/"), "<none>") << "excluded: the folder ends in /_dev/";
    EXPECT_EQ(FolderOf("<Only>/"), dev);
    EXPECT_EQ(FolderOf("<Picky>/"), "<none>") << "not in the include-only list";
    ASSERT_TRUE(PatchSet("Dev"));
    EXPECT_EQ(PatchSet("Dev")->GetFlags(), uint32_t(ResourcePatchSet::eSet_Dynamic | ResourcePatchSet::eSet_Sticky));
    ASSERT_EQ(PatchSet("Dev")->GetMappings().GetSize(), 1) << "maps <Picky Dev> into <Picky>";
    EXPECT_EQ(PatchSet("Dev")->GetMappings()[0].mSrcLocation, Symbol("<Picky Dev>"));
    EXPECT_EQ(PatchSet("Dev")->GetMappings()[0].mDstLocation, Symbol("<Picky>"));
    EXPECT_EQ(FolderOf("<Picky Dev>/"), "<none>") << "the base is left out of a dev set";
}

TEST_F(ResourceAssemblyTest, ArchivesFoundThroughTheMasterAreMountedIntoTheGameDataSet) {
    const Bytes archive = HandPlainContainer(BuildArchivePayload({{"inner.txt", Bytes{'i'}, 0}}));
    std::ofstream(mScripts + "pack.qma", std::ios::binary)
        .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
    ResourceDirectory::RefreshAll();
    AddGame("game", {{"_resourcedescriptions_game.lua",
                      "local s = CreateSetDescription('Game') s.localDir = nil\n"
                      "s.gameDataArchives = {'pack.qma', 'missing.qma'} RegisterSetDescription(s)\n"}});
    Scan();
    Ptr<ResourceConcreteLocation> inner = ResourceLogicalLocation::Find(Symbol("<Game>"))->LocateResource(Symbol("inner.txt"));
    ASSERT_TRUE(inner);
    EXPECT_EQ(inner->GetName(), Symbol("Scriptspack.qma/"));
    ASSERT_EQ(PatchSet("Game Game Data")->GetMappings().GetSize(), 1) << "nothing for the missing archive";
}

TEST_F(ResourceAssemblyTest, EncipheredAndFailingDescriptionsAndTheLegacyCall) {
    SetTestCipherKey();
    std::string enciphered = "local s = CreateSetDescription('Secret') RegisterSetDescription(s) -- padding";
    Blowfish::EncryptBuffer(enciphered.data(), enciphered.size() - enciphered.size() % 8);
    const std::string game = AddGame("game", {
        {"_resourcedescriptions_a.lua", "this is not lua"},
        {"_resourcedescriptions_b.lenc", enciphered},
        {"_resourcedescriptions_c.lua", "RegisterDescriptionWithResourceAssembler({}) "
                                        "CreateSetDescription() UnRegisterResourceDescription('Secret')"},
        {"_resourcedescriptions_d.lua", "local s = CreateSetDescription('Late') RegisterSetDescription(s)"},
    });
    Scan();
    EXPECT_FALSE(PatchSet("Secret")) << "registered by the deciphered script, then unregistered";
    EXPECT_TRUE(PatchSet("Late")) << "a failing script does not stop the scan";
    const std::vector<std::string> output = Lines(kScriptOutputChannel);
    auto has = [&](const std::string& text) { return std::find(output.begin(), output.end(), text) != output.end(); };
    EXPECT_TRUE(has("Using legacy description file '" + game +
                    "_resourcedescriptions_c.lua'. Please remove and update _Project directory"));
    EXPECT_TRUE(has("cannot create set descriptions, missing name"));
    bool failureReported = false;
    for (const std::string& line : output)
        failureReported |= line.rfind("script " + game + "_resourcedescriptions_a.lua failed: ", 0) == 0;
    EXPECT_TRUE(failureReported);
}

} // namespace

namespace {

TEST_F(ResourceAssemblyTest, DescriptionWithAWrongTypedFieldIsSkippedAndTheOthersMount) {
    const std::string game = AddGame("game", {
        {"_resourcedescriptions_game.lua",
         "local set = CreateSetDescription('Game')\n"
         "set.logicalDestination = '<>'\n"
         "set.enableMode = 'constant'\n"
         "RegisterSetDescription(set)\n"},
        {"_resourcedescriptions_wrong.lua",
         "local set = CreateSetDescription('Wrong')\n"
         "set.localDir = {}\n"
         "set.enableMode = 'constant'\n"
         "RegisterSetDescription(set)\n"},
        {"_resourcedescriptions_list.lua",
         "local set = CreateSetDescription('List')\n"
         "set.localDirExclude = 'not a list'\n"
         "RegisterSetDescription(set)\n"},
        {"_project.lua", "x = 1"},
    });
    Scan();
    EXPECT_TRUE(PatchSet("Game"));
    EXPECT_FALSE(PatchSet("Wrong"));
    EXPECT_FALSE(PatchSet("List"));
    EXPECT_TRUE(FindResourceLocation(Symbol("_project.lua"))) << "the game's own description still mounts";
    const std::vector<std::string> errors = Lines(kScriptErrorChannel);
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find(game + "_resourcedescriptions_list.lua"), std::string::npos) << errors[0];
    EXPECT_NE(errors[0].find("localDirExclude"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find(game + "_resourcedescriptions_wrong.lua"), std::string::npos) << errors[1];
    EXPECT_NE(errors[1].find("localDir"), std::string::npos) << errors[1];
}


TEST_F(ResourceAssemblyTest, TheSampleGameHasItsFolderAndTheLanguagePatchSetsItsDatabasesChoose) {
    const std::string sample = ReadText(std::string(GE_SOURCE_DIR) + "/data/_resourcedescriptions_sample.lua");
    ASSERT_FALSE(sample.empty());
    const std::string game = AddGame("sample", {{"_resourcedescriptions_sample.lua", sample}});
    Scan();
    ASSERT_TRUE(PatchSet("Sample"));
    EXPECT_TRUE(PatchSet("Sample")->IsEnabled());
    EXPECT_EQ(FolderOf("<Sample>/"), game);
    // One set per language, named as the language; left disabled, mounting nothing.
    for (const char* language : {"english", "german"}) {
        SCOPED_TRACE(language);
        ASSERT_TRUE(PatchSet(language));
        EXPECT_FALSE(PatchSet(language)->IsEnabled());
        EXPECT_EQ(PatchSet(language)->GetMappings().GetSize(), 0);
        ASSERT_TRUE(PatchSet((std::string(language) + " Game Data").c_str()));
        EXPECT_EQ(PatchSet((std::string(language) + " Game Data").c_str())->GetMappings().GetSize(), 0);
    }
}

} // namespace
