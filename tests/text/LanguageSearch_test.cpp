// The record searches across the database list: by id (lookup map, id fields, expanded
// ranges, every database), by name (list, then the current language's files), aliases,
// the move to the head, the "lang" load and the dialog seam's "none" answers.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "resource/Handle.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/SceneFixture.h"
#include "scene/support/SceneStreams.h"
#include "script/ScriptPropertyValues.h"
#include "script/ScriptValues.h"
#include "text/DialogSeam.h"
#include "text/LanguageDB.h"
#include "text/LanguageLookupMap.h"
#include "text/LanguageResProxy.h"
#include "text/Languages.h"
#include "text/support/StoredEmptyDlg.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

using namespace scenetest;

namespace {

PropertySet* gPrefs = nullptr;
PropertySet* Prefs() { return gPrefs; }

// Answers one database for any dialog graph, and the manager's flags as set.
struct TestSeam : LanguageDialogSeam {
    LanguageDB* GetLangDB(Dlg* dlg) override { return dlg ? mpDB : nullptr; }
    bool HasDialogManager() override { return mbManager; }
    bool AllowsEndlessLangAliasChain() override { return mbEndless; }
    LanguageDB* mpDB = nullptr;
    bool mbManager = false;
    bool mbEndless = false;
};

constexpr uint32_t kEnglish = 1;
constexpr uint32_t kGerman = 2;

class LanguageSearch : public SceneFixture {
protected:
    void SetUp() override {
        SceneFixture::SetUp();
        gPrefs = &mPrefs;
        ResourcePreferences::SetGetter(&Prefs);
        SetLanguage("english");
        LanguageDB::ClearResNameSetFilled();
        SetLanguageDialogSeam(&mSeam);
    }
    void TearDown() override {
        SetLanguageDialogSeam(nullptr);
        SceneFixture::TearDown(); // the cache first: "lang" records point into databases
        mDBs.clear();
        ResourcePreferences::SetGetter(nullptr);
        gPrefs = nullptr;
        PropertySet::ProcessPendingChanges();
        EXPECT_EQ(LanguageDB::GetList().GetCount(), 0);
    }

public: // the case builders of the id table use these
    void SetLanguage(const char* name) { mPrefs.SetKeyValue(Symbol(kGameLanguageKey), String(name), true); }

    LanguageDB* DB(int32_t id, uint32_t project = 0) {
        mDBs.push_back(std::make_unique<LanguageDB>());
        mDBs.back()->miUniqueID = id;
        mDBs.back()->mProjectID = project;
        return mDBs.back().get();
    }
    // A record of id in db; language 0: no text.
    static LanguageRes* Add(LanguageDB* db, uint32_t id, uint32_t language, uint32_t alias = 0, const char* name = "") {
        LanguageRes& res = db->mLanguageResources[MetaULong{id}];
        res.mID = id;
        res.mIDAlias = alias;
        res.mResName = Symbol(name);
        if (language) {
            LanguageResLocal local;
            local.mLocalInfo.mFlags = language;
            local.mText = "text";
            res.mLocalData.PushBack(local);
        }
        return &res;
    }
    static std::vector<LanguageDB*> Order() {
        std::vector<LanguageDB*> out;
        for (LanguageDB* db = LanguageDB::GetList().GetHead(); db; db = LanguageDB::List::Next(db)) out.push_back(db);
        return out;
    }
    // A database file holding the given names (ids from 1), as "landb" bytes.
    void PutFile(const char* file, int32_t dbid, std::vector<const char*> names) {
        LanguageDB db;
        db.miUniqueID = dbid;
        uint32_t local = 1;
        for (const char* n : names) Add(&db, MakeLanguageResID(0, uint32_t(dbid), local++), kEnglish, 0, n);
        mGame->Put(file, StreamBytesOf(&db, GetMetaClassDescription<LanguageDB>()));
    }

