#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "anim/ControllerScriptWait.h"
#include "anim/LuaControllers.h"
#include "anim/support/AnimScriptFamilies.h"
#include "anim/PlaybackController.h"
#include "scene/Scene.h"
#include "script/ScriptControllerHost.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "script/support/ScriptCacheFixture.h"

namespace {

using PC = PlaybackController;


class ControllerScriptsTest : public test::ScriptCacheFixture {
protected:
    void SetUp() override {
        ASSERT_TRUE(animtest::kScriptFamiliesInstalled);
        ScriptCacheFixture::SetUp();
        PC::CollectReleased();
        mBaseline = PC::GetCount();
    }
    void TearDown() override {
        for (Ptr<PC>& c : mHeld) c = nullptr;
        SetControllerChoreLookup(nullptr);
        ScriptCacheFixture::TearDown(); // the script shutdown collects the controllers
        EXPECT_EQ(PC::GetCount(), mBaseline);
    }
    // A controller held by the test and published as the global name.
    PC* Make(const char* global, float length = 4) {
        Ptr<PC> c(new PC);
        c->SetLength(length);
        mHeld.push_back(c);
        Publish(global, c.get());
        return c.get();
    }
    void Publish(const char* global, PC* c) {
        ScriptPushValue(L, c, GetMetaClassDescription<PC>());
        lua_setglobal(L, global);
    }
    void PublishRecord(const char* global, HandleObjectInfo* record) {
        Ptr<ScriptObject> proxy = ScriptObject::FindOrCreate(record, GetMetaClassDescription<HandleObjectInfo>());
        proxy->Push(L, true);
        lua_setglobal(L, global);
    }

