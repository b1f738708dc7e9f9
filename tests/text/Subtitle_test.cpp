// Subtitles: ids, the four callback lists as the line's contribution rises and falls,
// suppression and visible text for both record generations, sequences, detaching,
// advancing, display agents, the script shutdown, and callbacks that free what the
// update stands on.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/Periodic.h"
#include "meta/FunctionImpl.h"
#include "resource/ResourcePreferences.h"
#include "scene/SceneOpening.h"
#include "scene/support/ModuleWorld.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "text/DialogInstanceID.h"
#include "text/DialogSeam.h"
#include "text/LanguageDB.h"
#include "text/Languages.h"
#include "text/RenderObject_Text.h"
#include "text/Subtitle.h"
#include "text/TextModules.h"

namespace {

// Every callback appends "<list> <id>"; the hook, when set, runs after that.
std::vector<std::string> gSubtitleEvents;
std::function<void(const std::string& list, int id)> gSubtitleHook;

void SubtitleNote(const char* list, int id) {
    gSubtitleEvents.push_back(std::string(list) + " " + std::to_string(id));
    if (gSubtitleHook) {
        auto hook = gSubtitleHook; // the hook may replace itself
        hook(list, id);
    }
}
void SubtitleOnCreate(int id) { SubtitleNote("create", id); }
void SubtitleOnDestroy(int id) { SubtitleNote("destroy", id); }
void SubtitleOnBegin(int id) { SubtitleNote("begin", id); }
void SubtitleOnEnd(int id) { SubtitleNote("end", id); }

std::string SubtitleJoined() {
    std::string out;
    for (const std::string& e : gSubtitleEvents) out += (out.empty() ? "" : ", ") + e;
    return out;
}

PropertySet* gSubtitlePrefs = nullptr;
PropertySet* SubtitlePrefs() { return gSubtitlePrefs; }

// The older dialog system's instances: id -> created.
struct SubtitleSeam : LanguageDialogSeam {
    bool HasOldInstance(int32_t id) override { return mInstances.count(id) != 0; }
    bool IsOldInstanceCreated(int32_t id) override { return mInstances.count(id) && mInstances[id]; }
    std::map<int32_t, bool> mInstances;
};

constexpr uint32_t kSubtitleEnglish = 1;
constexpr uint32_t kSubtitleGerman = 2;

class SubtitleTest : public scenetest::SceneScriptWorldOf<scenetest::ModuleWorld> {
public: // the case tables build through these
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        InstallTextModules();
        StoredSet("module_text.prop");
        gSubtitlePrefs = &mPrefs;
        mPrefs.SetKeyValue(Symbol(kGameLanguageKey), String("english"), true);
        ResourcePreferences::SetGetter(&SubtitlePrefs);
        SetLanguageDialogSeam(&mSeam);
        gSubtitleEvents.clear();
        gSubtitleHook = nullptr;
        Subtitle::SetIDCounter(1);
        Subtitle::ClearActiveSequences();
        Subtitle::GetCreateCallbacks().Add(MakeFunctionCallback(&SubtitleOnCreate));
        Subtitle::GetDestroyCallbacks().Add(MakeFunctionCallback(&SubtitleOnDestroy));
        Subtitle::GetBeginSequenceCallbacks().Add(MakeFunctionCallback(&SubtitleOnBegin));
        Subtitle::GetEndSequenceCallbacks().Add(MakeFunctionCallback(&SubtitleOnEnd));
    }
    void TearDown() override {
        gSubtitleHook = nullptr;
        for (CallbackList* list : {&Subtitle::GetCreateCallbacks(), &Subtitle::GetDestroyCallbacks(),
                                   &Subtitle::GetBeginSequenceCallbacks(), &Subtitle::GetEndSequenceCallbacks()})
            list->DeleteAll();
        for (Subtitle* s : mLoose) delete s;
        mLoose.clear();
        mLines.clear();
        PlaybackController::KillAll(); // the attached subtitles go with their controllers
        EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
        Subtitle::ClearActiveSequences();
        mRecords.clear();
        mOlderLines.clear(); // each gives its cache record back
        SetSceneOpenHooks(nullptr);
        SetModuleDefaultsHook("module_text.prop", nullptr);
        SetModuleDefaultsHook("module_dialog.prop", nullptr);
        SceneScriptWorldOf::TearDown(); // the cache before the databases: "lang" records point into them
        mDBs.clear();
        SetLanguageDialogSeam(nullptr);
        ResourcePreferences::SetGetter(nullptr);
        gSubtitlePrefs = nullptr;
        gSubtitleEvents.clear();
    }

