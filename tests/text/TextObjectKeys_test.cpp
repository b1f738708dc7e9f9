// The text object's keys: the callbacks SetAgent binds, what each change does to the
// object, the combined alignment type, and the display text through the dialog seam.
#include <gtest/gtest.h>

#include <functional>

#include "scene/support/ModuleWorld.h"
#include "text/DialogSeam.h"
#include "text/RenderObject_Text.h"
#include "text/TextAlignment.h"
#include "text/TextModules.h"

namespace {

// A dialog resource "intro.dlg" with the text "greeting", and a graph's node "hello" when a
// manager exists; every other resource does not load.
struct TextKeysSeam : LanguageDialogSeam {
    bool HasDialogResource(const Symbol& resource) override { return resource == Symbol("intro.dlg"); }
    String GetDialogResourceText(const Symbol& resource, const Symbol& textName) override {
        return resource == Symbol("intro.dlg") && textName == Symbol("greeting") ? String("[happy] Hello {wave} there ")
                                                                                 : String();
    }
    bool HasDialogManager() override { return mbManager; }
    String GetDlgNodeText(const Symbol& dlg, const Symbol& node) override {
        ++mNodeLookups;
        return dlg == Symbol("talk.dlog") && node == Symbol("hello") ? String("{calm} From the graph") : String();
    }
    bool mbManager = true;
    int mNodeLookups = 0;
};

class TextObjectKeysTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        InstallTextModules();
        StoredSet("module_text.prop");
        mRoom = MakeScene("room.scene");
        SetLanguageDialogSeam(&mSeam);
    }
    void TearDown() override {
        SetLanguageDialogSeam(nullptr);
        SetModuleDefaultsHook("module_text.prop", nullptr);
        SetModuleDefaultsHook("module_dialog.prop", nullptr);
        ModuleWorld::TearDown();
    }
    // A text agent whose class set holds the keys fill puts there.
    Agent* TextAgent(const char* name, const std::function<void(PropertySet&)>& fill = {}) {
        const std::string cls = std::string("cls_") + name + ".prop";
        Handle<PropertySet> c = ModuleClass(cls.c_str(), eModuleFile_Text, [&](PropertySet& s) {
            if (fill) fill(s);
        });
        return mRoom->CreateAgent(name, c, Vector3(), Quaternion(), false);
    }
    static RenderObject_Text& Obj(Agent* a) { return *a->mpNode->GetObjData<RenderObject_Text>(Symbol(), false); }
    Scene* mRoom = nullptr;
    TextKeysSeam mSeam;
};

TEST_F(TextObjectKeysTest, SetAgentBindsEveryKeyAndTakesTheCurrentValues) {
    Agent* a = TextAgent("sign", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Text String"), String("Hi"), true);
        s.SetKeyValue(Symbol("Text Color"), Color(0.5f, 0.25f, 1.0f, 0.75f), true);
        s.SetKeyValue(Symbol("Text Width"), 0.5f, true);
        s.SetKeyValue(Symbol("Text Render Layer"), int32_t(7), true);
        s.SetKeyValue(Symbol("Text Reference Screen Size"), Vector2(640.0f, 480.0f), true);
        s.SetKeyValue(Symbol("Text Background Alpha Multiply"), 0.25f, true);
    });
    RenderObject_Text& t = Obj(a);
    PropertySet* props = Props(a);
    for (const char* key : RenderObject_Text::kKeys) EXPECT_TRUE(props->HasKeyCallback(Symbol(key))) << key;
    EXPECT_EQ(t.mTextValue, "Hi");
    EXPECT_EQ(t.mColor, Color(0.5f, 0.25f, 1.0f, 0.75f));
    EXPECT_EQ(t.mWrapWidth, 50.0f);
    EXPECT_TRUE(t.mFlags & TextLayout::kWrap);
    EXPECT_EQ(t.mRenderLayer, 7);
    EXPECT_EQ(t.mReferenceScreenSize, Vector2(640.0f, 480.0f));
    EXPECT_EQ(t.mBackgroundAlphaScale, 0.25f);
    // Keys the sets lack keep the fresh object's values.
    EXPECT_EQ(t.mShadowHeight, 2.0f);
    EXPECT_EQ(t.mExtrudeX, 20.0f);

    // Destroying the object takes its callbacks off the agent's set.
    a->mpNode->RemoveObjData<RenderObject_Text>(Symbol());
    for (const char* key : RenderObject_Text::kKeys) EXPECT_FALSE(props->HasKeyCallback(Symbol(key))) << key;
}

