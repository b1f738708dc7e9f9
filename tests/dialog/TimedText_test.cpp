// Timed texts: exchanges without a chore shown line by line as subtitles (timed from the
// voice or the visible text, with the voice and the speaker's line animation), ended by
// the dialog UI early or when the last line ends, and the generated-chore way. Time moves
// only by the controllers' manual steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "anim/AnimationManager.h"
#include "anim/AnimationMixerInstall.h"
#include "anim/PlaybackController.h"
#include "audio/Sound.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "chore/ActorAgentMapper.h"
#include "chore/Chore.h"
#include "chore/ChoreMetaClasses.h"
#include "core/Periodic.h"
#include "dialog/DialogLanguageSeam.h"
#include "dialog/TimedText.h"
#include "dialog/support/DialogRunFixture.h"
#include "resource/ResourceLogicalRegistry.h"
#include "resource/ResourcePreferences.h"
#include "scene/Agent.h"
#include "scene/Node.h"
#include "scene/Scene.h"
#include "scene/support/SceneRecord.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/DialogInstanceID.h"
#include "text/Subtitle.h"

namespace {

using dialogtest::DialogRunBuild;
using TimedTextLog = std::vector<std::string>;

PropertySet* sTimedTextPrefs = nullptr;

void TimedTextSawExchangeEnd(int32_t id) { dialogtest::DialogRunSay("xend " + std::to_string(id)); }

struct TimedTextLine {
    int32_t id;
    const char* prefix;
    const char* text;
    const char* voice; // "" none
    const char* anim;  // "" the line's default
};

class TimedTextTest : public dialogtest::DialogRunFixture {
protected:
    void SetUp() override {
        DialogRunFixture::SetUp();
        RegisterChoreMetaClasses();
        StartAnimationSystem();
        InstallDialogLanguageSeam();
        sTimedTextPrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sTimedTextPrefs; });
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        SoundSystem::ResetForTest();
        SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
        mFiles = new soundtest::SoundFileLocation("timed-text-sounds");
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("Sounds"), 1, Ptr<ResourceLogicalLocation>(mFiles)));
        mFiles->Put("three.wav", soundtest::SoundFileWav(22050 * 3));
        ASSERT_TRUE(SoundSystem::Initialize());

        // BOB speaks as agent Bob; ACTION is an action actor.
        ActorAgentMapper mapper;
        mapper.mActorAgentMap.SetKeyValue(Symbol("BOB"), String("Bob"), true);
        mapper.mActorAgentMap.SetKeyValue(Symbol("ANN"), String("Ann"), true);
        mapper.mActionActors.insert(String("ACTION"));
        mGame->Put("cast.aam", scenetest::StreamBytesOf(&mapper, ::GetMetaClassDescription<ActorAgentMapper>()));
        mPrefs.SetKeyValue(Symbol("Actor to Agent Map"), String("cast.aam"), true);
        scenetest::KeptRecord(mRecords, "talk.anm", ::GetMetaClassDescription<Animation>(),
                              ::GetMetaClassDescription<Animation>()->NewObject());
        GetDialogUI().mExchangeEndCallbacks.Add(MakeFunctionCallback(&TimedTextSawExchangeEnd));
    }
    void TearDown() override {
        GetDialogUI().Reset();
        GetDialogUI().mExchangeEndCallbacks.DeleteAll();
        TimedText::ResetOptions();
        PlaybackController::KillAll();
        EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
        EXPECT_EQ(Sound::GetList().GetCount(), 0);
        if (Scene* scene = mScene.GetObject()) {
            scene->DestroyAgents();
            scene->LeaveSceneList();
        }
        mScene = Handle<Scene>();
        mRecords.clear();
        SoundSystem::ResetForTest();
        ReleaseCurrentLanguageDatabase();
        GetDialogManager().SetChoreAgentRemap({});
        RemoveDialogLanguageSeam();
        DialogRunFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sTimedTextPrefs = nullptr;
    }

    // flags: LanguageResource flags per line id.
    void PutLines(std::initializer_list<TimedTextLine> lines, const std::map<int32_t, uint32_t>& flags = {}) {
        LanguageDatabase db;
        for (const TimedTextLine& l : lines) {
            LanguageResource& line = db.mLanguageResources[l.id];
            line.mId = l.id;
            line.mPrefix = l.prefix;
            line.mText = l.text;
            if (auto f = flags.find(l.id); f != flags.end()) line.mFlags.Set(f->second);
            if (*l.voice) line.mhVoiceData = Handle<SoundData>(ResourceAddress(l.voice));
            if (*l.anim) line.mhAnimation = Handle<Animation>(ResourceAddress(l.anim));
            line.NoteSerialized();
        }
        mGame->Put("english.langdb", scenetest::StreamBytesOf(&db, ::GetMetaClassDescription<LanguageDatabase>()));
        SetGameLanguageDatabase("english.langdb");
    }
    // An exchange (of item, or of a new item) whose lines show the language lines ids.
    DialogExchange* Exchange(DialogRunBuild& b, std::initializer_list<int32_t> ids, DialogItem* item = nullptr) {
        DialogExchange* exchange = b.Exchange(item ? item : b.Item("x"));
        for (int32_t id : ids) exchange->AddNewLine()->mLangResProxy.mLangID = id;
        return exchange;
    }
    Agent* MakeAgent(const char* name, bool withAnimationManager) {
        if (!mScene.GetObject()) {
            mScene = scenetest::SceneOfNewRecord(mCache, "timed_room.scene");
            mScene.GetObject()->EnterSceneList();
        }
        Agent* agent = mScene.GetObject()->CreateAgent(name, Handle<PropertySet>(), Vector3(), Quaternion(), false);
        if (withAnimationManager) agent->mpNode->GetObjData<AnimationManager>(Symbol(), true);
        return agent;
    }

    // One frame: the controllers move by step, then the per-frame objects run.
    static void Frame(float step) {
        PlaybackController::UpdateAll(step, step);
        Periodic::UpdateAll();
    }
    // Frames of step until the timed text shows another line or finishes.
    static void RunLineOut(TimedText& text, float step = 0.25f) {
        Subtitle* showing = text.GetSubtitle();
        for (int i = 0; i < 200 && text.GetSubtitle() == showing && !text.IsFinished(); ++i) Frame(step);
    }
    static float LineLength(const TimedText& text) { return text.GetLineController()->GetLength(); }

    PropertySet mPrefs;
    soundtest::SoundFileLocation* mFiles = nullptr;
    std::vector<HandleBase> mRecords;
    Handle<Scene> mScene;
};