    // A playing root controller of length 4 (audible at the next update).
    Ptr<PlaybackController> Controller(float length = 4.0f) {
        Ptr<PlaybackController> c(new PlaybackController);
        c->SetLength(length);
        c->Play();
        return c;
    }
    // A subtitle displaying record on controller and owned by it, as line playback makes it.
    template <class R> Subtitle* Line(const Ptr<PlaybackController>& controller, const R& record, uint32_t flags = 0,
                                      const char* chore = "") {
        Subtitle* s = new Subtitle;
        s->mFlags = flags;
        s->mChoreName = chore;
        s->Display(controller, record);
        controller->AddObjData(s, Symbol(String::Format("anon%p", static_cast<void*>(s))));
        mLines.push_back(controller);
        return s;
    }
    // An older record in the cache.
    Handle<LanguageResource> Older(const char* text, uint32_t flags = 0) {
        mOlderLines.push_back(std::make_unique<LanguageResource>());
        LanguageResource* line = mOlderLines.back().get();
        line->mText = text;
        line->mFlags.mFlags = flags;
        const std::string name = "line" + std::to_string(mRecords.size()) + ".langres";
        mRecords.push_back(mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name.c_str())), line,
                                                          GetMetaClassDescription<LanguageResource>()));
        mRecords.back()->SetKeepLoaded(true);
        return Handle<LanguageResource>(ResourceAddress(Symbol(name.c_str())));
    }
    // A newer record in a database of its own, with text in one language.
    Handle<LanguageRes> Newer(const char* text, uint32_t flags = 0, uint32_t language = kSubtitleEnglish) {
        mDBs.push_back(std::make_unique<LanguageDB>());
        LanguageDB& db = *mDBs.back();
        db.miUniqueID = int32_t(mDBs.size());
        const uint32_t id = MakeLanguageResID(0, uint32_t(db.miUniqueID), 1);
        LanguageRes& res = db.mLanguageResources[MetaULong{id}];
        res.mID = id;
        res.mFlags.mFlags = flags;
        const std::string name = "res" + std::to_string(mDBs.size());
        res.mResName = Symbol(name.c_str());
        LanguageResLocal local;
        local.mLocalInfo.mFlags = language;
        local.mText = text;
        res.mLocalData.PushBack(local);
        return Handle<LanguageRes>(ResourceAddress(Symbol(name.c_str())));
    }
    // One frame of the periodic objects.
    static void Frame() { Periodic::UpdateAll(); }

    // An agent of the room (a new scene when there is none); with the text module it gets
    // a text object.
    Agent* TextAgent(const char* name, bool text) {
        if (!mRoom) mRoom = MakeScene(("room" + std::to_string(mRooms++) + ".scene").c_str());
        Handle<PropertySet> cls = text ? ModuleClass((std::string("cls_") + name + ".prop").c_str(), eModuleFile_Text)
                                       : StoredSet((std::string("cls_") + name + ".prop").c_str());
        return mRoom->CreateAgent(name, cls, Vector3(), Quaternion(), false);
    }
    static RenderObject_Text* TextOf(Agent* agent) {
        return agent->mpNode->GetObjData<RenderObject_Text>(Symbol(), false);
    }

    PropertySet mPrefs;
    SubtitleSeam mSeam;
    std::vector<Ptr<HandleObjectInfo>> mRecords;
    std::vector<std::unique_ptr<LanguageResource>> mOlderLines; // owned here, as a database owns its lines
    std::vector<std::unique_ptr<LanguageDB>> mDBs;
    std::vector<Ptr<PlaybackController>> mLines; // let go to have a line collected
    std::vector<Subtitle*> mLoose;               // subtitles no controller owns
    Scene* mRoom = nullptr;
    int mRooms = 0;
};

