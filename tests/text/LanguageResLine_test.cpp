// A language record as a line: the text chosen for a language, the animation and voice
// handles it names, how long the line lasts, the description's operations (length for
// chores, locking, the chore forwarders) and the cache record that holds it as a "lang"
// resource, through shutdown in either order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/DialogSeam.h"
#include "text/DlgStandIns.h"
#include "text/LanguageDB.h"
#include "text/LanguageResSlots.h"
#include "text/Languages.h"
#include "text/support/StoredEmptyDlg.h"

using namespace scenetest;

namespace {

constexpr uint32_t kLineEnglish = 1;
constexpr uint32_t kLineGerman = 2;

LanguageResLocal LineLocal(uint32_t key, const char* text, const char* prefix = "") {
    LanguageResLocal l;
    l.mLocalInfo.mFlags = key;
    l.mText = text;
    l.mPrefix = prefix;
    return l;
}

LocalizeInfo LineKey(uint32_t key) {
    LocalizeInfo info;
    info.mFlags = key;
    return info;
}

// ---- text -----------------------------------------------------------------------------

TEST(LanguageResText, BestMatchTakesTheFirstAndOnlyAStrictlyBetterLaterOne) {
    struct Case {
        std::vector<uint32_t> keys; // element i holds the text "i"
        uint32_t wanted;
        const char* chosen;
    } cases[] = {
        {{kLineGerman}, kLineEnglish, "0"},                      // the first is taken even at score 0
        {{kLineGerman, kLineEnglish}, kLineEnglish, "1"},        // 100 beats 0
        {{kLineEnglish, kLineEnglish}, kLineEnglish, "0"},       // 100 and 100: the earlier
        {{1 | 0x300, 1 | 0x500}, 1 | 0x100, "0"},                // 102 and 102: the earlier
        {{1 | 0x500, 1 | 0x300}, 1 | 0x100, "0"},
        {{1 | 0x300, 1 | 0x500, 1 | 0x700}, 1 | 0x100, "2"},     // 103 beats both
        {{kLineEnglish, 1 | 0x100}, kLineEnglish, "0"},          // flags count only when shared
        {{kLineEnglish, 1 | 0x100}, 1 | 0x100, "1"},
    };
    for (const Case& c : cases) {
        LanguageRes res;
        for (size_t i = 0; i < c.keys.size(); ++i) res.mLocalData.PushBack(LineLocal(c.keys[i], std::to_string(i).c_str()));
        const LanguageResLocal* best = res.FindBestLocalData(LineKey(c.wanted));
        ASSERT_NE(best, nullptr);
        EXPECT_EQ(std::string(best->mText), c.chosen) << std::hex << c.wanted;
        EXPECT_EQ(&res.GetText(LineKey(c.wanted), false), &best->mText);
    }
}

TEST(LanguageResText, ResolvedDataAnswersEveryBestMatchAndExactLookupsStayExact) {
    LanguageRes res;
    res.mLocalData.PushBack(LineLocal(kLineEnglish, "english", "Guy: "));
    res.mLocalData.PushBack(LineLocal(kLineGerman, "german", "Kerl: "));
    res.mLocalData.PushBack(LineLocal(1 | 0x100, "english, flagged"));

    // Exact lookups compare the whole key; a miss is the shared empty string.
    EXPECT_EQ(std::string(res.GetText(LineKey(kLineGerman), true)), "german");
    EXPECT_EQ(std::string(res.GetPrefix(LineKey(kLineGerman), true)), "Kerl: ");
    EXPECT_EQ(std::string(res.GetText(LineKey(1 | 0x100), true)), "english, flagged");
    EXPECT_TRUE(res.GetText(LineKey(1 | 0x200), true).empty());
    EXPECT_EQ(std::string(res.GetText(LineKey(1 | 0x200), false)), "english"); // best: 100, earliest

    res.mFlags.Set(LanguageRes::eResolvedLocalData);
    res.mResolvedLocalData = LineLocal(9, "resolved", "R: ");
    for (uint32_t wanted : {0u, kLineEnglish, kLineGerman, 9u, 1u | 0x100u}) {
        EXPECT_EQ(res.FindBestLocalData(LineKey(wanted)), &res.mResolvedLocalData) << wanted;
        EXPECT_EQ(std::string(res.GetPrefix(LineKey(wanted), false)), "R: ");
    }
    EXPECT_EQ(std::string(res.GetText(LineKey(9), true)), "resolved");
    EXPECT_TRUE(res.GetText(LineKey(kLineEnglish), true).empty()); // mLocalData not consulted

    // No element: none, and the same shared empty string for text and prefix.
    LanguageRes empty;
    EXPECT_EQ(empty.FindBestLocalData(LineKey(kLineEnglish)), nullptr);
    const String& text = empty.GetText(LineKey(kLineEnglish), false);
    EXPECT_TRUE(text.empty());
    EXPECT_EQ(&text, &empty.GetPrefix(LineKey(kLineGerman), true));
    EXPECT_EQ(&text, &res.GetText(LineKey(kLineEnglish), true));
}

// ---- records in databases, the cache and the preferences --------------------------------

PropertySet* gLinePrefs = nullptr;
PropertySet* LinePrefs() { return gLinePrefs; }

// Names a dialog graph per database.
struct LineSeam : LanguageDialogSeam {
    bool FindByLangDB(LanguageDB* db, HandleBase& out) override {
        auto it = mGraphs.find(db);
        if (it == mGraphs.end()) return false;
        out = Handle<Dlg>(ResourceAddress(it->second.c_str()));
        return true;
    }
    std::map<LanguageDB*, std::string> mGraphs;
};

// The acting-command parser as far as silence goes: "silent" or "silent <length>"; every
// call is recorded.
struct LineParserCall {
    std::string command;
    std::string actor;
};
std::vector<LineParserCall> gLineParserCalls;

LanguageSilentCommand LineFakeParser(const String& command, const String& actor) {
    gLineParserCalls.push_back({command, actor});
    LanguageSilentCommand out;
    const std::string c(command);
    if (c.rfind("silent", 0) != 0) return out;
    out.mbSilent = true;
    if (c.size() > 7) {
        out.mbHasLineLength = true;
        out.mLineLength = std::strtof(c.substr(7).c_str(), nullptr);  // as the parser reads it: 1e40 is inf
    }
    return out;
}

class LanguageResLine : public SceneFixture {
protected:
    void SetUp() override {
        mLiveRecords = HandleObjectInfo::GetLiveRecordCount();
        SceneFixture::SetUp();
        gLinePrefs = &mPrefs;
        ResourcePreferences::SetGetter(&LinePrefs);
        mPrefs.SetKeyValue(Symbol(kGameLanguageKey), String("english"), true);
        LanguageDB::ClearResNameSetFilled();
        SetLanguageDialogSeam(&mSeam);
        gLineParserCalls.clear();
        SetLanguageSilentCommandParser(&LineFakeParser);
    }
    void TearDown() override {
        SetLanguageSilentCommandParser(nullptr);
        SetLanguageResPlaybackSlot(nullptr);
        SetLanguageDialogSeam(nullptr);
        SceneFixture::TearDown();
        mDBs.clear();
        ResourcePreferences::SetGetter(nullptr);
        gLinePrefs = nullptr;
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(LanguageDB::GetList().GetCount(), 0);
        EXPECT_EQ(HandleObjectInfo::GetLiveRecordCount(), mLiveRecords); // every cache record gone
    }