    PropertySet mPrefs;
    TestSeam mSeam;
    std::vector<std::unique_ptr<LanguageDB>> mDBs;
};

LanguageDB* const kUnset = reinterpret_cast<LanguageDB*>(uintptr_t(0x10));

TEST_F(LanguageSearch, ById) {
    const uint32_t id = MakeLanguageResID(0, 5, 7);
    struct Case {
        const char* what;
        // Builds the databases and answers the expected record and out.
        std::function<void(LanguageSearch&, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order)> build;
    };
    // Databases get ids 5 (the id's fields), 6 and 7; order is given as those ids.
    auto ids = [](const std::vector<LanguageDB*>& dbs) {
        std::vector<int> out;
        for (LanguageDB* db : dbs) out.push_back(db->miUniqueID);
        return out;
    };
    const Case cases[] = {
        {"step 2: the fields' database answers with text and moves to the head",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             t.DB(6);
             LanguageDB* a = t.DB(5);
             res = Add(a, id, kEnglish);
             Add(t.DB(7), id, kEnglish);
             out = a;
             order = {5, 6, 7};
         }},
        {"step 2 without text: its record, nothing moves",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             Add(t.DB(6), id, kEnglish);
             res = Add(t.DB(5), id, kGerman);
             out = kUnset;
             order = {6, 5};
         }},
        {"step 2 asks only the first match; its miss lets steps 3 and 4 run",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             t.DB(5);
             Add(t.DB(5), id, kGerman); // would answer if step 2 asked it
             LanguageDB* c = t.DB(6);
             res = Add(c, id, kEnglish);
             out = c;
             order = {6, 5, 5};
         }},
        {"an excluded database is never asked, even with matching fields",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             LanguageDB* excluded = t.DB(5);
             excluded->mFlags.mFlags = LanguageDB::kFlagExcluded;
             Add(excluded, id, kEnglish);
             res = Add(t.DB(6), id, kGerman);
             out = kUnset;
             order = {5, 6};
         }},
        {"step 3: the first database whose ranges hold the id",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             Add(t.DB(6), id, kEnglish);
             LanguageDB* ranged = t.DB(7);
             ranged->mExpandedIDRanges.PushBack(ProjectDatabaseIDPair{0, 5});
             res = Add(ranged, id, kEnglish);
             out = ranged;
             order = {7, 6};
         }},
        {"step 4: the first record with text wins over earlier ones without",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             Add(t.DB(6), id, kGerman);
             LanguageDB* c = t.DB(7);
             res = Add(c, id, kEnglish);
             Add(t.DB(8), id, kEnglish);
             out = c;
             order = {7, 6, 8};
         }},
        {"step 4 without text: the last eligible database's answer, here null",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             Add(t.DB(6), id, kGerman);
             t.DB(7);
             LanguageDB* excluded = t.DB(8);
             excluded->mFlags.mFlags = LanguageDB::kFlagExcluded;
             Add(excluded, id, kEnglish);
             res = nullptr;
             out = kUnset;
             order = {6, 7, 8};
         }},
        {"step 4 without text, last one holding it: its record",
         [&](LanguageSearch& t, LanguageRes*& res, LanguageDB*& out, std::vector<int>& order) {
             Add(t.DB(6), id, kGerman);
             res = Add(t.DB(7), id, kGerman);
             out = kUnset;
             order = {6, 7};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mDBs.clear();
        LanguageRes* expected = nullptr;
        LanguageDB* expectedOut = nullptr;
        std::vector<int> order;
        c.build(*this, expected, expectedOut, order);
        // Without an out-pointer nothing moves.
        const std::vector<LanguageDB*> before = Order();
        EXPECT_EQ(LanguageDB::FindLanguageResByID(id, nullptr, true), expected);
        EXPECT_EQ(Order(), before);
        LanguageDB* out = kUnset;
        EXPECT_EQ(LanguageDB::FindLanguageResByID(id, &out, true), expected);
        EXPECT_EQ(out, expectedOut);
        EXPECT_EQ(ids(Order()), order);
    }
}

TEST_F(LanguageSearch, AMapHitAnswersEvenWithoutTextAndMovesNothing) {
    const uint32_t id = MakeLanguageResID(0, 5, 7);
    mGame->Put("graph.dlog", StoredEmptyDlg());
    LanguageLookupMap map;
    LanguageLookupMap::DlgIDSet set;
    set.mIDRange.min = MetaULong{id};
    set.mIDRange.max = MetaULong{id};
    set.mhDlg.SetObject(ResourceAddress("graph.dlog"));
    map.mIDSets.PushBack(set);
    mGame->Put(LanguageLookupMap::kResourceName, StreamBytesOf(&map, GetMetaClassDescription<LanguageLookupMap>()));

    LanguageDB* listed = DB(5);
    Add(listed, id, kEnglish);
    LanguageDB* embedded = DB(9);
    mSeam.mpDB = embedded;
    LanguageRes* inGraph = Add(embedded, id, kGerman);

    LanguageDB* out = kUnset;
    EXPECT_EQ(LanguageDB::FindLanguageResByID(id, &out, true), inGraph);
    EXPECT_EQ(out, kUnset);
    EXPECT_EQ(Order(), (std::vector<LanguageDB*>{listed, embedded}));
    // With text the graph's database is named, and still nothing moves.
    Add(embedded, id, kEnglish);
    EXPECT_EQ(LanguageDB::FindLanguageResByID(id, &out, true), inGraph);
    EXPECT_EQ(out, embedded);
    EXPECT_EQ(Order(), (std::vector<LanguageDB*>{listed, embedded}));
    // Without the graph's database the list answers.
    mSeam.mpDB = nullptr;
    EXPECT_EQ(LanguageDB::FindLanguageResByID(id, &out, true), listed->FindResByID(id));
}

