// The Dlg navigation and query script functions over the committed sample dialogs.
#include <gtest/gtest.h>

#include <string>

#include <lua.h>

#include "Tools/SampleGameGenerator/SampleGameData.h"
#include "app/ScriptFamilyTable.h"
#include "dialog/DlgChoice.h"
#include "dialog/DlgClassRegistry.h"
#include "dialog/DlgContext.h"
#include "dialog/DlgNodeKinds.h"
#include "dialog/support/DlgGraphFixture.h"
#include "resource/ResourceConcreteLocation_Directory.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptManager.h"
#include "script/ScriptValues.h"

namespace {

const bool kSampleDialogScriptsFamilies = (InstallScriptFamilyTable(), true);

class SampleDialogScripts : public scenetest::SceneScriptWorldOf<dlgtest::GraphWorld> {
protected:
    void SetUp() override {
        ASSERT_TRUE(kSampleDialogScriptsFamilies);
        SceneScriptWorldOf::SetUp();
        RegisterDlgNodeClasses();
        RegisterDlgChildClasses();
        ::GetMetaClassDescription<DlgConditionRule>();
        ::GetMetaClassDescription<DlgConditionTime>();
        ::GetMetaClassDescription<DlgConditionInput>();
        Ptr<ResourceConcreteLocation> data = ResourceConcreteLocation_Directory::FindOrCreate(
            Symbol("<SampleDialogScripts>/"), String(GE_SOURCE_DIR) + "/data/", false);
        ASSERT_TRUE(data);
        ASSERT_TRUE(GetMasterLocation()->AddSubLocation(Symbol("SampleDialogScripts"), 0,
                                                        Ptr<ResourceLogicalLocation>(data)));
        StartScripts();
    }
    void TearDown() override {
        SceneScriptWorldOf::TearDown();
        ClearDlgNodeClasses();
        ClearDlgChildClasses();
    }
    static std::string IdOf(const char* graph, const char* path) {
        return "dlg_id: " + std::to_string(SampleDialogObjectID(graph, path).Value());
    }
};

TEST_F(SampleDialogScripts, NavigationAndQueriesOverTheSample) {
    const auto sample = [](const char* path) { return IdOf(kSampleDialogFile, path); };
    struct Case {
        const char* expression;
        std::string answer;
    };
    const Case kCases[] = {
        {"DlgFindNode('sample', 'B')['Node ID']", sample("Ask/B")},
        {"DlgFindNode('sample', 'B').Type == DlgFindNode('sample', 'A').Type", "true"},
        {"DlgFindNode('sample', 'B').Type == DlgFindNode('sample', 'Ask').Type", "false"},
        {"DlgNodeGetParentNode('sample', 'B')['Node ID']", sample("Ask")},
        {"DlgNodeGetJumpTarget('sample', 'Back')['Node ID']", sample("Intro")},
        {"DlgNodeGetJumpTarget('sample', 'Aside')['Node ID']", IdOf(kSampleOtherDialogFile, "Hello")},
        {"DlgGetJumpBehavior('sample', 'Back')", "Jump"},
        {"DlgGetJumpBehavior('sample', 'Aside')", "JumpAndReturn"},
        {"DlgStartGetOutputIndex('sample', 'Intro')", "10000"},
        {"DlgStartGetOutputIndex('sample', 'Ask')", "-1"},
        {"#DlgGetChainHeadNodes('sample', 'texts')", "1"},
        {"DlgGetChainHeadNodes('sample', 'texts')[1]", sample("Title")},
        {"DlgUserPropIsLocal('sample', 'B', 'Choice Display Text')", "true"},
        {"DlgUserPropIsLocal('sample', 'B', 'Choice Icon')", "false"},
        {"DlgGetExchangeNodeSpeakerNames('sample', 'Greeting')[1]", "GUARD"},
        {"DlgGetExchangeNodeSpeakerNames('sample', 'Greeting')[2]", "HERO"},
        {"#DlgGetExchangeNodeSpeakerNames('sample', 'Greeting')", "2"},
        {"DlgExchangeGetChore('sample', 'Greeting')", "sample_greeting.chore"},
        {"DlgExchangeGetChore('sample', 'Bye')", "nil"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Eval(std::string("tostring(") + c.expression + ")"), c.answer) << c.expression;
    // The children of "Ask": three choices, the pre-choice and the post-choice.
    EXPECT_EQ(Eval("(function() local t = DlgNodeGetChildNodes('sample', 'Ask') local n = 0 "
                   "for k in pairs(t) do n = n + 1 end return n .. ' ' .. t[3]['Node ID'] .. ' ' .. "
                   "t.PreChoice['Node ID'] .. ' ' .. t.PostChoice['Node ID'] end)()"),
              "5 " + sample("Ask/C") + " " + sample("Ask/Pre") + " " + sample("Ask/Post"));
}

// The rest of the navigation table, on a state set of its own: the counting evaluation at
// the end writes visit counts into the runtime state.
TEST_F(SampleDialogScripts, NavigationTableOverTheSample) {
    const auto sample = [](const char* path) { return IdOf(kSampleDialogFile, path); };
    // "Type" is the kind's Symbol itself, not its text.
    Run("probe = DlgFindNode('sample', 'B')");
    lua_State* L = ScriptManager::GetState();
    lua_getglobal(L, "probe");
    lua_getfield(L, -1, "Type");
    const Symbol type = lua_istable(L, -1) ? ScriptArgToSymbol(L, -1) : Symbol();
    lua_settop(L, 0);
    ASSERT_FALSE(DlgChoice().GetTypeSymbol()->mName.IsEmpty());
    EXPECT_EQ(type, DlgChoice().GetTypeSymbol()->mName);

    struct Case {
        const char* expression;
        std::string answer;
    };
    const Case kCases[] = {
        {"DlgEvaluateToNode('sample', 'Intro', 'exchange')['Node ID']", sample("Greeting")},
        {"DlgEvaluateToNode('sample', 'Intro', 'all')['Node ID']", sample("Intro")},
        {"DlgIsObjVisible('sample', 'C')", "false"},
        {"DlgIsObjVisible('sample', 'B')", "true"},
        {"DlgGetObjUserPropsValue('sample', 'B', 'Choice Display Text')", "Ask about the gate"},
        // A holds no text of its own: the presentation parent's empty default reads through.
        {"DlgGetObjUserPropsValue('sample', 'A', 'Choice Display Text')", ""},
        {"DlgGetObjUserPropsValue('sample', 'B', 'absent')", "nil"},
    };
    for (const Case& c : kCases) EXPECT_EQ(Eval(std::string("tostring(") + c.expression + ")"), c.answer) << c.expression;
    // Visible only: the two shown choices keep their places; the hidden third goes.
    EXPECT_EQ(Eval("(function() local t = DlgNodeGetChildNodes('sample', 'Ask', true) local n = 0 "
                   "for k in pairs(t) do n = n + 1 end return n .. ' ' .. t[1]['Node ID'] .. ' ' .. "
                   "t[2]['Node ID'] .. ' ' .. tostring(t[3]) .. ' ' .. t.PreChoice['Node ID'] .. ' ' .. "
                   "t.PostChoice['Node ID'] end)()"),
              "4 " + sample("Ask/A") + " " + sample("Ask/B") + " nil " + sample("Ask/Pre") + " " +
                  sample("Ask/Post"));

    // Counting: one visit per node passed; a silent evaluation writes none.
    const Handle<Dlg> dlg{ResourceAddress(kSampleDialogFile)};
    Ptr<DlgContext> runtime(new DlgContext(dlg, DlgContext::eRunPlay, nullptr, Handle<PropertySet>()));
    // The visits of the nodes before Greeting, joined: each must move together.
    const auto visits = [&runtime] {
        std::string out;
        for (const char* name : {"Intro", "NpcIdle", "Memo"})
            out += std::to_string(runtime->GetNodeVisitCount(SampleDialogObjectID(kSampleDialogFile, name)));
        return out;
    };
    ASSERT_EQ(visits(), "000");
    EXPECT_EQ(Eval("#DlgCollectNodesOfType('sample', 'Intro', 'exchange')"), "1");
    EXPECT_EQ(visits(), "000");
    EXPECT_EQ(Eval("tostring(DlgCollectNodesOfType('sample', 'Intro', 'exchange', true)[1]['Node ID'])"),
              sample("Greeting"));
    EXPECT_EQ(visits(), "111");
    EXPECT_EQ(Eval("#DlgCollectNodesOfType('sample', 'Intro', 'exchange', true)"), "1");
    EXPECT_EQ(visits(), "222");
}

} // namespace
