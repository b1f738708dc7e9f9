// The Dialog script functions that read a dialog resource without running it, and the two
// background-chore setters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "anim/LuaControllers.h"
#include "chore/Chore.h"
#include "dialog/DialogManager.h"
#include "dialog/LuaDialogs.h"
#include "dialog/support/DialogLanguageLines.h"
#include "dialog/support/DialogRunFixture.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "resource/ObjCacheMgr.h"
#include "resource/PropertySet.h"
#include "resource/ResourcePreferences.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptLoader.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"

namespace {

using dialogtest::DialogRunBuild;

// As the other Dialog script tests: a test program builds its lists once.
const char* const kDialogQueryNames =
    "'DialogExists', 'DialogGetAllNames', 'DialogGetText', 'DialogGetSoloItemUserdata', "
    "'DialogGetSoloItemNumExchanges', 'DialogGetSoloItemNotes', 'DialogExchangeGetNumLines', "
    "'DialogExchangeGetChore', 'DialogGetMissingChores', 'DialogSetBranchBackgroundChore', "
    "'DialogSetDialogBackgroundChore'";

// Past 2^24: a float step would read it as kWideUID - 1, which no element has.
constexpr uint32_t kWideUID = 16777217;
// Beyond 2^31: scripts see it as a negative number.
constexpr uint32_t kHighUID = 0xF0000001u;

// "a.dlg" (the name lets the hostile sweep's 'a' reach a real resource):
//   dialog d1: branch b1 (enter i1, item c1, exit x1), branch b2 (item i1); dialog d2.
//   i1: exchange 1 with the chore "line" (loads), exchange 2 without one. c1: an exchange
//   whose chore names nothing. x1: an exchange without chore.
//   solo items s1 (its exchanges listed out of id order: "second" uid kHighUID without
//   chore, then "first" uid kWideUID with the chore "line", two lines and two notes) and
//   "hiddenSolo" (not visible; one exchange with a note, whose mUID is s1's too).
//   texts "greet" (a stage-noted line) and "plain" (no line).
// Every top-level and branch list also names an id without element.
class DialogQueryScripts : public dialogtest::DialogRunFixture {
protected:
    void SetUp() override {
        dlgtest::InstallScriptFamilies();
        DialogRunFixture::SetUp();
        sPrefs = &mPrefs;
        ResourcePreferences::SetGetter([] { return sPrefs; });
        DialogTestPutEnglishLines(mGame, {{1, "[aside] Hello {wave}"}});
        PutChore("line");
        PutA();
    }
    void TearDown() override {
        ReleaseCurrentLanguageDatabase();
        DialogRunFixture::TearDown();
        ResourcePreferences::SetGetter(nullptr);
        sPrefs = nullptr;
    }

