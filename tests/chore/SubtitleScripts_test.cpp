// The subtitle script functions: reading a line's text, comments, speaker and record id by
// subtitle id, its controller's state (also after the line completed), the callback
// setters, and ids that name nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "anim/PlaybackController.h"
#include "chore/ActorAgentMapper.h"
#include "text/LuaSubtitles.h"
#include "chore/support/ChoreScriptFamilies.h"
#include "chore/support/PaletteWorld.h"
#include "core/EngineHeap.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "text/DialogInstanceID.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/RenderObject_Text.h"
#include "text/Subtitle.h"

namespace {

constexpr uint32_t kSubtitleScriptDB = 5;

class SubtitleScriptsTest : public scenetest::SceneScriptWorldOf<palettetest::PaletteWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        choretest::InstallScriptFamilies();
        StartScripts();
        mDB = std::make_unique<LanguageDB>();
        mDB->miUniqueID = kSubtitleScriptDB;
        mRecord = &mDB->mLanguageResources[MetaULong{MakeLanguageResID(0, kSubtitleScriptDB, 1)}];
        mRecord->mID = MakeLanguageResID(0, kSubtitleScriptDB, 1);
        LanguageResLocal local;
        local.mPrefix = "BOB";
        local.mText = "[sighs] Hello there {wave} [quietly]";
        mRecord->mLocalData.PushBack(local);
        scenetest::KeptRecord(mRecords, "hello.lang", GetMetaClassDescription<LanguageRes>(), mRecord);
        // The speaker's actor name maps to the agent "Bob".
        auto* cast = static_cast<ActorAgentMapper*>(GetMetaClassDescription<ActorAgentMapper>()->NewObject());
        cast->mActorAgentMap.SetKeyValue(Symbol("BOB"), String("Bob"), true);
        scenetest::KeptRecord(mRecords, "cast.aam", GetMetaClassDescription<ActorAgentMapper>(), cast);
        mPrefs.SetKeyValue(Symbol("Actor to Agent Map"), String("cast.aam"), true);
    }
    void TearDown() override {
        if (mController) mController->Kill();
        mController = nullptr;
        PlaybackController::CollectReleased();
        SceneScriptWorldOf::TearDown();
        mDB.reset();
    }
    // A subtitle showing the record on a fresh controller (which owns it).
    Subtitle* Show(int32_t dialogInstance = -1) {
        mController = new PlaybackController();
        mController->SetLength(3.0f);
        if (dialogInstance != -1)
            mController->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(dialogInstance));
        auto* subtitle = new Subtitle();
        subtitle->Display(mController, Handle<LanguageRes>(ResourceAddress("hello.lang")));
        mController->AddObjData(subtitle, Symbol("anon_test"));
        return subtitle;
    }
    std::string Call(const char* function, int32_t id) {
        return Eval(std::string("tostring(") + function + "(" + std::to_string(id) + "))");
    }

    std::unique_ptr<LanguageDB> mDB;
    LanguageRes* mRecord = nullptr;
    Ptr<PlaybackController> mController;
};