TEST_F(TimedTextTest, LinesLastByTheirVisibleTextOrTheirVoice) {
    PutLines({{1, "BOB", "0123456789", "", ""},
              {2, "BOB", "0123456789012345678901234567890123456789", "", ""},
              {3, "BOB", "[aside] 0123456789012345678901234567890123456789 {act}", "", ""},
              {4, "BOB", "0123456789", "", ""},
              {5, "BOB", "short", "three.wav", ""},
              {6, "BOB", "0123456789", "missing.wav", ""}});
    DialogRunBuild b;
    DialogExchange* x = Exchange(b, {1, 2, 3, 4, 5, 6});
    TimedText text(77, x);
    EXPECT_EQ(text.GetNumLines(), 6);
    Frame(0.0f);

    const struct {
        const char* what;
        float seconds;
        bool voice;
    } lines[] = {
        {"10 letters: the minimum", 1.0f, false},
        {"40 letters x 0.075", 3.0f, false},
        {"bracketed spans do not count", 3.0f, false},
        {"a changed rate takes effect at the next line", 5.0f, false},
        {"the voice's length", 3.0f, true},
        {"a voice that does not load: by the text", 5.0f, false},
    };
    for (size_t i = 0; i < std::size(lines); ++i) {
        const auto& l = lines[i];
        SCOPED_TRACE(l.what);
        ASSERT_FALSE(text.IsFinished());
        EXPECT_NEAR(LineLength(text), l.seconds, 0.01f);
        PlaybackController* controller = text.GetLineController().get();
        Sound* sound = Sound::FindOnController(controller);
        EXPECT_EQ(sound != nullptr && sound->GetSetup().mpController == controller, l.voice);
        // The flag stays on the line controller once a voice has played on it.
        if (l.voice) {
            EXPECT_TRUE(controller->HasFlags(PlaybackController::eVoice));
        }
        if (i == 2) mPrefs.SetKeyValue(Symbol("Timed Text Seconds Per Letter"), 0.5f, true);
        RunLineOut(text, 0.5f);
    }
    EXPECT_TRUE(text.IsFinished());
}