TEST_F(SubtitleTest, IdsAreTheNextFreeAboveTheCounterAndWrapToOne) {
    Subtitle* a = new Subtitle;
    Subtitle* b = new Subtitle;
    Subtitle* c = new Subtitle;
    mLoose = {a, b, c};
    EXPECT_EQ(a->GetID(), 1);
    EXPECT_EQ(b->GetID(), 2);
    EXPECT_EQ(c->GetID(), 3);
    EXPECT_EQ(Subtitle::FindByID(2), b);
    EXPECT_EQ(Subtitle::FindByID(4), nullptr);
    EXPECT_EQ(Subtitle::FindByID(0), nullptr);

    // The counter behind live ids: they are skipped.
    Subtitle::SetIDCounter(2);
    Subtitle* d = new Subtitle;
    mLoose.push_back(d);
    EXPECT_EQ(d->GetID(), 4);
    EXPECT_EQ(Subtitle::GetIDCounter(), 5);

    // The last id, then round to 1, skipping the live 1 and 2.
    Subtitle::SetIDCounter(INT_MAX);
    Subtitle* e = new Subtitle;
    mLoose.push_back(e);
    EXPECT_EQ(e->GetID(), INT_MAX);
    EXPECT_EQ(Subtitle::GetIDCounter(), 1);
    delete c; // 3 is free again
    std::erase(mLoose, c);
    Subtitle* f = new Subtitle;
    mLoose.push_back(f);
    EXPECT_EQ(f->GetID(), 3);

    // A live INT_MAX is skipped by wrapping too.
    Subtitle::SetIDCounter(INT_MAX);
    Subtitle* g = new Subtitle;
    mLoose.push_back(g);
    EXPECT_EQ(g->GetID(), 5);
    EXPECT_EQ(Subtitle::GetList().GetTail(), g);
}

// A controller's object list makes and deletes attachments through their descriptions.
TEST_F(SubtitleTest, TheDescriptionMakesListedSubtitlesAndReflectsThreeMembers) {
    MetaClassDescription* d = GetMetaClassDescription<Subtitle>();
    std::vector<std::string> members;
    for (MetaMemberDescription* m = d->GetFirstMember(); m; m = m->mpNextMember) members.push_back(m->mpName);
    EXPECT_EQ(members, (std::vector<std::string>{"mpController", "mhLanguageResource", "mhLanguageRes"}));

    const int periodic = Periodic::List().GetCount();
    auto* s = static_cast<Subtitle*>(d->NewObject());
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->GetID(), 1);
    EXPECT_EQ(s->GetDlgInstanceID(), -1);
    EXPECT_EQ(Subtitle::GetList().GetTail(), s);
    EXPECT_EQ(Periodic::List().GetCount(), periodic + 1);
    Ptr<PlaybackController> c = Controller();
    s->Display(c, Older("Hello."));
    c->AddObjData(s, Symbol("anon"));
    mLines.push_back(c);
    Frame();
    EXPECT_EQ(SubtitleJoined(), "create 1");
    mLines.clear();
    c->Kill(); // detaches (destroy), then the collection deletes it through the description
    c = nullptr;
    PlaybackController::CollectReleased();
    EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
    EXPECT_EQ(Periodic::List().GetCount(), periodic);
    EXPECT_EQ(SubtitleJoined(), "create 1, destroy 1");
}

