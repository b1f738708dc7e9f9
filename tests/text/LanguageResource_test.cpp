// Older lines and their databases: a line's handles, length and copies, the "langres"
// operations and load, the "langdb" stored form (by hand, round trip, damaged files), the
// current database and its switch, the lookups, and the proxies that cache a line.
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <string>
#include <vector>

#include "Platform/Audio/AudioClock.h"
#include "Platform/Audio/AudioSystem.h"
#include "Platform/ThreadLocale.h"
#include "audio/SoundSystem.h"
#include "audio/support/SoundFileLocation.h"
#include "core/ConsoleBase.h"
#include "core/EngineConsole.h"
#include "meta/Meta.h"
#include "meta/support/ByteBuilder.h"
#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePatchSet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "text/CurrentLanguageDatabase.h"
#include "text/LanguageResSlots.h"
#include "text/LanguageResource.h"
#include "text/LanguageResourceProxy.h"
#include "text/Languages.h"

using namespace scenetest;

namespace {

MetaClassDescription* OlderLineClass() { return GetMetaClassDescription<LanguageResource>(); }
MetaClassDescription* OlderDatabaseClass() { return GetMetaClassDescription<LanguageDatabase>(); }

// The acting-command parser as far as silence goes: "silent" or "silent <length>"; counts
// its calls.
int gOlderLineParses = 0;
LanguageSilentCommand OlderLineParser(const String& command, const String&) {
    ++gOlderLineParses;
    LanguageSilentCommand out;
    const std::string c(command);
    if (c.rfind("silent", 0) != 0) return out;
    out.mbSilent = true;
    if (c.size() > 7) {
        out.mbHasLineLength = true;
        out.mLineLength = std::stof(c.substr(7));
    }
    return out;
}

PropertySet* gOlderLinePrefs = nullptr;
PropertySet* OlderLinePrefs() { return gOlderLinePrefs; }

// A line as a reader leaves it: named "<id>.langres".
LanguageResource OlderLine(int32_t id, const char* text = "", const char* prefix = "") {
    LanguageResource line;
    line.mId = id;
    line.mText = text;
    line.mPrefix = prefix;
    line.NoteSerialized();
    return line;
}

LanguageResource& OlderAdd(LanguageDatabase& db, int32_t key, const char* text = "") {
    return db.mLanguageResources[key] = OlderLine(key, text);
}

std::string OlderConsoleText() {
    std::string all;
    if (ConsoleBase* console = GetEngineConsole())
        for (size_t i = 0; i < console->GetLineCount(); ++i) all += std::string(console->GetLine(i).mText) + "\n";
    return all;
}

std::string OlderProcessCtype() {
    const char* name = std::setlocale(LC_CTYPE, nullptr);
    return name ? name : "";
}

class OlderLanguage : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gOlderLinePrefs = &mPrefs;
        ResourcePreferences::SetGetter(&OlderLinePrefs);
        gOlderLineParses = 0;
        SetLanguageSilentCommandParser(&OlderLineParser);
        ASSERT_TRUE(CreateEngineConsole(false));
    }
    void TearDown() override {
        DestroyEngineConsole();
        SetLanguageSilentCommandParser(nullptr);
        SetLanguageResPlaybackSlot(nullptr);
        ReleaseCurrentLanguageDatabase();
        plat::ResetThreadCharacterClasses();
        SceneFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        gOlderLinePrefs = nullptr;
        PropertySet::ProcessPendingChanges();
    }

    // A database of the given lines (id: text) stored as name.
    LanguageDatabase PutDatabase(const char* name, std::vector<std::pair<int32_t, const char*>> lines) {
        LanguageDatabase db;
        db.mName = name;
        for (const auto& [id, text] : lines) OlderAdd(db, id, text);
        mGame->Put(name, StreamBytesOf(&db, OlderDatabaseClass()));
        return db;
    }
    String GameLanguage() {
        String value;
        mPrefs.GetKeyValue(Symbol(kGameLanguageKey), value, true);
        return value;
    }

    PropertySet mPrefs;
};

// ---- a line ---------------------------------------------------------------------------

