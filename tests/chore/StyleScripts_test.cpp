// The style idle script functions: the Style module's persistent-behaviour and
// manual-control switches, putting an idle into a palette group of a style guide, and bad
// arguments.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "chore/LuaStyleIdles.h"
#include "chore/StyleGuide.h"
#include "chore/support/ChoreScriptFamilies.h"
#include "chore/support/PaletteWorld.h"
#include "scene/support/HostileArguments.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"

namespace {

class StyleScriptsTest : public scenetest::SceneScriptWorldOf<palettetest::PaletteWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        choretest::InstallScriptFamilies();
        StartScripts();
        NewAnimation("grin.anm");
        NewAnimation("smirk.anm");
        // moods.style: class "mood" (alternate name "feeling") with groups Default and "happy".
        mGuide = static_cast<StyleGuide*>(GetMetaClassDescription<StyleGuide>()->NewObject());
        mClass = mGuide->AddPaletteClass(true);
        mClass->mName = "mood";
        mClass->mAlternateNames.PushBack(String("feeling"));
        mHappy = mClass->CreatePaletteGroup("happy");
        scenetest::KeptRecord(mRecords, "moods.style", GetMetaClassDescription<StyleGuide>(), mGuide);
    }
    static std::string Flags() {
        std::string s;
        for (int i = 0; i < Style::kSlotCount; ++i) s += Style::GetPersistentBehavior(i) ? '1' : '0';
        return s;
    }
    StyleGuide* mGuide = nullptr;
    ActingPaletteClass* mClass = nullptr;
    ActingPaletteGroup* mHappy = nullptr;
};

} // namespace

TEST_F(StyleScriptsTest, PersistentBehaviourAndManualControlSetTheModulesFlags) {
    struct Row {
        const char* call;
        const char* flags; // slots 1..5 after the call, from all off
        bool manual;
    } rows[] = {
        {"StyleIdleSetPersistentBehavior(2, true)", "01000", false},
        {"StyleIdleSetPersistentBehavior(5, 1)", "00001", false},
        {"StyleIdleSetPersistentBehavior(6, true)", "00000", false},
        {"StyleIdleSetPersistentBehavior(0, true)", "11111", false},
        {"StyleIdleSetPersistentBehavior(-3, true)", "11111", false},
        {"StyleIdleSetPersistentBehavior('3', true)", "00100", false},
        {"StyleIdleUsePersistentBehavior()", "11111", false},
        {"StyleIdleSetManualControl(true)", "11111", true},
        {"StyleIdleSetManualControl(false)", "00000", false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        Style::SetManualControl(false);
        Style::SetPersistentBehavior(false, -1);
        EXPECT_EQ(Eval(std::string("select('#', ") + r.call + ")"), "0");
        EXPECT_EQ(Flags(), r.flags);
        EXPECT_EQ(Style::GetManualControl(), r.manual);
    }
    // Turning manual control off leaves the flags as they are; a false slot flag clears.
    Run("StyleIdleSetManualControl(true)");
    Run("StyleIdleSetPersistentBehavior(4, false)");
    Run("StyleIdleSetManualControl(nil)");
    EXPECT_EQ(Flags(), "11101");
    EXPECT_FALSE(Style::GetManualControl());
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(StyleScriptsTest, SetMoodGroupIdleSetsTheNamedOrDefaultGroupsIdle) {
    ActingPaletteGroup* def = mClass->GetDefaultGroup();
    EXPECT_EQ(Eval("StyleGuideSetMoodGroupIdle('moods', 'MOOD', 'Happy', 'grin.anm')"), "true");
    EXPECT_EQ(mHappy->mIdle.GetName(), Symbol("grin.anm"));
    EXPECT_TRUE(def->mIdle.GetName().IsEmpty());
    EXPECT_EQ(Eval("StyleGuideSetMoodGroupIdle('moods.style', 'feeling', '', 'smirk.anm')"), "true");
    EXPECT_EQ(def->mIdle.GetName(), Symbol("smirk.anm"));
    EXPECT_EQ(mHappy->mIdle.GetName(), Symbol("grin.anm"));

    struct Row {
        const char* args;
    } misses[] = {
        {"'gone', 'mood', 'happy', 'grin.anm'"},   // no such guide
        {"'moods', 'nobody', 'happy', 'grin.anm'"}, // no such class
        {"'moods', 'mood', 'sad', 'grin.anm'"},     // no such group
        {"'moods', 'mood', 'happy', 'gone.anm'"},   // an idle that does not load
        {"'moods', 'mood', 'happy', nil"},
    };
    for (const Row& r : misses) {
        SCOPED_TRACE(r.args);
        EXPECT_EQ(Eval(std::string("StyleGuideSetMoodGroupIdle(") + r.args + ")"), "false");
    }
    EXPECT_EQ(mHappy->mIdle.GetName(), Symbol("grin.anm"));
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(StyleScriptsTest, HostileArgumentsRaiseNothingAndAWrongTypeIsReportedOnce) {
    EXPECT_EQ(Eval(scenetest::HostileCallFailures("'StyleIdleUsePersistentBehavior', 'StyleIdleSetPersistentBehavior', "
                                                   "'StyleIdleSetManualControl', 'StyleGuideSetMoodGroupIdle'")),
              "");
    struct Row {
        const char* call;
        const char* want;
        const char* flags; // after the call, from all off ("" when not checked)
    } rows[] = {
        {"StyleIdleSetPersistentBehavior({}, true)", "none", "11111"}, // reads slot 0: all
        {"StyleIdleSetPersistentBehavior('two', true)", "none", "11111"},
        {"StyleIdleSetPersistentBehavior(0/0, true)", "none", "11111"},
        {"StyleGuideSetMoodGroupIdle({}, 'mood', 'happy', 'grin.anm')", "false", ""},
        {"StyleGuideSetMoodGroupIdle('moods', true, {}, 'grin.anm')", "false", ""},
        {"StyleGuideSetMoodGroupIdle('moods', 'mood', 'happy', {})", "false", ""},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.call);
        Style::SetPersistentBehavior(false, -1);
        ClearReports();
        EXPECT_EQ(Eval(r.call), r.want);
        ASSERT_EQ(Reports("ScriptError"), 1);
        const std::string line = GetEngineConsole()->GetLine(0).mText;
        EXPECT_NE(line.find(std::string(r.call).substr(0, std::string(r.call).find('('))), std::string::npos) << line;
        if (*r.flags) {
            EXPECT_EQ(Flags(), r.flags);
        }
    }
}