TEST_F(LanguageSearch, AliasesTakeOneStepOrAChainWhileEndlessAndCyclesEnd) {
    LanguageDB* a = DB(1);
    LanguageDB* b = DB(2);
    const uint32_t x = MakeLanguageResID(0, 1, 1), y = MakeLanguageResID(0, 2, 1), z = MakeLanguageResID(0, 2, 2);
    LanguageRes* rx = Add(a, x, kEnglish, y);
    LanguageRes* ry = Add(b, y, kGerman, z);
    LanguageRes* rz = Add(b, z, kEnglish, x); // back to x
    const uint32_t dangling = MakeLanguageResID(0, 1, 9);
    Add(a, dangling, kEnglish, MakeLanguageResID(0, 3, 3));

    struct Case {
        uint32_t id;
        bool follow, manager, endless;
        LanguageRes* res;
        LanguageDB* out;
    } cases[] = {
        {x, false, false, false, rx, a},
        {x, true, false, false, ry, nullptr},   // one step; y has no text: out cleared, not set
        {y, true, false, false, rz, b},
        {x, true, true, false, ry, nullptr},    // a manager without the flag: one step
        {x, true, false, true, ry, nullptr},    // the flag without a manager: one step
        {x, true, true, true, rz, b},           // x -> y -> z, whose alias leads back to x
        {dangling, true, false, false, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        mSeam.mbManager = c.manager;
        mSeam.mbEndless = c.endless;
        LanguageDB* out = kUnset;
        EXPECT_EQ(LanguageDB::FindLanguageResByID(c.id, &out, c.follow), c.res) << std::hex << c.id << " " << c.follow;
        EXPECT_EQ(out, c.out) << std::hex << c.id;
    }
}

TEST_F(LanguageSearch, ByNameLoadsTheCurrentLanguagesFilesOnceUntilTheMarkIsCleared) {
    LanguageDB* listed = DB(1);
    LanguageDB* other = DB(2);
    LanguageRes* first = Add(listed, 1, 0, 0, "known");
    PutFile("chapter1_english.landb", 40, {"one", "two"});
    PutFile("chapter1_german.landb", 41, {"three"});

    // The empty Symbol touches nothing.
    LanguageDB* out = kUnset;
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol(), &out, true), nullptr);
    EXPECT_EQ(out, kUnset);

    // On the list: found without text too, and moved to the head with an out-pointer.
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("known"), nullptr, false), first);
    EXPECT_EQ(Order(), (std::vector<LanguageDB*>{listed, other}));
    LanguageDB::MoveToHead(other);
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("KNOWN"), &out, false), first);
    EXPECT_EQ(out, listed);
    EXPECT_EQ(Order(), (std::vector<LanguageDB*>{listed, other}));

    // Only in a file of the current language: the file loads and joins the list.
    LanguageRes* one = LanguageDB::FindLanguageResByName(Symbol("one"), &out, false);
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(out->miUniqueID, 40);
    EXPECT_EQ(Order().front(), out);
    EXPECT_EQ(Order().size(), 3u);
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("three"), nullptr, false), nullptr); // german
    // A file added now is not seen until the mark is cleared; the loaded one is on the list.
    PutFile("chapter2_english.landb", 42, {"four"});
    EXPECT_NE(LanguageDB::FindLanguageResByName(Symbol("two"), nullptr, false), nullptr);
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("four"), nullptr, false), nullptr);
    // A language change alone does not enumerate again.
    SetLanguage("german");
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("three"), nullptr, false), nullptr);
    SetLanguage("english");
    LanguageDB::ClearResNameSetFilled(); // what a new game or a load does
    EXPECT_NE(LanguageDB::FindLanguageResByName(Symbol("four"), nullptr, false), nullptr);
    // Known names stay: after enumerating german, the english files are still walked.
    SetLanguage("german");
    LanguageDB::ClearResNameSetFilled();
    EXPECT_NE(LanguageDB::FindLanguageResByName(Symbol("three"), nullptr, false), nullptr);
}