// The line goes audible, silent, audible and silent again; each step is one frame.
TEST_F(SubtitleTest, CallbacksFollowTheContributionAndTheRecord) {
    struct Case {
        const char* what;
        // Makes the line's controller and record; answers the subtitle.
        std::function<Subtitle*(SubtitleTest&, const Ptr<PlaybackController>&)> make;
        const char* events; // of one rise and fall; expected twice
        bool sequenceEntered;
    };
    constexpr uint32_t seq = Subtitle::kBeginsSequence | Subtitle::kEndsSequence;
    const Case cases[] = {
        {"an older record", [](SubtitleTest& t, auto& c) { return t.Line(c, t.Older("Hello."), seq, "ch"); },
         "begin 1, create 1, destroy 1, end 1", true},
        {"a newer record in the current language",
         [](SubtitleTest& t, auto& c) { return t.Line(c, t.Newer("Hello."), seq, "ch"); },
         "begin 1, create 1, destroy 1, end 1", true},
        {"hidden", [](SubtitleTest& t, auto& c) { return t.Line(c, t.Older("Hello.", 0x4), seq, "ch"); }, "", false},
        {"hidden, newer", [](SubtitleTest& t, auto& c) { return t.Line(c, t.Newer("Hello.", 0x4), seq, "ch"); }, "",
         false},
        {"silent in an ordinary chore",
         [](SubtitleTest& t, auto& c) { return t.Line(c, t.Older("Hello.", 0x10), seq, "ch"); }, "", false},
        {"silent under a generated chore's root",
         [](SubtitleTest& t, auto& c) {
             Ptr<PlaybackController> root = t.Controller();
             root->SetFlags(PlaybackController::eTimedText);
             c->SetParent(root.get());
             t.mLines.push_back(root);
             return t.Line(c, t.Newer("Hello.", 0x10), seq, "ch");
         },
         "begin 1, create 1, destroy 1, end 1", true},
        {"bracketed comments only",
         [](SubtitleTest& t, auto& c) { return t.Line(c, t.Older(" [sighs] {look left} "), seq, "ch"); },
         "begin 1, end 1", true},
        {"newer, text only in another language",
         [](SubtitleTest& t, auto& c) { return t.Line(c, t.Newer("Hallo.", 0, kSubtitleGerman), seq, "ch"); },
         "begin 1, end 1", true},
        {"a record that does not load",
         [](SubtitleTest& t, auto& c) {
             return t.Line(c, Handle<LanguageResource>(ResourceAddress(Symbol("missing.langres"))), seq, "ch");
         },
         "begin 1, end 1", true},
        {"older, its dialog instance exists and is not created",
         [](SubtitleTest& t, auto& c) {
             c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(7));
             t.mSeam.mInstances[7] = false;
             return t.Line(c, t.Older("Hello."), seq, "ch");
         },
         "", false},
        {"older, its dialog instance is created",
         [](SubtitleTest& t, auto& c) {
             c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(7));
             t.mSeam.mInstances[7] = true;
             return t.Line(c, t.Older("Hello."), seq, "ch");
         },
         "begin 1, create 1, destroy 1, end 1", true},
        {"older, no instance of its id",
         [](SubtitleTest& t, auto& c) {
             c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(7));
             t.mSeam.mInstances[8] = false;
             return t.Line(c, t.Older("Hello."), seq, "ch");
         },
         "begin 1, create 1, destroy 1, end 1", true},
        {"newer records never ask the dialog instance",
         [](SubtitleTest& t, auto& c) {
             c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(7));
             t.mSeam.mInstances[7] = false;
             return t.Line(c, t.Newer("Hello."), seq, "ch");
         },
         "begin 1, create 1, destroy 1, end 1", true},
        {"without sequence flags", [](SubtitleTest& t, auto& c) { return t.Line(c, t.Older("Hello.")); },
         "create 1, destroy 1", false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        Subtitle::SetIDCounter(1);
        mSeam.mInstances.clear();
        Ptr<PlaybackController> c = Controller();
        Subtitle* s = k.make(*this, c);
        ASSERT_EQ(s->GetID(), 1);
        gSubtitleEvents.clear();
        Frame();
        Frame(); // nothing changed: nothing more
        EXPECT_EQ(Subtitle::GetActiveSequences().count("ch") != 0, k.sequenceEntered);
        c->SetContribution(0.0f);
        Frame();
        EXPECT_TRUE(Subtitle::GetActiveSequences().empty());
        const std::string once = SubtitleJoined();
        EXPECT_EQ(once, k.events);
        c->SetContribution(0.5f);
        Frame();
        c->SetContribution(0.0f);
        Frame();
        EXPECT_EQ(SubtitleJoined(), once.empty() ? once : once + ", " + once);
        mLines.clear();
        c = nullptr;
        PlaybackController::KillAll(); // a tree goes once its root completes
        ASSERT_EQ(Subtitle::GetList().GetCount(), 0);
    }
}

TEST_F(SubtitleTest, OverlappingSequencesBeginOnceAndEndWithTheLastName) {
    constexpr uint32_t seq = Subtitle::kBeginsSequence | Subtitle::kEndsSequence;
    Ptr<PlaybackController> a = Controller();
    Ptr<PlaybackController> b = Controller();
    a->SetContribution(0.0f);
    b->SetContribution(0.0f);
    Line(a, Older("First."), seq, "chore_a");
    Line(b, Older("Second."), seq, "chore_b");
    a->SetContribution(1.0f);
    Frame();
    b->SetContribution(1.0f);
    Frame();
    EXPECT_EQ(Subtitle::GetActiveSequences().size(), 2u);
    a->SetContribution(0.0f);
    Frame();
    b->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(SubtitleJoined(), "begin 1, create 1, create 2, destroy 1, destroy 2, end 2");

    // Without a begin callback the name still enters, and the end callbacks run.
    Subtitle::GetBeginSequenceCallbacks().DeleteAll();
    gSubtitleEvents.clear();
    a->SetContribution(1.0f);
    Frame();
    EXPECT_EQ(Subtitle::GetActiveSequences().count("chore_a"), 1u);
    a->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(SubtitleJoined(), "create 1, destroy 1, end 1");
}