TEST_F(SubtitleScriptsTest, ReadersAnswerForALineAndDefaultsForIdsThatNameNothing) {
    Subtitle* line = Show(6);
    const int32_t id = line->GetID();
    struct Case {
        const char* function;
        std::string forLine;
        std::string forNothing;
    };
    const Case cases[] = {
        {"SubtitleGetText", "Hello there", ""},
        {"SubtitleGetTextComments", "sighs, quietly", ""},
        {"SubtitleGetPrefix", "BOB", ""},
        {"SubtitleGetAgentName", "Bob", ""},
        {"SubtitleGetLangResID", std::to_string(mRecord->mID), ""},
        {"SubtitleGetDlgInstanceID", "6", "nil"},
        {"SubtitleGetLength", "3", "0"},
        {"SubtitleGetContribution", "1", "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.function);
        EXPECT_EQ(Call(c.function, id), c.forLine);
        EXPECT_EQ(Call(c.function, id + 1000), c.forNothing);
        // An id given as a numeric string names the subtitle as the number does.
        EXPECT_EQ(Eval(std::string("tostring(") + c.function + "('" + std::to_string(id) + "'))"), c.forLine);
        for (const char* bad : {"", "nil", "'abc'", "{}"})
            EXPECT_EQ(Eval(std::string("tostring(") + c.function + "(" + bad + "))"), c.forNothing) << bad;
    }
    EXPECT_EQ(Eval("type(SubtitleGetController(" + std::to_string(id) + "))"), "table");
    EXPECT_EQ(Eval("SubtitleGetController(0)"), "nil");
    EXPECT_EQ(Reports("ScriptError"), 0);

    // With the key false the director's comments stay.
    mPrefs.SetKeyValue(Symbol("Strip director's comments"), false, true);
    EXPECT_EQ(Call("SubtitleGetText", id), "[sighs] Hello there {wave} [quietly]");
}

// An aliased line shows its target's words: the text, prefix and agent name the scripts read
// follow the alias exactly as the check whether the line has anything to show.
TEST_F(SubtitleScriptsTest, TextPrefixAndAgentNameFollowTheAliasAsVisibilityDoes) {
    ActorAgentMapper* cast = Handle<ActorAgentMapper>(ResourceAddress("cast.aam")).GetObject();
    ASSERT_TRUE(cast);
    cast->mActorAgentMap.SetKeyValue(Symbol("ANN"), String("Ann"), true);
    const uint32_t targetID = MakeLanguageResID(0, kSubtitleScriptDB, 2);
    struct Case {
        const char* what;
        bool aliased;
        bool targetExists;
        const char* targetText;
        const char* ownText;
        const char* text; // what the line shows: "" when nothing
        const char* prefix;
        const char* agent;
    };
    const Case cases[] = {
        {"no alias", false, true, "Over there", "Hello there", "Hello there", "BOB", "Bob"},
        {"alias, own text empty", true, true, "Over there", "", "Over there", "ANN", "Ann"},
        {"alias, both with text", true, true, "Over there", "Hello there", "Over there", "ANN", "Ann"},
        {"alias to a comment only", true, true, "[points]", "Hello there", "", "ANN", "Ann"},
        {"alias to a missing line", true, false, "", "Hello there", "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mDB->mLanguageResources.erase(MetaULong{targetID});
        if (c.targetExists) {
            LanguageRes& target = mDB->mLanguageResources[MetaULong{targetID}];
            target.mID = targetID;
            LanguageResLocal local;
            local.mPrefix = "ANN";
            local.mText = c.targetText;
            target.mLocalData.PushBack(local);
        }
        mRecord->mIDAlias = c.aliased ? targetID : 0;
        mRecord->mLocalData[0].mText = c.ownText;
        Subtitle* line = Show();
        const int32_t id = line->GetID();
        EXPECT_EQ(line->HasVisibleText(), *c.text != 0);
        EXPECT_EQ(Call("SubtitleGetText", id), c.text);
        EXPECT_EQ(Call("SubtitleGetPrefix", id), c.prefix);
        EXPECT_EQ(Call("SubtitleGetAgentName", id), c.agent);
        mController->Kill();
        mController = nullptr;
        PlaybackController::CollectReleased();
    }
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(SubtitleScriptsTest, ACompletedLineKeepsItsIdWithoutController) {
    Subtitle* line = Show();
    const int32_t id = line->GetID();
    EXPECT_EQ(Call("SubtitleGetDlgInstanceID", id), "nil");
    line->Detach();
    EXPECT_EQ(Call("SubtitleGetContribution", id), "0");
    EXPECT_EQ(Call("SubtitleGetLength", id), "0");
    EXPECT_EQ(Call("SubtitleGetController", id), "nil");
    EXPECT_EQ(Call("SubtitleGetText", id), "Hello there") << "the id still names the line";
}

TEST_F(SubtitleScriptsTest, SettingACallbackReplacesTheOneBefore) {
    struct Case {
        const char* setter;
        CallbackList& list;
    };
    const Case cases[] = {
        {"SubtitleSetCreateCallback", Subtitle::GetCreateCallbacks()},
        {"SubtitleSetDestroyCallback", Subtitle::GetDestroyCallbacks()},
        {"SubtitleSetBeginSequenceCallback", Subtitle::GetBeginSequenceCallbacks()},
        {"SubtitleSetEndSequenceCallback", Subtitle::GetEndSequenceCallbacks()},
    };
    Run("function SubtitleSeen(id) SubtitleSeenID = id end");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setter);
        Run(std::string(c.setter) + "('SubtitleFirst')");
        Run(std::string(c.setter) + "('SubtitleSeen')");
        EXPECT_EQ(c.list.Count(), 1);
        Run("SubtitleSeenID = nil");
        int32_t id = 42;
        EXPECT_EQ(c.list.CallAll(&id, GetMetaClassDescription<int32_t>()), 1);
        EXPECT_EQ(Global("SubtitleSeenID"), "42") << "only the second function is bound";
        Run(std::string(c.setter) + "(nil)");
        EXPECT_EQ(c.list.Count(), 1) << "a nil name binds the empty name";
    }
    EXPECT_EQ(Reports("ScriptError"), 0);
}

TEST_F(SubtitleScriptsTest, UnbindingLeavesTheTextObjectWithoutControllerUntilAnotherAgentIsBound) {
    Agent* sign = mRoom->CreateAgent("sign", Handle<PropertySet>(), Vector3(), Quaternion(), false);
    // The text object as the text module attaches it.
    void* block = EngineHeap::Alloc(sizeof(RenderObject_Text), alignof(RenderObject_Text));
    ASSERT_NE(block, nullptr);
    auto* text = new (block) RenderObject_Text(mRoom);
    text->SetAgent(sign);
    sign->mpNode->AddObjData<RenderObject_Text>(text, Symbol());
    Subtitle* line = Show();
    const std::string id = std::to_string(line->GetID());
    Run("SubtitleBindDisplayAgent(" + id + ", 'sign')");
    EXPECT_EQ(text->mpPlaybackController.get(), mController.get());
    Run("SubtitleUnbindDisplayAgent(" + id + ", 'sign')");
    EXPECT_EQ(text->mpPlaybackController.get(), nullptr);
    EXPECT_EQ(line->GetDisplayAgent(), sign) << "the subtitle keeps its agent";
    Run("SubtitleBindDisplayAgent(" + id + ", 'sign')");
    EXPECT_EQ(text->mpPlaybackController.get(), nullptr) << "binding the same agent again changes nothing";
    // Missing agents and ids change nothing; an unknown agent is reported once.
    Run("SubtitleUnbindDisplayAgent(" + id + ", 'nobody')");
    Run("SubtitleBindDisplayAgent(0, 'sign')");
    EXPECT_EQ(line->GetDisplayAgent(), sign);
    EXPECT_EQ(Reports("ScriptError"), 1);
}

} // namespace
