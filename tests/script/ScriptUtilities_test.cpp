#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/NoteCategory.h"
#include "meta/Meta.h"
#include "resource/ResourcePatchSet.h"
#include "script/ScriptEnum.h"
#include "script/ScriptLoader.h"
#include "script/ScriptReport.h"
#include "script/ScriptValues.h"
#include "support/ScriptFixture.h"
#include "support/ScriptResults.h"

namespace {

using Texts = std::vector<std::string>;

class ScriptUtilitiesTest : public test::ScriptFixture {
protected:
    void SetUp() override {
        ScriptFixture::SetUp();
        Start();
        ClearNoteCategories();
    }
    void TearDown() override {
        ClearNoteCategories();
        ResourcePatchSet::DeleteAll();
        ScriptFixture::TearDown();
    }
    // Poses as a running script thread, so argument readers report.
    void AsThread() { ScriptManager::SetCurrent(nullptr, ScriptManager::GetState()); }
};

TEST_F(ScriptUtilitiesTest, TypeNames) {
    struct Case {
        const char* value;
        const char* name;
    };
    const Case cases[] = {
        {"nil", "nil"},
        {"{}", "table"},
        {"true", "boolean"},
        {"1.5", "number"},
        {"'x'", "string"},
        {"print", "function"},
        {"coroutine.create(function() end)", "thread"},
        {"io.stdout", "userdata"},
        {"StringToSymbol('hero')", "Symbol"},
        {"{__ScriptObject = 1}", "table"}, // not a proxy: the field is no userdata
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::ResultTexts(std::string("TypeName(") + c.value + ")"), Texts{c.name}) << c.value;

    AsThread();
    GetEngineConsole()->ClearLines();
    EXPECT_EQ(test::ResultTexts("TypeName()"), Texts{""});
    EXPECT_EQ(Lines(kScriptErrorChannel).size(), 1u) << "the missing value is reported";
}

TEST_F(ScriptUtilitiesTest, ObjectTests) {
    EXPECT_EQ(test::ResultTexts("IsScriptObject(StringToSymbol('a')), IsScriptObject({}), IsScriptObject(3)"),
              (Texts{"true", "false", "false"}));
    AsThread();
    GetEngineConsole()->ClearLines();
    EXPECT_EQ(test::ResultTexts("ValidateK3Object(StringToSymbol('a'))"), Texts{"true"});
    EXPECT_EQ(test::ResultTexts("ValidateK3Object(nil)"), Texts{"false"});
    EXPECT_TRUE(Lines(kScriptErrorChannel).empty()) << "nil is silent";
    EXPECT_EQ(test::ResultTexts("ValidateK3Object(5)"), Texts{"false"});
    EXPECT_EQ(Lines(kScriptErrorChannel).size(), 1u);
}

TEST_F(ScriptUtilitiesTest, SymbolsAndSixtyFourBitNumbers) {
    EXPECT_EQ(test::ResultTexts("SymbolToString(StringToSymbol('hero'))"), Texts{""});
    EXPECT_EQ(test::ResultTexts("SymbolToString('hero')"), Texts{""});
    std::vector<Symbol> symbols;
    test::ForEachResult("StringToSymbol('Hero'), StringToSymbol(StringToSymbol('x'))", nullptr,
                        [&](lua_State* L, int i) { symbols.push_back(ScriptArgToSymbol(L, i)); });
    EXPECT_EQ(symbols, (std::vector<Symbol>{Symbol("hero"), Symbol("x")}));
    struct Case {
        const char* text;
        const char* decimal;
    };
    const Case cases[] = {
        {"'ff'", "255"},
        {"'0x10'", "16"},
        {"'  0XFF'", "255"},
        {"'zz'", "0"},
        {"'12zz'", "18"},
        {"''", "0"},
        {"'ffffffffffffffff'", "18446744073709551615"},
        {"'ffffffffffffffffff'", "18446744073709551615"}, // too large: the largest value
        {"'-1'", "18446744073709551615"},
        {"'-0x10'", "18446744073709551600"},
        {"nil", "0"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::ResultTexts(std::string("Hex64ToDec(") + c.text + ")"), Texts{c.decimal}) << c.text;
}

TEST_F(ScriptUtilitiesTest, AnEnumerationKeepsItsFirstValues) {
    ASSERT_TRUE(Run("ScriptEnumSetValues('Mood', 'Happy', 'Sad')\nScriptEnumSetValues('Mood', 'Angry')"));
    MetaClassDescription* mood = MetaClassDescription::FindBySymbol(Symbol("ScriptEnum:Mood"));
    ASSERT_NE(mood, nullptr);
    EXPECT_EQ(mood->GetTypeName(), "ScriptEnum:Mood");
    MetaClassDescription* base = GetMetaClassDescription<ScriptEnum>();
    EXPECT_EQ(mood->mFlags & kScriptEnumTypeFlags, kScriptEnumTypeFlags);
    EXPECT_EQ(mood->mClassSize, base->mClassSize);
    ASSERT_NE(mood->GetFirstMember(), nullptr);
    MetaMemberDescription* member = mood->GetFirstMember();
    EXPECT_STREQ(member->mpName, "mCurValue");
    EXPECT_EQ(member->mOffset, 0u);
    EXPECT_EQ(member->mFlags, 0x10000480u);
    EXPECT_EQ(member->GetMemberClassDescription(), GetMetaClassDescription<String>());
    EXPECT_EQ(member->mpNextMember, nullptr);
    std::vector<std::string> names;
    for (MetaEnumDescription* e = member->mpEnumDescriptions; e; e = e->mpNext) names.emplace_back(e->mpEnumName);
    EXPECT_EQ(names, (std::vector<std::string>{"Happy", "Sad"}));

    // The operations work on both descriptions; a text outside the values is stored.
    EXPECT_NE(base->mFlags & MetaFlag_StringLike, 0u);
    for (MetaClassDescription* d : {mood, base}) {
        ScriptEnum a, b;
        String text("Furious");
        ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_FromString, &text), eMetaOp_Succeed);
        EXPECT_EQ(a.mCurValue, "Furious");
        String out;
        ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_ToString, &out), eMetaOp_Succeed);
        EXPECT_EQ(out, "Furious");
        b.mCurValue = "furious";
        MetaEquivalenceArgs eq;
        eq.mpOther = &b;
        ASSERT_EQ(Meta::PerformOperation(&a, d, nullptr, MetaOperation_Equivalence, &eq), eMetaOp_Succeed);
        EXPECT_FALSE(eq.mbEqual) << "compared byte for byte";
        b.mCurValue = "Furious";
        Meta::PerformOperation(&a, d, nullptr, MetaOperation_Equivalence, &eq);
        EXPECT_TRUE(eq.mbEqual);
    }
}