TEST_F(TimedTextTest, SequenceFlagsGoToTheFirstAndLastLinesWithVisibleText) {
    PutLines({{1, "BOB", "[only a note]", "", ""},
              {2, "BOB", "Hello", "", ""},
              {3, "ACTION", "He waves.", "", ""},
              {4, "BOB", "{beat}", "", ""}});
    DialogRunBuild b;
    // Action lines are left out, so the kept lines are 1, 2, 4 and a line id with no line.
    DialogExchange* x = Exchange(b, {1, 3, 2, 4});
    x->mElems.PushBack({999, DialogExchange::eElem_Line});
    TimedText text(77, x);
    EXPECT_EQ(text.GetNumLines(), 4);
    EXPECT_EQ(text.GetFirstTextLine(), 1);
    EXPECT_EQ(text.GetLastTextLine(), 1);

    std::vector<uint32_t> flags;
    std::vector<std::string> shown;
    Frame(0.0f);
    while (!text.IsFinished() && flags.size() < 10) {
        flags.push_back(text.GetSubtitle()->mFlags);
        LanguageResource* line = text.GetSubtitle()->GetLanguageResource().GetObject();
        shown.push_back(line ? line->GetText().c_str() : "-");
        RunLineOut(text);
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"[only a note]", "Hello", "{beat}"}));
    EXPECT_EQ(flags, (std::vector<uint32_t>{0, Subtitle::kBeginsSequence | Subtitle::kEndsSequence, 0}));
}

// A silent or hidden line is never announced in the text way, so the sequence flags skip it
// and every exchange's sequence begins and ends once, in that order.
TEST_F(TimedTextTest, SequenceFlagsSkipLinesThatAreNeverShown) {
    struct Case {
        const char* what;
        uint32_t firstFlags, secondFlags;
        std::vector<uint32_t> want; // the two lines' sequence flags
    };
    constexpr uint32_t both = Subtitle::kBeginsSequence | Subtitle::kEndsSequence;
    const Case cases[] = {
        {"a silent last line", 0, LanguageResource::eIsSilent, {both, 0}},
        {"a hidden last line", 0, LanguageResource::eHideSubtitles, {both, 0}},
        {"a silent first line", LanguageResource::eIsSilent, 0, {0, both}},
        {"both shown", 0, 0, {Subtitle::kBeginsSequence, Subtitle::kEndsSequence}},
    };
    static TimedTextLog* sLog = nullptr;
    TimedTextLog log;
    sLog = &log;
    Subtitle::GetBeginSequenceCallbacks().Add(MakeFunctionCallback(+[](int32_t) { sLog->push_back("begin"); }));
    Subtitle::GetEndSequenceCallbacks().Add(MakeFunctionCallback(+[](int32_t) { sLog->push_back("end"); }));
    // Case k plays lines 10 k + 1 and 10 k + 2, then 10 k + 3 in an exchange of its own.
    std::map<int32_t, uint32_t> lineFlags;
    for (int32_t k = 0; k < int32_t(std::size(cases)); ++k) {
        lineFlags[10 * k + 1] = cases[k].firstFlags;
        lineFlags[10 * k + 2] = cases[k].secondFlags;
    }
    PutLines({{1, "BOB", "Hello.", "", ""}, {2, "BOB", "Hm. {silent 2.5}", "", ""}, {3, "BOB", "Bye.", "", ""},
              {11, "BOB", "Hello.", "", ""}, {12, "BOB", "Hm. {silent 2.5}", "", ""}, {13, "BOB", "Bye.", "", ""},
              {21, "BOB", "Hm. {silent 2.5}", "", ""}, {22, "BOB", "Hello.", "", ""}, {23, "BOB", "Bye.", "", ""},
              {31, "BOB", "Hello.", "", ""}, {32, "BOB", "Hm. {silent 2.5}", "", ""}, {33, "BOB", "Bye.", "", ""}},
             lineFlags);
    for (int32_t k = 0; k < int32_t(std::size(cases)); ++k) {
        const Case& c = cases[k];
        SCOPED_TRACE(c.what);
        log.clear();
        Subtitle::ClearActiveSequences(); // what an earlier case left open
        DialogRunBuild b;
        DialogExchange* first = Exchange(b, {10 * k + 1, 10 * k + 2}, b.Item("first"));
        DialogExchange* second = Exchange(b, {10 * k + 3}, b.Item("second"));
        std::vector<uint32_t> flags;
        for (DialogExchange* x : {first, second}) {
            TimedText text(77, x);
            Frame(0.0f);
            while (!text.IsFinished() && flags.size() < 10) {
                flags.push_back(text.GetSubtitle()->mFlags);
                RunLineOut(text);
            }
        }
        std::vector<uint32_t> want = c.want;
        want.push_back(both);
        EXPECT_EQ(flags, want);
        EXPECT_EQ(log, (TimedTextLog{"begin", "end", "begin", "end"}));
    }
    Subtitle::GetBeginSequenceCallbacks().DeleteAll();
    Subtitle::GetEndSequenceCallbacks().DeleteAll();
    sLog = nullptr;
}