TEST_F(SubtitleTest, OpeningASceneEmptiesTheSequencesSilently) {
    StartScripts();
    MakeScene("next.scene", false);
    Ptr<PlaybackController> c = Controller();
    Line(c, Older("Hello."), Subtitle::kBeginsSequence | Subtitle::kEndsSequence, "ch");
    Frame();
    ASSERT_EQ(Subtitle::GetActiveSequences().size(), 1u);
    Scene::RequestOpen(ResourceAddress("next.scene"), "");
    Scene::ProcessPendingScenes();
    EXPECT_TRUE(Subtitle::GetActiveSequences().empty());
    EXPECT_EQ(SubtitleJoined(), "begin 1, create 1");
    // The name is gone, so the line's end calls nothing.
    c->SetContribution(0.0f);
    Frame();
    EXPECT_EQ(SubtitleJoined(), "begin 1, create 1, destroy 1");
}

TEST_F(SubtitleTest, CompletionAndADisplayElsewhereDetach) {
    constexpr uint32_t seq = Subtitle::kBeginsSequence | Subtitle::kEndsSequence;
    Ptr<PlaybackController> c = Controller();
    c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(12));
    const int before = c->GetCompletionCallbacks().Count();
    Subtitle* s = Line(c, Older("Hello."), seq, "ch");
    EXPECT_EQ(s->GetDlgInstanceID(), 12);
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), before + 1);
    Frame();
    c->Complete();
    EXPECT_EQ(SubtitleJoined(), "begin 1, create 1, destroy 1, end 1");
    EXPECT_EQ(s->GetController().get(), nullptr);
    EXPECT_EQ(c->GetCompletionCallbacks().Count(), before);
    // Detached: the next frames announce nothing, and a request waits.
    s->RequestAdvance();
    Frame();
    s->Detach();
    EXPECT_TRUE(s->IsAdvanceRequested());
    EXPECT_EQ(SubtitleJoined(), "begin 1, create 1, destroy 1, end 1");

    // Shown again on another controller (no instance record: -1), then on a third while
    // audible: the second line ends first.
    gSubtitleEvents.clear();
    Ptr<PlaybackController> d = Controller();
    s->Display(d, Older("Again."));
    EXPECT_EQ(s->GetDlgInstanceID(), -1);
    Frame();
    EXPECT_FALSE(s->IsAdvanceRequested());
    EXPECT_TRUE(d->HasFlags(PlaybackController::eSubtitleTimeMoved)); // the waiting request
    EXPECT_EQ(d->GetTime(), d->GetLength());
    const int dBefore = d->GetCompletionCallbacks().Count();
    Ptr<PlaybackController> e = Controller();
    s->Display(e, Older("Third."));
    EXPECT_EQ(d->GetCompletionCallbacks().Count(), dBefore - 1);
    EXPECT_EQ(s->GetController().get(), e.get());
    Frame();
    EXPECT_EQ(SubtitleJoined(), "begin 1, create 1, destroy 1, end 1, begin 1, create 1");
    mLines.push_back(d);
    mLines.push_back(e);

    // A silent line under a generated chore ends as it was announced: the detach judges it
    // while the line still hangs under that root.
    s->Detach();
    ASSERT_TRUE(Subtitle::GetActiveSequences().empty());
    gSubtitleEvents.clear();
    Subtitle::SetIDCounter(20);
    Ptr<PlaybackController> root = Controller();
    root->SetFlags(PlaybackController::eTimedText);
    Ptr<PlaybackController> silent = Controller();
    silent->SetParent(root.get());
    Subtitle* quiet = Line(silent, Newer("Psst.", 0x10), seq, "quiet");
    mLines.push_back(root);
    Frame();
    silent->Complete();
    EXPECT_EQ(quiet->GetController().get(), nullptr);
    EXPECT_EQ(SubtitleJoined(), "begin 20, create 20, destroy 20, end 20");
    EXPECT_EQ(Subtitle::GetActiveSequences().count("quiet"), 0u);
}

