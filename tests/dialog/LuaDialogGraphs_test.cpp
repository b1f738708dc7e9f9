// The Dlg script functions that need no running dialog: argument forms, the id text and
// object table, settings and callbacks, navigation, exchange and text queries and the
// editing functions that leave a graph alone, over a small stored graph.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

extern "C" {
#include <lua.h>
}

#include "chore/Chore.h"
#include "dialog/Dlg20System.h"
#include "dialog/DlgCallbacks.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgNodeExchange.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/LuaDialogGraphs.h"
#include "dialog/support/DlgRuntimeFixture.h"
#include "dialog/support/DialogScriptFamilies.h"
#include "meta/Meta.h"
#include "resource/PropertySet.h"
#include "scene/LuaAgents.h"
#include "scene/support/HostileArguments.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "script/ScriptHandleValues.h"
#include "script/ScriptValues.h"
#include "text/LanguageRes.h"

namespace {

std::string DlgGraphScriptIdText(const char* name) {
    return "dlg_id: " + std::to_string(dlgtest::Id(name).Value());
}

// The graph "g.dlog":
//   folder "main": Intro (start) -> Ask (choices) -> Ex (exchange) -> T (text)
//                  M1 -> M2 -> JL (jump to parent; M1's previous link is JL: a loop)
//   folder "cut": C1;  folder "extra": X1
//   Ask: choice A -> JP (jump to parent), choice B -> BM (marker) -> JB (jump to "Intro",
//   and return), pre-choice P -> PN (notes)
//   Ex: lines 1 (voiced, Bob), 2 (voiced and silent, Ann), 3 (not voiced, Cy), 4 (voiced,
//   Bob), a note entry and a line entry naming no line.
//   "NoLines" (exchange) has only a note entry.
class DlgGraphScripts : public dlgtest::DlgRuntimeWorld {
protected:
    void SetUp() override {
        dlgtest::InstallScriptFamilies();
        DlgRuntimeWorld::SetUp();
        // The kind records the object table names (the dialog manager's start-up fills them).
        RegisterDlgNodeClasses();
        RegisterDlgChildClasses();
        Dlg* other = dlgtest::NewGraph();
        other->mName = "other.dlog";
        dlgtest::AddNode<DlgNodeMarker>(*other, "Hello");
        mGame->Put("other.dlog", scenetest::StreamBytesOf(other, dlgtest::GraphClass()));
        dlgtest::DeleteGraph(other);
        mGame->Put("g.dlog", scenetest::StreamBytesOf(BuildGraph(), dlgtest::GraphClass()));
        dlgtest::DeleteGraph(mBuilt);
        mBuilt = nullptr;
        mDlg = Handle<Dlg>(ResourceAddress("g.dlog"));
        ASSERT_NE(mDlg.GetObject(), nullptr);
        mCrc = Crc();
    }
    void TearDown() override {
        EXPECT_EQ(Crc(), mCrc) << "no function changes the graph";
        mDlg.Clear();
        DlgCallbacks::ClearAll();
        ClearExchangeChoreAgentRemap();
        SetScriptNodeBlockingDefault(true);
        ClearDlgNodeClasses();
        ClearDlgChildClasses();
        DlgRuntimeWorld::TearDown();
    }