TEST_F(TimedTextTest, ExchangesOfNoShownLineEndAtTheFirstUpdate) {
    PutLines({{3, "ACTION", "He waves.", "", ""}});
    DialogRunBuild b;
    const struct {
        const char* what;
        DialogExchange* exchange;
    } cases[] = {{"only action lines", Exchange(b, {3, 3})}, {"no lines", Exchange(b, {})}, {"no exchange", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TimedText text(77, c.exchange);
        EXPECT_EQ(text.GetNumLines(), 0);
        EXPECT_FALSE(text.IsFinished());
        text.Update();
        EXPECT_TRUE(text.IsFinished());
    }
}

TEST_F(TimedTextTest, TheLineCarriesItsDialogInstanceAndTheSpeakerPlaysTheLineAnimation) {
    PutLines({{1, "BOB", "Hello there", "", "talk.anm"}});
    Agent* robert = MakeAgent("Robert", true);
    MakeAgent("Bob", true);
    GetDialogManager().SetChoreAgentRemap({{"Bob", "Robert"}});
    DialogRunBuild b;
    TimedText text(42, Exchange(b, {1}));
    Frame(0.0f);
    Ptr<PlaybackController> controller = text.GetLineController();
    DialogInstanceID* tag = controller->GetObjData<DialogInstanceID>(Symbol(kDialogInstanceObjName), false);
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(tag->mID, 42);
    EXPECT_EQ(text.GetSubtitle()->GetDlgInstanceID(), 42);
    EXPECT_EQ(text.GetSubtitle()->GetController(), controller);
    AnimationManager* manager = robert->mpNode->GetObjData<AnimationManager>(Symbol(), false);
    EXPECT_TRUE(manager->mpControllers.Contains(controller));
}

TEST_F(TimedTextTest, ApplyLineAnimationNeedsAMappedAgentWithAManagerAndAnAnimation) {
    PutLines({{1, "BOB", "a", "", "talk.anm"},
              {2, "ANN", "b", "", "talk.anm"},
              {3, "NOBODY", "c", "", "talk.anm"},
              {4, "BOB", "d", "", "absent.anm"},
              {5, "BOB", "e", "", ""}});
    MakeAgent("Bob", true);
    MakeAgent("Ann", false);
    MakeAgent("NOBODY", true); // a prefix the map lacks names no agent, even one of its name
    const struct {
        int32_t line;
        bool played;
    } cases[] = {{1, true}, {2, false}, {3, false}, {4, false}, {5, false}};
    LanguageDatabase* db = GetCurrentLanguageDatabase().GetObject();
    ASSERT_NE(db, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        Ptr<PlaybackController> controller(new PlaybackController());
        EXPECT_EQ(ApplyLineAnimation(db->FindResource(c.line), controller.get()), c.played);
        controller->Kill();
    }
}

TEST_F(TimedTextTest, TheLastLineEndsTheExchangeAlsoWhenTheInstanceIsGone) {
    PutLines({{1, "BOB", "Hello", "", ""}});
    DialogRunBuild b;
    DialogItem* solo = b.Item("solo");
    Exchange(b, {1}, solo);
    b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
    mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
    const int32_t id = GetDialogManager().RunDialog(Handle<DialogResource>(ResourceAddress("talk.dlg")), "solo", "");
    GetDialogManager().Update();
    TimedText* text = GetDialogUI().FindTimedText(id);
    ASSERT_NE(text, nullptr);
    Log();
    Frame(0.0f);
    ASSERT_EQ(GetDialogUI().FindTimedText(id), text);
    // Finished, then deleted by the dialog UI's update in the same pass (it runs after).
    for (int i = 0; i < 20 && GetDialogUI().FindTimedText(id); ++i) Frame(0.25f);
    EXPECT_EQ(GetDialogUI().FindTimedText(id), nullptr);
    EXPECT_EQ(Log(), (TimedTextLog{"xend " + std::to_string(id)}));

    // No instance of its id: nobody is told, and it still finishes.
    TimedText orphan(id + 100, Exchange(b, {1}));
    Frame(0.0f);
    RunLineOut(orphan);
    EXPECT_TRUE(orphan.IsFinished());
    EXPECT_EQ(Log(), TimedTextLog{});
}

class TimedTextDialogUI : public TimedTextTest {
protected:
    // Two solo items of one resource, each an exchange of two long lines; their ids.
    std::pair<int32_t, int32_t> RunTwo() {
        PutLines({{1, "BOB", "0123456789012345678901234567890123456789", "", ""}});
        DialogRunBuild b;
        for (const char* name : {"one", "two"}) {
            DialogItem* solo = b.Item(name);
            Exchange(b, {1, 1}, solo);
            b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
        }
        mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
        const Handle<DialogResource> dlg(ResourceAddress("talk.dlg"));
        const int32_t one = GetDialogManager().RunDialog(dlg, "one", "");
        const int32_t two = GetDialogManager().RunDialog(dlg, "two", "");
        GetDialogManager().Update();
        Frame(0.0f);
        Log();
        return {one, two};
    }
};

TEST_F(TimedTextDialogUI, StoppingOneInstanceEndsItsTextAfterTheCurrentLineAndLeavesTheOther) {
    const auto [one, two] = RunTwo();
    ASSERT_EQ(GetDialogUI().GetTimedTexts().size(), 2u);
    TimedText* first = GetDialogUI().FindTimedText(one);
    TimedText* second = GetDialogUI().FindTimedText(two);
    ASSERT_TRUE(first && second && first != second);
    Subtitle* secondLine = second->GetSubtitle();

    GetDialogUI().StopTimedText(one);
    GetDialogUI().StopTimedText(12345); // no timed text: nothing
    for (int i = 0; i < 10 && GetDialogUI().FindTimedText(one); ++i) Frame(0.1f);
    EXPECT_EQ(GetDialogUI().FindTimedText(one), nullptr);
    EXPECT_EQ(Log(), (TimedTextLog{"xend " + std::to_string(one)}));
    EXPECT_EQ(GetDialogUI().FindTimedText(two), second);
    EXPECT_EQ(second->GetSubtitle(), secondLine); // still on its first line
    EXPECT_FALSE(second->IsFinished());
}

TEST_F(TimedTextDialogUI, AFinishedTextGoesAtTheNextUpdateAndResetDeletesEveryText) {
    const auto [one, two] = RunTwo();
    TimedText* first = GetDialogUI().FindTimedText(one);
    first->Finish();
    first->GetLineController()->Complete();
    first->Update();
    ASSERT_TRUE(first->IsFinished());
    EXPECT_EQ(GetDialogUI().FindTimedText(one), first); // not earlier than the dialog UI's update
    GetDialogUI().Update();
    EXPECT_EQ(GetDialogUI().FindTimedText(one), nullptr);
    ASSERT_NE(GetDialogUI().FindTimedText(two), nullptr);

    GetDialogUI().ShowExchangeText(two, nullptr); // a finished one and a running one
    GetDialogUI().GetTimedTexts().back()->Update();
    GetDialogUI().Reset();
    EXPECT_TRUE(GetDialogUI().GetTimedTexts().empty());
    EXPECT_EQ(Subtitle::GetList().GetCount(), 0);
}

class TimedTextChores : public TimedTextTest {
protected:
    void SetUp() override {
        TimedTextTest::SetUp();
        TimedText::UseCreateChores();
        EXPECT_EQ(TimedText::GetOptions(), uint32_t(TimedText::eUseCreateChores));
    }
};

TEST_F(TimedTextChores, AGeneratedChoreOfTheLinesPlaysAndItsEndEndsTheExchange) {
    PutLines({{1, "BOB", "0123456789", "", ""},
              {2, "ACTION", "He waves.", "", ""},
              {3, "BOB", "0123456789012345678901234567890123456789", "", ""}});
    MakeAgent("Bob", true);
    DialogRunBuild b;
    DialogItem* solo = b.Item("solo");
    Exchange(b, {1, 2, 3}, solo);
    b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
    mGame->Put("talk.dlg", scenetest::StreamBytesOf(&b.r, ::GetMetaClassDescription<DialogResource>()));
    const int32_t id = GetDialogManager().RunDialog(Handle<DialogResource>(ResourceAddress("talk.dlg")), "solo", "");
    GetDialogManager().Update();
    Log();

    TimedText* text = GetDialogUI().FindTimedText(id);
    ASSERT_NE(text, nullptr);
    Ptr<PlaybackController> controller = text->GetPlaybackController();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->GetPriority(), TimedText::kChorePriority);
    EXPECT_TRUE(controller->HasFlags(PlaybackController::eTimedText));
    Chore* chore = controller->GetObjData<Chore>(Symbol(TimedText::kGeneratedChoreName), false);
    ASSERT_NE(chore, nullptr);
    EXPECT_NEAR(chore->GetLength(), 4.0f, 0.01f); // the two lines of BOB, one after the other
    HandleObjectInfo* record = chore->GetHandle();
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->GetObject(), chore);
    // The lines' subtitles belong to the dialog instance.
    int32_t tagged = 0;
    for (Subtitle* s = Subtitle::GetList().GetHead(); s; s = Subtitle::List::Next(s)) tagged += s->GetDlgInstanceID() == id;
    EXPECT_EQ(tagged, 2);

    for (int i = 0; i < 40 && GetDialogUI().FindTimedText(id); ++i) Frame(0.25f);
    EXPECT_EQ(GetDialogUI().FindTimedText(id), nullptr);
    EXPECT_EQ(Log(), (TimedTextLog{"xend " + std::to_string(id)}));
    // Destroyed: the chore's record let go of it and left the cache; the controller that
    // still owns the chore is the only thing left of it.
    EXPECT_EQ(chore->GetHandle(), nullptr);
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress(Symbol(chore->mName), kAddressCache)));
}

