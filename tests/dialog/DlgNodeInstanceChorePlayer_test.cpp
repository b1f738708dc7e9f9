// The node instances that play chores for a dialog: the chore node (pooled controller, fade
// in, looping, the cross-fade point, pause, resume and stop) and the exchange (its stored
// chore, or the generated one for its lines).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "anim/KeyframedValue.h"
#include "chore/Chore.h"
#include "chore/ChoreInst.h"
#include "chore/ChoreMetaClasses.h"
#include "core/EngineHeap.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgManager.h"
#include "dialog/DlgNodeExchange.h"
#include "scene/support/SceneRecord.h"
#include "scene/support/SceneStreams.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "resource/HandleObjectInfo.h"
#include "text/LanguageDB.h"
#include "text/LanguageRes.h"
#include "text/Subtitle.h"

namespace dlgchoreplayertest {

using namespace dlgtest;

// One agent of a test chore and the keys of its cross-fade track (none: no track).
struct DlgTestAgent {
    std::string name;
    std::vector<float> keys;
    bool floatTrack = false; // the track holds floats instead of bools
};

class DlgChorePlayers : public DlgRuntimeWorld {
protected:
    void TearDown() override {
        for (DlgNode* node : mNodes) node->GetMetaClassDescription()->DeleteObject(node->GetObjectPtr());
        mNodes.clear();
        PlaybackController::KillAll();
        for (Chore* chore : mChores) {
            if (HandleObjectInfo* record = chore->mpHandle) record->SetObject(nullptr);
            ::GetMetaClassDescription<Chore>()->DeleteObject(chore);
        }
        mChores.clear();
        DlgRuntimeWorld::TearDown();
    }

    // A chore kept in memory (an anonymous record) of length and flags.
    Handle<Chore> MakeChore(float length, uint32_t flags, const std::vector<DlgTestAgent>& agents = {}) {
        MetaClassDescription* desc = ::GetMetaClassDescription<Chore>();
        auto* chore = static_cast<Chore*>(desc->NewObject());
        chore->mFlags.Clear(~0u);
        chore->mFlags.Set(flags);
        for (const DlgTestAgent& a : agents) {
            chore->AddAgent(a.name.c_str());
            auto* res = new ChoreResource;
            res->SetChore(chore);
            res->mResName = Symbol(a.name.c_str());
            chore->mResources.PushBack(res);
            chore->mNumResources = chore->mResources.GetSize();
            if (a.keys.empty()) continue;
            AnimationValueInterfaceBase* track = nullptr;
            if (a.floatTrack) {
                auto* v = static_cast<KeyframedValue<float>*>(::GetMetaClassDescription<KeyframedValue<float>>()->NewObject());
                for (float t : a.keys) v->AddSample(t, 1.0f, eTangentFlat);
                track = v;
            } else {
                auto* v = static_cast<KeyframedValue<bool>*>(::GetMetaClassDescription<KeyframedValue<bool>>()->NewObject());
                for (float t : a.keys) v->AddSample(t, true, eTangentFlat);
                track = v;
            }
            track->SetName(Symbol("Chore Crossfade"));
            res->mControlAnimation.AddValue(track);
        }
        chore->mLength = length;
        HandleObjectInfo* record = HandleObjectInfo::Create(ResourceAddress(), desc, chore);
        chore->mpHandle = record;
        mChores.push_back(chore);
        return Handle<Chore>(record);
    }
    DlgNodeChore* ChoreNode(const Handle<Chore>& chore, int32_t priority = 7, bool looping = false) {
        auto* node = static_cast<DlgNodeChore*>(::GetMetaClassDescription<DlgNodeChore>()->NewObject());
        node->mDlgObjID = Id("chore");
        node->mChore = chore;
        node->mPriority = priority;
        node->mLooping = looping;
        mNodes.push_back(node);
        return node;
    }
    DlgNodeExchange* ExchangeNode(const Handle<Chore>& chore, std::initializer_list<int32_t> entryTypes) {
        auto* node = static_cast<DlgNodeExchange*>(::GetMetaClassDescription<DlgNodeExchange>()->NewObject());
        node->mDlgObjID = Id("exchange");
        node->mhChore = chore;
        int32_t id = 1;
        for (int32_t type : entryTypes) {
            DlgNodeExchange::Entry entry;
            entry.mID = id++;
            entry.mType = type;
            node->mEntries.PushBack(entry);
        }
        mNodes.push_back(node);
        return node;
    }
    static DlgNodeInstanceChorePlayer* Player(const Ptr<DlgNodeInstance>& instance) {
        return static_cast<DlgNodeInstanceChorePlayer*>(instance.get());
    }
    // Advances every controller by step (the first pass after a start only starts).
    static void Step(float step) { PlaybackController::UpdateAll(step, step); }

