// The Lang and Language script functions: record ids read from decimal text, the game
// language and the current older database, look-ups in a database, stripping, and
// functions that by design change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/Animation.h"
#include "anim/PlaybackController.h"
#include "audio/SoundData.h"
#include "text/LuaLanguages.h"
#include "chore/PhonemeTable.h"
#include "chore/support/ChoreScriptFamilies.h"
#include "chore/support/PaletteWorld.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "resource/ResourcePatchSet.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptManager.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/LanguageResource.h"
#include "text/DialogInstanceID.h"
#include "text/Languages.h"
#include "text/Subtitle.h"

namespace {

constexpr uint32_t kLanguageScriptDB = 7;

class LanguageScriptsTest : public scenetest::SceneScriptWorldOf<palettetest::PaletteWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        choretest::InstallScriptFamilies();
        StartScripts();
        // An older database "Lines_English.langdb" with line 12 and line 0.
        mLines = static_cast<LanguageDatabase*>(GetMetaClassDescription<LanguageDatabase>()->NewObject());
        ASSERT_NE(mLines, nullptr);
        mLines->mName = "Lines_English.langdb";
        LanguageResource& line = mLines->mLanguageResources[12];
        line.mId = 12;
        line.mPrefix = "BOB";
        line.mText = "[grins] Hi {wave}";
        line.mFlags.Set(0x2);
        line.mhVoiceData = Handle<SoundData>(ResourceAddress("hi.wav"));
        LanguageResource& zero = mLines->mLanguageResources[0];
        zero.mhVoiceData = Handle<SoundData>(ResourceAddress("zero.wav"));
        scenetest::KeptRecord(mRecords, "Lines_English.langdb", GetMetaClassDescription<LanguageDatabase>(), mLines);
    }
    void TearDown() override {
        SceneScriptWorldOf::TearDown();
        mDB.reset();
    }

    LanguageDatabase* mLines = nullptr;
    std::unique_ptr<LanguageDB> mDB;
};

TEST(LanguageScriptIDs, IdTextReadsAsAnUnsigned32BitNumber) {
    const struct {
        const char* text;
        uint32_t id;
    } cases[] = {
        {"16777217", 16777217u}, {" -1", 4294967295u}, {"99999999999", 4294967295u}, {"abc", 0u},
        {"+12x", 12u},           {"\t7", 7u},          {"-2", 4294967294u},         {"", 0u},
    };
    for (const auto& c : cases) EXPECT_EQ(LangScriptParseID(c.text), c.id) << '"' << c.text << '"';
}