TEST_F(OlderLanguage, HandlesComeFromTheLineOrItsSignedId) {
    LanguageResource line = OlderLine(-5);
    EXPECT_EQ(line.GetResourceName(), Symbol("-5.langres"));
    EXPECT_EQ(line.GetAnimation().GetObjectName(), Symbol("-5.anm")); // whether or not it exists
    EXPECT_EQ(line.GetAnimation().GetObjectClass(), GetMetaClassDescription<Animation>());
    // The voice only when it loads; a missing one is not recorded as a failed load.
    EXPECT_TRUE(line.GetVoiceData().IsEmpty());
    EXPECT_FALSE(Handle<SoundData>(ResourceAddress("-5.wav")).GetHandleObjectInfo()->HasFlags(HandleObjectInfo::LoadFailed));
    mGame->Put("-5.wav", {'R', 'I', 'F', 'F'});
    EXPECT_EQ(line.GetVoiceData().GetObjectName(), Symbol("-5.wav"));

    // Handles set on the line win, loaded or not; mbNoAnim empties the animation only.
    line.mhAnimation.SetObject(ResourceAddress("wave.anm"));
    line.mhVoiceData.SetObject(ResourceAddress("gone.wav"));
    EXPECT_EQ(line.GetAnimation().GetObjectName(), Symbol("wave.anm"));
    EXPECT_EQ(line.GetVoiceData().GetObjectName(), Symbol("gone.wav"));
    line.mbNoAnim = true;
    EXPECT_TRUE(line.GetAnimation().IsEmpty());
    EXPECT_EQ(line.GetVoiceData().GetObjectName(), Symbol("gone.wav"));
}