    std::vector<DlgNode*> mNodes;
    std::vector<Chore*> mChores;
};

TEST_F(DlgChorePlayers, AChoreNodePlaysOnAPooledControllerUntilItCompletes) {
    struct Case {
        const char* what;
        uint32_t flags;
        bool looping;
    };
    const Case cases[] = {
        {"plain", 0, false},
        {"fading in", Chore::eBackgroundFade, false},
        {"looping", 0, true},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        Ptr<DlgNodeInstance> instance = ChoreNode(MakeChore(2.0f, c.flags), 7, c.looping)->CreateInstance(root, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eRunning) << c.what;
        EXPECT_EQ(root->GetNodeVisitCount(Id("chore")), 1) << c.what;
        Ptr<PlaybackController> controller(Player(instance)->GetController());
        ASSERT_NE(controller, nullptr) << c.what;
        EXPECT_EQ(controller->GetPriority(), 7) << c.what;
        EXPECT_EQ(controller->GetLength(), 2.0f) << c.what;
        EXPECT_TRUE(controller->HasFlags(PlaybackController::ePlaying)) << c.what;
        EXPECT_EQ(controller->HasFlags(PlaybackController::eLooping), c.looping) << c.what;
        EXPECT_EQ(controller->HasFlags(PlaybackController::eFadingIn), c.flags != 0) << c.what;
        EXPECT_EQ(controller->GetContribution(), c.flags ? 0.0f : 1.0f) << c.what;
        EXPECT_EQ(Player(instance)->GetCrossfadeTime(), -1.0f) << c.what;
        for (int i = 0; i < 6; ++i) {
            Step(1.0f);
            if (instance->Update() != DlgNodeInstance::eRunning) break;
        }
        EXPECT_EQ(instance->GetState(), c.looping ? DlgNodeInstance::eRunning : DlgNodeInstance::eFinished) << c.what;
        EXPECT_EQ(Player(instance)->GetController() == nullptr, !c.looping) << c.what; // released once completed
        EXPECT_EQ(root->GetNodeVisitCount(Id("chore")), 1) << c.what;
    }
}

TEST_F(DlgChorePlayers, NothingPlayableFinishesInTheSameCycleWithoutAController) {
    Handle<Chore> playable = MakeChore(2.0f, 0);
    struct Case {
        const char* what;
        Handle<Chore> chore;
        int32_t mode;
        bool emptyPool;
        int32_t visits;
    };
    const Case cases[] = {
        {"no chore", Handle<Chore>(), DlgContext::eRunPlay, false, 1},
        {"an unloadable chore", Handle<Chore>(ResourceAddress("missing.chore")), DlgContext::eRunPlay, false, 1},
        {"an empty pool", playable, DlgContext::eRunPlay, true, 2},
        {"silent", playable, DlgContext::eRunSilent, false, 0},
        {"counting", playable, DlgContext::eRunCounting, false, 1},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Ptr<DlgContext> root = Root(c.mode);
        Ptr<DlgNodeInstance> instance = ChoreNode(c.chore)->CreateInstance(root, Handle<Dlg>());
        const int32_t before = PlaybackController::GetCount();
        std::vector<void*> taken;
        if (c.emptyPool) {
            // Counted once before, so that counting the visit allocates nothing. Every
            // free block taken; the next chunk's allocation fails.
            root->CountNodeVisit(Id("chore"));
            EngineHeap::FailNthAllocation(1);
            while (void* block = PlaybackController::operator new(sizeof(PlaybackController))) taken.push_back(block);
            EngineHeap::FailNthAllocation(1);
        }
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eFinished) << c.what;
        EngineHeap::FailNthAllocation(0);
        for (void* block : taken) PlaybackController::operator delete(block);
        EXPECT_EQ(Player(instance)->GetController(), nullptr) << c.what;
        EXPECT_EQ(PlaybackController::GetCount(), before) << c.what;
        EXPECT_EQ(root->GetNodeVisitCount(Id("chore")), c.visits) << c.what;
    }
}