    std::vector<Ptr<PC>> mHeld;
    int32_t mBaseline = 0;
};

TEST_F(ControllerScriptsTest, FunctionsOnAController) {
    PC* c = Make("c");
    PC* first = Make("first");
    PC* later = Make("later");
    first->SetName(Symbol("walk"));
    later->SetName(Symbol("walk"));
    struct Row {
        const char* call;
        std::string result;
    } rows[] = {
        {"ControllerFind('walk') == later", "true"},
        {"ControllerFind('nothing')", "nil"},
        {"ControllerFind({})", "nil"},
        {"ControllerGetLength(c)", "4"},
        {"ControllerGetParent(c)", "nil"},
        {"ControllerGetParent(c, true) == c", "true"},
        {"ControllerGetPriority(c)", "0"},
        {"ControllerIsPlaying(c)", "false"},
        {"ControllerGetContribution(c)", "1"},
    };
    for (const Row& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;

    EXPECT_EQ(Call("ControllerSetTimePercent(c, 0.5)"), "none");
    EXPECT_EQ(c->GetTime(), 2);
    EXPECT_FALSE(c->HasFlags(PC::eTimeJumped));
    Call("ControllerSetTimePercent(c, 50)");
    EXPECT_EQ(c->GetTime(), 4) << "fraction × length, then clamped";
    Call("ControllerSetTime(c, 1)");
    EXPECT_EQ(c->GetTime(), 1);
    EXPECT_TRUE(c->HasFlags(PC::eTimeJumped));
    EXPECT_EQ(Eval("ControllerGetTime(c)"), "1");

    Call("ControllerSetPriority(c, -2.7)");
    EXPECT_EQ(c->GetPriority(), -2);
    // Beyond the int range the priority stops at its ends; NaN reads 0.
    const std::pair<const char*, int32_t> kPriorities[] = {{"1e300", INT32_MAX},  {"-1e300", INT32_MIN},
                                                           {"1/0", INT32_MAX},    {"-1/0", INT32_MIN},
                                                           {"0/0", 0},            {"2147483647.9", INT32_MAX},
                                                           {"-2147483648.9", INT32_MIN}};
    for (const auto& [number, priority] : kPriorities) {
        Call(std::string("ControllerSetPriority(c, ") + number + ")");
        EXPECT_EQ(c->GetPriority(), priority) << number;
    }
    Call("ControllerSetTimeScale(c, 'x')");
    EXPECT_EQ(c->GetTimeScale(), 0);
    Call("ControllerSetName(c, 'run')");
    Call("ControllerSetName(c, {})");
    EXPECT_EQ(c->GetName(), Symbol("run"));
    Call("ControllerSetLength(c, 6)");
    EXPECT_EQ(c->GetLength(), 6);
    Call("ControllerSetSoundVolume(c, 0.5)");
    EXPECT_EQ(c->GetSoundVolume(), 0.5f);

    Call("ControllerPlay(c)");
    EXPECT_TRUE(c->HasFlags(PC::eActive | PC::eJustStarted));
    EXPECT_EQ(Eval("ControllerIsPlaying(c)"), "true");
    Call("ControllerPause(c)");
    EXPECT_EQ(Eval("ControllerIsPaused(c)"), "true");
    Call("ControllerStop(c)");
    EXPECT_FALSE(c->HasFlags(PC::eActive | PC::ePaused));
    Call("ControllerKill(c)");
    EXPECT_TRUE(c->HasFlags(PC::eCompleted));
    EXPECT_EQ(Errors(), 0u);
}

TEST_F(ControllerScriptsTest, VolumeIsContributionAndFlagSettersClearWithoutArgumentTwo) {
    PC* a = Make("a");
    PC* b = Make("b");
    Call("ControllerSetVolume(a, 0.3)");
    Call("ControllerSetContribution(b, 0.3)");
    EXPECT_EQ(a->GetContribution(), b->GetContribution());
    EXPECT_EQ(a->GetEffectiveContribution(), b->GetEffectiveContribution());
    EXPECT_EQ(a->GetFlags(), b->GetFlags());

    struct Flag {
        const char* function;
        uint32_t bit;
    } flags[] = {{"ControllerSetLooping", PC::eLooping},          {"ControllerSetEndPause", PC::eEndPause},
                 {"ControllerDisableTimeSync", PC::eTimeSyncDisabled}, {"ControllerSetVoice", PC::eVoice},
                 {"ControllerSetMusic", PC::eMusic},              {"ControllerSetAmbient", PC::eAmbient},
                 {"ControllerSetLanguage", PC::eVoice},           {"ControllerDrift", PC::eDrift}};
    for (const Flag& f : flags) {
        const uint32_t before = a->GetFlags();
        Call(std::string(f.function) + "(a, true)");
        EXPECT_EQ(a->GetFlags(), before | f.bit) << f.function;
        Call(std::string(f.function) + "(a)");
        EXPECT_EQ(a->GetFlags(), before & ~f.bit) << f.function << " without argument 2 clears";
    }
    Call("ControllerSetVoice(a, true)");
    Call("ControllerSetLanguage(a, false)");
    EXPECT_FALSE(a->HasFlags(PC::eVoice)) << "language and voice are one bit";
}

TEST_F(ControllerScriptsTest, FadeToSetsAtOncePausesAndSkipsAFadeToItsOwnValue) {
    PC* c = Make("c");
    c->Play();
    Call("ControllerFadeTo(c, 0, 0.4)");
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.4f);
    EXPECT_FALSE(c->HasFlags(PC::kFadeFlags));
    EXPECT_FALSE(c->HasFlags(PC::ePaused));
    Call("ControllerFadeTo(c, 0, 0.6, true)");
    EXPECT_FLOAT_EQ(c->GetContribution(), 0.6f);
    EXPECT_TRUE(c->HasFlags(PC::ePaused));
    Call("ControllerFadeTo(c, 2, 0.6)");
    EXPECT_FALSE(c->HasFlags(PC::eFadeActive)) << "already there: no fade";
    Call("ControllerFadeTo(c, 2, 1)");
    EXPECT_TRUE(c->HasFlags(PC::eFadeActive));

    // From the own contribution, also under a parent below 1.
    PC* parent = Make("parent");
    parent->SetContribution(0.5f);
    PC* child = Make("child");
    child->SetParent(parent);
    Call("ControllerFadeTo(child, 2, 1)");
    EXPECT_FALSE(child->HasFlags(PC::eFadeActive)) << "the own contribution is 1 already";
    Call("ControllerFadeOut(child, 0)");
    EXPECT_TRUE(child->HasFlags(PC::eCompleted));
    Call("ControllerFadeIn(child, 1, true)");
    EXPECT_TRUE(child->HasFlags(PC::eFadeActive | PC::eFadingIn));
    child->SetParent(nullptr);
}

TEST_F(ControllerScriptsTest, ParentsAndRootsDecidePausedAndPlaying) {
    PC* root = Make("root");
    PC* child = Make("child");
    child->SetParent(root);
    EXPECT_EQ(Eval("ControllerGetParent(child) == root"), "true");
    EXPECT_EQ(Eval("ControllerGetParent(child, true) == root"), "true");
    child->Play();
    EXPECT_FALSE(child->HasFlags(PC::eActive));
    EXPECT_EQ(Eval("ControllerIsPlaying(child)"), "true") << "just started under an inactive root";
    root->Pause();
    child->ClearFlags(PC::ePaused);
    EXPECT_EQ(Eval("ControllerIsPaused(child)"), "true") << "the root's paused bit";
    root->Complete();
}

TEST_F(ControllerScriptsTest, SetSceneTakesANameOrAScenesRecordAndStoresItOnTheRoot) {
    HandleObjectInfo* sceneRecord = MakeRecord("room.scene", GetMetaClassDescription<Scene>());
    auto* scene = static_cast<Scene*>(sceneRecord->GetObject());
    HandleObjectInfo* noteRecord = MakeRecord("x.snote", GetMetaClassDescription<test::ScriptNote>());
    PublishRecord("sceneRecord", sceneRecord);
    PublishRecord("noteRecord", noteRecord);
    PC* root = Make("root");
    PC* child = Make("child");
    child->SetParent(root);

    struct Row {
        const char* call;
        bool set;
        size_t reports;
    } rows[] = {
        {"ControllerSetScene(child, nil)", false, 0},
        {"ControllerSetScene(child, 'nowhere')", false, 1},
        {"ControllerSetScene(child, noteRecord)", false, 1}, // another class's record
        {"ControllerSetScene(child, 'room')", true, 0},
        {"ControllerSetScene(child, sceneRecord)", true, 0},
    };
    for (const Row& r : rows) {
        root->SetScene(nullptr);
        const size_t before = Errors();
        Call(r.call);
        EXPECT_EQ(root->GetScene(), r.set ? scene : nullptr) << r.call;
        EXPECT_EQ(child->GetScene(), root->GetScene()) << r.call;
        EXPECT_EQ(Errors() - before, r.reports) << r.call;
    }
    root->Complete();
}

TEST_F(ControllerScriptsTest, WithoutAControllerNothingHappensAndOnlyWrongValuesAreReported) {
    struct Row {
        const char* call;
        std::string result;
    } rows[] = {
        {"ControllerGetLength(nil)", "nil"},     {"ControllerGetPriority(nil)", "nil"},
        {"ControllerGetTime(nil)", "0"},         {"ControllerGetContribution(nil)", "0"},
        {"ControllerIsPlaying(nil)", "false"},   {"ControllerIsPaused(nil)", "false"},
        {"ControllerPlay(nil)", "none"},         {"ControllerSetTime(nil, 3)", "none"},
        {"ControllerKill(nil)", "none"},         {"ControllerGetParent(nil, true)", "none"},
        {"ControllerGetChore(nil)", "none"},
    };
    for (const Row& r : rows) EXPECT_EQ(Call(r.call), r.result) << r.call;
    // A wait can only be asked for in a thread (a main chunk's is reported as such).
    EXPECT_TRUE(Run("ThreadStart(function() waited = select('#', ControllerWait(nil)) end)"));
    EXPECT_EQ(Global("waited"), "0");
    EXPECT_EQ(Errors(), 0u);

    HandleObjectInfo* noteRecord = MakeRecord("y.snote", GetMetaClassDescription<test::ScriptNote>());
    PublishRecord("note", noteRecord);
    for (const char* call : {"ControllerGetTime(5)", "ControllerGetTime(note)"}) {
        const size_t before = Errors();
        EXPECT_EQ(Call(call), "0") << call;
        EXPECT_EQ(Errors(), before + 1) << call;
    }
    const size_t before = Errors();
    EXPECT_EQ(Call("ControllerPlay(note)"), "none");
    EXPECT_EQ(Errors(), before + 1);
}

TEST_F(ControllerScriptsTest, AResourceRecordOfAControllerServesAsTheController) {
    HandleObjectInfo* record = MakeRecord("c.controller", GetMetaClassDescription<PC>());
    auto* c = static_cast<PC*>(record->GetObject());
    mHeld.push_back(Ptr<PC>(c)); // controllers live by their references, not by the record
    PublishRecord("rc", record);
    Call("ControllerSetLength(rc, 3)");
    EXPECT_EQ(c->GetLength(), 3);
    EXPECT_EQ(Errors(), 0u);
    ScriptManager::Shutdown(); // the proxy lets go of the record first
    record->SetObject(nullptr);
}

TEST_F(ControllerScriptsTest, NoFunctionKeepsAReference) {
    PC* c = Make("c");
    PC* parent = Make("parent");
    c->SetParent(parent);
    const char* calls[] = {
        "ControllerFind('x')", "ControllerGetParent(c)", "ControllerGetParent(c, true)", "ControllerPlay(c)",
        "ControllerGetTime(c)", "ControllerSetTime(c, 1)", "ControllerFadeTo(c, 1, 0.5)", "ControllerGetChore(c)",
        "ControllerIsPaused(c)", "ControllerSetName(c, 'x')", "ControllerFind('x')", "ControllerWait(c)",
    };
    for (const char* call : calls) {
        const int32_t before = c->GetRefCount();
        const int32_t parentBefore = parent->GetRefCount();
        if (std::string(call) == "ControllerWait(c)") {
            EXPECT_TRUE(Run("ControllerStop(c)"));
        }
        Call(call);
        EXPECT_EQ(c->GetRefCount(), before) << call;
        EXPECT_EQ(parent->GetRefCount(), parentBefore) << call;
    }
    c->SetParent(nullptr);
}

TEST_F(ControllerScriptsTest, GetChoreAsksTheChoreLayer) {
    Make("c");
    EXPECT_EQ(Call("ControllerGetChore(c)"), "nil") << "no chores layer";
    static HandleObjectInfo* sChore = nullptr;
    static bool sEmpty = false;
    sChore = MakeRecord("dance.snote", GetMetaClassDescription<test::ScriptNote>());
    SetControllerChoreLookup([](PC*, HandleBase& out) {
        if (!sEmpty) out = HandleBase(sChore);
        return true;
    });
    PublishRecord("dance", sChore);
    EXPECT_EQ(Eval("ControllerGetChore(c) == dance"), "true");
    sEmpty = true;
    EXPECT_EQ(Call("ControllerGetChore(c)"), "none") << "an instance with an empty chore";
    SetControllerChoreLookup([](PC*, HandleBase&) { return false; });
    EXPECT_EQ(Call("ControllerGetChore(c)"), "nil");
}

// ---- the wait

TEST_F(ControllerScriptsTest, AThreadWaitsUntilItsControllerEnds) {
    PC* ended = Make("ended", 1);
    ended->Complete();
    EXPECT_TRUE(Run("ThreadStart(function() ControllerWait(ended); passedEnded = true end)"));
    EXPECT_EQ(Global("passedEnded"), "true") << "an ended controller returns at once";

    PC* c = Make("c", 1);
    c->Play();
    const int32_t refs = c->GetRefCount();
    const int callbacks = c->GetCompletionCallbacks().Count();
    EXPECT_TRUE(Run("ThreadStart(function() ControllerWait(c); passed = true end)"));
    EXPECT_EQ(Global("passed"), "nil");
    EXPECT_EQ(c->GetRefCount(), refs + 1) << "the waiting thread holds it";
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), callbacks + 1);
    PC::UpdateAll(0.5f, 0.5f); // start frame
    PC::UpdateAll(0.5f, 0.5f);
    PC::UpdateAll(0.5f, 0.5f);
    PC::UpdateAll(0.5f, 0.5f); // past the end: kill pending
    EXPECT_EQ(Global("passed"), "nil");
    PC::UpdateAll(0.5f, 0.5f); // completes: the thread runs inside the completion
    EXPECT_EQ(Global("passed"), "true");
    EXPECT_EQ(c->GetRefCount(), refs);
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), callbacks);
}