    Dlg* BuildGraph() {
        using namespace dlgtest;
        Dlg* g = mBuilt = NewGraph();
        g->mName = "g.dlog";
        auto* intro = AddNode<DlgNodeStart>(*g, "Intro");
        auto* ask = AddNode<DlgNodeChoices>(*g, "Ask");
        auto* ex = AddNode<DlgNodeExchange>(*g, "Ex");
        auto* text = AddNode<DlgNodeText>(*g, "T");
        Chain(Id("Intro.chain"), {intro, ask, ex, text});
        auto* m1 = AddNode<DlgNodeMarker>(*g, "M1");
        auto* m2 = AddNode<DlgNodeMarker>(*g, "M2");
        auto* jl = AddNode<DlgNodeJump>(*g, "JL");
        Chain(Id("M1.chain"), {m1, m2, jl});
        m1->mPrev = DlgNodeLink(Id("JL"), 1);
        jl->mJumpTargetClass = DlgNodeJump::eToParent;
        AddFolder(*g, "main", {"Intro", "M1"});
        AddFolder(*g, "cut", {"C1"});
        AddFolder(*g, "extra", {"X1"});
        auto* c1 = AddNode<DlgNodeMarker>(*g, "C1");
        Chain(Id("C1.chain"), {c1});
        auto* x1 = AddNode<DlgNodeMarker>(*g, "X1");
        Chain(Id("X1.chain"), {x1});

        auto* jp = AddNode<DlgNodeJump>(*g, "JP");
        jp->mJumpTargetClass = DlgNodeJump::eToParent;
        jp->mJumpBehavior = DlgNodeJump::eReturn;
        auto* bm = AddNode<DlgNodeMarker>(*g, "BM");
        auto* jb = AddNode<DlgNodeJump>(*g, "JB");
        jb->mJumpToName = Symbol("Intro");
        jb->mJumpBehavior = DlgNodeJump::eJumpExecuteAndReturn;
        auto* pn = AddNode<DlgNodeNotes>(*g, "PN");
        auto* jo = AddNode<DlgNodeJump>(*g, "JO"); // into "other.dlog"
        jo->mJumpToName = Symbol("Hello");
        jo->mhJumpToDlg = Handle<Dlg>(ResourceAddress("other.dlog"));
        auto* jm = AddNode<DlgNodeJump>(*g, "JM"); // into a graph that is not there
        jm->mJumpToName = Symbol("Hello");
        jm->mhJumpToDlg = Handle<Dlg>(ResourceAddress("absent.dlog"));
        auto* choiceA = MakeChild<DlgChoice>("A", "JP");
        auto* choiceB = MakeChild<DlgChoice>("B", "BM");
        auto* pre = MakeChild<DlgChoicesChildPre>("P", "PN");
        for (DlgChild* c : std::initializer_list<DlgChild*>{choiceA, choiceB, pre}) c->mParent = DlgNodeLink(Id("Ask"), 1);
        ask->mChoices.AddChild(choiceA);
        ask->mChoices.AddChild(choiceB);
        ask->mPreChoice.AddChild(pre);
        Chain(Id("A"), {jp});
        Chain(Id("B"), {bm, jb});
        Chain(Id("P"), {pn});
        choiceB->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User)
            ->SetKeyValue(Symbol("Choice Display Text"), String("Say B"), true);

        struct Line {
            int32_t key;
            uint32_t record;
            uint32_t flags;
            const char* prefix;
            const char* text;
        };
        const Line kLines[] = {{1, 101, LanguageRes::eIsVoiced, "Bob", "Hi."},
                               {2, 102, LanguageRes::eIsVoiced | LanguageRes::eIsSilent, "Ann", "(sigh)"},
                               {3, 103, 0, "Cy", "Unvoiced."},
                               {4, 104, LanguageRes::eIsVoiced, "Bob", "Bye."}};
        for (const Line& l : kLines) {
            ex->GetLines().mLines[l.key].mLangResProxy = LanguageResProxy(l.record);
            ex->mEntries.PushBack(DlgNodeExchange::Entry{l.key, DlgNodeExchange::Entry::eLine});
            LanguageRes& res = g->mLangDB.mLanguageResources[MetaULong(l.record)];
            res.mID = l.record;
            res.mFlags.mFlags = l.flags;
            res.mLocalData.PushBack(LanguageResLocal{l.prefix, l.text, {}});
        }
        ex->mEntries.PushBack(DlgNodeExchange::Entry{9, DlgNodeExchange::Entry::eLine}); // names no line
        ex->GetNotes();
        ex->mEntries.PushBack(DlgNodeExchange::Entry{1, DlgNodeExchange::Entry::eNote});
        text->mLangResProxy = LanguageResProxy(101);

        auto* missing = AddNode<DlgNodeExchange>(*g, "MissingLines"); // a line entry, no line held
        missing->mEntries.PushBack(DlgNodeExchange::Entry{5, DlgNodeExchange::Entry::eLine});
        auto* noLines = AddNode<DlgNodeExchange>(*g, "NoLines");
        noLines->mEntries.PushBack(DlgNodeExchange::Entry{1, DlgNodeExchange::Entry::eNote});
        return g;
    }