TEST_F(SubtitleTest, ScriptShutdownDetachesEveryLineThenEmptiesTheLists) {
    struct ReleasingHost : ScriptEngineHostStandIn {
        void ReleaseSubtitles() override { Subtitle::ReleaseForScriptShutdown(); }
    } host;
    SetScriptEngineHost(&host);
    StartScripts(); // a start tears the old state down too: the lists are empty now
    EXPECT_EQ(Subtitle::GetDestroyCallbacks().Count(), 0);
    Subtitle::GetDestroyCallbacks().Add(MakeFunctionCallback(&SubtitleOnDestroy));
    Subtitle::GetEndSequenceCallbacks().Add(MakeFunctionCallback(&SubtitleOnEnd));
    ASSERT_TRUE(Subtitle::GetCreateCallbacks().AddScriptFunction("print"));
    Ptr<PlaybackController> audible = Controller();
    Ptr<PlaybackController> silent = Controller();
    silent->SetContribution(0.0f);
    Subtitle* a = Line(audible, Older("One."), Subtitle::kEndsSequence | Subtitle::kBeginsSequence, "ch");
    Line(silent, Older("Two."));
    Frame();
    gSubtitleEvents.clear();
    ScriptManager::Shutdown();
    EXPECT_EQ(SubtitleJoined(), "destroy 1, end 1");
    EXPECT_EQ(a->GetController().get(), nullptr);
    for (CallbackList* list : {&Subtitle::GetCreateCallbacks(), &Subtitle::GetDestroyCallbacks(),
                               &Subtitle::GetBeginSequenceCallbacks(), &Subtitle::GetEndSequenceCallbacks()})
        EXPECT_EQ(list->Count(), 0);
    SetScriptEngineHost(&mHost);
}

// Script callbacks get the id as a number; an error in one is the script manager's and
// the next callback still runs.
TEST_F(SubtitleTest, ScriptCallbacksGetTheIdAndAnErrorEndsOnlyItsOwnCall) {
    StartScripts();
    Run("function SubtitleFails(id) error('broken') end function SubtitleSeen(id) seen = id end");
    Subtitle::GetCreateCallbacks().DeleteAll();
    ASSERT_TRUE(Subtitle::GetCreateCallbacks().AddScriptFunction("SubtitleFails"));
    ASSERT_TRUE(Subtitle::GetCreateCallbacks().AddScriptFunction("SubtitleSeen"));
    Subtitle::GetCreateCallbacks().Add(MakeFunctionCallback(&SubtitleOnCreate));
    Subtitle::SetIDCounter(41);
    Line(Controller(), Older("Hello."));
    Frame();
    EXPECT_EQ(Global("seen"), "41");
    EXPECT_EQ(SubtitleJoined(), "create 41");
}

TEST_F(SubtitleTest, AnAdvanceMovesTheRootPastTheLineAtTheNextUpdate) {
    // Under a parent: the root moves by the line's time left.
    Ptr<PlaybackController> root = Controller(10.0f);
    root->SetTime(2.0f);
    Ptr<PlaybackController> line = Controller(4.0f);
    line->SetParent(root.get());
    line->SetTime(1.0f);
    Subtitle* s = Line(line, Older("Hello."));
    mLines.push_back(root);
    s->RequestAdvance();
    EXPECT_EQ(root->GetTime(), 2.0f);
    Frame();
    EXPECT_EQ(root->GetTime(), 5.0f);
    EXPECT_TRUE(root->HasFlags(PlaybackController::eTimeJumped));
    EXPECT_FALSE(root->HasFlags(PlaybackController::eSubtitleTimeMoved));
    EXPECT_TRUE(line->HasFlags(PlaybackController::eSubtitleTimeMoved));
    EXPECT_FALSE(s->IsAdvanceRequested());

    // Without a parent the line's own time goes to its length.
    Ptr<PlaybackController> alone = Controller(4.0f);
    alone->SetTime(1.5f);
    Subtitle* t = Line(alone, Older("Hello."));
    t->RequestAdvance();
    Frame();
    EXPECT_EQ(alone->GetTime(), 4.0f);
    EXPECT_TRUE(alone->HasFlags(PlaybackController::eTimeJumped));
    EXPECT_TRUE(alone->HasFlags(PlaybackController::eSubtitleTimeMoved));
}