    void PutChore(const char* name) {
        Chore chore;
        chore.mFlags.Clear(~0u);
        chore.SetLength(2.0f);
        mGame->Put(std::string(name) + ".chore", scenetest::StreamBytesOf(&chore, ::GetMetaClassDescription<Chore>()));
    }
    void PutResource(const char* name, DialogResource& r) {
        mGame->Put(name, scenetest::StreamBytesOf(&r, ::GetMetaClassDescription<DialogResource>()));
    }
    static void AddNote(DialogExchange* exchange, std::initializer_list<std::pair<const char*, const char*>> entries) {
        Note* note = nullptr;
        exchange->mElems.PushBack({exchange->mNotes.AddNote(&note), DialogExchange::eElem_Note});
        for (const auto& [category, text] : entries) {
            Note::Entry* entry = note->AddEntry();
            entry->mCategory = category;
            entry->mText = text;
        }
    }
    void PutA() {
        DialogRunBuild b;
        const Handle<Chore> line(ResourceAddress("line.chore"));
        DialogItem* i1 = b.Item("i1");
        b.Exchange(i1)->mhChore = line;
        b.Exchange(i1);
        DialogItem* c1 = b.Item("c1");
        b.Exchange(c1)->mhChore = Handle<Chore>(ResourceAddress("nothing.chore"));
        DialogItem* x1 = b.Item("x1");
        b.Exchange(x1);
        DialogDialog* d1 = b.Dialog("d1");
        DialogBranch* b1 = b.Branch(d1, "b1", {i1}, {c1}, {x1});
        mBranchUID = b1->mUID;
        b.Branch(d1, "b2", {}, {i1}, {});
        b1->mItems.PushBack(999);
        d1->mBranches.PushBack(999);
        b.Dialog("d2");

        DialogItem* s1 = b.Item("s1");
        mSoloUID = s1->mUID;
        DialogExchange* first = b.Exchange(s1);
        first->mUID = kWideUID;
        first->mhChore = line;
        for (uint32_t uid : {5001u, 5002u}) first->AddNewLine()->mUID = uid;
        // Notes by id: 1 (two entries), then 2; the elements list 2 first.
        Note* one = nullptr;
        const int32_t oneID = first->mNotes.AddNote(&one);
        AddNote(first, {{"todo", "shorter"}});
        first->mElems.PushBack({oneID, DialogExchange::eElem_Note});
        for (const char* text : {"louder", "slower"}) {
            Note::Entry* entry = one->AddEntry();
            entry->mCategory = "voice";
            entry->mText = text;
        }
        DialogExchange* second = b.Exchange(s1);
        second->mUID = kHighUID;
        AddNote(second, {{"art", "new pose"}});
        mFirstUID = first->mUID;
        std::swap(s1->mExchanges[0], s1->mExchanges[1]);
        DialogItem* hidden = b.Item("hiddenSolo");
        DialogExchange* hiddenExchange = b.Exchange(hidden);
        hiddenExchange->mUID = s1->mUID;
        AddNote(hiddenExchange, {{"hidden", "kept"}});
        for (DialogItem* solo : {s1, hidden}) b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
        b.r.mSoloItems.PushBack(999);

        for (const char* name : {"greet", "plain"}) {
            DialogText* text = DialogResTestAdd(b.r, b.r.mResTexts, b.mNextID++, b.mNextUID++);
            text->mName = name;
            b.r.mTexts.PushBack(b.r.GetResTextID(text));
        }
        b.r.mResTexts[b.r.mTexts[0]]->mLangResProxy.mLangID = 1;
        b.r.mTexts.PushBack(999);
        b.r.mDialogs.PushBack(999);
        PutResource("a.dlg", b.r);
    }

    std::vector<std::string> Exec(const std::string& text) {
        std::vector<std::string> out;
        for (const String& s : ScriptExecuteString(text)) out.push_back(s.c_str());
        return out;
    }
    void Run(const std::string& text) { EXPECT_EQ(Exec(text), std::vector<std::string>{}) << text; }
    std::string Eval(const std::string& expression) {
        const std::vector<std::string> r = Exec("return " + expression);
        return r.empty() ? "none" : r[0];
    }
    // The number of values the call leaves, then its first as text ("nil" for none).
    std::string Results(const std::string& call) {
        return Eval("(function(...) return select('#', ...) .. ' ' .. tostring((...)) end)(" + call + ")");
    }
    // A table of Strings as "x,y,z"; "nil" for nil.
    std::string List(const std::string& call) {
        return Eval("(function(t) return t == nil and 'nil' or table.concat(t, ',') end)(" + call + ")");
    }
    static void SetGlobalHandle(const char* name, const HandleBase& handle) {
        lua_State* L = ScriptManager::GetState();
        ScriptPushHandle(L, handle);
        lua_setglobal(L, name);
    }
    static Symbol GlobalSymbol(const char* name) {
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, name);
        const Symbol symbol = ScriptArgToSymbol(L, -1);
        lua_pop(L, 1);
        return symbol;
    }
    // The loaded "a.dlg".
    static DialogResource* A() { return Handle<DialogResource>(ResourceAddress("a.dlg")).GetObject(); }
    static std::string Uid(uint32_t uid) { return std::to_string(int32_t(uid)); }

    static inline PropertySet* sPrefs = nullptr;
    PropertySet mPrefs;
    uint32_t mBranchUID = 0;
    uint32_t mSoloUID = 0;
    uint32_t mFirstUID = 0;
};

// ---- Conventions and bad input.