TEST_F(OlderLanguage, SilentLengthIsParsedOnceAndAgainAfterSetAnimationOrARead) {
    const std::string forty(40, 'x');
    struct Case {
        const char* what;
        bool silent;
        std::string text;
        float length;
        int parses; // parser calls of the first GetLength
    } cases[] = {
        {"silent 3", true, "Hm. {silent 3}", 3.0f, 1},
        {"after a look", true, "{look} {silent 2.5}", 2.5f, 2},
        {"first silent command only", true, "{silent}{silent 2}" + forty, 3.0f + 18 * 0.075f, 1},
        {"length 0 lasts as the text", true, "{silent 0}" + forty.substr(10), 3.0f, 1},
        {"not flagged silent", false, "{silent 3}", 1.0f, 0},
        {"no command", true, forty, 3.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LanguageResource line = OlderLine(7, c.text.c_str());
        if (c.silent) line.mFlags.Set(LanguageResource::eIsSilent);
        gOlderLineParses = 0;
        EXPECT_FLOAT_EQ(line.GetLength(), c.length);
        EXPECT_EQ(gOlderLineParses, c.parses);
        EXPECT_FLOAT_EQ(line.GetLength(), c.length);
        EXPECT_EQ(gOlderLineParses, c.parses); // not parsed again
        line.SetAnimation(Handle<Animation>(ResourceAddress("x.anm")));
        EXPECT_FLOAT_EQ(line.GetLength(), c.length);
        EXPECT_EQ(gOlderLineParses, 2 * c.parses);
        line.NoteSerialized();
        EXPECT_FLOAT_EQ(line.GetLength(), c.length);
        EXPECT_EQ(gOlderLineParses, 3 * c.parses);
    }

    // A read of the line searches its text again, and finds a changed text.
    LanguageDatabase db;
    LanguageResource& line = OlderAdd(db, 4, "{silent 3}");
    line.mFlags.Set(LanguageResource::eIsSilent);
    EXPECT_FLOAT_EQ(line.GetLength(), 3.0f);
    line.mText = "{silent 4}";
    EXPECT_FLOAT_EQ(line.GetLength(), 3.0f); // cached
    LanguageDatabase back;
    ASSERT_EQ(ReadStream(&back, OlderDatabaseClass(), StreamBytesOf(&db, OlderDatabaseClass())), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(back.FindResource(4)->GetLength(), 4.0f);
    EXPECT_FLOAT_EQ(line.GetLength(), 4.0f); // writing counts as well
}

TEST_F(OlderLanguage, AVoiceThatLoadsLastsUnlessASilentLengthStands) {
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(&soundtest::SoundSilentOutput);
    ASSERT_TRUE(SoundSystem::Initialize());
    mGame->Put("12.wav", soundtest::SoundFileWav(22050)); // one second
    const std::string forty(40, 'z');
    struct Case {
        const char* what;
        int32_t id;
        bool silent;
        std::string text;
        float length;
    } cases[] = {
        {"voiced", 12, false, forty, 1.0f},
        {"silent without a positive command", 12, true, "{silent 0}" + forty, 1.0f},
        {"silent 2.5", 12, true, "{silent 2.5}", 2.5f},
        {"no voice", 13, false, forty, 3.0f},
    };
    for (const Case& c : cases) {
        LanguageResource line = OlderLine(c.id, c.text.c_str());
        if (c.silent) line.mFlags.Set(LanguageResource::eIsSilent);
        EXPECT_NEAR(line.GetLength(), c.length, 0.001f) << c.what;
        EXPECT_NEAR(line.GetVoiceLength(), c.id == 12 ? 1.0f : 0.0f, 0.001f) << c.what;
    }
    SoundSystem::ResetForTest();
    SoundSystem::SetSetupForTest(nullptr);
}

TEST_F(OlderLanguage, ACopyTakesEveryFieldButTheLipsyncAnimation) {
    LanguageResource line = OlderLine(9, "Hello", "GUY");
    line.mhAnimation.SetObject(ResourceAddress("talk.anm"));
    line.mhVoiceData.SetObject(ResourceAddress("talk.wav"));
    line.mShared = true;
    line.mAllowSharing = false;
    line.mbNoAnim = true;
    line.mFlags.mFlags = LanguageResource::eHideSubtitles | LanguageResource::eIsVoiced;
    line.mpLipsyncAnimation = new Animation; // the line owns it: deleted with it

    LanguageResource copy(line);
    LanguageResource assigned = OlderLine(1);
    assigned.mpLipsyncAnimation = new Animation;
    assigned = line;
    for (LanguageResource* c : {&copy, &assigned}) {
        EXPECT_EQ(c->mId, 9);
        EXPECT_EQ(c->GetText(), "Hello");
        EXPECT_EQ(c->GetPrefix(), "GUY");
        EXPECT_EQ(c->mhAnimation.GetObjectName(), Symbol("talk.anm"));
        EXPECT_EQ(c->mhVoiceData.GetObjectName(), Symbol("talk.wav"));
        EXPECT_TRUE(c->IsShared());
        EXPECT_FALSE(c->AllowsSharing());
        EXPECT_TRUE(c->mbNoAnim);
        EXPECT_EQ(c->mFlags.mFlags, line.mFlags.mFlags);
        EXPECT_EQ(c->GetResourceName(), Symbol("9.langres"));
        EXPECT_TRUE(Equivalent(*c, line));
    }
    EXPECT_EQ(copy.mpLipsyncAnimation, nullptr);
    EXPECT_NE(assigned.mpLipsyncAnimation, nullptr); // its own stays with it
}

std::vector<int> OlderOperationsOf(MetaClassDescription* d) {
    std::vector<int> out;
    for (MetaOperationDescription* op = d->mpFirstOperation; op; op = op->mpNext) out.push_back(op->mId);
    std::sort(out.begin(), out.end()); // lookups reorder the list
    return out;
}

TEST(OlderLanguageDescriptions, MembersFlagNamesAndOperations) {
    // Attach (0) lets a line give its cache record back before it goes.
    EXPECT_EQ(OlderOperationsOf(OlderLineClass()), (std::vector<int>{0, 2, 3, 11, 18, 19, 20, 25}));
    EXPECT_EQ(OlderOperationsOf(OlderDatabaseClass()), (std::vector<int>{16, 20}));
    EXPECT_STREQ(OlderLineClass()->GetExtension(), "langres");
    EXPECT_STREQ(OlderDatabaseClass()->GetExtension(), "langdb");
    EXPECT_EQ(OlderLineClass()->NewObject(), nullptr); // lines live in their database only

    std::vector<std::pair<std::string, std::string>> members;
    MetaMemberDescription* flags = nullptr;
    for (MetaMemberDescription* m = OlderLineClass()->GetFirstMember(); m; m = m->mpNextMember) {
        members.emplace_back(m->mpName, std::string(m->GetMemberClassDescription()->GetTypeName()));
        if (std::string(m->mpName) == "mFlags") flags = m;
    }
    EXPECT_EQ(members, (std::vector<std::pair<std::string, std::string>>{
                           {"mId", "int"}, {"mPrefix", "String"}, {"mText", "String"},
                           {"mhAnimation", "Handle<Animation>"}, {"mhVoiceData", "Handle<SoundData>"},
                           {"mShared", "bool"}, {"mAllowSharing", "bool"}, {"mbNoAnim", "bool"},
                           {"mpLipsyncAnimation", "Ptr<PtrBase>"}, {"mFlags", "Flags"}}));
    ASSERT_NE(flags, nullptr);
    std::vector<std::pair<std::string, uint32_t>> names;
    for (MetaFlagDescription* f = flags->mpFlagDescriptions; f; f = f->mpNext) names.emplace_back(f->mpFlagName, f->mFlagValue);
    EXPECT_EQ(names, (std::vector<std::pair<std::string, uint32_t>>{
                         {"Synthesized", 1}, {"Lipsync ignore text", 2}, {"Hide Subtitles", 4}, {"Is Voiced", 8}, {"Is Silent", 16}}));
    std::vector<std::string> dbMembers;
    for (MetaMemberDescription* m = OlderDatabaseClass()->GetFirstMember(); m; m = m->mpNextMember)
        dbMembers.push_back(m->mpName);
    EXPECT_EQ(dbMembers, (std::vector<std::string>{"mLanguageResources", "mName"}));
}

// Records what the playback slot was handed.
struct OlderPlaybackCall {
    void* obj = nullptr;
    MetaClassDescription* desc = nullptr;
    void* arg = nullptr;
};
OlderPlaybackCall gOlderPlaybackCall;
int OlderPlaybackAdd(void* obj, MetaClassDescription* desc, MetaMemberDescription*, void* arg) {
    gOlderPlaybackCall = {obj, desc, arg};
    return 2;
}

TEST_F(OlderLanguage, LengthAndChoreOperationsAnswerForTheLine) {
    LanguageResource line = OlderLine(3, std::string(40, 'q').c_str());
    float length = -1.0f;
    EXPECT_EQ(Meta::PerformOperation(&line, OlderLineClass(), nullptr, MetaOperation_GetLength, &length), eMetaOp_Succeed);
    EXPECT_FLOAT_EQ(length, 3.0f);
    for (int op : {MetaOperation_ScriptLock, MetaOperation_ScriptUnlock, MetaOperation_SetupChoreResource})
        EXPECT_EQ(Meta::PerformOperation(&line, OlderLineClass(), nullptr, op, nullptr), eMetaOp_Succeed) << op;

    // Adding to a chore: nothing until line playback fills the slot, then its answer.
    int context = 0;
    EXPECT_EQ(Meta::PerformOperation(&line, OlderLineClass(), nullptr, MetaOperation_AddToChore, &context), eMetaOp_Succeed);
    LanguageResPlaybackSlot slot;
    SetLanguageResPlaybackSlot(&slot);
    EXPECT_EQ(Meta::PerformOperation(&line, OlderLineClass(), nullptr, MetaOperation_AddToChore, &context), eMetaOp_Succeed);
    slot.mpAddOlderLineToChore = &OlderPlaybackAdd;
    EXPECT_EQ(Meta::PerformOperation(&line, OlderLineClass(), nullptr, MetaOperation_AddToChore, &context), 2);
    EXPECT_EQ(gOlderPlaybackCall.obj, &line);
    EXPECT_EQ(gOlderPlaybackCall.desc, OlderLineClass());
    EXPECT_EQ(gOlderPlaybackCall.arg, &context);
}

// ---- the stored form ------------------------------------------------------------------

TEST_F(OlderLanguage, StoredBytesFollowTheMemberLayout) {
    LanguageDatabase empty;
    empty.mName = "none.langdb";
    ByteBuilder count0, name;
    count0.U32(0);
    name.Str("none.langdb");
    ByteBuilder expected;
    expected.Block(count0).Block(name);
    EXPECT_EQ(MainSectionOf(&empty, OlderDatabaseClass()), expected.Get());

    LanguageDatabase db;
    db.mName = "one.langdb";
    LanguageResource& line = OlderAdd(db, -2, "Hi");
    line.mPrefix = "GUY";
    line.mhAnimation.SetObject(ResourceAddress("hi.anm"));
    line.mShared = true;
    line.mFlags.mFlags = LanguageResource::eIsSilent | LanguageResource::eSynthesized;
    ByteBuilder prefix, text, animation, voice, lines, dbName;
    prefix.Str("GUY");
    text.Str("Hi");
    animation.Sym("hi.anm");
    voice.U64(0);
    lines.U32(1).U32(uint32_t(-2)).U32(uint32_t(-2)).Block(prefix).Block(text).Block(animation).Block(voice);
    lines.Chars("110").U32(17);
    dbName.Str("one.langdb");
    ByteBuilder one;
    one.Block(lines).Block(dbName);
    EXPECT_EQ(MainSectionOf(&db, OlderDatabaseClass()), one.Get());
}

TEST_F(OlderLanguage, ADatabaseRoundTripsEveryLineUnderItsKey) {
    LanguageDatabase db;
    db.mName = "english.langdb";
    OlderAdd(db, -5, "minus five").mbNoAnim = true;
    LanguageResource& twelve = OlderAdd(db, 12, "twelve");
    twelve.mhAnimation.SetObject(ResourceAddress("talk.anm"));
    twelve.mhVoiceData.SetObject(ResourceAddress("talk.wav"));
    twelve.mAllowSharing = false;
    twelve.mFlags.mFlags = LanguageResource::eIsVoiced;
    OlderAdd(db, 3, "three").mPrefix = "MAYA";
    db.mReserved0 = 7; // never stored

    for (bool json : {false, true}) {
        SCOPED_TRACE(json ? "json" : "binary");
        LanguageDatabase back;
        if (json) JsonRoundTrip(&db, &back, OlderDatabaseClass());
        else ASSERT_EQ(ReadStream(&back, OlderDatabaseClass(), StreamBytesOf(&db, OlderDatabaseClass())), eMetaOp_Succeed);
        EXPECT_EQ(back.mName, "english.langdb");
        EXPECT_EQ(back.mReserved0, 0u);
        ASSERT_EQ(back.mLanguageResources.size(), 3u);
        for (auto& [key, line] : back.mLanguageResources) {
            EXPECT_EQ(line.mId, key);
            EXPECT_EQ(line.GetResourceName(), Symbol(std::string_view(std::to_string(key) + ".langres")));
            EXPECT_TRUE(Equivalent(line, *db.FindResource(key))) << key;
        }
        EXPECT_TRUE(Equivalent(back, db));
    }
}

TEST_F(OlderLanguage, TwoDatabasesAreEqualOnlyWithEqualSizesKeysAndLines) {
    LanguageDatabase base;
    OlderAdd(base, 1, "a");
    OlderAdd(base, 2, "b");
    struct Case {
        const char* what;
        void (*change)(LanguageDatabase&);
        bool equal;
    } cases[] = {
        {"same", [](LanguageDatabase&) {}, true},
        {"a line more", [](LanguageDatabase& d) { OlderAdd(d, 3, "c"); }, false},
        {"a line fewer", [](LanguageDatabase& d) { d.mLanguageResources.erase(2); }, false},
        {"another key", [](LanguageDatabase& d) { d.mLanguageResources.erase(2); d.mLanguageResources[5] = OlderLine(2, "b"); }, false},
        {"another text", [](LanguageDatabase& d) { d.FindResource(2)->mText = "B"; }, false},
        {"another flag", [](LanguageDatabase& d) { d.FindResource(1)->mFlags.mFlags = 4; }, false},
        {"another voice", [](LanguageDatabase& d) { d.FindResource(1)->mhVoiceData.SetObject(ResourceAddress("v.wav")); }, false},
        {"a lipsync animation", [](LanguageDatabase& d) { d.FindResource(1)->mpLipsyncAnimation = new Animation; }, true},
    };
    for (const Case& c : cases) {
        LanguageDatabase other(base);
        c.change(other);
        EXPECT_EQ(Equivalent(other.mLanguageResources, base.mLanguageResources), c.equal) << c.what;
        EXPECT_EQ(Equivalent(base.mLanguageResources, other.mLanguageResources), c.equal) << c.what;
    }
}

TEST_F(OlderLanguage, ADamagedDatabaseIsRefusedWithTheLoadReport) {
    LanguageDatabase db;
    db.mName = "bad.langdb";
    OlderAdd(db, 1, "one");
    OlderAdd(db, 2, "two");
    const std::vector<uint8_t> whole = StreamBytesOf(&db, OlderDatabaseClass());
    std::vector<uint8_t> cut(whole.begin(), whole.end() - 9);
    // A count claiming millions of lines, in bytes that hold two.
    std::vector<uint8_t> millions = whole;
    const std::vector<uint8_t> section = MainSectionOf(&db, OlderDatabaseClass());
    const size_t at = millions.size() - section.size() + 4; // the count after the block size
    millions[at] = 0x40;
    millions[at + 1] = 0x42;
    millions[at + 2] = 0x0F;
    for (const auto& [name, bytes] : {std::pair<const char*, std::vector<uint8_t>>{"cut.langdb", cut},
                                      std::pair<const char*, std::vector<uint8_t>>{"millions.langdb", millions}}) {
        mGame->Put(name, bytes);
        Handle<LanguageDatabase> h{ResourceAddress(name)};
        EXPECT_EQ(h.GetObject(), nullptr) << name;
        EXPECT_NE(OlderConsoleText().find(std::string("Failed to load resource ") + name), std::string::npos)
            << OlderConsoleText();
    }
}

// ---- "<id>.langres" -----------------------------------------------------------------

TEST_F(OlderLanguage, ALineLoadsFromTheCurrentDatabaseWhichKeepsOwningIt) {
    PutDatabase("english.langdb", {{12, "twelve"}, {13, "thirteen"}});

    // No current database: the load fails with the generic report.
    Handle<LanguageResource> early(ResourceAddress("12.langres"));
    EXPECT_EQ(early.GetObject(), nullptr);
    EXPECT_NE(OlderConsoleText().find("Load failed: 12.langres"), std::string::npos) << OlderConsoleText();
    early.Clear();
    mCache->ResetFailedRecords();

    SetGameLanguageDatabase("english.langdb");
    LanguageDatabase* db = GetCurrentLanguageDatabase().GetObject();
    ASSERT_NE(db, nullptr);
    Handle<LanguageResource> twelve(ResourceAddress("12.langres"));
    EXPECT_EQ(twelve.GetObject(), db->FindResource(12));
    Handle<LanguageResource> missing(ResourceAddress("14.langres"));
    EXPECT_EQ(missing.GetObject(), nullptr);
    EXPECT_NE(OlderConsoleText().find("Load failed: 14.langres"), std::string::npos);

    // A line assigned over gives its cache record back; the next use loads the new content.
    Handle<LanguageResource> thirteen(ResourceAddress("13.langres"));
    ASSERT_EQ(thirteen.GetObject(), db->FindResource(13));
    db->mLanguageResources[13] = OlderLine(13, "thirteen again");
    EXPECT_EQ(thirteen.GetHandleObjectInfo()->GetObject(), nullptr);
    ASSERT_EQ(thirteen.GetObject(), db->FindResource(13));
    EXPECT_EQ(thirteen.GetObject()->GetText(), "thirteen again");

    // The database goes: the line's cache record is given back, never left on a freed line.
    HandleObjectInfo* dbRecord = GetCurrentLanguageDatabase().GetHandleObjectInfo();
    ReleaseCurrentLanguageDatabase();
    ASSERT_TRUE(mCache->UnloadHandleObjectInfo(dbRecord));
    EXPECT_EQ(twelve.GetHandleObjectInfo()->GetObject(), nullptr);
    EXPECT_EQ(twelve.GetObject(), nullptr); // no current database to load it from
}

// ---- the current database -----------------------------------------------------------

TEST_F(OlderLanguage, SwitchingTheDatabaseSetsLocaleLanguageAndKeepLoaded) {
    ResourcePatchSet german;
    german.SetName(Symbol("german"));
    ResourcePatchSet english;
    english.SetName(Symbol("english"));
    for (const char* name : {"english.langdb", "german.langdb", "japanese.langdb", "french.langdb"})
        PutDatabase(name, {{1, name}});
    mGame->Put("bad.langdb", {'M', 'S', 'V', '5'});
    const std::string process = OlderProcessCtype();

    struct Case {
        const char* name;
        bool loads;
        const char* locale;   // after the switch
        const char* language; // "Game Language" after the switch
    } cases[] = {
        {"english.langdb", true, "english", "english"},
        {"GERMAN.langdb", true, "german", "german"},
        {"german.langdb", true, "german", "german"}, // the same database: nothing happens
        {"japanese.langdb", true, "english", "english"},
        {"missing.langdb", false, "english", "english"},
        {"missing.langdb", false, "english", "english"},
        {"German.langdb", true, "german", "german"},
        {"bad.langdb", false, "german", "german"},
        {"french.langdb", true, "french", "english"}, // no "french" patch set
    };
    HandleObjectInfo* previous = nullptr;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HandleObjectInfo* before = GetCurrentLanguageDatabase().GetHandleObjectInfo();
        const bool same = before && before->GetObjectName() == Symbol(c.name);
        plat::ResetThreadCharacterClasses(); // to see whether the switch sets them
        SetGameLanguageDatabase(c.name);
        Handle<LanguageDatabase> current = GetCurrentLanguageDatabase();
        EXPECT_EQ(current.GetObjectName(), Symbol(c.name)); // kept even when it does not load
        EXPECT_EQ(current.GetObject() != nullptr, c.loads);
        EXPECT_EQ(current.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::KeepLoaded), c.loads);
        if (previous && !same) {
            EXPECT_FALSE(previous->HasFlags(HandleObjectInfo::KeepLoaded));
        }
        EXPECT_EQ(std::string(GetLanguageDatabaseLocale()), c.locale);
        EXPECT_EQ(std::string(GameLanguage()), c.language);
        const std::string classes = plat::GetThreadCharacterClasses();
        if (c.loads && !same) {
            const std::string system = LanguageDatabaseSystemLocale(c.locale);
            EXPECT_TRUE(classes == system || classes == "C") << classes; // "C" when not installed
        } else {
            EXPECT_EQ(classes, "");
        }
        EXPECT_EQ(OlderProcessCtype(), process);
        previous = current.GetHandleObjectInfo();
    }

    ReleaseCurrentLanguageDatabase();
    EXPECT_TRUE(GetCurrentLanguageDatabase().IsEmpty());
    EXPECT_FALSE(previous->HasFlags(HandleObjectInfo::KeepLoaded));
}