// The reflection registry is wiped at every engine restart; the enumeration comes back
// with the values it was first given.
TEST_F(ScriptUtilitiesTest, AnEnumerationOutlivesARestart) {
    const String values[] = {"Day", "Night"};
    MetaClassDescription* made = ScriptEnumSetValues("TimeOfDay", values, 2);
    ASSERT_NE(made, nullptr);
    MetaClassDescription::ReleaseAll();
    MetaClassDescription::RegisterKnownTypes();
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("ScriptEnum:TimeOfDay")), nullptr);
    ASSERT_TRUE(Run("ScriptEnumSetValues('TimeOfDay', 'Dusk')"));
    EXPECT_EQ(MetaClassDescription::FindBySymbol(Symbol("ScriptEnum:TimeOfDay")), made);
    std::vector<std::string> names;
    for (MetaEnumDescription* e = made->GetFirstMember()->mpEnumDescriptions; e; e = e->mpNext)
        names.emplace_back(e->mpEnumName);
    EXPECT_EQ(names, (std::vector<std::string>{"Day", "Night"}));
}

TEST_F(ScriptUtilitiesTest, TextFileContents) {
    WriteScript("crlf.txt", "abc\r\n\r\n");
    WriteScript("zero.txt", std::string("ab\0c", 4));
    WriteScript("empty.txt", "");
    WriteScript("lines.txt", "one\ntwo\n\n");
    struct Case {
        const char* name;
        const char* text;
    };
    const Case cases[] = {
        {"crlf.txt", "abc"}, {"zero.txt", "ab"}, {"empty.txt", ""}, {"lines.txt", "one\ntwo"}, {"missing.txt", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(test::ResultTexts(std::string("GetTextFileContents('") + c.name + "')"), Texts{c.text}) << c.name;
}

TEST_F(ScriptUtilitiesTest, SubProjectsAreThePatchSetOfTheFolder) {
    auto* set = new ResourcePatchSet();
    set->SetName(Symbol("E2"));
    const Texts yes{"true"}, no{"false"};
    EXPECT_EQ(test::ResultTexts("GetSubProjectExists('E2/data.bin')"), yes);
    EXPECT_EQ(test::ResultTexts("GetSubProjectExists('E2')"), yes);
    EXPECT_EQ(test::ResultTexts("GetSubProjectExists('Games\\\\E2\\\\data.bin')"), yes);
    EXPECT_EQ(test::ResultTexts("GetSubProjectExists('E3/data.bin')"), no);
    EXPECT_EQ(test::ResultTexts("GetSubProjectExists('data.bin')"), no);
}

TEST_F(ScriptUtilitiesTest, RunningScripts) {
    EXPECT_EQ(test::ResultTexts("DoString('return 1, 2')"), (Texts{"1", "2"}));
    EXPECT_EQ(test::ResultTexts("DoString('return (')"), Texts{"FAILED"});

    WriteScript("other.lua", "otherRan = (otherRan or 0) + 1\n");
    ASSERT_TRUE(Run("DoLoad('other.lua')"));
    EXPECT_EQ(Global("otherRan"), "1");
    EXPECT_EQ(test::ResultTexts("ScriptManagerGetCurrentScriptName()"), Texts{"other.lua"});
    ASSERT_TRUE(Run("ScriptManagerSetCurrentScriptName('named.lua')"));
    EXPECT_EQ(String(ScriptManager::GetCurrentScriptName()), "named.lua");

    // LoadScript returns at once; the fresh state with the script comes at the next update.
    lua_State* before = ScriptManager::GetState();
    ASSERT_TRUE(Run("LoadScript('other.lua') returned = true"));
    EXPECT_EQ(Global("returned"), "true");
    EXPECT_EQ(Global("otherRan"), "1");
    EXPECT_EQ(String(ScriptManager::GetPendingScriptName()), "other.lua");
    ScriptManager::Update();
    EXPECT_NE(ScriptManager::GetState(), nullptr);
    EXPECT_EQ(Global("returned"), "nil") << "a fresh state";
    EXPECT_EQ(Global("otherRan"), "1");
    (void)before;
}

TEST_F(ScriptUtilitiesTest, AgentSetupCallbacksAreReferencedInOrder) {
    const size_t before = ScriptManager::GetAgentSetupCallbackRefs().size();
    ASSERT_TRUE(Run("function OnSetup() end\nEngineAddOnAgentSetupCallback(OnSetup)\n"
                    "EngineAddOnAgentSetupCallback(print, OnSetup)\nEngineAddOnAgentSetupCallback()"));
    const std::vector<int>& refs = ScriptManager::GetAgentSetupCallbackRefs();
    ASSERT_EQ(refs.size(), before + 3);
    lua_State* L = ScriptManager::GetState();
    lua_rawgeti(L, LUA_GLOBALSINDEX, refs[before]);
    lua_getglobal(L, "OnSetup");
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_pop(L, 2);
    lua_rawgeti(L, LUA_GLOBALSINDEX, refs[before + 1]);
    lua_getglobal(L, "OnSetup");
    EXPECT_TRUE(lua_rawequal(L, -1, -2)) << "the last argument is taken";
    lua_pop(L, 2);
    EXPECT_EQ(refs[before + 2], LUA_REFNIL);
}

TEST_F(ScriptUtilitiesTest, NoteCategoriesAreAddedOnce) {
    ASSERT_TRUE(Run("NoteAddCategory('Plot', {r=1, g=0.5, b=0, a=1})\nNoteAddCategory('PLOT')\n"
                    "NoteAddCategory('Jokes')"));
    EXPECT_EQ(GetNoteCategoryCount(), 2u);
    const NoteCategory* plot = FindNoteCategoryByName("plot");
    ASSERT_NE(plot, nullptr);
    EXPECT_EQ(plot->mName, "Plot");
    EXPECT_EQ(plot->mColor, Color(1, 0.5f, 0, 1));
    EXPECT_EQ(FindNoteCategoryByName("Jokes")->mColor, Color(0, 0, 0, 1)) << "black by default";
}

} // namespace