TEST_F(DlgChorePlayers, TheLastSceneAgentsCrossfadeKeyEndsTheNodeWhileTheChoreFadesOut) {
    struct Case {
        const char* what;
        std::vector<DlgTestAgent> agents;
        float crossfade;
    };
    const Case cases[] = {
        {"keys at 1.0 and 2.5", {{"stage.scene", {1.0f, 2.5f}}}, 2.5f},
        {"the later agent decides", {{"a.scene", {3.0f}}, {"Bob", {}}, {"b.scene", {2.0f}}}, 2.0f},
        {"\".scene\" in the middle", {{"stage.scene.old", {1.0f}}}, -1.0f},
        {"no .scene agent", {{"Bob", {1.0f}}}, -1.0f},
        {"a track of floats", {{"stage.scene", {1.0f}, true}}, -1.0f},
    };
    for (const Case& c : cases) {
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        Ptr<DlgNodeInstance> instance = ChoreNode(MakeChore(4.0f, 0, c.agents))->CreateInstance(root, Handle<Dlg>());
        ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning) << c.what;
        EXPECT_EQ(Player(instance)->GetCrossfadeTime(), c.crossfade) << c.what;
        Ptr<PlaybackController> controller(Player(instance)->GetController());
        float timeAtEnd = -1.0f;
        for (int i = 0; i < 20 && instance->GetState() == DlgNodeInstance::eRunning; ++i) {
            Step(0.5f);
            timeAtEnd = controller->GetTime();
            instance->Update();
        }
        EXPECT_EQ(instance->GetState(), DlgNodeInstance::eFinished) << c.what;
        if (c.crossfade < 0.0f) {
            EXPECT_TRUE(controller->HasFlags(PlaybackController::eCompleted)) << c.what;
            EXPECT_EQ(controller->GetPriority(), 7) << c.what;
            continue;
        }
        // Ends at the first update at or past the point, one priority higher, fading out
        // over what remains, neither stopped nor completed; the node lets it go.
        EXPECT_GE(timeAtEnd, c.crossfade) << c.what;
        EXPECT_LT(timeAtEnd, c.crossfade + 0.5f) << c.what;
        EXPECT_EQ(Player(instance)->GetCrossfadeTime(), 0.0f) << c.what;
        EXPECT_EQ(controller->GetPriority(), 8) << c.what;
        EXPECT_TRUE(controller->HasFlags(PlaybackController::eFadingOut | PlaybackController::eFadeActive)) << c.what;
        EXPECT_TRUE(controller->HasFlags(PlaybackController::ePlaying)) << c.what;
        EXPECT_FALSE(controller->HasFlags(PlaybackController::eCompleted)) << c.what;
        EXPECT_EQ(controller->GetFadeStart(), timeAtEnd) << c.what;
        EXPECT_EQ(Player(instance)->GetController(), controller.get()) << c.what; // held until the instance goes
    }
}

TEST_F(DlgChorePlayers, BadLengthsNeverLeaveTheNodeWaiting) {
    struct Case {
        const char* what;
        float length;
        std::vector<DlgTestAgent> agents;
    };
    const Case cases[] = {
        {"a chore of length 0", 0.0f, {}},
        {"a cross-fade key past the chore's end", 1.0f, {{"stage.scene", {9.0f}}}},
    };
    for (const Case& c : cases) {
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        Ptr<DlgNodeInstance> instance = ChoreNode(MakeChore(c.length, 0, c.agents))->CreateInstance(root, Handle<Dlg>());
        ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning) << c.what;
        for (int i = 0; i < 5 && instance->GetState() == DlgNodeInstance::eRunning; ++i) {
            Step(1.0f);
            instance->Update();
        }
        EXPECT_EQ(instance->GetState(), DlgNodeInstance::eFinished) << c.what;
        EXPECT_EQ(Player(instance)->GetController(), nullptr) << c.what;
    }
}