TEST_F(TimedTextChores, OnlyTheChoreWayHandsOutAPlaybackController) {
    PutLines({{1, "BOB", "Hello", "", ""}});
    DialogRunBuild b;
    DialogExchange* x = Exchange(b, {1});
    GetDialogUI().ShowExchangeText(5, x);
    TimedText::ResetOptions();
    GetDialogUI().ShowExchangeText(6, x);
    ASSERT_NE(GetDialogUI().FindTimedText(5), nullptr);
    EXPECT_TRUE(GetDialogUI().FindTimedText(5)->GetPlaybackController());
    ASSERT_NE(GetDialogUI().FindTimedText(6), nullptr);
    EXPECT_FALSE(GetDialogUI().FindTimedText(6)->GetPlaybackController());
    EXPECT_EQ(GetDialogUI().FindTimedText(7), nullptr);

    // Reset while the chore plays: nothing of the chore or its record is left behind.
    const Symbol name(GetDialogUI().FindTimedText(5)->GetPlaybackController()->GetObjData<Chore>(
                          Symbol(TimedText::kGeneratedChoreName), false)->mName);
    GetDialogUI().Reset();
    EXPECT_FALSE(mCache->HasHandleObjectInfo(ResourceAddress(name, kAddressCache)));
}

} // namespace