    uint64_t Crc() {
        Dlg* g = mDlg.GetObject();
        if (!g) return 0;
        MetaObjectCrcArgs args;
        EXPECT_EQ(Meta::PerformOperation(g, dlgtest::GraphClass(), nullptr, MetaOperation_ObjectCrc, &args),
                  eMetaOp_Succeed);
        return args.mCrc;
    }

    // A field of the table the expression gives, as text ("nil" when absent).
    std::string Field(const std::string& expression, const char* field) {
        return Eval("(function() local t = " + expression + " if type(t) ~= 'table' then return 'not a table' end " +
                    "return tostring(t['" + field + "']) end)()");
    }
    // Whether the table's "Type" is the Symbol type.
    bool TypeIs(const std::string& expression, Symbol type) {
        Run("probe = " + expression);
        lua_State* L = ScriptManager::GetState();
        lua_getglobal(L, "probe");
        lua_getfield(L, -1, "Type");
        const Symbol got = lua_istable(L, -1) ? ScriptArgToSymbol(L, -1) : Symbol();
        lua_settop(L, 0);
        Run("probe = nil");
        return got == type;
    }
    // The array's entries, or the table's "Node ID" values by key, as "k=v" joined by ",".
    std::string Listing(const std::string& expression) {
        return Eval("(function() local t = " + expression + " if type(t) ~= 'table' then return tostring(t) end " +
                    "local keys = {} for k in pairs(t) do keys[#keys + 1] = k end " +
                    "table.sort(keys, function(a, b) return tostring(a) < tostring(b) end) " +
                    "local out = {} for _, k in ipairs(keys) do local v = t[k] " +
                    "if type(v) == 'table' then v = v['Node ID'] end out[#out + 1] = tostring(k) .. '=' .. tostring(v) end " +
                    "return table.concat(out, ',') end)()");
    }

    Dlg* mBuilt = nullptr;
    Handle<Dlg> mDlg;
    uint64_t mCrc = 0;
};