TEST_F(DlgChorePlayers, PauseResumeAndStopReachThePlayingController) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    Ptr<DlgNodeInstance> instance = ChoreNode(MakeChore(5.0f, 0))->CreateInstance(root, Handle<Dlg>());
    ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning);
    Ptr<PlaybackController> controller(Player(instance)->GetController());
    Step(1.0f); // clears the just-started mark
    instance->Resume(); // not paused: nothing
    EXPECT_FALSE(controller->HasFlags(PlaybackController::eJustStarted));
    instance->Pause();
    EXPECT_TRUE(controller->HasFlags(PlaybackController::ePaused));
    instance->Resume();
    EXPECT_FALSE(controller->HasFlags(PlaybackController::ePaused));
    EXPECT_TRUE(controller->HasFlags(PlaybackController::ePlaying));
    const int32_t held = controller->GetRefCount();
    instance->RequestStop();
    EXPECT_EQ(instance->Update(), DlgNodeInstance::eStopped);
    EXPECT_FALSE(controller->HasFlags(PlaybackController::ePlaying));
    EXPECT_TRUE(controller->HasFlags(PlaybackController::eCompleted));
    EXPECT_LT(controller->GetRefCount(), held);
    EXPECT_EQ(Player(instance)->GetController(), nullptr);

    // A completed controller is only let go.
    Ptr<DlgNodeInstance> done = ChoreNode(MakeChore(5.0f, 0))->CreateInstance(root, Handle<Dlg>());
    ASSERT_EQ(done->Update(), DlgNodeInstance::eRunning);
    Ptr<PlaybackController> completed(Player(done)->GetController());
    completed->Pause();
    completed->Complete();
    done->Stop();
    EXPECT_TRUE(completed->HasFlags(PlaybackController::ePaused)); // a Stop would have cleared it
    EXPECT_EQ(Player(done)->GetController(), nullptr);
}

TEST_F(DlgChorePlayers, AnExchangePlaysItsChoreOrOneGeneratedForItsLines) {
    using Entry = DlgNodeExchange::Entry;
    Map<String, String> remap;
    remap["Bob"] = "Robert";
    SetExchangeChoreAgentRemap(remap);
    struct Case {
        const char* what;
        Handle<Chore> chore;
        std::vector<int32_t> entries;
        bool generated;
        int32_t state;
        int32_t priority;
    };
    const Case cases[] = {
        {"a stored chore", MakeChore(2.0f, 0), {Entry::eLine}, false, DlgNodeInstance::eRunning, 5},
        {"no chore, two lines", Handle<Chore>(), {Entry::eLine, Entry::eNote, Entry::eLine}, true, DlgNodeInstance::eRunning, 9900},
        {"an unloadable chore", Handle<Chore>(ResourceAddress("missing.chore")), {Entry::eLine}, true, DlgNodeInstance::eRunning, 9900},
        {"only notes", Handle<Chore>(), {Entry::eNote}, false, DlgNodeInstance::eFinished, 0},
        {"nothing", Handle<Chore>(), {}, false, DlgNodeInstance::eFinished, 0},
    };
    for (const Case& c : cases) {
        State().ClearKeys(false);
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        DlgNodeExchange* node = ExchangeNode(c.chore, {});
        for (int32_t type : c.entries) {
            Entry entry;
            entry.mID = node->mEntries.GetSize() + 1;
            entry.mType = type;
            node->mEntries.PushBack(entry);
        }
        node->mPriority = 5.7f;
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), c.state) << c.what;
        EXPECT_EQ(root->GetNodeVisitCount(Id("exchange")), 1) << c.what;
        Ptr<PlaybackController> controller(Player(instance)->GetController());
        if (c.state == DlgNodeInstance::eFinished) {
            EXPECT_EQ(controller, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(controller, nullptr) << c.what;
        EXPECT_EQ(controller->GetPriority(), c.priority) << c.what;
        EXPECT_TRUE(controller->HasFlags(PlaybackController::ePlaying)) << c.what;
        EXPECT_FALSE(controller->HasFlags(PlaybackController::eLooping)) << c.what;
        EXPECT_EQ(controller->HasFlags(PlaybackController::eTimedText), c.generated) << c.what;
        Chore* generated = controller->GetObjData<Chore>(Symbol("Exchange-generated chore"), false);
        EXPECT_EQ(generated != nullptr, c.generated) << c.what;
        if (generated) {
            EXPECT_EQ(generated->GetLength(), 0.0f) << c.what;
            EXPECT_EQ(generated->GetNumAgents() + generated->GetNumResources(), 0) << c.what;
            EXPECT_FALSE(generated->mhSelf.IsEmpty()) << c.what;
        }
        // The generated chore has no length: its controller ends at its first pass.
        for (int i = 0; i < 6 && instance->GetState() == DlgNodeInstance::eRunning; ++i) {
            Step(1.0f);
            instance->Update();
        }
        EXPECT_EQ(instance->GetState(), DlgNodeInstance::eFinished) << c.what;
        EXPECT_EQ(Player(instance)->GetController(), nullptr) << c.what;
    }
    ClearExchangeChoreAgentRemap();
}

