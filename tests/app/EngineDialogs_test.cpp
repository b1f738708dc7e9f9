// The program's language slots: the database key makes a database current, the language
// key stores the language and switches the dialog graphs, shutdown lets the database go in
// two steps, and a restart makes it current again.
#include <gtest/gtest.h>

#include "app/EngineDialogs.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/Dlg.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgCondition.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeChainContext.h"
#include "resource/HandleObjectInfo.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePatchSet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/Languages.h"
#include "Platform/ThreadLocale.h"

namespace {

PropertySet* gEngineDialogsPrefs = nullptr;
PropertySet* EngineDialogsPrefs() { return gEngineDialogsPrefs; }

class EngineDialogsTest : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gEngineDialogsPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&EngineDialogsPrefs);
        (new ResourcePatchSet)->SetName(Symbol("german")); // deleted with every set at teardown
        for (const char* name : {"english.langdb", "german.langdb"}) {
            LanguageDatabase db;
            db.mName = name;
            db.mLanguageResources[1].mId = 1;
            mGame->Put(name, scenetest::StreamBytesOf(&db, GetMetaClassDescription<LanguageDatabase>()));
        }
    }
    void TearDown() override {
        ReleaseCurrentLanguageDatabase();
        plat::ResetThreadCharacterClasses();
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        gEngineDialogsPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
    }
    bool CurrentIsKept() {
        HandleObjectInfo* record = GetCurrentLanguageDatabase().GetHandleObjectInfo();
        return record && record->HasFlags(HandleObjectInfo::KeepLoaded);
    }

    PropertySet mPrefs;
    EngineDialogs mDialogs;
};

TEST_F(EngineDialogsTest, KeysSwitchTheDatabaseAndTheLanguageAndShutdownReleasesInTwoSteps) {
    mDialogs.OnLanguageDatabase("german.langdb");
    ASSERT_NE(GetCurrentLanguageDatabase().GetObject(), nullptr);
    EXPECT_TRUE(CurrentIsKept());
    EXPECT_EQ(std::string(GetGameLanguageName()), "german");
    EXPECT_EQ(std::string(GetLanguageDatabaseLocale()), "german");

    // The key applied again (start-up installs the callback and applies the stored value):
    // nothing happens a second time, not even the locale.
    plat::ResetThreadCharacterClasses();
    mDialogs.OnLanguageDatabase("german.langdb");
    EXPECT_EQ(plat::GetThreadCharacterClasses(), "");
    EXPECT_TRUE(CurrentIsKept());

    // "Game Language": stored (lower case, a patch set's name or english), then the graphs
    // with a shared database point at the stored language's file; a graph without one keeps
    // its own database.
    Dlg shared;
    shared.mName = "Intro.dlog";
    shared.mFlags.mFlags = Dlg::kFlagSharedLangDB;
    Dlg own;
    own.mName = "Plain.dlog";
    struct Case {
        const char* language;
        const char* stored;
    } cases[] = {{"English", "english"}, {"GERMAN", "german"}, {"klingon", "english"}};
    for (const Case& c : cases) {
        mDialogs.OnGameLanguage(c.language);
        EXPECT_EQ(std::string(GetGameLanguageName()), c.stored) << c.language;
        EXPECT_EQ(shared.mhSharedLangDB.GetObjectName(), Symbol(String::Format("intro_%s.landb", c.stored)))
            << c.language;
        EXPECT_TRUE(own.mhSharedLangDB.IsEmpty()) << c.language;
    }

    // Shutdown: first the keep-loaded flag goes (the handle stays while scripts still run),
    // then, after the script manager, the handle.
    HandleObjectInfo* record = GetCurrentLanguageDatabase().GetHandleObjectInfo();
    mDialogs.ReleaseLanguageDatabase();
    EXPECT_EQ(GetCurrentLanguageDatabase().GetHandleObjectInfo(), record);
    EXPECT_FALSE(CurrentIsKept());
    mDialogs.ShutdownLanguageManager();
    EXPECT_TRUE(GetCurrentLanguageDatabase().IsEmpty());
    EXPECT_FALSE(record->HasFlags(HandleObjectInfo::KeepLoaded));

    // A restart applies the stored key again: the same database is current and kept again.
    plat::ResetThreadCharacterClasses();
    mDialogs.OnLanguageDatabase("german.langdb");
    EXPECT_EQ(GetCurrentLanguageDatabase().GetHandleObjectInfo(), record);
    EXPECT_TRUE(CurrentIsKept());
    EXPECT_NE(plat::GetThreadCharacterClasses(), "");
}

// With the graphs on, the start-up step makes the manager with the chain contexts and the
// kinds registered, the seam answers from it, a reset stops everything, and shutdown
// destroys it and the kinds.
TEST_F(EngineDialogsTest, TheGraphManagerLivesFromItsStartUpStepToItsShutdownStep) {
    DialogLanguageSeam seam;
    EnableDlg20System(true);
    ASSERT_EQ(DlgManager::GetInstance(), nullptr);
    EXPECT_FALSE(seam.HasDialogManager());

    mDialogs.InitializeDlgManager();
    DlgManager* manager = DlgManager::GetInstance();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 17);
    EXPECT_EQ(GetDlgChildClasses().GetSize(), 6);
    ASSERT_EQ(DlgNodeChainContext::GetRegistry().size(), 3u);
    for (int32_t type : {1, 2, 3}) EXPECT_EQ(DlgNodeChainContext::Find(type)->GetType(), type);

    EXPECT_TRUE(seam.HasDialogManager());
    EXPECT_FALSE(seam.AllowsEndlessLangAliasChain());
    manager->mBehaviorFlags |= DlgManager::kAllowEndlessLangAliasChain;
    EXPECT_TRUE(seam.AllowsEndlessLangAliasChain());

    manager->mExchangeChoreAgentRemap[String("Guard")] = String("Clerk");
    mDialogs.ResetDialogManager();
    EXPECT_EQ(DlgManager::GetInstance(), manager);
    EXPECT_TRUE(manager->mExchangeChoreAgentRemap.empty());

    mDialogs.ShutdownDlgManager();
    EXPECT_EQ(DlgManager::GetInstance(), nullptr);
    EXPECT_EQ(GetDlgNodeClasses().GetSize(), 0);
    EXPECT_FALSE(seam.HasDialogManager());
    EXPECT_FALSE(seam.AllowsEndlessLangAliasChain());

    DlgConditionBits::ClearAll();
    DlgManager::SetKindRegistrationStep(nullptr);
    DlgManager::SetKindClearingStep(nullptr);
    DlgManager::SetChainContextStep(nullptr);
    ResetDlg20SystemState();
}

} // namespace