TEST_F(DialogQueryScripts, AResourceThatDoesNotLoadGivesEachFunctionsEmptyResult) {
    mGame->Put("broken.dlg", {1, 2, 3});
    SetGlobalHandle("aChore", Handle<Chore>(ResourceAddress("line.chore")));
    ASSERT_EQ(Eval("type(aChore)"), "table");
    const struct {
        std::string call; // the resource is "%"
        const char* result;
    } rows[] = {
        {"DialogExists(%, 'd1')", "1 false"},
        {"DialogGetAllNames(%)", "1 nil"},
        {"DialogGetText(%, 'greet')", "1 "},
        {"DialogGetSoloItemUserdata(%, 's1')", "1 nil"},
        {"DialogGetSoloItemNumExchanges(%, 's1')", "1 nil"},
        {"DialogGetSoloItemNotes(%, 's1')", "0 nil"},
        {"DialogExchangeGetNumLines(%, " + Uid(kWideUID) + ")", "1 nil"},
        {"DialogExchangeGetChore(%, " + Uid(kWideUID) + ")", "1 nil"},
        {"DialogGetMissingChores(%)", "0 nil"},
        {"DialogSetBranchBackgroundChore(%, 'd1', 'b1', 'line')", "0 nil"},
        {"DialogSetDialogBackgroundChore(%, 'd1', 'line')", "0 nil"},
    };
    // Names nothing, fails to load, another class's record; then "a.dlg" loads.
    for (const char* resource : {"'absent'", "'broken'", "aChore", "nil", "{}"}) {
        for (const auto& r : rows) {
            std::string call = r.call;
            call.replace(call.find('%'), 1, resource);
            EXPECT_EQ(Results(call), r.result) << call;
        }
    }
    EXPECT_EQ(Results("DialogExists('a', 'd1')"), "1 true");
    EXPECT_EQ(Results("DialogGetSoloItemNotes('a', 's1')").substr(0, 8), "1 table:");
    EXPECT_EQ(Results("DialogGetMissingChores('a')").substr(0, 8), "1 table:");
    EXPECT_TRUE(A()->FindDialog("d1")->mhBackgroundChore == Symbol());
}

TEST_F(DialogQueryScripts, AChoreArgumentMustLoadAndCannotClearABackgroundChore) {
    SetGlobalHandle("aDlg", Handle<DialogResource>(ResourceAddress("a.dlg")));
    const std::vector<uint8_t> stored = *mGame->Get("a.dlg");
    DialogResource* a = A();
    ASSERT_NE(a, nullptr);
    DialogDialog* d1 = a->FindDialog("d1");
    DialogBranch* b2 = d1->FindBranch("b2");
    const Symbol line("line.chore");

    // The resource as its proxy; the names in another letter case.
    Run("DialogSetDialogBackgroundChore(aDlg, 'D1', 'line')");
    Run("DialogSetBranchBackgroundChore('a', 'd1', 'B2', 'line.chore')");
    EXPECT_TRUE(d1->mhBackgroundChore == line);
    EXPECT_TRUE(b2->mhBackgroundChore == line);
    EXPECT_TRUE(A()->FindDialog("d2")->mhBackgroundChore == Symbol());
    EXPECT_TRUE(d1->FindBranch("b1")->mhBackgroundChore == Symbol());

    // Nothing changes: no chore, one that does not load, another class's record, a name
    // that names nothing.
    for (const char* call :
         {"DialogSetDialogBackgroundChore('a', 'd1', nil)", "DialogSetDialogBackgroundChore('a', 'd1')",
          "DialogSetDialogBackgroundChore('a', 'd1', 'nothing')", "DialogSetDialogBackgroundChore('a', 'd1', aDlg)",
          "DialogSetDialogBackgroundChore('a', 'd1', '')", "DialogSetBranchBackgroundChore('a', 'd1', 'b2', nil)",
          "DialogSetBranchBackgroundChore('a', 'd1', 'b2', 'nothing')", "DialogSetBranchBackgroundChore('a', 'd1', 'b2', aDlg)",
          "DialogSetBranchBackgroundChore('a', 'd2', 'b1', 'line')", "DialogSetBranchBackgroundChore('a', 'd1', 'b9', 'line')",
          "DialogSetBranchBackgroundChore('a', 'd1', '', 'line')"}) {
        Run(call);
        EXPECT_TRUE(d1->mhBackgroundChore == line) << call;
        EXPECT_TRUE(b2->mhBackgroundChore == line) << call;
        EXPECT_TRUE(d1->FindBranch("b1")->mhBackgroundChore == Symbol()) << call;
    }
    // The loaded resource changed; the stored one did not.
    EXPECT_EQ(*mGame->Get("a.dlg"), stored);
}

TEST_F(DialogQueryScripts, HostileArgumentsRaiseNoError) {
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(kDialogQueryNames)), "");
    EXPECT_EQ(Eval("DialogExists('a', 'hiddenSolo')"), "true");
}

// ---- Existence and names.