// Frames without game time (time scale 0) still update the controllers that keep real time.
// Their time stays 0, so one with a length waits on; one without ends there, and the thread
// waiting on it goes on: the one way a script runs while game time is frozen.
TEST_F(ControllerScriptsTest, OnlyARealTimeControllerThatEndsWakesItsThreadWithoutGameTime) {
    PC* timed = Make("timed", 1);
    PC* empty = Make("empty", 0);
    for (PC* c : {timed, empty}) c->Play();
    EXPECT_TRUE(Run("ControllerDisableTimeSync(timed, true) ControllerDisableTimeSync(empty, true) "
                    "ThreadStart(function() ControllerWait(timed); timedEnded = true end) "
                    "ThreadStart(function() ControllerWait(empty); emptyEnded = true end)"));
    for (int frame = 0; frame < 5; ++frame) PC::UpdateAll(0.0f, 0.5f);
    EXPECT_EQ(Global("timedEnded"), "nil");
    EXPECT_EQ(Global("emptyEnded"), "true");
}

TEST_F(ControllerScriptsTest, AControllerPlayedAndKilledInOneFrameIsNotWaitedFor) {
    PC* c = Make("c", 1);
    c->Play();
    c->Kill();
    EXPECT_EQ(Eval("ControllerIsPlaying(c)"), "false");
    EXPECT_TRUE(Run("ThreadStart(function() ControllerWait(c); passed = true end)"));
    EXPECT_EQ(Global("passed"), "true");
}