    LanguageDB* DB(int32_t id) {
        mDBs.push_back(std::make_unique<LanguageDB>());
        mDBs.back()->miUniqueID = id;
        return mDBs.back().get();
    }
    void Drop(LanguageDB* db) {
        std::erase_if(mDBs, [db](const std::unique_ptr<LanguageDB>& p) { return p.get() == db; });
    }
    // A record of database db's local id; language 0: no text.
    static LanguageRes* Add(LanguageDB* db, uint32_t local, uint32_t language, const char* text = "text",
                            const char* name = "", uint32_t alias = 0) {
        const uint32_t id = MakeLanguageResID(0, uint32_t(db->miUniqueID), local);
        LanguageRes& res = db->mLanguageResources[MetaULong{id}];
        res.mID = id;
        res.mIDAlias = alias;
        res.mResName = Symbol(name);
        if (language) res.mLocalData.PushBack(LineLocal(language, text));
        return &res;
    }
    Handle<Dlg> Graph(const char* name) {
        mGame->Put(name, StoredEmptyDlg());
        return Handle<Dlg>(ResourceAddress(name));
    }

    PropertySet mPrefs;
    LineSeam mSeam;
    std::vector<std::unique_ptr<LanguageDB>> mDBs;
    int32_t mLiveRecords = 0;
};

bool LineHeldIsGivenBack(HandleObjectInfo* record) {
    return !record->HasFlags(HandleObjectInfo::KeepLoaded | HandleObjectInfo::Loaded | HandleObjectInfo::LoadFailed) &&
           record->HasFlags(HandleObjectInfo::LoadOnDemand) && record->GetObject() == nullptr;
}

// ---- handles --------------------------------------------------------------------------

TEST_F(LanguageResLine, AnimationAndVoiceHandlesFromTheRecordOrItsNumber) {
    LanguageRes res;
    res.mID = 77;
    res.mIDAlias = 77;
    EXPECT_EQ(res.GetAnimation().GetObjectName(), Symbol("77.anm"));
    EXPECT_EQ(res.GetAnimation().GetObjectClass(), GetMetaClassDescription<Animation>());
    EXPECT_EQ(res.GetVoiceData(false).GetObjectName(), Symbol("77.wav"));
    EXPECT_EQ(res.GetVoiceData(false).GetObjectClass(), GetMetaClassDescription<SoundData>());
    res.mIDAlias = 90;
    EXPECT_EQ(res.GetAnimation().GetObjectName(), Symbol("90.anm"));
    EXPECT_EQ(res.GetVoiceData(false).GetObjectName(), Symbol("90.wav"));
    res.mIDAlias = 0;
    EXPECT_EQ(res.GetAnimation().GetObjectName(), Symbol("77.anm"));
    EXPECT_FALSE(res.GetAnimation().GetHandleObjectInfo()->HasFlags(HandleObjectInfo::Loaded | HandleObjectInfo::LoadFailed));

    // "must exist": the built name only when the sound is there, and a missing one is not
    // recorded as a failed load.
    EXPECT_TRUE(res.GetVoiceData(true).IsEmpty());
    EXPECT_FALSE(Handle<SoundData>(ResourceAddress(Symbol("77.wav"))).GetHandleObjectInfo()->HasFlags(HandleObjectInfo::LoadFailed));
    mGame->Put("77.wav", {'R', 'I', 'F', 'F'});
    const Handle<SoundData> voice = res.GetVoiceData(true);
    EXPECT_EQ(voice.GetObjectName(), Symbol("77.wav"));
    EXPECT_NE(voice.GetHandleObjectInfo()->GetObject(), nullptr);

    // Handles set on the record win; a set voice is answered even when it does not load.
    res.mhAnimation.SetObject(ResourceAddress("wave.anm"));
    res.mhVoiceData.SetObject(ResourceAddress("gone.wav"));
    EXPECT_EQ(res.GetAnimation().GetHandleObjectInfo(), res.mhAnimation.GetHandleObjectInfo());
    EXPECT_EQ(res.GetVoiceData(true).GetHandleObjectInfo(), res.mhVoiceData.GetHandleObjectInfo());
    res.mFlags.Set(LanguageRes::eNoAnim);
    EXPECT_TRUE(res.GetAnimation().IsEmpty());
}

// ---- lengths --------------------------------------------------------------------------

TEST_F(LanguageResLine, LengthsFromOverrideSilentCommandOrText) {
    const std::string forty(40, 'x');
    struct Case {
        const char* what;
        uint32_t flags;
        float override;
        std::string text; // empty: no local data
        const char* prefix;
        float length;
        float overrideAfter;
        std::vector<std::string> parsed; // the commands the parser was asked, in order
        int reports = 0;                 // "Language" lines about a silent length
    } cases[] = {
        {"8 letters", 0, 0, "12345678", "", 1.0f, 0, {}},
        {"40 letters", 0, 0, forty, "", 3.0f, 0, {}},
        {"no local data", 0, 0, "", "", 1.0f, 0, {}},
        {"silent 2.5", LanguageRes::eIsSilent, 0, "{ silent 2.5 }", "BOB", 2.5f, 2.5f, {"silent 2.5"}},
        {"override 4", LanguageRes::eIsSilent, 4, "{silent 2.5}", "", 4.0f, 4.0f, {}},
        {"length 0", LanguageRes::eIsSilent, 0, "{silent 0}" + forty.substr(10), "", 3.0f, 0, {"silent 0"}},
        {"negative", LanguageRes::eIsSilent, 0, "{silent -1}" + forty.substr(11), "", 3.0f, 0, {"silent -1"}},
        {"not silent", 0, 0, "{silent 2.5}", "", 1.0f, 0, {}},
        {"first silent only", LanguageRes::eIsSilent, 0, "{look at cam}{silent}{silent 2}", "", 2.325f, 0,
         {"look at cam", "silent"}},
        {"after a look", LanguageRes::eIsSilent, 0, "{look at cam} {silent 2}", "MAYA", 2.0f, 2.0f,
         {"look at cam", "silent 2"}},
        // A silent length must end: no number, infinite or past the longest line is none.
        {"infinite", LanguageRes::eIsSilent, 0, "{silent inf}" + forty.substr(12), "", 3.0f, 0, {"silent inf"}, 1},
        {"beyond float", LanguageRes::eIsSilent, 0, "{silent 1e40}" + forty.substr(13), "", 3.0f, 0,
         {"silent 1e40"}, 1},
        {"past an hour", LanguageRes::eIsSilent, 0, "{silent 3601}" + forty.substr(13), "", 3.0f, 0,
         {"silent 3601"}, 1},
        {"an hour", LanguageRes::eIsSilent, 0, "{silent 3600}", "", 3600.0f, 3600.0f, {"silent 3600"}},
    };
    ASSERT_TRUE(CreateEngineConsole(false));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GetEngineConsole()->ClearLines();
        LanguageRes res;
        res.mFlags.mFlags = c.flags;
        res.mLengthOverride = c.override;
        if (!c.text.empty()) res.mLocalData.PushBack(LineLocal(kLineEnglish, c.text.c_str(), c.prefix));
        gLineParserCalls.clear();
        EXPECT_FLOAT_EQ(res.GetLength(LineKey(kLineEnglish)), c.length);
        EXPECT_FLOAT_EQ(res.mLengthOverride, c.overrideAfter);
        std::vector<std::string> parsed;
        for (const LineParserCall& call : gLineParserCalls) {
            parsed.push_back(call.command);
            EXPECT_EQ(call.actor, c.prefix);
        }
        EXPECT_EQ(parsed, c.parsed);
        int reports = 0;
        for (size_t i = 0; i < GetEngineConsole()->GetLineCount(); ++i)
            reports += GetEngineConsole()->GetLine(i).mChannel == "Language";
        EXPECT_EQ(reports, c.reports);
        // A stored length is not parsed for again.
        gLineParserCalls.clear();
        EXPECT_FLOAT_EQ(res.GetLength(LineKey(kLineEnglish)), c.length);
        if (c.overrideAfter > 0) {
            EXPECT_TRUE(gLineParserCalls.empty());
        }
    }