TEST_F(DialogQueryScripts, ExistsLooksForADialogThenASoloItemVisibleOnlyWhenAsked) {
    const struct {
        const char* args;
        const char* result;
    } rows[] = {
        {"'a', 'D1'", "true"},
        {"'a', 'd2', true", "true"}, // dialogs have no visibility
        {"'a', 's1', true", "true"},
        {"'a', 'b1'", "false"}, // a branch is neither
        {"'a', 'greet'", "false"},
        {"'a', ''", "false"},
        // The boolean row: false only for nil, a missing argument and false.
        {"'a', 'hiddenSolo'", "true"},
        {"'a', 'hiddenSolo', nil", "true"},
        {"'a', 'hiddenSolo', false", "true"},
        {"'a', 'hiddenSolo', true", "false"},
        {"'a', 'hiddenSolo', 0", "false"},
        {"'a', 'hiddenSolo', ''", "false"},
        {"'a', 'hiddenSolo', {}", "false"},
        {"'a', 'hiddenSolo', nil, true", "true"}, // a fourth argument is not read
    };
    for (const auto& r : rows) EXPECT_EQ(Eval(std::string("DialogExists(") + r.args + ")"), r.result) << r.args;
}

TEST_F(DialogQueryScripts, AllNamesByKindSkipIdsWithoutElement) {
    const std::string all = "d1,d2,s1,hiddenSolo,greet,plain";
    const struct {
        const char* args;
        std::string names;
    } rows[] = {
        {"'a'", all},
        {"'a', nil", all},
        {"'a', 'SOLO'", "s1,hiddenSolo"},
        {"'a', 'Interactive'", "d1,d2"},
        {"'a', 'text'", "greet,plain"},
        {"'a', 'branch'", ""},
        {"'a', 12", ""},
        {"'a', 'solo', 'x'", all}, // three arguments: the kind is not read
        {"'a', {}", all},         // no String: the empty kind
    };
    for (const auto& r : rows) EXPECT_EQ(List(std::string("DialogGetAllNames(") + r.args + ")"), r.names) << r.args;
    EXPECT_EQ(Eval("type(DialogGetAllNames('a', 'branch'))"), "table");
}

TEST_F(DialogQueryScripts, TextsFollowTheDisplayTextRule) {
    const Symbol key("Strip director's comments");
    const struct {
        const char* what;
        int strip; // -1: absent
        const char* text;
    } prefs[] = {{"absent", -1, "Hello"}, {"true", 1, "Hello"}, {"false", 0, "[aside] Hello {wave}"}};
    for (const auto& p : prefs) {
        mPrefs.Clear();
        if (p.strip >= 0) mPrefs.SetKeyValue(key, p.strip == 1, true);
        EXPECT_EQ(Eval("DialogGetText('a', 'GREET')"), p.text) << p.what;
    }
    EXPECT_EQ(Results("DialogGetText('a', 'plain')"), "1 ");
    EXPECT_EQ(Results("DialogGetText('a', 'unknown')"), "1 ");
    EXPECT_EQ(Results("DialogGetText('a', 's1')"), "1 ");
}

// ---- Solo items and exchanges.

TEST_F(DialogQueryScripts, SoloItemUserdataNeedsAVisibleItemExchangesAndNotesDoNot) {
    Run("u = DialogGetSoloItemUserdata('a', 'S1')");
    EXPECT_EQ(GlobalSymbol("u"), Symbol("us1"));
    EXPECT_EQ(Eval("DialogGetSoloItemUserdata('a', 'hiddenSolo')"), "nil");
    EXPECT_EQ(Eval("DialogGetSoloItemUserdata('a', 'i1')"), "nil"); // a branch's item is no solo item

    EXPECT_EQ(Eval("DialogGetSoloItemNumExchanges('a', 's1')"), "2");
    EXPECT_EQ(Eval("DialogGetSoloItemNumExchanges('a', 'hiddenSolo')"), "1");
    EXPECT_EQ(Eval("DialogGetSoloItemNumExchanges('a', 'd1')"), "nil");

    // Exchanges in list order; notes by id within each; entries in order.
    const std::string rows = "(function(t) if t == nil then return 'none' end local o = {} "
                             "for i, r in ipairs(t) do o[i] = r.category .. ':' .. r.text end "
                             "return #t .. ' ' .. table.concat(o, '|') end)";
    EXPECT_EQ(Eval(rows + "(DialogGetSoloItemNotes('a', 's1'))"), "4 art:new pose|voice:louder|voice:slower|todo:shorter");
    EXPECT_EQ(Eval(rows + "(DialogGetSoloItemNotes('a', 'hiddenSolo'))"), "1 hidden:kept");
    EXPECT_EQ(Eval(rows + "(DialogGetSoloItemNotes('a', 'nobody'))"), "none");
}