// One key change on an agent after the object was built.
struct TextKeyCase {
    const char* what;
    std::function<void(Agent*)> change;
    std::function<void(const RenderObject_Text&)> check;
};

TEST_F(TextObjectKeysTest, KeyChangesReachTheObject) {
    using T = RenderObject_Text;
    auto set = [](const char* key, auto value) {
        return [=](Agent* a) { SetKey(a, key, value); };
    };
    EnumHTextAlignmentType hNone, hRight;
    hRight.mVal = EnumHTextAlignmentType::eRightJustified;
    EnumVTextAlignmentType vNone, vBottom;
    vBottom.mVal = EnumVTextAlignmentType::eBottom;
    const TextKeyCase cases[] = {
        {"same string: nothing", set("Text String", String("abc")),
         [](const T& t) { EXPECT_EQ(t.mCurrentPage, 3); EXPECT_FALSE(t.mbLayoutDirty); }},
        {"other string: page 0", set("Text String", String("abd")),
         [](const T& t) { EXPECT_EQ(t.mCurrentPage, 0); EXPECT_TRUE(t.mbLayoutDirty); EXPECT_EQ(t.mTextValue, "abd"); }},
        {"shadow 0.09 off", set("Text Shadow Height", 0.09f),
         [](const T& t) { EXPECT_FALSE(t.mFlags & T::kShadow); EXPECT_EQ(t.mShadowHeight, 0.09f); }},
        {"shadow 0.1 on", set("Text Shadow Height", 0.1f), [](const T& t) { EXPECT_TRUE(t.mFlags & T::kShadow); }},
        {"width 0.1 no wrap", set("Text Width", 0.1f),
         [](const T& t) { EXPECT_FALSE(t.mFlags & TextLayout::kWrap); EXPECT_TRUE(t.mbLayoutDirty); }},
        {"width 0.2 wraps", set("Text Width", 0.2f), [](const T& t) { EXPECT_TRUE(t.mFlags & TextLayout::kWrap); }},
        {"extrude -1 stores 0", set("Text Extrude X", -1.0f),
         [](const T& t) { EXPECT_EQ(t.mExtrudeX, 0.0f); EXPECT_TRUE(t.mbLayoutDirty); }},
        {"extrude unchanged: clean", set("Text Extrude Y", 20.0f), [](const T& t) { EXPECT_FALSE(t.mbLayoutDirty); }},
        {"horizontal right", set("Text Alignment Horizontal", hRight),
         [](const T& t) { EXPECT_EQ(t.mFlags & 0x7u, TextLayout::kRightJustified); EXPECT_TRUE(t.mbLayoutDirty); }},
        {"horizontal none clears", set("Text Alignment Horizontal", hNone),
         [](const T& t) { EXPECT_EQ(t.mFlags & 0x7u, 0u); EXPECT_EQ(t.mFlags & 0x38u, TextLayout::kTop); }},
        {"vertical bottom", set("Text Alignment Vertical", vBottom),
         [](const T& t) { EXPECT_EQ(t.mFlags & 0x38u, TextLayout::kBottom); EXPECT_EQ(t.mFlags & 0x7u, 1u); }},
        {"vertical none clears", set("Text Alignment Vertical", vNone),
         [](const T& t) { EXPECT_EQ(t.mFlags & 0x38u, 0u); EXPECT_TRUE(t.mbLayoutDirty); }},
        {"kerning same: clean", set("Text Kerning", 1.0f), [](const T& t) { EXPECT_FALSE(t.mbLayoutDirty); }},
        {"kerning other: dirty", set("Text Kerning", 1.5f), [](const T& t) { EXPECT_TRUE(t.mbLayoutDirty); }},
        {"scale: not dirty", set("Text Scale", 3.0f),
         [](const T& t) { EXPECT_EQ(t.mScale, 3.0f); EXPECT_FALSE(t.mbLayoutDirty); }},
        {"max lines: dirty", set("Text Max Lines To Display", int32_t(2)),
         [](const T& t) { EXPECT_TRUE(t.mbLayoutDirty); }},
        {"background on", set("Text Background", true),
         [](const T& t) { EXPECT_TRUE(t.mFlags & TextLayout::kBackground); EXPECT_TRUE(t.mbLayoutDirty); }},
        {"confine on, layout clean", set("Text Confine", true),
         [](const T& t) { EXPECT_TRUE(t.mFlags & T::kConfine); EXPECT_FALSE(t.mbLayoutDirty); }},
        {"font other: dirty", set("Text Font", MakeFontHandle("other.font")),
         [](const T& t) { EXPECT_TRUE(t.mbLayoutDirty); }},
        {"dialog name: both dirty", set("Text Dialog Text Resource", String("greeting")),
         [](const T& t) { EXPECT_TRUE(t.mbDialogTextDirty); EXPECT_TRUE(t.mbLayoutDirty); }},
        {"node name same: clean", set("Text Dialog 2.0 Node Name", String()),
         [](const T& t) { EXPECT_FALSE(t.mbDialogTextDirty); EXPECT_FALSE(t.mbLayoutDirty); }},
    };
    int n = 0;
    for (const TextKeyCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = "agent" + std::to_string(n++);
        Agent* a = TextAgent(name.c_str(), [](PropertySet& s) {
            s.SetKeyValue(Symbol("Text String"), String("abc"), true);
            EnumHTextAlignmentType left;
            left.mVal = EnumHTextAlignmentType::eLeftJustified;
            EnumVTextAlignmentType top;
            top.mVal = EnumVTextAlignmentType::eTop;
            s.SetKeyValue(Symbol("Text Alignment Horizontal"), left, true);
            s.SetKeyValue(Symbol("Text Alignment Vertical"), top, true);
            s.SetKeyValue(Symbol("Text Kerning"), 1.0f, true);
        });
        RenderObject_Text& t = Obj(a);
        t.mCurrentPage = 3;
        t.mbLayoutDirty = t.mbDialogTextDirty = false;
        c.change(a);
        c.check(t);
    }
}