TEST_F(LanguageScriptsTest, RecordsByIdTextFindIdsBeyondWhatAScriptNumberHolds) {
    mDB = std::make_unique<LanguageDB>();
    mDB->miUniqueID = kLanguageScriptDB;
    mDB->mProjectID = 8;
    const uint32_t id = MakeLanguageResID(8, kLanguageScriptDB, 1); // odd and above 2^24
    ASSERT_GT(id, 16777216u);
    LanguageRes& record = mDB->mLanguageResources[MetaULong{id}];
    record.mID = id;
    LanguageResLocal local;
    local.mPrefix = "ANN";
    local.mText = "[laughs] Well {nod}";
    record.mLocalData.PushBack(local);
    const std::string text = "'" + std::to_string(id) + "'";
    EXPECT_EQ(Eval("LangGetTextFromID(" + text + ")"), "Well");
    EXPECT_EQ(Eval("LangGetTextFromID(" + text + ", false)"), "[laughs] Well {nod}");
    EXPECT_EQ(Eval("LangGetPrefixFromID(" + text + ")"), "ANN");
    EXPECT_EQ(Eval("LangGetTextFromID('" + std::to_string(id + 1) + "')"), "");
    EXPECT_EQ(Eval("LangGetTextFromID(nil)"), "");
    mPrefs.SetKeyValue(Symbol("Strip director's comments"), false, true);
    EXPECT_EQ(Eval("LangGetTextFromID(" + text + ")"), "[laughs] Well {nod}");
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(LanguageScriptsTest, LookupsInADatabase) {
    struct Case {
        const char* call;
        const char* result;
    };
    const Case cases[] = {
        {"LanguageGetTextFromID('Lines_English', 12)", "Hi"},
        {"LanguageGetTextFromID('Lines_English', 12, false)", "[grins] Hi {wave}"},
        {"LanguageGetTextFromID('Lines_English', '12')", "Hi"},  // a numeric string is the number
        {"LanguageGetTextFromID('Lines_English', 13)", ""},
        {"LanguageGetTextFromID('nothing', 12)", ""},
        {"LanguageGetTextFromFile('Lines_English', 'hi.wav')", "[grins] Hi {wave}"},
        {"LanguageGetPrefixFromFile('Lines_English', 'hi.wav')", "BOB"},
        {"LanguageGetIDFromFile('Lines_English', 'hi.wav')", "12"},
        {"LanguageGetIDFromFile('Lines_English', 'zero.wav')", "0"},
        {"LanguageGetIDFromFile('Lines_English', 'none.wav')", "0"},
        {"LanguageGetRecordLipSyncIgnoreText('Lines_English', 12)", "true"},
        {"LanguageGetRecordLipSyncIgnoreText('Lines_English', 0)", "false"},
        {"LanguageGetResource('Lines_English', 13)", "nil"},
    };
    for (const Case& c : cases) EXPECT_EQ(Eval(std::string("tostring(") + c.call + ")"), c.result) << c.call;
    // With the key false, stripping needs the argument.
    mPrefs.SetKeyValue(Symbol("Strip director's comments"), false, true);
    EXPECT_EQ(Eval("LanguageGetTextFromID('Lines_English', 12)"), "[grins] Hi {wave}");
    EXPECT_EQ(Eval("LanguageGetTextFromID('Lines_English', 12, true)"), "Hi");

    // The animation goes through SetAnimation; adding a line changes nothing.
    Run("LanguageSetAnimationFile('Lines_English', 12, 'hi_mouth.anm')");
    EXPECT_EQ(mLines->FindResource(12)->mhAnimation.GetObjectName(), Symbol("hi_mouth.anm"));
    Run("LanguageDatabaseAdd('Lines_English', 'new text', 'a.anm', 'b.wav')");
    EXPECT_EQ(mLines->mLanguageResources.size(), 2u);
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(LanguageScriptsTest, GameLanguageAndTheCurrentDatabase) {
    mPrefs.SetKeyValue(Symbol(kGameLanguageKey), String("English"), true);
    EXPECT_EQ(Eval("LangGetCurLanguage()"), "english");
    Run("LanguageSetDatabase('Lines_English')");
    String stored;
    EXPECT_TRUE(mPrefs.GetKeyValue(Symbol("Game Language Database"), stored, false));
    EXPECT_EQ(stored, "Lines_English.langdb");
    EXPECT_EQ(GetCurrentLanguageDatabase().GetObject(), mLines) << "switched when the call returns";
    EXPECT_EQ(Eval("LanguageGetCurLanguage()"), "Lines_English");
    EXPECT_EQ(Eval("type(LanguageGetDatabase())"), "table");
    Run("LanguageSetDatabase('Lines_English')");
    EXPECT_EQ(GetCurrentLanguageDatabase().GetObject(), mLines);
    Run("LanguageSetDatabase('missing')");
    EXPECT_EQ(GetCurrentLanguageDatabase().GetObject(), mLines) << "a database that does not load changes nothing";
    EXPECT_EQ(Reports("ScriptError"), 0);
}

// A database whose stored name is not its file's: said when it is mounted, and the game
// keeps the file's name, which loads.
TEST_F(LanguageScriptsTest, ADatabaseStoringAnotherNameIsReportedAndKnownByItsFile) {
    mLines->mName = "Old_Name.langdb";
    ClearReports();
    Run("LanguageSetDatabase('Lines_English')");
    EXPECT_EQ(GetCurrentLanguageDatabase().GetObject(), mLines);
    String stored;
    EXPECT_TRUE(mPrefs.GetKeyValue(Symbol("Game Language Database"), stored, false));
    EXPECT_EQ(stored, "Lines_English.langdb");
    std::vector<std::string> lines;
    ConsoleBase* console = GetEngineConsole();
    for (size_t i = 0; i < console->GetLineCount(); ++i)
        if (console->GetLine(i).mChannel == "Language") lines.push_back(console->GetLine(i).mText);
    EXPECT_EQ(lines, std::vector<std::string>{"Language database Lines_English.langdb stores the name "
                                              "Old_Name.langdb; it is known by its file's name"});
}

TEST_F(LanguageScriptsTest, AdvanceCurrentLineWithMinusOneActsAsWithoutArgument) {
    // Audible lines in list order: the first outside a dialog with most time left, one of
    // dialog instance 6, and the one with least time left (again outside a dialog).
    struct Line {
        float length;
        int32_t dialogInstance;
    };
    const Line lines[] = {{5.0f, -1}, {4.0f, 6}, {1.0f, -1}};
    struct Case {
        const char* call;
        int advanced; // index into lines, -1 for none
    };
    const Case cases[] = {
        {"LangAdvanceCurrentLine()", 2},   {"LangAdvanceCurrentLine(-1)", 2}, {"LangAdvanceCurrentLine(nil)", 2},
        {"LangAdvanceCurrentLine(6)", 1},  {"LangAdvanceCurrentLine(7)", -1}, {"LangAdvanceCurrentLine(6.7)", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        Ptr<PlaybackController> controllers[3];
        Subtitle* subtitles[3] = {};
        for (int i = 0; i < 3; ++i) {
            controllers[i] = new PlaybackController();
            controllers[i]->SetLength(lines[i].length);
            controllers[i]->Play();
            if (lines[i].dialogInstance != -1)
                controllers[i]->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(lines[i].dialogInstance));
            subtitles[i] = new Subtitle();
            subtitles[i]->DisplayCommon(controllers[i]);
            controllers[i]->AddObjData(subtitles[i], Symbol("anon_advance"));
        }
        Run(c.call);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(subtitles[i]->IsAdvanceRequested(), i == c.advanced) << "line " << i;
        for (auto& controller : controllers) controller->Kill();
        for (auto& controller : controllers) controller = nullptr;
        PlaybackController::CollectReleased();
    }
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(LanguageScriptsTest, SetCurLanguageTakesOnlyLanguagesWithAPatchSet) {
    ResourcePatchSet german;
    german.SetName(Symbol("german"));
    const struct {
        const char* call;
        const char* language;
    } cases[] = {
        {"LangSetCurLanguage('German')", "german"},
        {"LangSetCurLanguage('Klingon')", "english"},
        {"LangSetCurLanguage('german')", "german"},
        {"LangSetCurLanguage(nil)", "english"},
        {"LangSetCurLanguage(12)", "english"},
    };
    for (const auto& c : cases) {
        Run(c.call);
        EXPECT_EQ(Eval("LangGetCurLanguage()"), c.language) << c.call;
    }
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(LanguageScriptsTest, PhonemeTableAddAnimationTakesAnimationsAndIgnoresSounds) {
    auto* table = static_cast<PhonemeTable*>(GetMetaClassDescription<PhonemeTable>()->NewObject());
    ASSERT_NE(table, nullptr);
    scenetest::KeptRecord(mRecords, "mouth.ptable", GetMetaClassDescription<PhonemeTable>(), table);
    NewAnimation("aa.anm");
    scenetest::KeptRecord(mRecords, "beep.wav", GetMetaClassDescription<SoundData>(),
                          GetMetaClassDescription<SoundData>()->NewObject());
    Run("PhonemeTableAddAnimation('mouth', 'AA', 'aa.anm')");
    Run("PhonemeTableAddAnimation('mouth', 'EE', 'beep.wav')");
    EXPECT_EQ(table->GetPhonemeName(Symbol("AA")), Symbol("aa.anm"));
    EXPECT_TRUE(table->GetPhonemeName(Symbol("EE")).IsEmpty());
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(LanguageScriptsTest, AnotherResourcesRecordIsReportedWithTheFunctionsName) {
    auto* table = static_cast<PhonemeTable*>(GetMetaClassDescription<PhonemeTable>()->NewObject());
    ASSERT_NE(table, nullptr);
    HandleObjectInfo* tableRecord =
            scenetest::KeptRecord(mRecords, "mouth.ptable", GetMetaClassDescription<PhonemeTable>(), table);
    NewAnimation("aa.anm");
    lua_State* L = ScriptManager::GetState();
    ScriptPushHandle(L, HandleBase(tableRecord));
    lua_setglobal(L, "mouthTable");
    ScriptPushHandle(L, Handle<LanguageDatabase>(ResourceAddress("Lines_English.langdb")));
    lua_setglobal(L, "lines");
    const struct {
        const char* call;
        const char* result;
        const char* function;
    } cases[] = {
        {"LanguageGetTextFromID(mouthTable, 12)", "", "LanguageGetTextFromID"},
        {"tostring(LanguageGetResource(mouthTable, 12))", "nil", "LanguageGetResource"},
        {"PhonemeTableAddAnimation(lines, 'AA', 'aa.anm')", "none", "PhonemeTableAddAnimation"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.call);
        ClearReports();
        EXPECT_EQ(Eval(c.call), c.result);
        ASSERT_EQ(Reports("ScriptError"), 1);
        ConsoleBase* console = GetEngineConsole();
        for (size_t i = 0; i < console->GetLineCount(); ++i) {
            if (console->GetLine(i).mChannel != "ScriptError") continue;
            EXPECT_EQ(std::string(console->GetLine(i).mText.c_str()).rfind(std::string(c.function) + ": ", 0), 0u)
                    << console->GetLine(i).mText.c_str();
        }
    }
    EXPECT_TRUE(table->GetPhonemeName(Symbol("AA")).IsEmpty()) << "a database is no phoneme table";
    // The right resources still work, silently.
    ClearReports();
    EXPECT_EQ(Eval("LanguageGetTextFromID(lines, 12)"), "Hi");
    EXPECT_EQ(Reports("ScriptError"), 0);
}

} // namespace
