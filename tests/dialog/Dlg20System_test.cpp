// The Dlg 2.0 gate, the choice presentation module file and the node kind names.
#include <gtest/gtest.h>

#include <optional>

#include "dialog/Dlg20System.h"
#include "renderdevice/K3Texture.h"
#include "resource/PropertyResourceFile.h"
#include "resource/PropertySet.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/LanguageResProxy.h"

namespace {

class Dlg20Gate : public scenetest::SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        ResetDlg20SystemState();
    }
    void TearDown() override {
        ResetDlg20SystemState();
        SceneFixture::TearDown();
    }
    // Stores "dialog_system_info.prop", with the version key when given.
    void StoreInfo(std::optional<int32_t> version) {
        PropertySet info;
        if (version) info.SetKeyValue(Symbol(kDlgSystemVersionKey), *version, true);
        else info.SetKeyValue(Symbol("Other Key"), 2, true);
        mGame->Put(kDlgSystemInfoFile, scenetest::StreamBytesOf(&info, GetMetaClassDescription<PropertySet>()));
        mCache->Flush(); // the file is read afresh
    }
};

TEST_F(Dlg20Gate, TheFirstQuestionDecidesFromTheInfoFile) {
    struct Case {
        const char* what;
        bool file;
        std::optional<int32_t> version;
        bool enabled;
        int32_t state;
    };
    const Case cases[] = {
        {"no file", false, std::nullopt, false, 1},
        {"no key", true, std::nullopt, false, 1},
        {"version 1", true, 1, false, 1},
        {"version 2", true, 2, true, 2},
        {"version 3", true, 3, false, 3},
        {"a negative version", true, -4, false, -4},
    };
    for (const Case& c : cases) {
        ResetDlg20SystemState();
        mGame->DeleteResource(Symbol(kDlgSystemInfoFile));
        mCache->Flush();
        if (c.file) StoreInfo(c.version);
        EXPECT_EQ(IsDlg20SystemEnabled(), c.enabled) << c.what;
        EXPECT_EQ(GetDlg20SystemState(), c.state) << c.what;
    }
}

TEST_F(Dlg20Gate, TheDecisionStaysUntilEnabledAndNeverSwitchesOff) {
    EXPECT_FALSE(IsDlg20SystemEnabled()); // no file
    StoreInfo(2);
    EXPECT_FALSE(IsDlg20SystemEnabled()); // not looked for again
    EnableDlg20System(false);
    EXPECT_FALSE(IsDlg20SystemEnabled());
    EnableDlg20System(true);
    EXPECT_TRUE(IsDlg20SystemEnabled());
    EnableDlg20System(false);
    EXPECT_TRUE(IsDlg20SystemEnabled());

    // A negative version is read again on the next question.
    ResetDlg20SystemState();
    StoreInfo(-1);
    EXPECT_FALSE(IsDlg20SystemEnabled());
    StoreInfo(2);
    EXPECT_TRUE(IsDlg20SystemEnabled());
}

TEST_F(Dlg20Gate, ThePresentationModuleGainsItsTwoKeysAndKeepsStoredOnes) {
    const Ptr<ResourceConcreteLocation> game(mGame);
    PropertySet mine;
    mine.SetKeyValue(Symbol("Choice Icon"), Handle<K3Texture>(ResourceAddress("mine.d3dtx")), true);
    mine.SetKeyValue(Symbol("Choice Display Text"), 5, true); // another type: replaced
    mGame->Put(kDlgChoicePresentationFile, scenetest::StreamBytesOf(&mine, GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(RegisterDlgChoicePresentationModule(game));
    PropertySet merged;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol(kDlgChoicePresentationFile), merged));
    Set<Symbol> keys;
    merged.GetKeys(keys, false);
    EXPECT_EQ(keys.size(), 2u);
    LanguageResProxy text(9);
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Choice Display Text"), text, false));
    EXPECT_EQ(text.GetID(), LanguageResProxy().GetID());
    Handle<K3Texture> icon;
    EXPECT_TRUE(merged.GetKeyValue(Symbol("Choice Icon"), icon, false));
    EXPECT_EQ(icon.GetObjectName(), Symbol("mine.d3dtx"));

    mGame->DeleteResource(Symbol(kDlgChoicePresentationFile));
    ASSERT_TRUE(RegisterDlgChoicePresentationModule(game));
    PropertySet fresh;
    ASSERT_TRUE(PropertyResourceFile::Read(game, Symbol(kDlgChoicePresentationFile), fresh));
    EXPECT_TRUE(fresh.GetKeyValue(Symbol("Choice Icon"), icon, false));
    EXPECT_TRUE(icon.IsEmpty());
}

TEST(DlgNodeTypeNames, EveryNameAndItsCode) {
    const std::pair<const char*, int32_t> cases[] = {
        {"choices", 1},  {"Choices", 1},         {"CHOICES", 1},        {"conditional", 2},        {"chore", 3},
        {"exchange", 4}, {"exit", 5},            {"idle", 6},           {"jump", 7},               {"logic", 8},
        {"script", 9},   {"sequence", 10},       {"parallel", 16},      {"start", 11},             {"text", 12},
        {"wait", 13},    {"cancel choices", 15}, {"Notes", 14},         {"marker", 17},            {"choices child", 21},
        {"all", 20},     {"conditional child", 22}, {"choice", 19},     {"", 19},                  {"cancel  choices", 19},
    };
    for (const auto& [name, code] : cases) EXPECT_EQ(GetDlgNodeTypeFromName(String(name)), code) << name;
}

} // namespace