    DestroyEngineConsole();

    // Without the parser a silent record lasts as its text.
    SetLanguageSilentCommandParser(nullptr);
    LanguageRes silent;
    silent.mFlags.Set(LanguageRes::eIsSilent);
    silent.mLocalData.PushBack(LineLocal(kLineEnglish, ("{silent 2.5}" + forty.substr(12)).c_str()));
    EXPECT_FLOAT_EQ(silent.GetLength(LineKey(kLineEnglish)), 3.0f);
    EXPECT_EQ(silent.mLengthOverride, 0.0f);
}

TEST_F(LanguageResLine, TimedTextSettingsAreReadWithParents) {
    PropertySet parent;
    parent.SetKeyValue(Symbol("Timed Text Min Seconds"), 2.0f, true);
    mGame->Put("timed.prop", StreamBytesOf(&parent, GetMetaClassDescription<PropertySet>()));
    ASSERT_TRUE(mPrefs.AddParent(Handle<PropertySet>(ResourceAddress("timed.prop")), false));
    LanguageRes res;
    res.mLocalData.PushBack(LineLocal(kLineEnglish, "12345678"));
    EXPECT_FLOAT_EQ(res.GetTextLength(LineKey(kLineEnglish)), 2.0f); // the parent's minimum
    mPrefs.SetKeyValue(Symbol("Timed Text Seconds Per Letter"), 0.5f, true);
    EXPECT_FLOAT_EQ(res.GetTextLength(LineKey(kLineEnglish)), 4.0f);
    mPrefs.ClearParents();
}

