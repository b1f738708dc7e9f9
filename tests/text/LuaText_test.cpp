// The Text script family on text agents over a hand-made font (glyphs a to z 10 wide with a
// 10-unit advance, rows 20 high): keys set and read, pages, measures, rows and controllers.
#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "resource/ResourceRuntimeHooks.h"
#include "scene/LuaAgents.h"
#include "scene/support/ModuleWorld.h"
#include "scene/support/SceneScriptWorldOf.h"
#include "script/ScriptFamilies.h"
#include "script/ScriptFunctionList.h"
#include "text/LuaText.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignment.h"
#include "text/TextModules.h"

namespace {

const ScriptFamilyAdder kLuaTextAdders[] = {&AddScriptManagerFamilies, &AddAgentScriptFunctions,
                                            &AddTextScriptFunctions};
const bool kLuaTextAddersInstalled = (SetScriptFamilyAdders(kLuaTextAdders, std::size(kLuaTextAdders)), true);

constexpr float kLuaTextH = 20.0f;

Font* LuaTextFont() {
    auto* f = static_cast<Font*>(GetMetaClassDescription<Font>()->NewObject());
    f->mHeight = kLuaTextH;
    f->mFontScale = 1.0f;
    Font::GlyphInfo g;
    g.mWidth = 10.0f;
    g.mHeight = kLuaTextH;
    g.mXAdvance = 10.0f;
    g.mGlyph = TRect<float>{0.0f, 0.05f, 0.25f, 0.375f};
    for (uint32_t c = 'a'; c <= 'z'; ++c) f->mGlyphInfo[MetaULong(c)] = g;
    g.mWidth = 0.0f;
    f->mGlyphInfo[MetaULong(0)] = g;
    g.mGlyph = TRect<float>{};
    f->mGlyphInfo[MetaULong(' ')] = g;
    return f;
}

class LuaTextTest : public scenetest::SceneScriptWorldOf<scenetest::ModuleWorld> {
protected:
    void SetUp() override {
        SceneScriptWorldOf::SetUp();
        ASSERT_TRUE(kLuaTextAddersInstalled);
        InstallTextModules();
        StoredSet("module_text.prop");
        mFontRecord = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol("lua.font")), LuaTextFont(),
                                                     GetMetaClassDescription<Font>());
        mFontRecord->SetKeepLoaded(true);
        mRoom = MakeScene("room.scene");
        Handle<PropertySet> cls = ModuleClass("cls_sign.prop", eModuleFile_Text, [](PropertySet& s) {
            s.SetKeyValue(Symbol("Text Font"), Handle<Font>(ResourceAddress(Symbol("lua.font"))), true);
            EnumHTextAlignmentType left;
            left.mVal = EnumHTextAlignmentType::eLeftJustified;
            s.SetKeyValue(Symbol("Text Alignment Horizontal"), left, true);
            s.SetKeyValue(Symbol("Text Max Lines To Display"), int32_t(3), true);
        });
        mSign = mRoom->CreateAgent("sign", cls, Vector3(), Quaternion(), false);
        mRoom->CreateAgent("plain", StoredSet("cls_plain.prop"), Vector3(), Quaternion(), false);
        StartScripts();
    }
    void TearDown() override {
        mFontRecord = nullptr;
        RenderObject_Text::sRefreshFrame = -1;
        TextLayout::sRenderEmptyCharacters = false;
        SetModuleDefaultsHook("module_text.prop", nullptr);
        SetModuleDefaultsHook("module_dialog.prop", nullptr);
        SceneScriptWorldOf::TearDown();
    }
    RenderObject_Text& Obj() { return *mSign->mpNode->GetObjData<RenderObject_Text>(Symbol(), false); }
    // Runs a script, then delivers the property changes as the frame would.
    void RunFrame(const std::string& text) {
        Run(text);
        PropertySet::ProcessPendingChanges();
    }

    Ptr<HandleObjectInfo> mFontRecord;
    Scene* mRoom = nullptr;
    Agent* mSign = nullptr;
};