TEST_F(ControllerScriptsTest, KillingAWaitingThreadGivesItsControllerBack) {
    PC* c = Make("c", 1);
    c->Play();
    const int32_t refs = c->GetRefCount();
    const int callbacks = c->GetCompletionCallbacks().Count();
    EXPECT_TRUE(Run("waiter = ThreadStart(function() ControllerWait(c); passed = true end)"));
    EXPECT_EQ(c->GetRefCount(), refs + 1);
    EXPECT_TRUE(Run("ThreadKill(waiter)"));
    EXPECT_EQ(c->GetRefCount(), refs);
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), callbacks);
    c->Complete();
    EXPECT_EQ(Global("passed"), "nil");
}

// ---- the script shutdown

struct RecordingHost : ScriptControllerHost {
    std::vector<std::string> steps;
    void CollectReleased() override {
        steps.push_back(std::string(ScriptManager::GetState() ? "state" : "no state") +
                        (GetHeldScriptObjects().IsEmpty() ? ", no proxies" : ", proxies"));
        PC::CollectReleased();
    }
};

TEST_F(ControllerScriptsTest, ShutdownCollectsControllersAfterTheProxiesAndAfterTheState) {
    RecordingHost host;
    SetScriptControllerHost(&host);
    Make("held");
    new PC; // nobody holds it
    ScriptManager::Shutdown();
    EXPECT_EQ(host.steps, (std::vector<std::string>{"state, no proxies", "no state, no proxies"}));
    EXPECT_EQ(PC::GetCount(), mBaseline + 1);
    ControllerScriptWait::Install();
}

} // namespace