// A voice that loads decides the length unless an override stands.
TEST_F(LanguageResLine, AVoiceThatLoadsGivesTheLength) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
    ASSERT_TRUE(SoundSystem::Initialize());
    mGame->Put("12.wav", soundtest::SoundFileWav(22050)); // one second
    const std::string forty(40, 'z');
    struct Case {
        const char* what;
        uint32_t id;
        uint32_t flags;
        std::string text;
        float length;
    } cases[] = {
        {"voiced", 12, 0, forty, 1.0f},
        {"silent command of length 0", 12, LanguageRes::eIsSilent, "{silent 0}", 1.0f},
        {"silent command of 2.5", 12, LanguageRes::eIsSilent, "{silent 2.5}", 2.5f},
        {"no voice", 13, 0, forty, 3.0f},
    };
    for (const Case& c : cases) {
        LanguageRes res;
        res.mID = c.id;
        res.mFlags.mFlags = c.flags;
        res.mLocalData.PushBack(LineLocal(kLineEnglish, c.text.c_str()));
        EXPECT_NEAR(res.GetLength(LineKey(kLineEnglish)), c.length, 0.001f) << c.what;
        EXPECT_NEAR(res.GetVoiceLength(), c.id == 12 ? 1.0f : 0.0f, 0.001f) << c.what;
    }
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(nullptr);
}