TEST_F(TextObjectKeysTest, AStoredValueWaitsForTheFramesChangeProcessing) {
    Agent* a = TextAgent("late");
    PropertySet::KeyInfo* key = Props(a)->GetKeyInfo(Symbol("Text String"), 2);
    ASSERT_TRUE(key);
    const String later("later");
    key->SetValue(Props(a), &later, GetMetaClassDescription<String>());
    EXPECT_EQ(Obj(a).mTextValue, "");
    PropertySet::ProcessPendingChanges();
    EXPECT_EQ(Obj(a).mTextValue, "later");
}

TEST_F(TextObjectKeysTest, TheCombinedAlignmentReadsOnlyItsExactNames) {
    MetaClassDescription* d = GetMetaClassDescription<TextAlignmentType>();
    const struct {
        const char* text;
        int32_t expected;
    } cases[] = {{"Centered", 2}, {"Left Justified", 1}, {"Right Justified", 4}, {"Top", 8},
                 {"Middle", 16},  {"Bottom", 32},        {"None", 0},            {"centered", 99},
                 {"Top ", 99},    {"", 99},              {"Left", 99}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextAlignmentType v;
        v.mAlignmentType = 99;
        String text(c.text);
        EXPECT_EQ(d->FindOperation(MetaOperation_FromString)(&v, d, nullptr, &text), eMetaOp_Succeed);
        EXPECT_EQ(v.mAlignmentType, c.expected);
    }
    TextAlignmentType v;
    v.mAlignmentType = 16;
    EXPECT_EQ(d->FindOperation(MetaOperation_Op4)(&v, d, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(d->FindOperation(MetaOperation_Op34)(&v, d, nullptr, nullptr), eMetaOp_Succeed);
    EXPECT_EQ(v.mAlignmentType, 16);
}

TEST_F(TextObjectKeysTest, TheTextObjectReflectsItsDrawnMembers) {
    std::vector<std::string> names;
    for (MetaMemberDescription* m = GetMetaClassDescription<RenderObject_Text>()->GetFirstMember(); m;
         m = m->mpNextMember)
        names.push_back(m->mpName);
    EXPECT_EQ(names, (std::vector<std::string>{"mFlags", "mpAgent", "mhFont", "mbDraw", "mTextValue", "mScale",
                                               "mScaleNonProportional", "mColor", "mShadowColor", "mbWorldSpaceZ",
                                               "mTextAlphaScale", "mBackgroundAlphaScale"}));
    EXPECT_EQ(GetMetaClassDescription<RenderObject_Text>()->mClassSize, sizeof(RenderObject_Text));
}

struct TextDisplayCase {
    const char* what;
    const char* dialogFile;
    const char* dialogText;
    const char* dlgFile;
    const char* nodeName;
    bool manager;
    const char* shown;
};

TEST_F(TextObjectKeysTest, TheDisplayTextComesFromTheDialogSeamBeforeTheString) {
    const TextDisplayCase cases[] = {
        {"resource match wins over the string", "intro.dlg", "greeting", "", "", true, "Hello there"},
        {"resource without match hides the graph", "intro.dlg", "nothing", "talk.dlog", "hello", true, "plain"},
        {"resource that does not load: the graph", "lost.dlg", "greeting", "talk.dlog", "hello", true,
         "From the graph"},
        {"graph node missing", "", "", "talk.dlog", "bye", true, "plain"},
        {"graph without a manager", "", "", "talk.dlog", "hello", false, "plain"},
        {"nothing set", "", "", "", "", true, "plain"},
    };
    int n = 0;
    for (const TextDisplayCase& c : cases) {
        SCOPED_TRACE(c.what);
        mSeam.mbManager = c.manager;
        const std::string name = "shown" + std::to_string(n++);
        Agent* a = TextAgent(name.c_str(), [&](PropertySet& s) {
            s.SetKeyValue(Symbol("Text String"), String("plain"), true);
            if (*c.dialogFile)
                s.SetKeyValue(Symbol("Text Dialog File"), Handle<DialogResource>(ResourceAddress(c.dialogFile)), true);
            s.SetKeyValue(Symbol("Text Dialog Text Resource"), String(c.dialogText), true);
            if (*c.dlgFile) s.SetKeyValue(Symbol("Text Dialog 2.0 File"), Handle<Dlg>(ResourceAddress(c.dlgFile)), true);
            s.SetKeyValue(Symbol("Text Dialog 2.0 Node Name"), String(c.nodeName), true);
        });
        EXPECT_EQ(Obj(a).GetDisplayText(), c.shown);
    }
    // Resolved once until a dialog key changes.
    Agent* a = TextAgent("again", [](PropertySet& s) {
        s.SetKeyValue(Symbol("Text Dialog 2.0 File"), Handle<Dlg>(ResourceAddress("talk.dlog")), true);
        s.SetKeyValue(Symbol("Text Dialog 2.0 Node Name"), String("hello"), true);
    });
    mSeam.mNodeLookups = 0;
    Obj(a).GetDisplayText();
    Obj(a).GetDisplayText();
    EXPECT_EQ(mSeam.mNodeLookups, 1);
    SetKey(a, "Text Dialog 2.0 Node Name", String("bye"));
    EXPECT_EQ(Obj(a).GetDisplayText(), "");
    EXPECT_EQ(mSeam.mNodeLookups, 2);
}

} // namespace