TEST_F(LuaTextTest, SettersStoreKeysThatReachTheObjectAtTheNextChanges) {
    Run("TextSet('sign', 'hello')");
    EXPECT_EQ(Obj().mTextValue, ""); // queued
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(Obj().mTextValue, "hello");
    EXPECT_EQ(Eval("TextGet('sign')"), "hello");

    RunFrame("TextSetWidth('sign', 0.5) TextSetMinWidth('sign', 0.25) TextSetScale('sign', 2) "
             "TextSetKerning('sign', 1.5) TextEnableBackground('sign', true) "
             "TextSetColor('sign', {r = 0.5, g = 0.25, b = 1, a = 0.5}) TextSetBackgroundColor('sign', 7)");
    RenderObject_Text& t = Obj();
    EXPECT_EQ(t.mWrapWidth, 50.0f);
    EXPECT_EQ(t.mMinWidth, 25.0f);
    EXPECT_EQ(Eval("TextGetMinWidth('sign')"), "0.25");
    EXPECT_EQ(t.mScale, 2.0f);
    EXPECT_EQ(t.mKerning, 1.5f);
    EXPECT_TRUE(t.mFlags & TextLayout::kBackground);
    EXPECT_EQ(t.mColor, Color(0.5f, 0.25f, 1.0f, 0.5f));
    // Not a colour: black after the reader's report.
    EXPECT_EQ(t.mBackgroundColor, Color(0.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(Eval("TextGetBackgroundColor('sign').a"), "1");

    // A font that does not load changes nothing.
    RunFrame("TextSetFont('sign', 'missing.font')");
    EXPECT_EQ(t.mhFont.GetObjectName(), Symbol("lua.font"));

    // An agent without the text module gets the key, but has no text object.
    RunFrame("TextSet('plain', 'x')");
    EXPECT_EQ(Eval("TextGet('plain')"), "x");
    EXPECT_EQ(Eval("TextGetNumPages('plain')"), "nil");
    EXPECT_EQ(Eval("TextGetBackgroundColor('plain')"), "nil");
    // No agent at all: the stated fallbacks, each call reporting the unknown name.
    ClearReports();
    EXPECT_EQ(Eval("TextGet('nobody')"), "nil");
    EXPECT_EQ(Eval("TextGetHeight('nobody')"), "0");
    EXPECT_EQ(Eval("TextAdvancePage('nobody')"), "false");
    EXPECT_EQ(Eval("TextGetLines('nobody')"), "none");
    EXPECT_EQ(Eval("TextGetNumLines('nobody')"), "0");
    EXPECT_EQ(Eval("TextGetLineHeight('nobody')"), "0");
    EXPECT_EQ(Eval("TextCreatePlaybackController('plain')"), "nil");
    Run("TextSet('nobody', 'x') TextSetCurPage('nobody', 1)");
    EXPECT_EQ(Reports("ScriptError"), 8);
}

TEST_F(LuaTextTest, PagesComeFromTheTextObject) {
    // One row a page, 25 units wide: pages start at characters 0, 3, 6 of 8.
    RunFrame("TextSet('sign', 'ab cd ef') TextSetWidth('sign', 0.25)");
    Obj().mMaxLinesToDisplay = 1;
    Obj().mbLayoutDirty = true;
    EXPECT_EQ(Eval("TextGetNumPages('sign')"), "3");
    const struct {
        const char* expr;
        const char* result;
    } cases[] = {
        {"TextGetPageStart('sign', 1)", "3"}, {"TextGetPageEnd('sign', 1)", "5"},
        {"TextGetPageEnd('sign', 2)", "7"},   {"TextGetPageStart('sign', 3)", "nil"},
        {"TextGetPageEnd('sign', -1)", "nil"}, {"TextGetCurPage('sign')", "0"},
    };
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
    Run("TextSetCurPage('sign', 1.9)");
    EXPECT_EQ(Eval("TextGetCurPage('sign')"), "1");
    // Without a controller the page set lasts through the next update...
    Obj().PrepareToRender(nullptr);
    EXPECT_EQ(Eval("TextGetCurPage('sign')"), "1");
    EXPECT_EQ(Eval("TextAdvancePage('sign')"), "false");
    EXPECT_EQ(Eval("TextGetCurPage('sign')"), "1");
    // ...and stays inside the pages of a shorter text.
    RunFrame("TextSet('sign', 'ab')");
    Obj().PrepareToRender(nullptr);
    EXPECT_EQ(Eval("TextGetCurPage('sign')"), "0");
}

TEST_F(LuaTextTest, MeasuresAndRows) {
    const struct {
        const char* expr;
        const char* result;
    } cases[] = {
        // Rows times the line height, at most one page (three rows here) of them.
        {"TextGetHeight('sign', 'ab')", "20"},
        {"TextGetHeight('sign', 'ab\\ncd')", "40"},
        {"TextGetHeight('sign', 'ab\\ncd\\nef\\ngh')", "60"},
        {"TextGetWidth('sign', 'ab\\ncde')", "20"},
        {"TextGetWidth('sign')", "30"}, // the display text
        {"TextGetNumLines('sign', 'ab\\ncd')", "2"},
        {"TextGetNumLines('sign', '')", "1"}, // an empty second argument is still the text
        {"#TextGetLines('sign', '')", "1"},
        {"TextGetLineHeight('sign')", "20"},
    };
    RunFrame("TextSet('sign', 'abc')");
    for (const auto& c : cases) EXPECT_EQ(Eval(c.expr), c.result) << c.expr;
    const std::vector<std::string> rows = Exec("local t = TextGetLines('sign', 'ab\\ncd') return t[1], t[2], #t");
    EXPECT_EQ(rows, (std::vector<std::string>{"ab\n", "cd", "2"}));
    EXPECT_EQ(Eval("TextGetLines('sign')[1]"), "abc");
    // The leading spaces the rows as TextGetLineHeight says.
    Obj().mLeading = 1.5f;
    EXPECT_EQ(Eval("TextGetHeight('sign', 'ab\\ncd')"), "60");
}

TEST_F(LuaTextTest, ControllersGlobalsAndBadControllers) {
    EXPECT_EQ(Eval("TextCreatePlaybackController('sign') ~= nil"), "true");
    Ptr<PlaybackController> made = Obj().mpPlaybackController;
    ASSERT_TRUE(made);
    EXPECT_EQ(made->GetName(), Symbol("ScriptTextPBC_sign"));
    EXPECT_EQ(made->GetLength(), 0.0f);
    EXPECT_FALSE(made->HasFlags(PlaybackController::ePlaying));
    EXPECT_EQ(Eval("TextAdvancePage('sign')"), "true");

    // Another resource's handle, or no controller at all, is reported as the second
    // argument it is, and changes nothing.
    for (const char* bad : {"AgentGetProperties('sign')", "true"}) {
        ClearReports();
        Run(std::string("TextSetPlaybackController('sign', ") + bad + ")");
        ASSERT_EQ(Lines("ScriptError").size(), 1u) << bad;
        EXPECT_EQ(Lines("ScriptError")[0].rfind("TextSetPlaybackController: argument 2: expected a controller", 0), 0u)
            << Lines("ScriptError")[0];
        EXPECT_EQ(Obj().mpPlaybackController.get(), made.get());
    }

    Run("TextRenderEmptyChars(true)");
    EXPECT_TRUE(TextLayout::sRenderEmptyCharacters);
    const uint32_t refreshes = RenderObject_Text::sRefreshCount;
    Run("TextRefreshRenderedText()");
    EXPECT_EQ(RenderObject_Text::sRefreshFrame, ResourceRuntimeHooks::FrameNumber());
    EXPECT_EQ(RenderObject_Text::sRefreshCount, refreshes + 1);
}

} // namespace