// ---- operations -----------------------------------------------------------------------

float LineOpLength(LanguageRes* res, int* result = nullptr) {
    float length = -1.0f;
    const int r =
        Meta::PerformOperation(res, GetMetaClassDescription<LanguageRes>(), nullptr, MetaOperation_GetLength, &length);
    if (result) *result = r;
    return length;
}

TEST_F(LanguageResLine, ChoreLengthMeasuresTheAliasTargetInTheCurrentLanguage) {
    LanguageDB* db = DB(3);
    const std::string forty(40, 'y');
    LanguageRes* target = Add(db, 2, kLineEnglish, forty.c_str());
    LanguageRes* aliased = Add(db, 1, kLineEnglish, "short", "", target->mID);
    LanguageRes* germanOnly = Add(db, 3, kLineGerman, forty.c_str());
    LanguageRes loose; // in no database
    loose.mID = MakeLanguageResID(0, 40, 1);
    loose.mLocalData.PushBack(LineLocal(kLineEnglish, forty.c_str()));

    struct Case {
        const char* what;
        LanguageRes* res;
        float length;
    } cases[] = {
        {"alias target", aliased, 3.0f},
        {"own text", target, 3.0f},
        {"no text in the current language", germanOnly, 0.0f},
        {"no database", &loose, 0.0f},
    };
    for (const Case& c : cases) {
        int result = 0;
        EXPECT_FLOAT_EQ(LineOpLength(c.res, &result), c.length) << c.what;
        EXPECT_EQ(result, eMetaOp_Succeed) << c.what;
    }
    // The database's current language decides.
    mPrefs.SetKeyValue(Symbol(kGameLanguageKey), String("german"), true);
    EXPECT_FLOAT_EQ(LineOpLength(germanOnly), 3.0f);
}