TEST_F(SubtitleTest, AdvanceActivePicksTheAudibleLineWithLeastTimeLeft) {
    auto line = [&](float left, bool audible, int32_t dlg) {
        Ptr<PlaybackController> c = Controller(10.0f);
        c->SetTime(10.0f - left);
        if (!audible) c->SetContribution(0.0f);
        if (dlg >= 0) c->SetObjData(Symbol(kDialogInstanceObjName), DialogInstanceID(dlg));
        return Line(c, Older("Hello."));
    };
    Subtitle* a = line(3.0f, true, 7);
    Subtitle* quiet = line(1.0f, false, 7);
    Subtitle* b = line(2.0f, true, 7);
    Subtitle* c = line(2.0f, true, -1);
    Subtitle::AdvanceActive();
    EXPECT_FALSE(a->IsAdvanceRequested());
    EXPECT_FALSE(quiet->IsAdvanceRequested());
    EXPECT_TRUE(b->IsAdvanceRequested()) << "the older of two equal";
    EXPECT_FALSE(c->IsAdvanceRequested());

    // The active line of a dialog instance needs a contribution above 0.
    EXPECT_EQ(Subtitle::FindActiveByDlgInstanceID(7), a);
    a->GetController()->SetContribution(0.0f);
    EXPECT_EQ(Subtitle::FindActiveByDlgInstanceID(7), b);
    b->GetController()->Stop(); // inactive: nothing is announced
    EXPECT_EQ(Subtitle::FindActiveByDlgInstanceID(7), nullptr);
    EXPECT_EQ(Subtitle::FindActiveByDlgInstanceID(-1), c);

    // No audible line: nothing.
    c->GetController()->SetContribution(0.0f);
    Subtitle* loose = new Subtitle;
    mLoose.push_back(loose);
    Subtitle::AdvanceActive();
    EXPECT_FALSE(c->IsAdvanceRequested());
    EXPECT_FALSE(loose->IsAdvanceRequested());
}

TEST_F(SubtitleTest, BindingHandsTheLineToTheAgentsTextObject) {
    Agent* sign = TextAgent("sign", true);
    Agent* plain = TextAgent("plain", false);
    ASSERT_NE(TextOf(sign), nullptr);
    ASSERT_EQ(TextOf(plain), nullptr);
    Ptr<PlaybackController> c = Controller();
    Subtitle* s = Line(c, Older("Hello."));
    ASSERT_EQ(c->GetScene(), nullptr);

    s->BindDisplayAgent(sign);
    EXPECT_EQ(TextOf(sign)->mpPlaybackController.get(), c.get());
    EXPECT_EQ(c->GetScene(), mRoom);
    // The bound agent again: nothing happens.
    Ptr<PlaybackController> other = Controller();
    mLines.push_back(other);
    TextOf(sign)->SetPlaybackController(other.get());
    s->BindDisplayAgent(sign);
    EXPECT_EQ(TextOf(sign)->mpPlaybackController.get(), other.get());
    // Another agent, even one without a text object, is kept; the old one lets go.
    s->BindDisplayAgent(plain);
    EXPECT_EQ(TextOf(sign)->mpPlaybackController.get(), nullptr);
    EXPECT_EQ(s->GetDisplayAgent(), plain);
    s->BindDisplayAgent(nullptr);
    EXPECT_EQ(s->GetDisplayAgent(), nullptr);

    // A controller with a scene keeps it; detaching unbinds.
    Scene* elsewhere = MakeScene("elsewhere.scene");
    c->SetScene(elsewhere);
    s->BindDisplayAgent(sign);
    EXPECT_EQ(c->GetScene(), elsewhere);
    s->Detach();
    EXPECT_EQ(s->GetDisplayAgent(), nullptr);
    EXPECT_EQ(TextOf(sign)->mpPlaybackController.get(), nullptr);

    // A subtitle without a controller hands the text object none.
    TextOf(sign)->SetPlaybackController(other.get());
    s->BindDisplayAgent(sign);
    EXPECT_EQ(TextOf(sign)->mpPlaybackController.get(), nullptr);
}