TEST_F(DlgChorePlayers, StoppingAGeneratedExchangeChoreLetsItGo) {
    Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
    Ptr<DlgNodeInstance> instance =
        ExchangeNode(Handle<Chore>(), {DlgNodeExchange::Entry::eLine})->CreateInstance(root, Handle<Dlg>());
    ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning);
    Ptr<PlaybackController> controller(Player(instance)->GetController());
    Chore* generated = controller->GetObjData<Chore>(Symbol("Exchange-generated chore"), false);
    ASSERT_NE(generated, nullptr);
    instance->Stop();
    EXPECT_TRUE(controller->HasFlags(PlaybackController::eTimeJumped));
    EXPECT_TRUE(controller->HasFlags(PlaybackController::eCompleted));
    EXPECT_FALSE(controller->HasFlags(PlaybackController::ePlaying));
    EXPECT_TRUE(generated->mhSelf.IsEmpty());
    EXPECT_EQ(Player(instance)->GetController(), nullptr);
    // The controller, its chore and the chore's record go once nothing holds them.
    const int32_t count = PlaybackController::GetCount();
    controller = nullptr;
    PlaybackController::CollectReleased();
    HandleObjectInfo::DestroyUnreferenced();
    EXPECT_EQ(PlaybackController::GetCount(), count - 1);
}

TEST_F(DlgChorePlayers, EvaluationsOfAnExchangeMakeNoController) {
    for (int32_t mode : {DlgContext::eRunSilent, DlgContext::eRunCounting}) {
        State().ClearKeys(false);
        Ptr<DlgContext> root = Root(mode);
        const int32_t before = PlaybackController::GetCount();
        Ptr<DlgNodeInstance> instance =
            ExchangeNode(MakeChore(2.0f, 0), {DlgNodeExchange::Entry::eLine})->CreateInstance(root, Handle<Dlg>());
        EXPECT_EQ(instance->Update(), DlgNodeInstance::eFinished) << mode;
        EXPECT_EQ(PlaybackController::GetCount(), before) << mode;
        EXPECT_EQ(root->GetNodeVisitCount(Id("exchange")), mode == DlgContext::eRunCounting ? 1 : 0) << mode;
    }
}