TEST_F(LanguageResLine, LockingALineLocksTheGraphsOfTheDatabasesHoldingIt) {
    LanguageDB* a = DB(1);
    LanguageDB* b = DB(2);
    LanguageDB* c = DB(3);
    LanguageDB* excluded = DB(4);
    LanguageDB* noGraph = DB(5);
    const uint32_t local = 9;
    LanguageRes* line = Add(a, local, kLineEnglish, "text", "locked_line");
    const uint32_t id = line->mID;
    for (LanguageDB* db : {b, c, excluded, noGraph}) db->mLanguageResources[MetaULong{id}] = *line;
    excluded->mFlags.Set(LanguageDB::kFlagExcluded);
    const Handle<Dlg> ga = Graph("a.dlog");
    const Handle<Dlg> gc = Graph("c.dlog");
    const Handle<Dlg> gx = Graph("x.dlog");
    mSeam.mGraphs = {{a, "a.dlog"}, {b, "missing.dlog"}, {c, "c.dlog"}, {excluded, "x.dlog"}};

    MetaClassDescription* desc = GetMetaClassDescription<LanguageRes>();
    EXPECT_EQ(Meta::PerformOperation(line, desc, nullptr, MetaOperation_Lock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(ga.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(gc.GetHandleObjectInfo()->GetLockCount(), 1);
    EXPECT_EQ(gx.GetHandleObjectInfo()->GetLockCount(), 0); // excluded databases are skipped
    const Handle<Dlg> missing(ResourceAddress("missing.dlog"));
    EXPECT_EQ(missing.GetHandleObjectInfo()->GetLockCount(), 0);

    // Locking the "lang" resource's cache record locks them through the record.
    Handle<LanguageRes> held(ResourceAddress(Symbol("locked_line")));
    ASSERT_EQ(held.GetObject(), line);
    held.GetHandleObjectInfo()->ModifyLockCount(1);
    EXPECT_EQ(ga.GetHandleObjectInfo()->GetLockCount(), 2);
    held.GetHandleObjectInfo()->ModifyLockCount(-1);
    EXPECT_EQ(Meta::PerformOperation(line, desc, nullptr, MetaOperation_Unlock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(ga.GetHandleObjectInfo()->GetLockCount(), 0);
    EXPECT_EQ(gc.GetHandleObjectInfo()->GetLockCount(), 0);
}

int gLinePlaybackCalls = 0;
void* gLinePlaybackObject = nullptr;
int LineFakePlayback(void* obj, MetaClassDescription*, MetaMemberDescription*, void*) {
    ++gLinePlaybackCalls;
    gLinePlaybackObject = obj;
    return eMetaOp_Fail; // passed on as it is
}

TEST_F(LanguageResLine, ScriptLocksAnswerDoneAndChoreOperationsWaitForPlayback) {
    LanguageDB* db = DB(1);
    LanguageRes* line = Add(db, 1, kLineEnglish, "text", "line");
    const LanguageRes before = *line;
    MetaClassDescription* desc = GetMetaClassDescription<LanguageRes>();
    const int forwarded[] = {MetaOperation_SetupChoreResource, MetaOperation_AddToChore,
                             MetaOperation_LoadDependantResources};
    for (int op : {int(MetaOperation_ScriptLock), int(MetaOperation_ScriptUnlock), forwarded[0], forwarded[1], forwarded[2]})
        EXPECT_EQ(Meta::PerformOperation(line, desc, nullptr, op, nullptr), eMetaOp_Succeed) << op;
    EXPECT_EQ(line->mLocalData.GetSize(), 1);
    EXPECT_EQ(line->mFlags.mFlags, before.mFlags.mFlags);

    // With line playback installed the chore operations are its own.
    LanguageResPlaybackSlot slot;
    slot.mpSetupChoreResource = slot.mpAddToChore = slot.mpLoadDependantResources = &LineFakePlayback;
    SetLanguageResPlaybackSlot(&slot);
    gLinePlaybackCalls = 0;
    for (int op : forwarded) {
        gLinePlaybackObject = nullptr;
        EXPECT_EQ(Meta::PerformOperation(line, desc, nullptr, op, nullptr), eMetaOp_Fail) << op;
        EXPECT_EQ(gLinePlaybackObject, line);
    }
    EXPECT_EQ(gLinePlaybackCalls, 3);
    EXPECT_EQ(Meta::PerformOperation(line, desc, nullptr, MetaOperation_ScriptLock, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(gLinePlaybackCalls, 3);
}

TEST_F(LanguageResLine, TheObjectCrcIsTheDefaultMemberByMemberOne) {
    LanguageDB* db = DB(1);
    LanguageRes* line = Add(db, 1, kLineEnglish, "text", "line", 5);
    MetaClassDescription* desc = GetMetaClassDescription<LanguageRes>();
    auto crc = [&](bool installed) {
        MetaObjectCrcArgs args;
        if (installed) Meta::PerformOperation(line, desc, nullptr, MetaOperation_ObjectCrc, &args);
        else Meta::MetaOperation_ObjectCrc(line, desc, nullptr, &args);
        return args.mCrc;
    };
    const uint32_t first = crc(true);
    EXPECT_EQ(first, crc(false));
    line->mIDAlias = 6;
    EXPECT_NE(crc(true), first);
    EXPECT_EQ(crc(true), crc(false));
}

// ---- the cache record holding a record ------------------------------------------------

TEST_F(LanguageResLine, TheHoldingCacheRecordIsKeptLoadedAndGivenBackWhenTheRecordGoes) {
    for (const char* how : {"erase", "clear"}) {
        SCOPED_TRACE(how);
        const std::string name = std::string("held_") + how;
        LanguageDB* first = DB(1);
        LanguageRes* line = Add(first, 1, kLineEnglish, "text", name.c_str());
        Handle<LanguageRes> h(ResourceAddress(Symbol(name.c_str())));
        ASSERT_EQ(h.GetObject(), line);
        HandleObjectInfo* record = h.GetHandleObjectInfo();
        EXPECT_EQ(line->GetHeldResource(), record);
        EXPECT_TRUE(record->HasFlags(HandleObjectInfo::KeepLoaded));
        mCache->Flush();
        EXPECT_EQ(h.GetHandleObjectInfo()->GetObject(), line); // kept through a flush

        if (std::string(how) == "erase") first->mLanguageResources.erase(MetaULong{line->mID});
        else first->Clear();
        EXPECT_TRUE(LineHeldIsGivenBack(record));
        // The handle searches again by name.
        LanguageDB* second = DB(2);
        LanguageRes* again = Add(second, 4, kLineEnglish, "text", name.c_str());
        EXPECT_EQ(h.GetObject(), again);
        EXPECT_EQ(again->GetHeldResource(), record);
        Drop(first);
        Drop(second);
        EXPECT_TRUE(LineHeldIsGivenBack(record));
    }
}

TEST_F(LanguageResLine, AttachingReplacesTheEarlierReference) {
    LanguageDB* db = DB(1);
    LanguageRes* line = Add(db, 1, kLineEnglish, "text", "attached");
    Handle<LanguageRes> h(ResourceAddress(Symbol("attached")));
    ASSERT_EQ(h.GetObject(), line);
    HandleObjectInfo* first = h.GetHandleObjectInfo();
    // A second cache record takes the same record: the first, which still holds it, is
    // given back.
    Handle<LanguageRes> other(ResourceAddress(Symbol("attached"), kAddressCache));
    HandleObjectInfo* second = other.GetHandleObjectInfo();
    ASSERT_NE(second, first);
    second->SetObject(line);
    EXPECT_EQ(line->GetHeldResource(), second);
    EXPECT_TRUE(second->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_TRUE(LineHeldIsGivenBack(first));
    // Through the operation: the reference moves, and the record that held it is given back.
    EXPECT_EQ(Meta::PerformOperation(line, GetMetaClassDescription<LanguageRes>(), nullptr,
                                     MetaOperation_AttachToHandle, first),
              eMetaOp_Succeed);
    EXPECT_EQ(line->GetHeldResource(), first);
    EXPECT_TRUE(first->HasFlags(HandleObjectInfo::KeepLoaded));
    EXPECT_TRUE(LineHeldIsGivenBack(second));
    // Assigning another record's content gives the held record back.
    *line = LanguageRes();
    EXPECT_EQ(line->GetHeldResource(), nullptr);
    EXPECT_TRUE(LineHeldIsGivenBack(first));
}

// Shutdown in either order, with and without a copied database sharing the reference: no
// write reaches a freed cache record (the sanitizer build checks) and none is left behind.
TEST_F(LanguageResLine, ShutdownInEitherOrderLeavesNothingBehind) {
    for (bool databasesFirst : {true, false}) {
        for (bool copied : {false, true}) {
            SCOPED_TRACE(std::string(databasesFirst ? "databases first" : "cache first") + (copied ? ", copied" : ""));
            if (!mCache) SceneFixture::SetUp();
            LanguageDB* db = DB(1);
            LanguageRes* line = Add(db, 1, kLineEnglish, "text", "shut_line");
            auto h = std::make_unique<Handle<LanguageRes>>(ResourceAddress(Symbol("shut_line")));
            ASSERT_EQ(h->GetObject(), line);
            if (copied) {
                mDBs.push_back(std::make_unique<LanguageDB>(*db));
                EXPECT_EQ(mDBs.back()->FindResByID(line->mID)->GetHeldResource(), line->GetHeldResource());
            }
            if (databasesFirst) {
                mDBs.clear();
                h.reset();
                ShutDownCache();
            } else {
                ShutDownCache();
                h.reset(); // the cache record now lives on through the records alone
                mDBs.clear();
            }
            test::TearDownResourceRuntime(mCache);
            EXPECT_EQ(HandleObjectInfo::GetLiveRecordCount(), mLiveRecords);
        }
    }
    SceneFixture::SetUp();
}

} // namespace