// Callbacks that free what the update stands on: the line itself, every scene, the bound
// display agent, the next subtitle of a detach walk.
TEST_F(SubtitleTest, CallbacksMayFreeTheLineTheScenesAndTheDisplayAgent) {
    SceneOpenHooks hooks;
    hooks.collectReleasedControllers = &PlaybackController::CollectReleased;
    SetSceneOpenHooks(&hooks);
    InstallTextModules();
    struct Case {
        const char* what;
        const char* list; // the callback that acts
        std::function<void(SubtitleTest&)> act;
        const char* events;
    };
    const Case cases[] = {
        {"a create callback kills its line and collects it", "create",
         [](SubtitleTest& t) {
             Ptr<PlaybackController> c = Subtitle::FindByID(1)->GetController();
             t.mLines.clear();
             c->Kill();
             c = nullptr;
             PlaybackController::CollectReleased();
         },
         "begin 1, create 1, destroy 1, end 1, create 2"},
        {"a begin callback kills its line and collects it", "begin",
         [](SubtitleTest& t) {
             if (!Subtitle::FindByID(1)) return;
             Ptr<PlaybackController> c = Subtitle::FindByID(1)->GetController();
             t.mLines.clear();
             c->Kill();
             c = nullptr;
             PlaybackController::CollectReleased();
         },
         "begin 1, end 1, create 2"},
        {"a create callback removes every scene", "create", [](SubtitleTest&) { Scene::RemoveAll(); },
         "begin 1, create 1, create 2"},
        {"a create callback deletes the bound display agent", "create",
         [](SubtitleTest& t) { t.mRoom->DeleteAgentInfo(Symbol("sign")); }, "begin 1, create 1, create 2"},
    };
    constexpr uint32_t seq = Subtitle::kBeginsSequence | Subtitle::kEndsSequence;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        mRoom = nullptr;
        Agent* sign = TextAgent("sign", true);
        Subtitle::SetIDCounter(1);
        gSubtitleEvents.clear();
        // Line 2 is newer, so the frame updates it first: line 1 acts while line 2 has run.
        Subtitle* one = Line(Controller(), Older("One."), seq, "ch");
        one->BindDisplayAgent(sign);
        Ptr<PlaybackController> two = Controller();
        Line(two, Older("Two."), 0, "");
        mLines.erase(mLines.begin() + 1);
        const std::string list = k.list;
        bool acted = false;
        gSubtitleHook = [&](const std::string& l, int id) {
            if (l != list || id != 1 || acted) return;
            acted = true;
            k.act(*this);
        };
        Frame();
        EXPECT_TRUE(acted);
        std::vector<std::string> sorted = gSubtitleEvents;
        // Line 2's create came first in the frame; compare line 1's events, then line 2's.
        std::vector<std::string> ordered;
        for (const std::string& e : sorted)
            if (e.back() == '1') ordered.push_back(e);
        for (const std::string& e : sorted)
            if (e.back() == '2') ordered.push_back(e);
        gSubtitleEvents = ordered;
        EXPECT_EQ(SubtitleJoined(), k.events);
        // Whatever is left of line 1 ends cleanly.
        gSubtitleHook = nullptr;
        if (Subtitle* left = Subtitle::FindByID(1)) left->Detach();
        Frame();
        mLines.clear();
        two->Kill();
        two = nullptr;
        PlaybackController::KillAll();
        ASSERT_EQ(Subtitle::GetList().GetCount(), 0);
        Scene::RemoveAll();
        Subtitle::ClearActiveSequences();
    }
}

TEST_F(SubtitleTest, ADetachWalkStepsOverSubtitlesItsCallbacksFree) {
    Ptr<PlaybackController> a = Controller();
    Line(a, Older("One."));
    Line(Controller(), Older("Two."));
    Line(Controller(), Older("Three."));
    mLines.erase(mLines.begin() + 1); // line 2's controller is held by its subtitle alone
    Frame();
    gSubtitleEvents.clear();
    gSubtitleHook = [](const std::string& l, int id) {
        if (l != "destroy" || id != 1) return;
        Subtitle* next = Subtitle::FindByID(2);
        Ptr<PlaybackController> c = next->GetController();
        c->Kill(); // detaches line 2 (its destroy callback), then it is collected
        c = nullptr;
        PlaybackController::CollectReleased();
    };
    Subtitle::DetachAll();
    EXPECT_EQ(SubtitleJoined(), "destroy 1, destroy 2, destroy 3");
    EXPECT_EQ(Subtitle::FindByID(2), nullptr);
}

} // namespace