// Chores the nodes make, holding a line on an agent that stands for the chore itself: the
// node makes the chore instance for the dialog's id, so the line's subtitle belongs to that
// dialog.
class DlgChorePlayerLines : public DlgChorePlayers {
protected:
    static constexpr uint32_t kDB = 4;
    void SetUp() override {
        DlgChorePlayers::SetUp();
        RegisterChoreMetaClasses(); // line playback of chores
        EnableDlg20System(true);
        DlgManager::Initialize();
        ASSERT_NE(DlgManager::GetInstance(), nullptr);
        InstallDialogLanguageSeam();
        mDB = std::make_unique<LanguageDB>();
        mDB->miUniqueID = kDB;
        const uint32_t id = MakeLanguageResID(0, kDB, 1);
        LanguageRes* line = &mDB->mLanguageResources[MetaULong{id}];
        line->mID = id;
        line->mResName = Symbol("said.lang");
        scenetest::KeptRecord(mRecords, "said.lang", ::GetMetaClassDescription<LanguageRes>(), line);
        // "said.chore": the line on "narrator", bound even with no such agent.
        Chore chore;
        const int32_t agent = chore.AddAgent("narrator");
        chore.GetAgent(agent)->mFlags.Set(ChoreAgent::eChoreAgent);
        const int32_t res = chore.AddResource(Symbol("said.lang"), ::GetMetaClassDescription<LanguageRes>(), 0);
        chore.GetAgent(agent)->AddResource(res);
        chore.SetLength(2.0f);
        mGame->Put("said.chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    }
    void TearDown() override {
        ClearExchangeChoreAgentRemap();
        PlaybackController::KillAll();
        EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
        RemoveDialogLanguageSeam();
        DlgManager::Shutdown();
        ResetDlg20SystemState();
        DlgChorePlayers::TearDown();
        mRecords.clear();
        mDB.reset();
    }
    Handle<Chore> Said() { return Handle<Chore>(ResourceAddress("said.chore")); }
    // The dialog instances of the lines on show.
    static std::vector<int32_t> SubtitleInstanceIDs() {
        std::vector<int32_t> ids;
        for (Subtitle* s = Subtitle::GetList().GetHead(); s; s = Subtitle::List::Next(s))
            if (s->GetController()) ids.push_back(s->GetDlgInstanceID());
        return ids;
    }
    static ChoreInst* ChoreInstanceOf(const Ptr<DlgNodeInstance>& instance) {
        PlaybackController* controller = Player(instance)->GetController();
        return controller ? controller->GetObjData<ChoreInst>(Symbol(), false) : nullptr;
    }
    std::unique_ptr<LanguageDB> mDB;
    std::vector<HandleBase> mRecords;
};

// With the graph runtime off (no manager) the lines go untagged.
TEST_F(DlgChorePlayerLines, TheLinesOfAChoreOrExchangeChoreCarryTheDialogsID) {
    const struct {
        const char* what;
        bool exchange;
        bool manager; // the cases without one come last: the manager goes for good
    } cases[] = {
        {"chore node", false, true},
        {"exchange", true, true},
        {"chore node, no manager", false, false},
        {"exchange, no manager", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (!c.manager) DlgManager::Shutdown();
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        ASSERT_GT(root->GetUniqueID(), 0);
        DlgNode* node = c.exchange ? static_cast<DlgNode*>(ExchangeNode(Said(), {DlgNodeExchange::Entry::eLine}))
                                   : ChoreNode(Said());
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning);
        EXPECT_EQ(SubtitleInstanceIDs(), std::vector<int32_t>{c.manager ? root->GetUniqueID() : -1});
        instance->Stop();
        instance = nullptr;
        PlaybackController::KillAll();
    }
}

TEST_F(DlgChorePlayerLines, OnlyTheExchangesChoreTakesTheScriptsRemapAndNeverLoops) {
    struct Case {
        const char* what;
        bool exchange;
        bool remapped; // the script's remap skips the narrator
        size_t agentInstances;
    };
    const Case cases[] = {
        {"exchange, remapped", true, true, 0},
        {"exchange, no remap", true, false, 1},
        {"chore node, remapped", false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearExchangeChoreAgentRemap();
        if (c.remapped) {
            Map<String, String> remap;
            remap["narrator"] = "__skip";
            SetExchangeChoreAgentRemap(remap);
        }
        Ptr<DlgContext> root = Root(DlgContext::eRunPlay);
        DlgNode* node = c.exchange ? static_cast<DlgNode*>(ExchangeNode(Said(), {DlgNodeExchange::Entry::eLine}))
                                   : ChoreNode(Said());
        Ptr<DlgNodeInstance> instance = node->CreateInstance(root, Handle<Dlg>());
        ASSERT_EQ(instance->Update(), DlgNodeInstance::eRunning);
        ChoreInst* chore = ChoreInstanceOf(instance);
        ASSERT_NE(chore, nullptr);
        EXPECT_EQ(chore->GetAgentInsts().size(), c.agentInstances);
        EXPECT_EQ(SubtitleInstanceIDs().size(), c.agentInstances); // a skipped narrator says nothing
        EXPECT_FALSE(Player(instance)->GetController()->HasFlags(PlaybackController::eLooping));
        instance->Stop();
        instance = nullptr;
        PlaybackController::KillAll();
    }
}

} // namespace dlgchoreplayertest
