// Condition instances of a dialog graph run and the visibility of nodes and children.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dialog/DlgConditionInstance.h"
#include "dialog/DlgVisibilityInstance.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "dialog/DlgNodeInstance.h"
#include "resource/ResourceBundle.h"
#include "resource/SaveGame.h"
#include "script/ScriptInterrupt.h"

namespace dlgconditiontest {

using namespace dlgtest;

class DlgConditionRun : public DlgRuntimeWorld {
protected:
    void SetUp() override {
        DlgRuntimeWorld::SetUp();
        mHost.mTotalGameTime = 1000.0;
    }
    void TearDown() override {
        SetScriptCallTimeLimit(0);
        DlgRuntimeWorld::TearDown();
    }
    // Game time passes as the frames' steps add up; the wall clock is never read.
    void DlgAdvanceSeconds(double seconds) { mHost.mTotalGameTime += seconds; }
    static DlgConditionTime* Timed(float seconds, int32_t duration = DlgConditionTime::eTimed) {
        auto* c = new DlgConditionTime;
        c->mSeconds = seconds;
        c->mDurationClass = duration;
        return c;
    }
};

// Game time already carries the global time scale (each frame's step is scaled), so only
// the visible scene's scale is applied on top of it.
TEST_F(DlgConditionRun, TimeConditionsCountScaledGameTime) {
    struct Case {
        const char* what;
        float globalScale;
        float sceneScale; // 0: no visible scene
        double before;    // game seconds that do not pass
        double at;        // game seconds that pass
    };
    const Case cases[] = {
        {"plain", 1.0f, 0.0f, 2.9, 3.1},
        {"global scale 2, in the game time already", 2.0f, 0.0f, 2.9, 3.1},
        {"scene 0.5", 1.0f, 0.5f, 5.9, 6.1},
    };
    for (const Case& c : cases) {
        mHost.mTimeScale = c.globalScale;
        Scene* scene = nullptr;
        if (c.sceneScale > 0.0f) {
            scene = MakeScene("room.scene");
            scene->mTimeScale = c.sceneScale;
        }
        DlgConditionSet set;
        set.AddCondition(Timed(3.0f));
        DlgConditionSetInstance instance;
        instance.Build(&set);
        DlgAdvanceSeconds(c.before);
        EXPECT_FALSE(instance.Evaluate(nullptr)) << c.what;
        DlgAdvanceSeconds(c.at - c.before);
        EXPECT_TRUE(instance.Evaluate(nullptr)) << c.what;
        if (scene) scene->LeaveSceneList();
    }
    mHost.mTimeScale = 1.0f;
}

TEST_F(DlgConditionRun, PausedTimeIsNotCountedAndEnablingRestarts) {
    DlgConditionSet set;
    set.AddCondition(Timed(3.0f));
    DlgConditionSetInstance instance;
    instance.Build(&set);
    auto* time = static_cast<DlgConditionInstanceTime*>(instance.mConditions[0]);
    DlgAdvanceSeconds(1.0);
    instance.Pause();
    DlgAdvanceSeconds(10.0);
    instance.Resume();
    EXPECT_FALSE(instance.Evaluate(nullptr));
    EXPECT_NEAR(time->GetTimeLeft(), 2.0f, 0.01f);
    DlgAdvanceSeconds(1.0);
    time->SetEnabled(true); // starts over
    DlgAdvanceSeconds(2.5);
    EXPECT_FALSE(instance.Evaluate(nullptr));
    EXPECT_NEAR(time->GetTimeLeft(), 0.5f, 0.01f);
    time->SetEnabled(false);
    DlgAdvanceSeconds(5.0);
    EXPECT_FALSE(instance.Evaluate(nullptr));

    // An instance made outside a set counts nothing until enabled.
    DlgConditionTime* stored = Timed(1.0f);
    DlgConditionInstanceTime lone(stored);
    DlgAdvanceSeconds(5.0);
    EXPECT_FALSE(lone.Evaluate(nullptr));
    delete stored;
    EXPECT_FALSE(lone.Evaluate(nullptr)); // its condition is gone
}

TEST_F(DlgConditionRun, SetsFindTheirLastInputAndTimeConditions) {
    DlgConditionSet set;
    DlgConditionSetInstance empty;
    empty.Build(nullptr);
    EXPECT_TRUE(empty.Evaluate(nullptr));
    int32_t id = 0;
    EXPECT_FALSE(empty.FindInputConditionID(id));
    EXPECT_EQ(id, -1);

    set.AddCondition(new DlgConditionInput);
    set.AddCondition(Timed(4.0f));
    set.AddCondition(new DlgConditionInput);
    set.AddCondition(Timed(1.0f, DlgConditionTime::eIndefinitely));
    int32_t lastInput = -1;
    {
        DlgConditionSetInstance instance;
        instance.Build(&set);
        ASSERT_EQ(instance.mConditions.size(), 4u);
        EXPECT_TRUE(instance.FindInputConditionID(id));
        EXPECT_EQ(id, static_cast<DlgConditionInstanceInput*>(instance.mConditions[2])->GetUniqueID());
        lastInput = id;
        float left = 0, duration = 0;
        EXPECT_TRUE(instance.FindTimeCondition(id, left, duration));
        EXPECT_EQ(left, 10000.0f);
        EXPECT_EQ(duration, -1.0f);

        // Evaluation stops at the first false: the first input is not fired.
        const int32_t first = static_cast<DlgConditionInstanceInput*>(instance.mConditions[0])->GetUniqueID();
        EXPECT_FALSE(instance.Evaluate(nullptr));
        DlgConditionInstanceInput::SetFired(first, true);
        DlgConditionInstanceInput::SetFired(lastInput, true);
        DlgConditionInstanceInput::SetFired(999999, true); // no such instance: ignored
        EXPECT_FALSE(DlgConditionInstanceInput::IsInTable(999999));
        DlgAdvanceSeconds(100.0);
        EXPECT_FALSE(instance.Evaluate(nullptr)); // the indefinite one never passes
        EXPECT_TRUE(instance.mConditions[0]->Evaluate(nullptr));
        instance.mConditions[0]->SetEnabled(false);
        EXPECT_FALSE(instance.mConditions[0]->Evaluate(nullptr));
        EXPECT_TRUE(DlgConditionInstanceInput::IsInTable(lastInput));
    }
    EXPECT_FALSE(DlgConditionInstanceInput::IsInTable(lastInput)); // the entry goes with it
}

TEST_F(DlgConditionRun, RuleConditionsAskTheirRule) {
    auto* stored = new DlgConditionRule;
    DlgConditionSet set;
    set.AddCondition(stored);
    DlgConditionSetInstance instance;
    instance.Build(&set);
    EXPECT_TRUE(instance.Evaluate(nullptr)); // an empty rule holds
    stored->mRule.mhRuntimeProps = SaveLoadManager::CreateRuntimePropertySet(Symbol("dlg_rule_rt"));
    stored->mRule.Deactivate();
    EXPECT_FALSE(instance.Evaluate(nullptr));
    stored->mRule.mhRuntimeProps.Clear();
}

// ---- visibility

class DlgVisibilityRun : public DlgConditionRun {
protected:
    // A visibility part over conds keyed by the owner's "vis died off" for id "obj".
    bool Visible(DlgVisibilityConditions& conds) {
        DlgVisibilityConditionsOwnerInstance part(&conds);
        DlgVisibilityConditionsOwnerInstance::RegisterDiedOffKey(mOwner, Id("obj"));
        return part.IsVisible(mOwner, Root(DlgContext::eRunSilent));
    }
    DlgStatePropKeyOwner mOwner;
};

// A visibility part whose downstream test answers as told and counts its calls.
class DlgDownstreamProbe : public DlgVisibilityConditionsOwnerInstance {
public:
    using DlgVisibilityConditionsOwnerInstance::DlgVisibilityConditionsOwnerInstance;
    bool IsDownstreamVisible() override {
        ++mCalls;
        return mAnswer;
    }
    bool mAnswer = true;
    int mCalls = 0;
};

TEST_F(DlgVisibilityRun, ScriptResultsHideOnNilOrFalseInAnyCase) {
    struct Case {
        const char* script;
        bool visible;
    };
    const Case cases[] = {
        {"", true},
        {"  ", true},
        {"nil", false},
        {"NIL", false}, // an unset global: nil
        {"return false, true", false},
        {"return 'FaLsE'", false},
        {"return 'Nil'", false},
        {"0", true},
        {"return true", true},
        {"1 + 1", true},
        {"error('boom')", true},      // a failure hides nothing
        {"this is not lua", true},    // nor does one that does not compile
        {"  visTest  ", true},
    };
    Run("visTest = 5");
    for (const Case& c : cases) {
        DlgVisibilityConditions conds;
        conds.mScriptVisCond = c.script;
        EXPECT_EQ(Visible(conds), c.visible) << c.script;
    }
    // A bare expression runs with "return " in front and a line break after.
    Run("seen = 0 function bump() seen = seen + 1 return seen end");
    DlgVisibilityConditions conds;
    conds.mScriptVisCond = "bump() -- a trailing comment";
    EXPECT_TRUE(Visible(conds));
    EXPECT_EQ(Eval("seen"), "1");
    // Script that fails to compile is reported.
    ClearReports();
    conds.mScriptVisCond = "this is not lua";
    EXPECT_TRUE(Visible(conds));
    EXPECT_EQ(Reports("ScriptOutput"), 1);
}

TEST_F(DlgVisibilityRun, AScriptThatNeverEndsIsCutAndHidesNothing) {
    SetScriptCallTimeLimit(0.2);
    DlgVisibilityConditions conds;
    conds.mScriptVisCond = "while true do end";
    EXPECT_TRUE(Visible(conds));
}

TEST_F(DlgVisibilityRun, TheStepsRunInOrderAndTheScriptAlwaysRuns) {
    Run("ran = 0 function tick() ran = ran + 1 return true end");
    DlgVisibilityConditions conds;
    conds.GetRule()->mhRuntimeProps = SaveLoadManager::CreateRuntimePropertySet(Symbol("dlg_vis_rule_rt"));
    conds.GetRule()->Deactivate(); // the rule says no
    conds.mDownstreamVisCond.mNodeTypeFlags.mFlags = 1;
    conds.mScriptVisCond = "tick()";
    DlgDownstreamProbe part(&conds);
    DlgVisibilityConditionsOwnerInstance::RegisterDiedOffKey(mOwner, Id("obj"));
    EXPECT_FALSE(part.IsVisible(mOwner, Root(DlgContext::eRunSilent)));
    EXPECT_EQ(part.mCalls, 1); // asked although the answer was already false
    EXPECT_EQ(Eval("ran"), "1");
    conds.GetRule()->mhRuntimeProps.Clear();
    conds.mFlags.mFlags = 0;
    part.mAnswer = false;
    EXPECT_FALSE(part.IsVisible(mOwner, Root(DlgContext::eRunSilent)));
    part.mAnswer = true;
    EXPECT_TRUE(part.IsVisible(mOwner, Root(DlgContext::eRunSilent)));
    EXPECT_EQ(Eval("ran"), "3");
    // Without conditions the object is visible.
    DlgVisibilityConditionsOwnerInstance none;
    EXPECT_TRUE(none.IsVisible(mOwner, Root(DlgContext::eRunSilent)));
}

TEST_F(DlgVisibilityRun, DiedOffLastsAcrossDialogs) {
    DlgVisibilityConditions conds;
    conds.mbDiesOff = true;
    DlgVisibilityConditionsOwnerInstance::RegisterDiedOffKey(mOwner, Id("obj"));
    const Symbol key = mOwner.GetStateKey(256);
    Handle<PropertySet> shared = SaveLoadManager::CreateRuntimePropertySet(Symbol("all_dlg_state.prop"));
    auto dialog = [&] { return Ptr<DlgContext>(new DlgContext(Handle<Dlg>(), 1, &mGenerator, Handle<PropertySet>())); };
    {
        DlgVisibilityConditionsOwnerInstance first(&conds);
        Ptr<DlgContext> run = dialog();
        EXPECT_TRUE(first.IsVisible(mOwner, run));
        first.MarkDiedOff(mOwner, run);
        EXPECT_FALSE(first.IsVisible(mOwner, run));
    }
    bool stored = false;
    ASSERT_TRUE(shared->GetKeyValue(key, stored, false));
    EXPECT_TRUE(stored);

    // A key of another type reads as absent and the next write replaces it.
    shared->SetKeyValue(key, String("junk"), true);
    DlgVisibilityConditionsOwnerInstance fresh(&conds);
    EXPECT_FALSE(fresh.HasDiedOffKey(mOwner, dialog()));
    EXPECT_TRUE(fresh.IsVisible(mOwner, dialog()));
    fresh.MarkDiedOff(mOwner, dialog());
    ASSERT_TRUE(shared->GetKeyValue(key, stored, false));

    EXPECT_TRUE(stored);
    DlgVisibilityConditionsOwnerInstance later(&conds);
    EXPECT_FALSE(later.IsVisible(mOwner, dialog()));
    shared.Clear();
}

TEST_F(DlgVisibilityRun, DiedOffSurvivesASavedGameLoadedBetweenDialogs) {
    ::GetMetaClassDescription<SaveGame>();
    SaveLoadManager::Initialize();
    auto* node = static_cast<DlgNodeText*>(::GetMetaClassDescription<DlgNodeText>()->NewObject());
    node->mDlgObjID = Id("once");
    node->mVisCond.mbDiesOff = true;
    // A dialog on the shared state set, asked whether the node is visible.
    auto visibleInNewDialog = [&] {
        Ptr<DlgContext> dialog(new DlgContext(Handle<Dlg>(), DlgContext::eRunPlay, &mGenerator, Handle<PropertySet>()));
        Ptr<DlgNodeInstance> instance = node->CreateInstance(dialog, Handle<Dlg>());
        return instance->IsVisible(*node, instance);
    };
    {
        Ptr<DlgContext> dialog(new DlgContext(Handle<Dlg>(), DlgContext::eRunPlay, &mGenerator, Handle<PropertySet>()));
        Ptr<DlgNodeInstance> instance = node->CreateInstance(dialog, Handle<Dlg>());
        EXPECT_TRUE(instance->IsVisible(*node, instance));
        instance->MarkDiedOff(*node, instance);
        EXPECT_FALSE(instance->IsVisible(*node, instance));
    }
    EXPECT_FALSE(visibleInNewDialog());

    // The save is written out as bytes and read back as another resource, as a saved game
    // file would be.
    MetaClassDescription* bundleClass = ::GetMetaClassDescription<ResourceBundle>();
    {
        mGame->Put("dlg_died_off_mem.bundle", {});
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(mGame->GetAddress().MakeChildAddress(Symbol("dlg_died_off_mem.bundle")),
                                           bundleClass->NewObject(), bundleClass);
        Handle<ResourceBundle> memory(record.get());
        ASSERT_TRUE(SaveLoadManager::SaveGameToBundle(*memory.GetObject()));
        mGame->Put("dlg_died_off.bundle", scenetest::StreamBytesOf(memory.GetObject(), bundleClass));
    }

    // Forgotten after the save, remembered again once the save is loaded.
    SaveLoadManager::CreateRuntimePropertySet(Symbol("all_dlg_state.prop"))->ClearKeys(false);
    EXPECT_TRUE(visibleInNewDialog());
    Handle<ResourceBundle> saved(ResourceAddress("dlg_died_off.bundle"));
    ASSERT_NE(saved.GetObject(), nullptr);
    SaveLoadManager::RequestLoadGame(saved);
    ASSERT_TRUE(SaveLoadManager::Update());
    EXPECT_FALSE(visibleInNewDialog());

    saved.Clear();
    ::GetMetaClassDescription<DlgNodeText>()->DeleteObject(node);
    SaveLoadManager::Shutdown();
}

} // namespace dlgconditiontest