TEST_F(DlgGraphScripts, ObjectArgumentsAndTheObjectTable) {
    const std::string intro = DlgGraphScriptIdText("Intro");
    struct Case {
        std::string call;
        std::string nodeID; // "nil": no table
    };
    const std::vector<Case> kCases = {
        {"DlgFindNode('g', 'Intro')", intro},                 // extension appended
        {"DlgFindNode('g.dlog', 'Intro')", intro},            // kept
        {"DlgFindNode('g', '" + intro + "')", intro},        // id text
        {"DlgFindNode('g', '" + std::to_string(dlgtest::Id("Intro").Value()) + "')", "nil"}, // digits are a name
        {"DlgFindNode('g', 'B')", DlgGraphScriptIdText("B")}, // a child
        {"DlgFindNode('g', '" + DlgGraphScriptIdText("B") + "')", DlgGraphScriptIdText("B")},
        {"DlgFindNode('g', 'nobody')", "nil"},
        {"DlgFindNode('g', 'dlg_id: 12x')", "nil"},
        {"DlgFindNode('g', 'dlg_id: ')", "nil"},
        {"DlgFindNode('missing', 'Intro')", "nil"},
        {"DlgFindNode('g.chore', 'Intro')", "nil"}, // another class's record
        {"DlgFindNode('g', 7)", "nil"},
        {"DlgFindNode('g')", "nil"},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(Field(c.call, "Node ID"), c.nodeID == "nil" ? "not a table" : c.nodeID) << c.call;

    EXPECT_EQ(Field("DlgFindNode('g', 'Intro')", "NodeID"), intro);
    EXPECT_EQ(Eval("DlgFindNode('g', 'Intro').Dlog ~= nil"), "true");
    ASSERT_FALSE(DlgNodeStart().GetTypeSymbol()->mName.IsEmpty());
    ASSERT_FALSE(DlgChoice().GetTypeSymbol()->mName.IsEmpty());
    EXPECT_TRUE(TypeIs("DlgFindNode('g', 'Intro')", DlgNodeStart().GetTypeSymbol()->mName));
    EXPECT_TRUE(TypeIs("DlgFindNode('g', 'A')", DlgChoice().GetTypeSymbol()->mName));
    // The record proxy in "Dlog" names the graph again.
    EXPECT_EQ(Field("DlgFindNode(DlgFindNode('g', 'Intro').Dlog, 'Ask')", "Node ID"), DlgGraphScriptIdText("Ask"));
}

TEST_F(DlgGraphScripts, NavigationAnswers) {
    const auto id = [](const char* name) { return DlgGraphScriptIdText(name); };
    struct Nav {
        const char* call;
        std::string nodeID; // "not a table" when nil
    };
    const std::vector<Nav> kNav = {
        {"DlgNodeGetNextNode('g', 'Intro')", id("Ask")},
        {"DlgNodeGetNextNode('g', 'T')", "not a table"}, // the chain's last node
        {"DlgNodeGetNextNode('g', 'B')", id("BM")},      // a choice: its chain's first node
        {"DlgNodeGetPrevNode('g', 'Ask')", id("Intro")},
        {"DlgNodeGetPrevNode('g', 'BM')", id("B")}, // the chain's first node: the choice
        {"DlgNodeGetPrevNode('g', 'B')", "not a table"},
        {"DlgNodeGetParentNode('g', 'A')", id("Ask")},
        {"DlgNodeGetParentNode('g', 'Intro')", "not a table"},
        {"DlgNodeGetParentNode('g', 'Intro.chain')", "not a table"}, // a folder's child
        {"DlgNodeGetJumpTarget('g', 'JP')", id("Ask")},          // to parent, inside a choice
        {"DlgNodeGetJumpTarget('g', 'JB')", id("Intro")},        // by name, same graph
        {"DlgNodeGetJumpTarget('g', 'JL')", "not a table"},      // to parent round a loop
        {"DlgNodeGetJumpTarget('g', 'JO')", id("Hello")},        // by name, another graph
        {"DlgNodeGetJumpTarget('g', 'JM')", "not a table"},      // that graph is not there
        {"DlgNodeGetJumpTarget('g', 'Intro')", "not a table"},   // not a jump
    };
    for (const Nav& c : kNav) EXPECT_EQ(Field(c.call, "Node ID"), c.nodeID) << c.call;
    // The table of a node found in another graph names that graph.
    EXPECT_EQ(Field("DlgFindNode(DlgNodeGetJumpTarget('g', 'JO').Dlog, 'Hello')", "Node ID"), id("Hello"));

    struct Text {
        const char* call;
        const char* answer;
    };
    const Text kTexts[] = {
        {"DlgGetJumpBehavior('g', 'JB')", "JumpAndReturn"},
        {"DlgGetJumpBehavior('g', 'JL')", "Jump"},
        {"DlgGetJumpBehavior('g', 'JP')", "Return"},
        {"DlgGetJumpBehavior('g', 'Intro')", "nil"},
        {"DlgStartGetOutputIndex('g', 'Intro')", "10000"},
        {"DlgStartGetOutputIndex('g', 'Ask')", "-1"},
        {"DlgStartGetOutputIndex('nothing', 'Intro')", "-1"},
        {"select('#', DlgGetNodeName('g', 'Intro'))", "0"},
        {"select('#', DlgGetChainHeadNodes('missing'))", "0"},
    };
    for (const Text& c : kTexts) EXPECT_EQ(Eval(std::string("tostring(") + c.call + ")"), c.answer) << c.call;

    EXPECT_EQ(Listing("DlgNodeGetChildNodes('g', 'Ask')"),
              "1=" + id("A") + ",2=" + id("B") + ",PreChoice=" + id("P"));
    EXPECT_EQ(Listing("DlgNodeGetChildNodes('g', 'Intro')"), "nil");
    EXPECT_EQ(Listing("DlgNodeGetChildNodes('g', 'A')"), "nil");
    EXPECT_EQ(Listing("DlgGetChainHeadNodes('g')"), "1=" + id("Intro") + ",2=" + id("M1") + ",3=" + id("X1"));
    EXPECT_EQ(Listing("DlgGetChainHeadNodes('g', 'extra')"), "1=" + id("X1"));
    EXPECT_EQ(Listing("DlgGetChainHeadNodes('g', 'cut')"), "");
}

TEST_F(DlgGraphScripts, UserProperties) {
    // A parent set holding "Choice Icon" under B's user set.
    PropertySet parent;
    parent.SetKeyValue(Symbol("Choice Icon"), String("icon"), true);
    mGame->Put("icons.prop", scenetest::StreamBytesOf(&parent, ::GetMetaClassDescription<PropertySet>()));
    DlgChild* b = mDlg.GetObject()->FindChildByName(Symbol("B"));
    ASSERT_NE(b, nullptr);
    b->mDlgObjectProps.GetProps(DlgObjectProps::eGroup_User)
        ->AddParent(Handle<PropertySet>(ResourceAddress("icons.prop")), false);
    mCrc = Crc();

    struct Case {
        const char* call;
        const char* answer;
    };
    const Case kCases[] = {
        {"DlgGetObjUserPropsValue('g', 'B', 'Choice Display Text')", "Say B"},
        {"DlgGetObjUserPropsValue('g', 'B', 'Choice Icon')", "icon"},
        {"DlgGetObjUserPropsValue('g', 'B', 'absent')", "nil"},
        {"DlgGetObjUserPropsValue('g', 'B', 5)", "nil"},
        {"DlgUserPropIsLocal('g', 'B', 'Choice Display Text')", "true"},
        {"DlgUserPropIsLocal('g', 'B', 'Choice Icon')", "false"},
        {"DlgUserPropIsLocal('g', 'nobody', 'Choice Display Text')", "false"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Eval(std::string("tostring(") + c.call + ")"), c.answer) << c.call;
    // An object without a user set answers nil and false, and is given none.
    EXPECT_EQ(Eval("tostring(DlgGetObjUserPropsValue('g', 'A', 'Choice Display Text'))"), "nil");
    EXPECT_EQ(Eval("tostring(DlgUserPropIsLocal('g', 'A', 'Choice Display Text'))"), "false");
    EXPECT_FALSE(mDlg.GetObject()->FindChildByName(Symbol("A"))->mDlgObjectProps.HasProps(DlgObjectProps::eGroup_User));
}

TEST_F(DlgGraphScripts, ExchangeAndTextQueries) {
    mCrc = 0; // asking for the stored chore below loads more than the graph
    const std::string kAll = "1=Hi.,2=(sigh),3=Bye.";
    struct Case {
        const char* call;
        std::string listing;
    };
    const Case kCases[] = {
        {"DlgGetExchangeNodeText('g', 'Ex')", "1=Hi.,2=Bye."},
        {"DlgGetExchangeNodeText('g', 'Ex', true)", kAll},
        {"DlgGetExchangeNodeTextIDs('g', 'Ex')", "1=101,2=104"},
        {"DlgGetExchangeNodeTextIDs('g', 'Ex', 1)", "1=101,2=102,3=104"},
        {"DlgGetExchangeNodeSpeakers('g', 'Ex')", "1=Bob,2=Bob"},
        {"DlgGetExchangeNodeSpeakerNames('g', 'Ex')", "1=Ann,2=Bob,3=Cy"},
        {"DlgGetExchangeNodeText('g', 'NoLines')", "nil"},
        {"DlgGetExchangeNodeTextIDs('g', 'NoLines')", "nil"},
        {"DlgGetExchangeNodeSpeakers('g', 'NoLines')", "nil"},
        {"DlgGetExchangeNodeSpeakerNames('g', 'NoLines')", ""},
        {"DlgGetExchangeNodeText('g', 'MissingLines')", ""}, // a line entry: a table, empty
        {"DlgGetExchangeNodeSpeakers('g', 'MissingLines')", ""},
        {"DlgGetExchangeNodeSpeakerNames('g', 'B')", ""},
        {"DlgGetExchangeNodeText('g', 'T')", "nil"},
        {"DlgGetTextNodeText('g', 'T')", "Hi."},
        {"DlgGetTextNodeText('g', 'Ex')", ""},
        {"DlgExchangeGetChore('g', 'Ex')", "nil"},
        {"DlgExchangeGetChore('g', 'T')", "nil"},
        {"DlgFindAliases('g')", "nil"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Listing(c.call), c.listing) << c.call; // a string comes back as itself
    EXPECT_EQ(Eval("select('#', DlgGetExchangeNodeText('g', 'Intro'))"), "0");
    EXPECT_EQ(Eval("select('#', DlgFindAliases('g'))"), "0");

    // An exchange whose chore is stored answers the chore's name.
    Chore* chore = static_cast<Chore*>(::GetMetaClassDescription<Chore>()->NewObject());
    chore->mName = "talk.chore";
    mGame->Put("talk.chore", scenetest::StreamBytesOf(chore, ::GetMetaClassDescription<Chore>()));
    ::GetMetaClassDescription<Chore>()->DeleteObject(chore);
    auto* ex = dynamic_cast<DlgNodeExchange*>(mDlg.GetObject()->FindNodeByName(Symbol("Ex")));
    ASSERT_NE(ex, nullptr);
    ex->mhChore = Handle<Chore>(ResourceAddress("talk.chore"));
    EXPECT_EQ(Eval("DlgExchangeGetChore('g', 'Ex')"), "talk.chore");
    // The chore's record proxy named as the dialog gives the empty results.
    lua_State* L = ScriptManager::GetState();
    ScriptPushHandle(L, ex->mhChore);
    lua_setglobal(L, "choreProxy");
    EXPECT_EQ(Eval("type(choreProxy)"), "table");
    EXPECT_EQ(Field("DlgFindNode(choreProxy, 'Intro')", "Node ID"), "not a table");
    EXPECT_EQ(Eval("DlgGetTextNodeText(choreProxy, 'T')"), "");
    EXPECT_EQ(Eval("select('#', DlgGetChainHeadNodes(choreProxy))"), "0");
    Run("choreProxy = nil");
    ex->mhChore = Handle<Chore>();
    mCrc = Crc();
}

TEST_F(DlgGraphScripts, EditingFunctionsChangeNothing) {
    struct Case {
        const char* call;
        const char* answer;
    };
    const Case kCases[] = {
        {"DlgAddNode('g', 'a', 'b', 'c')", "nil"},
        {"DlgInsertNode('g', 'Intro', 'x')", "nil"},
        {"DlgTextNodeSetText('g', 'T', 'new')", "nil"},
        {"DlgSetJumpData('g', 'JB', 'a', 'b')", "false"},
        {"DlgSetChore('g', 'Ex', 'talk')", "false"},
        {"DlgSetBoolRuleCondition('g', 'A', 'r', 'k', true)", "false"},
        {"DlgNodeSetBoolRuleVisibility('g', 'Intro', 'r', 'k', true)", "false"},
        {"DlgNodeSetIntRuleVisibility('g', 'Intro', 'r', 'k', 3)", "false"},
        {"DlgNodeSetFloatRuleVisibility('g', 'Intro', 'r', 'k', 1.5)", "false"},
        {"DlgSetNodeName('g', 'Intro', 'Renamed')", "false"},
        {"DlgSetScriptText('g', 'Intro', 'x = 1')", "false"},
        {"DlgAddExchangeText('g', 'Ex', 'Bob', 'Hi')", "false"},
        {"DlgSetTimeCondition('g', 'Intro', 2)", "false"},
        {"DlgSetSequenceNodeData('g', 'Intro', 'a', 'b')", "false"},
        {"DlgSetObjUserPropsValue('g', 'B', 'Choice Display Text')", "false"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Eval(std::string("tostring(") + c.call + ")"), c.answer) << c.call;
    EXPECT_EQ(Field("DlgFindNode('g', 'Renamed')", "Node ID"), "not a table");
    EXPECT_EQ(Field("DlgFindNode('g', 'Intro')", "Node ID"), DlgGraphScriptIdText("Intro"));
    EXPECT_EQ(Eval("DlgGetTextNodeText('g', 'T')"), "Hi.");
}

TEST_F(DlgGraphScripts, SettingsAndCallbacks) {
    ResetDlg20SystemState();
    EnableDlg20System(false);
    EXPECT_EQ(Eval("tostring(DlgIs20SystemEnabled())"), "false");
    Run("DlgEnable20System()");
    EXPECT_EQ(Eval("tostring(DlgIs20SystemEnabled())"), "true");
    ResetDlg20SystemState();
    EXPECT_EQ(Eval("select('#', DlgSetTrace(1, 'x', {}))"), "0");

    // Node callbacks: "ALL" is every node; a name that is no kind stores nothing; one per code.
    Run("DlgSetCallbackNodeBegin('OnAny', 'ALL')");
    Run("DlgSetCallbackNodeBegin('OnNothing', 'no such kind')");
    Run("DlgSetCallbackNodeEnd('OnExchange', 'exchange')");
    Run("DlgSetCallbackNodeEnd('OnExchange2', 'Exchange')");
    const Map<int32_t, String>& begin = DlgCallbacks::GetNodeBeginMap();
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin.begin()->first, DlgCallbacks::kEveryNode);
    EXPECT_EQ(std::string(begin.begin()->second), "OnAny");
    const Map<int32_t, String>& end = DlgCallbacks::GetNodeEndMap();
    ASSERT_EQ(end.size(), 1u);
    EXPECT_EQ(end.begin()->first, 4);
    EXPECT_EQ(std::string(end.begin()->second), "OnExchange2");

    // The lists: the same function twice runs twice.
    Run("ended = 0 function OnEnd(id) ended = ended + id end");
    Run("DlgAddCallbackDialogEnd('OnEnd') DlgAddCallbackDialogEnd('OnEnd')");
    EXPECT_EQ(DlgCallbacks::CallWithInstance(DlgCallbacks::DialogEnd(), 5), 2);
    EXPECT_EQ(Global("ended"), "10");
    Run("DlgAddCallbackChoicesAvailable('OnEnd') DlgAddCallbackChoicesChanged('OnEnd') DlgAddCallbackDialogBegin('OnEnd')");
    EXPECT_EQ(DlgCallbacks::ChoicesAvailable().Count(), 1);
    EXPECT_EQ(DlgCallbacks::ChoicesChanged().Count(), 1);
    EXPECT_EQ(DlgCallbacks::DialogBegin().Count(), 1);

    // The remap: pairs replace it; an odd count or none empties it; a later pair wins.
    struct Remap {
        const char* call;
        std::vector<std::pair<std::string, std::string>> expected;
    };
    const Remap kRemaps[] = {
        {"DlgSetExchangeChoreAgentRemap('Bob', 'Robert', 'Ann', 'Anna')", {{"Ann", "Anna"}, {"Bob", "Robert"}}},
        {"DlgSetExchangeChoreAgentRemap('Bob', 'Robert', 'Bob', 'Rob')", {{"Bob", "Rob"}}},
        {"DlgSetExchangeChoreAgentRemap('Bob', 'Robert', 'Ann')", {}},
        {"DlgSetExchangeChoreAgentRemap('Bob', 'Robert') DlgClearExchangeChoreAgentRemap()", {}},
        {"DlgSetExchangeChoreAgentRemap()", {}},
    };
    for (const Remap& r : kRemaps) {
        Run("DlgSetExchangeChoreAgentRemap('Old', 'Stale')");
        Run(r.call);
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& [from, to] : GetExchangeChoreAgentRemap()) got.emplace_back(std::string(from), std::string(to));
        EXPECT_EQ(got, r.expected) << r.call;
    }

    // The blocking default of new script nodes.
    Run("DlgSetScriptNodeBlockingDefault(false)");
    EXPECT_FALSE(DlgNodeScript().mbBlocking);
    Run("DlgSetScriptNodeBlockingDefault(1)");
    EXPECT_TRUE(DlgNodeScript().mbBlocking);
    Run("DlgSetScriptNodeBlockingDefault()");
    EXPECT_FALSE(DlgNodeScript().mbBlocking);
}

// Hostile values in every position raise no script error and change no graph; the
// functions still answer afterwards.
// The list callbacks find their function when they run: one defined after the add, a
// dotted path and a function value all run; a name that finds no function is reported
// then, naming it, and the others still run.
TEST_F(DlgGraphScripts, ListCallbacksFindTheirFunctionWhenTheyRun) {
    Run("DlgAddCallbackDialogBegin('Later') DlgAddCallbackDialogBegin('Ui.Begin') "
        "DlgAddCallbackDialogBegin(function(id) got = got .. ' value' .. id end) "
        "DlgAddCallbackDialogBegin('Missing')");
    Run("got = '' function Later(id) got = got .. ' later' .. id end "
        "Ui = {Begin = function(id) got = got .. ' dotted' .. id end}");
    ClearReports();
    EXPECT_EQ(DlgCallbacks::CallWithInstance(DlgCallbacks::DialogBegin(), 3), 4);
    EXPECT_EQ(Global("got"), " later3 dotted3 value3");
    EXPECT_EQ(Lines("ScriptError"), std::vector<std::string>{"callback 'Missing': no script function of that name"});
}

TEST_F(DlgGraphScripts, HostileArgumentsNeverRaise) {
    const char* kFunctions =
        "'DlgEnable20System', 'DlgIs20SystemEnabled', 'DlgSetTrace', 'DlgAddCallbackChoicesAvailable', "
        "'DlgAddCallbackChoicesChanged', 'DlgAddCallbackDialogBegin', 'DlgAddCallbackDialogEnd', "
        "'DlgSetCallbackNodeBegin', 'DlgSetCallbackNodeEnd', 'DlgSetScriptNodeBlockingDefault', "
        "'DlgSetExchangeChoreAgentRemap', 'DlgClearExchangeChoreAgentRemap', 'DlgFindNode', 'DlgNodeGetNextNode', "
        "'DlgNodeGetPrevNode', 'DlgNodeGetParentNode', 'DlgNodeGetChildNodes', 'DlgNodeGetJumpTarget', "
        "'DlgGetJumpBehavior', 'DlgStartGetOutputIndex', 'DlgGetChainHeadNodes', 'DlgGetObjUserPropsValue', "
        "'DlgUserPropIsLocal', 'DlgGetNodeName', 'DlgGetTextNodeText', 'DlgExchangeGetChore', "
        "'DlgGetExchangeNodeText', 'DlgGetExchangeNodeTextIDs', 'DlgGetExchangeNodeSpeakers', "
        "'DlgGetExchangeNodeSpeakerNames', 'DlgFindAliases', 'DlgAddNode', 'DlgInsertNode', 'DlgTextNodeSetText', "
        "'DlgSetJumpData', 'DlgSetChore', 'DlgSetBoolRuleCondition', 'DlgNodeSetBoolRuleVisibility', "
        "'DlgNodeSetIntRuleVisibility', 'DlgNodeSetFloatRuleVisibility', 'DlgSetNodeName', 'DlgSetScriptText', "
        "'DlgAddExchangeText', 'DlgSetTimeCondition', 'DlgSetSequenceNodeData', 'DlgSetObjUserPropsValue'";
    EXPECT_EQ(Eval(scenetest::HostileCallFailures(kFunctions)), "");
    // The graph named first with hostile objects.
    EXPECT_EQ(Eval("(function() local f = {} for _, v in ipairs({{}, 0/0, 1e30, true, function() end}) do "
                   "for _, n in ipairs({'DlgFindNode', 'DlgNodeGetChildNodes', 'DlgGetExchangeNodeText', "
                   "'DlgNodeGetJumpTarget', 'DlgUserPropIsLocal'}) do "
                   "local ok, e = pcall(_G[n], 'g', v, v) if not ok then f[#f + 1] = e end end end "
                   "return table.concat(f, '; ') end)()"),
              "");
    EXPECT_EQ(Field("DlgFindNode('g', 'Intro')", "Node ID"), DlgGraphScriptIdText("Intro"));
}

} // namespace
