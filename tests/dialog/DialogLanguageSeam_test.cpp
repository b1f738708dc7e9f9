// The dialog layer's answers to the language code: an older dialog resource's named text in
// the current language.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/DialogResource.h"
#include "dialog/support/DialogResourceFixture.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageResource.h"

namespace {

class DialogLanguageSeamText : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        sDialogSeamPrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sDialogSeamPrefs; });
        PutDatabase("english.langdb", {{1, "Hello"}, {2, "Other"}});
        PutDatabase("german.langdb", {{1, "Hallo"}, {2, "Andere"}});
        ASSERT_TRUE(CreateEngineConsole(false));
        InstallDialogLanguageSeam();
    }
    void TearDown() override {
        RemoveDialogLanguageSeam();
        DestroyEngineConsole();
        ReleaseCurrentLanguageDatabase();
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sDialogSeamPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
    }

    void PutDatabase(const char* name, std::vector<std::pair<int32_t, const char*>> lines) {
        LanguageDatabase db;
        for (const auto& [id, text] : lines) {
            LanguageResource& line = db.mLanguageResources[id];
            line.mId = id;
            line.mText = text;
            line.NoteSerialized();
        }
        mGame->Put(name, scenetest::StreamBytesOf(&db, ::GetMetaClassDescription<LanguageDatabase>()));
    }

    // town.dlg: texts "farewell" (line 2) and "greeting" (line 1), listed in that order,
    // and a second "GREETING" listed later.
    void PutTown() {
        DialogResource town;
        for (auto [id, name, line] : std::vector<std::tuple<int32_t, const char*, int32_t>>{
                 {1, "farewell", 2}, {2, "greeting", 1}, {3, "GREETING", 2}}) {
            DialogText* text = DialogResTestAdd(town, town.mResTexts, id, 600 + uint32_t(id));
            text->mName = name;
            text->mLangResProxy.mLangID = line;
        }
        DialogResTestIDs(town.mTexts, {1, 2, 3});
        mGame->Put("town.dlg", scenetest::StreamBytesOf(&town, ::GetMetaClassDescription<DialogResource>()));
    }

    static int ConsoleLinesWith(const std::string& part) {
        int hits = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            hits += std::string(GetEngineConsole()->GetLine(i).mText.c_str()).find(part) != std::string::npos;
        return hits;
    }

    static inline PropertySet* sDialogSeamPrefs = nullptr;
    PropertySet mPrefs;
};

TEST_F(DialogLanguageSeamText, ANamedTextInTheCurrentLanguage) {
    PutTown();
    SetGameLanguageDatabase("english.langdb");
    LanguageDialogSeam& seam = GetLanguageDialogSeam();
    EXPECT_TRUE(seam.HasDialogResource(Symbol("town.dlg")));
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("town.dlg"), Symbol("Greeting")), "Hello");
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("town.dlg"), Symbol("farewell")), "Other");
    // The text follows the language.
    SetGameLanguageDatabase("german.langdb");
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("town.dlg"), Symbol("greeting")), "Hallo");
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("town.dlg"), Symbol("unknown")), "");
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("nowhere.dlg"), Symbol("greeting")), "");
    EXPECT_FALSE(seam.HasDialogResource(Symbol("nowhere.dlg")));

    // Removed, the language code gets the "none" answers again.
    RemoveDialogLanguageSeam();
    EXPECT_EQ(GetLanguageDialogSeam().GetDialogResourceText(Symbol("town.dlg"), Symbol("greeting")), "");
    EXPECT_FALSE(GetLanguageDialogSeam().HasDialogResource(Symbol("town.dlg")));
}

TEST_F(DialogLanguageSeamText, ADamagedResourceGivesNothingAndIsReportedOnce) {
    mGame->Put("broken.dlg", std::vector<uint8_t>{'M', 'S', 'V', '5', 1, 2});
    SetGameLanguageDatabase("english.langdb");
    LanguageDialogSeam& seam = GetLanguageDialogSeam();
    EXPECT_FALSE(seam.HasDialogResource(Symbol("broken.dlg")));
    EXPECT_EQ(ConsoleLinesWith("Failed to load resource broken.dlg"), 1);
    const int reports = ConsoleLinesWith("broken.dlg");
    // Asking again neither loads again nor adds a report of its own.
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("broken.dlg"), Symbol("greeting")), "");
    EXPECT_EQ(seam.GetDialogResourceText(Symbol("broken.dlg"), Symbol("greeting")), "");
    EXPECT_EQ(ConsoleLinesWith("broken.dlg"), reports);
}

} // namespace