TEST_F(LanguageSearch, ByNameFollowsAnAliasOneStepOnly) {
    LanguageDB* a = DB(1);
    const uint32_t y = MakeLanguageResID(0, 1, 2), z = MakeLanguageResID(0, 1, 3);
    Add(a, MakeLanguageResID(0, 1, 1), kEnglish, y, "start");
    LanguageRes* ry = Add(a, y, kEnglish, z);
    Add(a, z, kEnglish);
    mSeam.mbManager = mSeam.mbEndless = true; // never more than one step by name
    LanguageDB* out = kUnset;
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("start"), &out, true), ry);
    EXPECT_EQ(out, a);
    EXPECT_EQ(LanguageDB::FindLanguageResByName(Symbol("start"), nullptr, false)->mIDAlias, y);
}

TEST_F(LanguageSearch, CollectingDatabasesKeepsListOrderAndCanSkipExcluded) {
    const uint32_t id = 77;
    LanguageDB* a = DB(1);
    LanguageDB* b = DB(2);
    LanguageDB* c = DB(3);
    Add(a, id, 0);
    Add(b, id, 0);
    Add(c, id, 0);
    DB(4);
    b->mFlags.mFlags = LanguageDB::kFlagExcluded;
    LanguageDB::MoveToHead(c);
    DCArray<Ptr<LanguageDB>> all, eligible;
    LanguageDB::CollectDatabasesWithRes(id, all, false);
    LanguageDB::CollectDatabasesWithRes(id, eligible, true);
    ASSERT_EQ(all.GetSize(), 3);
    EXPECT_EQ(all[0].get(), c);
    EXPECT_EQ(all[1].get(), a);
    EXPECT_EQ(all[2].get(), b);
    ASSERT_EQ(eligible.GetSize(), 2);
    EXPECT_EQ(eligible[1].get(), a);
    LanguageDB::CollectDatabasesWithRes(id, eligible, true); // appends
    EXPECT_EQ(eligible.GetSize(), 4);
}

TEST_F(LanguageSearch, ALangHandleLoadsTheNamedRecordWithoutItsAlias) {
    LanguageDB* db = DB(1);
    LanguageRes* line = Add(db, 1, kEnglish, 2, "line_1");
    Add(db, 2, kEnglish, 0, "line_2");
    Handle<LanguageRes> h{ResourceAddress(Symbol("line_1"))};
    EXPECT_EQ(h.GetObject(), line);
    EXPECT_EQ(db->FindResByID(1), line); // still its database's
    Handle<LanguageRes> missing{ResourceAddress(Symbol("nobody"))};
    EXPECT_EQ(missing.GetObject(), nullptr);
    EXPECT_TRUE(missing.GetHandleObjectInfo()->HasFlags(HandleObjectInfo::LoadFailed));
}

// A "lang" handle points into its database: clearing or destroying the database lets the
// handle go, so it answers "no record" instead of memory that is gone.
TEST_F(LanguageSearch, ALangHandleKeptPastItsDatabaseAnswersNoRecord) {
    for (const char* how : {"clear", "destroy"}) {
        SCOPED_TRACE(how);
        LanguageDB* db = DB(1);
        const std::string name = std::string("held_") + how;
        Add(db, 1, kEnglish, 0, name.c_str());
        Handle<LanguageRes> h{ResourceAddress(Symbol(name.c_str()))};
        ASSERT_NE(h.GetObject(), nullptr);
        if (std::string(how) == "clear") {
            db->Clear();
        } else {
            std::erase_if(mDBs, [db](const std::unique_ptr<LanguageDB>& p) { return p.get() == db; });
        }
        LanguageRes* after = h.GetObject();
        EXPECT_EQ(after, nullptr);
        if (after) {
            EXPECT_EQ(after->mID, 1u);
        }
        // The same name in a database made later is found again.
        LanguageDB* again = DB(2);
        LanguageRes* line = Add(again, 7, kEnglish, 0, name.c_str());
        h.GetHandleObjectInfo()->ResetLoadState();
        EXPECT_EQ(h.GetObject(), line);
    }
}