TEST_F(DialogQueryScripts, ExchangeQueriesTakeTheFirstElementWithTheUid) {
    SetGlobalHandle("lineChore", Handle<Chore>(ResourceAddress("line.chore")));
    const struct {
        std::string call;
        const char* result;
    } rows[] = {
        // Two lines and two notes; read exactly, past 2^24 and beyond 2^31.
        {"DialogExchangeGetNumLines('a', " + Uid(kWideUID) + ")", "2"},
        {"DialogExchangeGetNumLines('a', '" + Uid(kWideUID) + "')", "2"},
        {"DialogExchangeGetNumLines('a', " + Uid(kWideUID) + ".9)", "2"},
        {"DialogExchangeGetNumLines('a', " + Uid(kHighUID) + ")", "0"},
        // The unsigned form the repeat callback hands out; past 2^32 is no uid.
        {"DialogExchangeGetNumLines('a', " + std::to_string(kHighUID) + ")", "0"},
        {"DialogExchangeGetNumLines('a', " + std::to_string(kHighUID + 0x100000000ull) + ")", "nil"},
        // A branch's uid; s1's uid, which an exchange has too (items are searched first).
        {"DialogExchangeGetNumLines('a', " + Uid(mBranchUID) + ")", "nil"},
        {"DialogExchangeGetNumLines('a', " + Uid(mSoloUID) + ")", "nil"},
        {"DialogExchangeGetNumLines('a', 5001)", "nil"}, // a line
        {"DialogExchangeGetNumLines('a', 1)", "nil"},
        {"DialogExchangeGetChore('a', " + Uid(kWideUID) + ") == lineChore", "true"},
        {"DialogExchangeGetChore('a', " + Uid(kHighUID) + ")", "nil"}, // no chore
        {"DialogExchangeGetChore('a', " + Uid(mSoloUID) + ")", "nil"},
    };
    for (const auto& r : rows) EXPECT_EQ(Eval(r.call), r.result) << r.call;

    // A chore that does not load: c1's exchange.
    DialogResource* a = A();
    ASSERT_NE(a, nullptr);
    DialogItem* c1 = a->GetResItem(a->FindDialog("d1")->FindBranch("b1")->mItems[0]);
    ASSERT_NE(c1, nullptr);
    const uint32_t c1Exchange = a->GetResExchange(c1->mExchanges[0])->mUID;
    EXPECT_EQ(Eval("DialogExchangeGetChore('a', " + Uid(c1Exchange) + ")"), "nil");
    EXPECT_EQ(Eval("DialogExchangeGetNumLines('a', " + Uid(c1Exchange) + ")"), "0");
}

// ---- Missing chores.

TEST_F(DialogQueryScripts, MissingChoresReportEachListingOfEachExchangeWithoutChore) {
    const std::string file = "FILE: " + std::string(A()->GetResourceName().c_str());
    ASSERT_EQ(file, "FILE: a.dlg");
    const std::vector<std::string> want = {
        file + "\t DIALOG: d1\t BRANCH: b1\t ENTER ITEM: i1\t EXCHANGE NUMBER: 2",
        file + "\t DIALOG: d1\t BRANCH: b1\t ITEM: c1\t EXCHANGE NUMBER: 1",
        file + "\t DIALOG: d1\t BRANCH: b1\t EXIT ITEM: x1\t EXCHANGE NUMBER: 1",
        file + "\t DIALOG: d1\t BRANCH: b2\t ITEM: i1\t EXCHANGE NUMBER: 2",
        file + "\t SOLO ITEM: s1\t EXCHANGE NUMBER: 1",
        file + "\t SOLO ITEM: hiddenSolo\t EXCHANGE NUMBER: 1",
    };
    std::string joined;
    for (const std::string& line : want) joined += (joined.empty() ? "" : "\n") + line;
    EXPECT_EQ(Eval("table.concat(DialogGetMissingChores('a'), '\\n')"), joined);

    // Every chore loads: an empty table.
    DialogRunBuild b;
    DialogItem* solo = b.Item("solo");
    b.Exchange(solo)->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
    b.r.mSoloItems.PushBack(b.r.GetResItemID(solo));
    DialogDialog* d = b.Dialog("d");
    DialogItem* item = b.Item("item");
    b.Exchange(item)->mhChore = Handle<Chore>(ResourceAddress("line.chore"));
    b.Branch(d, "start", {}, {item}, {b.Item("no exchanges")});
    PutResource("full.dlg", b.r);
    EXPECT_EQ(Eval("type(DialogGetMissingChores('full'))"), "table");
    EXPECT_EQ(Eval("#DialogGetMissingChores('full')"), "0");
}

} // namespace