TEST(OlderLanguageLocales, BaseNamesPickTheLocaleAndItsInstalledName) {
    struct Case {
        const char* base;
        const char* locale;
        const char* system;
    } cases[] = {
        {"german", "german", "de_DE.UTF-8"},   {"FRENCH", "french", "fr_FR.UTF-8"},   {"Italian", "italian", "it_IT.UTF-8"},
        {"czech", "czech", "cs_CZ.UTF-8"},     {"polish", "polish", "pl_PL.UTF-8"},   {"russian", "russian", "ru_RU.UTF-8"},
        {"spanish", "spanish", "es_ES.UTF-8"}, {"english", "english", "en_US.UTF-8"}, {"japanese", "english", "en_US.UTF-8"},
        {"", "english", "en_US.UTF-8"},        {"german2", "english", "en_US.UTF-8"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(std::string(LanguageDatabaseLocaleName(c.base)), c.locale) << c.base;
        EXPECT_EQ(std::string(LanguageDatabaseSystemLocale(c.locale)), c.system) << c.base;
    }
    EXPECT_EQ(std::string(LanguageDatabaseSystemLocale("klingon")), "C");
}

TEST_F(OlderLanguage, LookupsByIdNameAndCreate) {
    LanguageDatabase db;
    OlderAdd(db, 4, "four");
    db.mLanguageResources[2] = OlderLine(9, "nine under 2");
    db.mLanguageResources[9] = OlderLine(9, "nine");
    EXPECT_EQ(db.FindResource(4)->GetText(), "four");
    EXPECT_EQ(db.FindResource(5), nullptr);
    EXPECT_EQ(db.FindResourceByName(Symbol("9.langres")), db.FindResource(2)); // first in id order
    EXPECT_EQ(db.FindResourceByName(Symbol("4.langres")), db.FindResource(4));
    EXPECT_EQ(db.FindResourceByName(Symbol("5.langres")), nullptr);
    EXPECT_EQ(db.CreateResource(6), nullptr);
    EXPECT_EQ(db.mLanguageResources.size(), 3u);
}

TEST_F(OlderLanguage, FindByFileTakesTheFirstLineMatchingAnimationVoiceOrNumber) {
    LanguageDatabase db;
    OlderAdd(db, 3, "three").mhVoiceData.SetObject(ResourceAddress("talk.wav"));
    OlderAdd(db, 7, "seven").mhAnimation.SetObject(ResourceAddress("12"));
    OlderAdd(db, 12, "twelve");
    OlderAdd(db, 20, "twenty").mhAnimation.SetObject(ResourceAddress("talk.wav"));
    OlderAdd(db, 30, "thirty").mhAnimation.SetObject(ResourceAddress("x"));
    OlderAdd(db, 31, "thirty-one").mhVoiceData.SetObject(ResourceAddress("0"));
    OlderAdd(db, 40, "forty").mhAnimation.SetObject(ResourceAddress("3"));
    struct Case {
        const char* file;
        int32_t found; // -1: none
    } cases[] = {
        {"talk.wav", 3},  // a voice at a lower id beats an animation at a higher one
        {"12", 7},        // an animation named "12" at 7 comes before line 12
        {" 12x", 12},     // blanks, then the number
        {"+12", 12},
        {"3", 3},         // line 3 by its number before 40's animation "3"
        {"x", 30},        // names only
        {"0", 31},        // never id 0: the voice named "0"
        {"-7", -1},
        {"", -1},         // an empty name matches no handle that names nothing
        {"99999999999", -1},
        {"nothing", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(db.FindResourceByFile(c.file), c.found < 0 ? nullptr : db.FindResource(c.found)) << '"' << c.file << '"';
    OlderAdd(db, -7, "minus seven");
    EXPECT_EQ(db.FindResourceByFile("-7"), db.FindResource(-7));
}

// ---- proxies --------------------------------------------------------------------------

TEST_F(OlderLanguage, ProxiesCacheTheLineAndRefreshFromTheCurrentDatabase) {
    PutDatabase("english.langdb", {{1, "one"}, {2, "two"}});
    PutDatabase("german.langdb", {{1, "eins"}});
    LanguageDatabase otherDb;
    OlderAdd(otherDb, 2, "zwei");
    mGame->Put("other.langdb", StreamBytesOf(&otherDb, OlderDatabaseClass()));

    struct Step {
        const char* what;
        const char* database; // made current first; null: left as it is
        int32_t id;
        void (*act)(LanguageResourceProxy&);
        const char* text; // cached text after act
        uint32_t mask;
    } steps[] = {
        {"no database: refresh changes nothing", nullptr, 1,
         [](LanguageResourceProxy& p) { p.SetFlags(4); p.Refresh(); }, "", 0x2},
        {"id -1 refreshes to empty", "english.langdb", -1,
         [](LanguageResourceProxy& p) { p.SetFlags(4); p.Refresh(); }, "", 0},
        {"found: copied, mask kept", "english.langdb", 1,
         [](LanguageResourceProxy& p) { p.SetFlags(4); p.Refresh(); }, "one", 0x2},
        {"missing: refresh empties cache and mask", "german.langdb", 2,
         [](LanguageResourceProxy& p) { p.SetFlags(4); p.Refresh(); }, "", 0},
        {"missing: refresh-from keeps both", "german.langdb", 2,
         [](LanguageResourceProxy& p) {
             p.SetFlags(4);
             Handle<LanguageDatabase> english(ResourceAddress("english.langdb"));
             p.RefreshFrom(english);
             p.RefreshFrom(Handle<LanguageDatabase>());
         },
         "two", 0x2},
        {"refresh-from a database that yields nothing takes the current", "english.langdb", 2,
         [](LanguageResourceProxy& p) { p.RefreshFrom(Handle<LanguageDatabase>(ResourceAddress("none.langdb"))); }, "two", 0},
        {"refresh-from a given database", "english.langdb", 2,
         [](LanguageResourceProxy& p) { p.RefreshFrom(Handle<LanguageDatabase>(ResourceAddress("other.langdb"))); }, "zwei", 0},
        {"text without refresh keeps the last", "english.langdb", 1,
         [](LanguageResourceProxy& p) {
             p.Refresh();
             SetGameLanguageDatabase("german.langdb");
             EXPECT_EQ(p.GetText(false), "one");
             EXPECT_EQ(p.GetText(true), "eins");
         },
         "eins", 0},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ReleaseCurrentLanguageDatabase();
        if (s.database) SetGameLanguageDatabase(s.database);
        LanguageResourceProxy proxy(s.id);
        s.act(proxy);
        EXPECT_EQ(proxy.GetText(false), s.text);
        EXPECT_EQ(proxy.GetChangeMask(), s.mask);
    }
}

TEST_F(OlderLanguage, AProxyCopiesEveryCachedFieldAndStoresOnlyItsId) {
    LanguageDatabase db;
    db.mName = "english.langdb";
    LanguageResource& line = OlderAdd(db, 5, "five");
    line.mPrefix = "GUY";
    line.mShared = true;
    line.mbNoAnim = true;
    line.mFlags.mFlags = 8;
    line.mhAnimation.SetObject(ResourceAddress("five.anm"));
    line.mhVoiceData.SetObject(ResourceAddress("five.wav"));
    mGame->Put("english.langdb", StreamBytesOf(&db, OlderDatabaseClass()));
    SetGameLanguageDatabase("english.langdb");

    LanguageResourceProxy proxy(5);
    EXPECT_TRUE(proxy.HasResource());
    EXPECT_EQ(proxy.GetResource(), GetCurrentLanguageDatabase().GetObject()->FindResource(5));
    proxy.Refresh();
    proxy.SetFlags(9);
    LanguageResourceProxy copy(proxy);
    LanguageResourceProxy assigned;
    assigned = proxy;
    for (const LanguageResourceProxy* p : {&copy, &assigned}) {
        EXPECT_EQ(p->mLangID, 5);
        EXPECT_EQ(const_cast<LanguageResourceProxy*>(p)->GetPrefix(false), "GUY");
        EXPECT_TRUE(p->IsShared());
        EXPECT_TRUE(p->AllowsSharing());
        EXPECT_TRUE(p->IsNoAnim());
        EXPECT_EQ(p->GetFlags(), 9u);
        EXPECT_EQ(p->GetChangeMask(), 0x2u);
        EXPECT_EQ(p->GetAnimation().GetObjectName(), Symbol("five.anm"));
        EXPECT_EQ(p->GetVoiceData().GetObjectName(), Symbol("five.wav"));
    }

    // Stored: the id alone; reading refreshes from the current database.
    ByteBuilder id;
    id.U32(5);
    EXPECT_EQ(MainSectionOf(&proxy, GetMetaClassDescription<LanguageResourceProxy>()), id.Get());
    LanguageResourceProxy read;
    ASSERT_EQ(ReadStream(&read, GetMetaClassDescription<LanguageResourceProxy>(),
                         StreamBytesOf(&proxy, GetMetaClassDescription<LanguageResourceProxy>())),
              eMetaOp_Succeed);
    EXPECT_EQ(read.mLangID, 5);
    EXPECT_EQ(read.GetText(false), "five");
    EXPECT_EQ(read.GetFlags(), 8u);
    EXPECT_EQ(read.GetChangeMask(), 0u);

    ReleaseCurrentLanguageDatabase();
    EXPECT_FALSE(proxy.HasResource());
    EXPECT_EQ(proxy.GetText(true), "five"); // no database: the cache stays
}

} // namespace