TEST_F(LanguageSearch, AProxyReadsItsRecordInTheCurrentLanguageAfterOneAliasStep) {
    LanguageDB* db = DB(1);
    const uint32_t x = MakeLanguageResID(0, 1, 1), y = MakeLanguageResID(0, 1, 2), z = MakeLanguageResID(0, 1, 3);
    Add(db, x, kEnglish, y);
    LanguageRes* ry = Add(db, y, 0, z);
    LanguageResLocal german;
    german.mLocalInfo.mFlags = kGerman;
    german.mText = "Hallo";
    german.mPrefix = "Guybrush: ";
    ry->mLocalData.PushBack(german);
    LanguageResLocal english = german;
    english.mLocalInfo.mFlags = kEnglish;
    english.mText = "Hello";
    ry->mLocalData.PushBack(english);
    ry->mFlags.mFlags = LanguageRes::eIsVoiced | LanguageRes::eIsSilent;
    Add(db, z, kEnglish); // a second step would land here

    const LanguageResProxy proxy(x);
    EXPECT_EQ(proxy.GetLanguageRes(), ry);
    EXPECT_TRUE(proxy.HasLanguageRes());
    EXPECT_EQ(proxy.GetText(), "Hello");
    EXPECT_EQ(proxy.GetPrefix(), "Guybrush: ");
    EXPECT_EQ(proxy.GetFlags(), uint32_t(LanguageRes::eIsVoiced | LanguageRes::eIsSilent));
    String text, prefix;
    EXPECT_TRUE(proxy.GetTextAndPrefix(text, prefix));
    EXPECT_EQ(text, "Hello");
    SetLanguage("german");
    EXPECT_EQ(proxy.GetText(), "Hallo");
    SetGameLanguageName("french"); // no patch set of that name: "english" is stored
    EXPECT_EQ(proxy.GetText(), "Hello");

    const LanguageResProxy none(MakeLanguageResID(0, 1, 9));
    text = "x";
    EXPECT_EQ(none.GetLanguageRes(), nullptr);
    EXPECT_FALSE(none.HasLanguageRes());
    EXPECT_EQ(none.GetText(), "");
    EXPECT_EQ(none.GetPrefix(), "");
    EXPECT_EQ(none.GetFlags(), 0u);
    EXPECT_FALSE(none.GetTextAndPrefix(text, prefix));

    // The description: mID, ObjectCrc and ToString (the text); scripts get the text.
    MetaClassDescription* d = GetMetaClassDescription<LanguageResProxy>();
    ASSERT_NE(d->GetFirstMember(), nullptr);
    EXPECT_STREQ(d->GetFirstMember()->mpName, "mID");
    EXPECT_EQ(d->GetFirstMember()->mpNextMember, nullptr);
    LanguageResProxy copy = proxy;
    String asText;
    EXPECT_EQ(Meta::PerformOperation(&copy, d, nullptr, MetaOperation_ToString, &asText), eMetaOp_Succeed);
    EXPECT_EQ(asText, "Hello");
    MetaObjectCrcArgs one, other;
    LanguageResProxy different(y);
    Meta::PerformOperation(&copy, d, nullptr, MetaOperation_ObjectCrc, &one);
    Meta::PerformOperation(&different, d, nullptr, MetaOperation_ObjectCrc, &other);
    EXPECT_NE(one.mCrc, other.mCrc);

    lua_State* L = luaL_newstate();
    ScriptPushValue(L, &copy, d);
    ASSERT_EQ(lua_type(L, -1), LUA_TSTRING);
    EXPECT_STREQ(lua_tostring(L, -1), "Hello");
    LanguageResProxy empty;
    ScriptPushValue(L, &empty, d);
    EXPECT_STREQ(lua_tostring(L, -1), "");
    // As a property value ("Choice Display Text" is one).
    PropertySet props;
    props.SetKeyValue(Symbol("Choice Display Text"), proxy, true);
    ScriptPushPropertyValue(L, &props, Symbol("Choice Display Text"), true);
    EXPECT_STREQ(lua_tostring(L, -1), "Hello");
    lua_close(L);
}

TEST_F(LanguageSearch, WithoutASeamEveryDialogAnswerIsNone) {
    SetLanguageDialogSeam(nullptr);
    LanguageDialogSeam& none = GetLanguageDialogSeam();
    EXPECT_NE(&none, &mSeam);
    // Any graph address: the answer never looks at it.
    alignas(8) char graph[8] = {};
    HandleBase handle;
    EXPECT_EQ(none.GetLangDB(reinterpret_cast<Dlg*>(graph)), nullptr);
    EXPECT_FALSE(none.FindByLangDB(DB(1), handle));
    EXPECT_TRUE(handle.IsEmpty());
    EXPECT_FALSE(none.HasDialogManager());
    EXPECT_FALSE(none.AllowsEndlessLangAliasChain());
    EXPECT_FALSE(none.IsOldInstanceCreated(0));
    EXPECT_EQ(none.GetDialogResourceText(Symbol("res"), Symbol("text")), "");
    EXPECT_EQ(none.GetDlgNodeText(Symbol("dlg"), Symbol("node")), "");
    SetLanguageDialogSeam(&mSeam);
    EXPECT_EQ(&GetLanguageDialogSeam(), &mSeam);
    SetLanguageDialogSeam(nullptr);
    EXPECT_EQ(&GetLanguageDialogSeam(), &none);
}

} // namespace
