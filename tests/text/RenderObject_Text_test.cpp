// The text object: attached once per text agent, and the geometry of its current page on a
// hand-made font whose glyphs are 10 wide with a 10-unit advance, rows 20 high, on 128 x 128
// texture pages.
#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "render/support/TextureFixture.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/support/ModuleWorld.h"
#include "render/DebugDraw.h"
#include "text/FontDebugDraw.h"
#include "text/RenderObject_Text.h"
#include "text/TextModules.h"

namespace {

constexpr float kTextObjectH = 20.0f;
constexpr float kTextObjectHalfTexel = 0.5f / 128.0f;

class TextObjectModuleTest : public scenetest::ModuleWorld {
protected:
    void SetUp() override {
        ModuleWorld::SetUp();
        InstallTextModules();
        StoredSet("module_text.prop");
        mRoom = MakeScene("room.scene");
    }
    void TearDown() override {
        SetModuleDefaultsHook("module_text.prop", nullptr);
        SetModuleDefaultsHook("module_dialog.prop", nullptr);
        ModuleWorld::TearDown();
    }
    Scene* mRoom = nullptr;
};

TEST_F(TextObjectModuleTest, ATextAgentKeepsOneTextObject) {
    Agent* sign =
        mRoom->CreateAgent("sign", ModuleClass("cls_sign.prop", eModuleFile_Text), Vector3(), Quaternion(), false);
    ASSERT_TRUE(sign->mpNode->GetObjData<RenderObject_Text>(Symbol(), false));
    EXPECT_EQ(mRoom->GetRenderObjects().GetCount(), 1);
    sign->ResetModules();
    RenderObject_Text::Attach(sign, GetModulePropertyHandle(eModuleFile_Text));
    EXPECT_EQ(sign->mpNode->GetObjDataCount(), 1);
    EXPECT_EQ(mRoom->GetRenderObjects().GetCount(), 1);
    EXPECT_EQ(sign->mpNode->GetObjData<RenderObject_Text>(Symbol(), false)->mpAgent.get(), sign);
}

Font::GlyphInfo TextObjectGlyph(int32_t page, float left, float width = 10.0f, float advance = 10.0f) {
    Font::GlyphInfo g;
    g.mTexturePage = page;
    g.mGlyph = width > 0.0f ? TRect<float>{left, left + 0.05f, 0.25f, 0.375f} : TRect<float>{};
    g.mWidth = width;
    g.mHeight = kTextObjectH;
    g.mXOffset = 1.0f;
    g.mYOffset = 2.0f;
    g.mXAdvance = advance;
    return g;
}

// a to z on page 0 (left edge 0.01 x the letter's index), the space without an image (it
// answers glyph 0, spaceWidth wide); variants: b on page 1, z on page 4, U+00E9.
struct TextObjectFontSpec {
    float spaceWidth = 0.0f;
    int32_t pages = 1;
    bool unicode = false;
    bool glyphZero = true;
};

Font* TextObjectFont(const TextObjectFontSpec& spec) {
    auto* f = static_cast<Font*>(GetMetaClassDescription<Font>()->NewObject());
    f->mHeight = kTextObjectH;
    f->mbUnicode = spec.unicode;
    if (spec.glyphZero) f->mGlyphInfo[MetaULong(0)] = TextObjectGlyph(0, 0.0f, spec.spaceWidth);
    f->mGlyphInfo[MetaULong(' ')] = TextObjectGlyph(0, 0.0f, 0.0f);
    for (uint32_t c = 'a'; c <= 'z'; ++c) f->mGlyphInfo[MetaULong(c)] = TextObjectGlyph(0, 0.01f * float(c - 'a'));
    if (spec.pages > 1) f->mGlyphInfo[MetaULong('b')].mTexturePage = 1;
    if (spec.pages > 4) f->mGlyphInfo[MetaULong('z')].mTexturePage = 4;
    if (spec.unicode) f->mGlyphInfo[MetaULong(0xE9)] = TextObjectGlyph(0, 0.5f);
    for (int32_t i = 0; i < spec.pages; ++i) {
        K3Texture* page = f->mTexturePages.EmplaceBack();
        page->mWidth = 128;
        page->mHeight = 128;
    }
    return f;
}

int32_t gTextObjectFrame = 0;

class TextGeometryTest : public texturetest::TextureFixture {
protected:
    void SetUp() override {
        TextureFixture::SetUp();
        Font::RegisterDescription();
        BuiltInRenderResources::Create();
        gTextObjectFrame = 41;
        ResourceRuntimeHooks::SetFrameCounter([] { return gTextObjectFrame; });
    }
    void TearDown() override {
        mObjects.clear();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        TextLayout::sRenderEmptyCharacters = false;
        BuiltInRenderResources::Release();
        TextureFixture::TearDown();
    }
    // A text object over a font kept in the cache.
    Ptr<HandleObjectInfo> KeptFont(const std::string& name, const TextObjectFontSpec& spec) {
        Ptr<HandleObjectInfo> record = mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name.c_str())),
                                                                      TextObjectFont(spec), GetMetaClassDescription<Font>());
        record->SetKeepLoaded(true);
        return record;
    }
    RenderObject_Text& Text(const TextObjectFontSpec& spec = {}, uint32_t flags = TextLayout::kLeftJustified |
                                                                                   TextLayout::kTop) {
        static int sFonts = 0;
        Ptr<HandleObjectInfo> record = KeptFont("text" + std::to_string(++sFonts) + ".font", spec);
        mObjects.push_back(std::make_unique<RenderObject_Text>(nullptr));
        RenderObject_Text& t = *mObjects.back();
        t.mhFont = Handle<Font>(record.get());
        t.mFlags = flags;
        t.mMaxLinesToDisplay = 0;
        return t;
    }
    static void Wrap(RenderObject_Text& t, float width, int32_t rows) {
        t.mFlags |= TextLayout::kWrap;
        t.mWrapWidth = width;
        t.mMaxLinesToDisplay = rows;
    }
    // The written vertices, four floats each.
    static std::vector<float> Vertices(RenderObject_Text& t) {
        std::vector<float> v;
        if (!t.mGlyphVertexBuffer.Lock(true)) return v;
        const auto* data = reinterpret_cast<const float*>(t.mGlyphVertexBuffer.GetLockedData());
        if (data) v.assign(data, data + 4 * t.mGlyphVertexCount);
        t.mGlyphVertexBuffer.Unlock();
        return v;
    }
    // x and y of the first vertex of quad q (the top left corner before skew).
    static std::pair<float, float> Corner(const std::vector<float>& v, int32_t q) {
        return {v[size_t(16 * q)], v[size_t(16 * q + 1)]};
    }
    static std::vector<int32_t> CharPages(const RenderObject_Text& t) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < t.mCharTexturePage.GetSize(); ++i) out.push_back(t.mCharTexturePage[i]);
        return out;
    }
    static std::vector<int32_t> Ints(const DCArray<int32_t>& a) {
        std::vector<int32_t> out;
        for (int32_t i = 0; i < a.GetSize(); ++i) out.push_back(a[i]);
        return out;
    }
    std::vector<std::unique_ptr<RenderObject_Text>> mObjects;
};

using Quads = std::vector<std::pair<float, float>>;

TEST_F(TextGeometryTest, AQuadCarriesTheSkewTheOffsetsAndHalfTexels) {
    RenderObject_Text& t = Text();
    t.mSkew = 1.5f;
    t.mKerning = 1.5f; // b's pen at 15
    t.mbLayoutDirty = true;
    t.BuildGeometry("ab");
    EXPECT_FALSE(t.mbLayoutDirty);
    EXPECT_EQ(t.mLastBuildFrame, 41);
    ASSERT_EQ(t.mGlyphVertexCount, 8);
    const std::vector<float> v = Vertices(t);
    ASSERT_EQ(v.size(), 32u);
    // Top: pen y -H; the top edge H - y offset above it, the glyph H high.
    const float hu = kTextObjectHalfTexel, yt = -2.0f, yb = -22.0f, l = 0.01f, r = l + 0.05f;
    const std::vector<float> b = {1 + 15 + 1.5f, yt, l + hu, 0.25f + hu, 1 + 15 - 1.5f, yb, l + hu, 0.375f + hu,
                                  1 + 25 - 1.5f, yb, r + hu, 0.375f + hu, 1 + 25 + 1.5f, yt, r + hu, 0.25f + hu};
    EXPECT_EQ(std::vector<float>(v.begin() + 16, v.end()), b);
    EXPECT_EQ(CharPages(t), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(t.mPageIndexEnd[0], 12);
    EXPECT_EQ(t.mPageIndexEnd[1], 0);
    EXPECT_EQ(t.mGlyphVertexArray.GetVertexBuffer(K3VertexBuffer::eSlotPosition), &t.mGlyphVertexBuffer);
    EXPECT_EQ(t.mGlyphVertexArray.GetIndexBuffer(),
              BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Quads));
    // Bounds: from the pen's first x to its last, from the row's pen y to its top.
    EXPECT_EQ((std::vector<float>(t.mBounds, t.mBounds + 4)), (std::vector<float>{0, -20, 30, 0}));
}

TEST_F(TextGeometryTest, NewlinesAndWrapsStartRowsAndUnwrittenVerticesAreZero) {
    RenderObject_Text& t = Text();
    t.mLeading = 1.5f; // rows 30 apart
    t.BuildGeometry("ab\r\ncd");
    ASSERT_EQ(t.mGlyphVertexCount, 24);
    std::vector<float> v = Vertices(t);
    EXPECT_EQ((Quads{Corner(v, 0), Corner(v, 1), Corner(v, 2), Corner(v, 3)}),
              (Quads{{1, -2}, {11, -2}, {1, -62}, {11, -62}}));
    EXPECT_EQ(std::vector<float>(v.begin() + 64, v.end()), std::vector<float>(32, 0.0f));
    EXPECT_EQ(CharPages(t), (std::vector<int32_t>{0, 0, -1, -1, 0, 0}));

    // A word wider than the wrap width breaks after the glyph that crosses it.
    RenderObject_Text& w = Text();
    Wrap(w, 25.0f, 0);
    w.BuildGeometry("abcdef");
    v = Vertices(w);
    EXPECT_EQ((Quads{Corner(v, 2), Corner(v, 3), Corner(v, 5)}), (Quads{{21, -2}, {1, -22}, {21, -22}}));

    // Centred rows start half their width back; the space between rows is in neither.
    RenderObject_Text& c = Text({}, TextLayout::kCentered | TextLayout::kTop);
    Wrap(c, 50.0f, 0);
    c.BuildGeometry("abcd efghij");
    v = Vertices(c);
    EXPECT_EQ((Quads{Corner(v, 0), Corner(v, 4)}), (Quads{{-19, -2}, {-29, -22}}));
    EXPECT_EQ(CharPages(c)[4], -1);
}

TEST_F(TextGeometryTest, TheCurrentPageIsTheOnlyOneBuilt) {
    RenderObject_Text& t = Text();
    Wrap(t, 25.0f, 2);
    const String text = "ab cd ef gh";
    t.BuildGeometry(text);
    EXPECT_EQ(Ints(t.mPageStarts), (std::vector<int32_t>{0, 6, 11}));
    EXPECT_EQ(t.mCurrentPage, 0);
    EXPECT_EQ(t.mGlyphVertexCount, 24);
    EXPECT_EQ(t.mPageIndexEnd[0], 24);

    // A controller past the second page's start shows it.
    Ptr<PlaybackController> controller(new PlaybackController);
    controller->SetLength(11.75f);
    controller->SetTime(6.5f);
    t.mpPlaybackController = controller;
    t.BuildGeometry(text);
    EXPECT_EQ(t.mCurrentPage, 1);
    EXPECT_EQ(t.mGlyphVertexCount, 20);
    const std::vector<float> v = Vertices(t);
    EXPECT_EQ((Quads{Corner(v, 0), Corner(v, 2)}), (Quads{{1, -2}, {1, -22}}));
    EXPECT_EQ(CharPages(t), (std::vector<int32_t>{0, 0, -1, 0, 0}));
}

TEST_F(TextGeometryTest, PageFromController) {
    RenderObject_Text& t = Text();
    Wrap(t, 25.0f, 1); // one row a page: pages start at characters 0, 3, 6 of 8
    const String text = "ab cd ef";
    EXPECT_EQ(t.GetPageFromController(text), 0); // no controller
    Ptr<PlaybackController> controller(new PlaybackController);
    t.mpPlaybackController = controller;
    const struct {
        float length, time, percent;
        int32_t page;
    } cases[] = {
        {8.75f, 0.0f, 1.0f, 0},   {8.75f, 2.9f, 1.0f, 0}, {8.75f, 3.0f, 1.0f, 1},
        {8.75f, 6.0f, 1.0f, 2},   {8.75f, 8.0f, 1.0f, 2}, // the count's entry is no page
        {8.75f, 99.0f, 1.0f, 2},  {0.75f, 0.0f, 1.0f, 2}, // too short: everything shows
        {8.75f, 0.0f, 0.375f, 1}, {8.75f, 8.0f, 0.0f, 0}, // the percentage goes first
    };
    for (const auto& c : cases) {
        controller->SetLength(c.length);
        controller->SetTime(c.time);
        t.mPercentToDisplay = c.percent;
        EXPECT_EQ(t.GetPageFromController(text), c.page) << c.length << ' ' << c.time << ' ' << c.percent;
    }
    EXPECT_EQ(Ints(t.mPageStarts), (std::vector<int32_t>{0, 3, 6, 8}));
    EXPECT_EQ(t.GetPageFromController(""), 0);
}

TEST_F(TextGeometryTest, SpacesAdvanceOnlyWithAWidthOrTheEmptyCharactersFlag) {
    const struct {
        float spaceWidth;
        bool renderEmpty;
        float bX; // x of the quad after the space
    } cases[] = {{0.0f, false, 11}, {0.0f, true, 21}, {8.0f, false, 21}};
    for (const auto& c : cases) {
        TextLayout::sRenderEmptyCharacters = c.renderEmpty;
        TextObjectFontSpec spec;
        spec.spaceWidth = c.spaceWidth;
        RenderObject_Text& t = Text(spec);
        t.BuildGeometry("a b");
        const std::vector<float> v = Vertices(t);
        EXPECT_EQ(t.mPageIndexEnd[0], 12) << c.spaceWidth << ' ' << c.renderEmpty; // no quad for the space
        EXPECT_EQ(Corner(v, 1).first, c.bX) << c.spaceWidth << ' ' << c.renderEmpty;
        EXPECT_EQ(CharPages(t), (std::vector<int32_t>{0, -1, 0}));
    }
}

TEST_F(TextGeometryTest, EachTexturePageHasItsRunOfIndices) {
    TextObjectFontSpec spec;
    spec.pages = 5;
    RenderObject_Text& t = Text(spec);
    t.BuildGeometry("abzab");
    const std::vector<float> v = Vertices(t);
    // Page 0's a's, then page 1's b's; z on page 4 has no place in the draw.
    EXPECT_EQ((Quads{Corner(v, 0), Corner(v, 1), Corner(v, 2), Corner(v, 3)}),
              (Quads{{1, -2}, {31, -2}, {11, -2}, {41, -2}}));
    EXPECT_EQ((std::vector<int32_t>(t.mPageIndexEnd, t.mPageIndexEnd + 4)), (std::vector<int32_t>{12, 24, 24, 24}));
    EXPECT_EQ(CharPages(t), (std::vector<int32_t>{0, 1, -1, 0, 1}));
    EXPECT_EQ(std::vector<float>(v.begin() + 64, v.end()), std::vector<float>(16, 0.0f));
    EXPECT_EQ(t.mBounds[2], 50.0f); // z still advances

    // A glyph naming a page the font lacks gets no quad.
    RenderObject_Text& lacking = Text();
    Font& lackingFont = *lacking.mhFont.GetObject();
    lackingFont.mGlyphInfo[MetaULong('b')].mTexturePage = 1;
    lackingFont.mGlyphInfo[MetaULong('c')].mTexturePage = -1;
    lacking.BuildGeometry("abc");
    EXPECT_EQ(CharPages(lacking), (std::vector<int32_t>{0, -1, -1}));
    EXPECT_EQ(lacking.mPageIndexEnd[0], 6);

    // Character indices count characters in a Unicode font.
    spec = {};
    spec.unicode = true;
    RenderObject_Text& u = Text(spec);
    u.BuildGeometry("a\xC3\xA9" "b");
    EXPECT_EQ(CharPages(u), (std::vector<int32_t>{0, 0, 0}));
    EXPECT_EQ(u.mGlyphVertexCount, 12);
}

TEST_F(TextGeometryTest, WithoutGlyphZeroACharacterWithoutAGlyphIsSkipped) {
    TextObjectFontSpec spec;
    spec.glyphZero = false;
    RenderObject_Text& t = Text(spec);
    t.BuildGeometry("a\x01 b");
    const std::vector<float> v = Vertices(t);
    EXPECT_EQ((Quads{Corner(v, 0), Corner(v, 1)}), (Quads{{1, -2}, {11, -2}}));
    EXPECT_EQ(CharPages(t), (std::vector<int32_t>{0, -1, -1, 0}));
}

TEST_F(TextGeometryTest, APageBeyondTheSharedQuadsGetsNoMoreQuads) {
    RenderObject_Text& t = Text();
    const int32_t n = BuiltInRenderResources::kQuadCount + 2;
    t.BuildGeometry(String(std::string(size_t(n), 'a').c_str()));
    EXPECT_EQ(t.mGlyphVertexCount, 4 * BuiltInRenderResources::kQuadCount);
    EXPECT_EQ(t.mPageIndexEnd[0], 6 * BuiltInRenderResources::kQuadCount);
    ASSERT_EQ(t.mCharTexturePage.GetSize(), n);
    EXPECT_EQ(t.mCharTexturePage[n - 3], 0);
    EXPECT_EQ(t.mCharTexturePage[n - 2], -1);
    EXPECT_EQ(t.mCharTexturePage[n - 1], -1);
}

TEST_F(TextGeometryTest, TheBackgroundGrowsToItsMinimumAndTheBoundsByTheExtrusion) {
    RenderObject_Text& t = Text({}, TextLayout::kCentered | TextLayout::kMiddle);
    t.BuildGeometry("abcdefghij"); // one row 100 wide
    EXPECT_EQ((std::vector<float>(t.mBounds, t.mBounds + 4)), (std::vector<float>{-50, -10, 50, 10}));

    t.mFlags |= TextLayout::kBackground;
    t.mMinWidth = 300.0f;
    t.mMinHeight = 60.0f;
    t.mExtrudeX = 5.0f;
    t.mExtrudeY = 7.0f;
    t.BuildGeometry("abcdefghij");
    ASSERT_TRUE(t.mBackgroundVertexBuffer.Lock(true));
    const auto* b = reinterpret_cast<const float*>(t.mBackgroundVertexBuffer.GetLockedData());
    ASSERT_NE(b, nullptr);
    const std::vector<float> box(b, b + 24);
    t.mBackgroundVertexBuffer.Unlock();
    // The row spans y -10 to 10; 60 high, the difference split evenly.
    EXPECT_EQ(box, (std::vector<float>{-155, 30, -155, -30, -150, 37, -150, 30, -150, -30, -150, -37,
                                       150,  37, 150,  30,  150,  -30, 150, -37, 155,  30,  155, -30}));
    EXPECT_EQ((std::vector<float>(t.mBounds, t.mBounds + 4)), (std::vector<float>{-155, -37, 155, 37}));
    EXPECT_EQ(t.mBackgroundVertexArray.GetIndexBuffer(),
              BuiltInRenderResources::GetIndexBuffer(BuiltInRenderResources::eIB_Text));

    // An empty text still gets its box.
    t.BuildGeometry("");
    EXPECT_EQ(t.mGlyphVertexCount, 0);
    EXPECT_EQ((std::vector<float>(t.mBounds, t.mBounds + 4)), (std::vector<float>{-155, -37, 155, 37}));
}

TEST_F(TextGeometryTest, WithoutAFontOnlyTheDirtyFlagAndFrameChange) {
    RenderObject_Text& t = Text();
    t.BuildGeometry("ab");
    ASSERT_EQ(t.mGlyphVertexCount, 8);
    gTextObjectFrame = 42;
    t.mbLayoutDirty = true;
    t.mhFont = Handle<Font>();
    t.BuildGeometry("abcd");
    EXPECT_FALSE(t.mbLayoutDirty);
    EXPECT_EQ(t.mLastBuildFrame, 42);
    EXPECT_EQ(t.mGlyphVertexCount, 8);
    EXPECT_EQ(Ints(t.mPageStarts), (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(t.GetLineWidth("abcd", 0), 0.0f);

    // A handle whose font does not load is the same.
    t.mhFont = MakeFontHandle("missing.font");
    t.BuildGeometry("abcd");
    EXPECT_EQ(t.mGlyphVertexCount, 8);
}

using TextDebugFontTest = TextGeometryTest;

TEST_F(TextDebugFontTest, DebugTextReadsTheDefaultFontsGlyphsAndFirstPage) {
    TextObjectFontSpec spec;
    spec.spaceWidth = 8.0f;
    spec.pages = 2;
    Ptr<HandleObjectInfo> record = KeptFont("default.font", spec);
    const Font& font = *static_cast<const Font*>(record->GetObject());
    DebugDrawFont* reads = GetDefaultFontForDebugDraw();
    ASSERT_NE(reads, nullptr);
    EXPECT_EQ(reads->GetLineHeight(), kTextObjectH);
    EXPECT_EQ(reads->GetFirstTexturePage(), &font.mTexturePages[0]);
    const DebugDrawGlyph* c = reads->GetGlyph('c');
    ASSERT_NE(c, nullptr);
    EXPECT_EQ((std::vector<float>{c->mLeft, c->mRight, c->mTop, c->mBottom, c->mWidth, c->mHeight, c->mXOffset,
                                  c->mYOffset, c->mXAdvance}),
              (std::vector<float>{0.02f, 0.02f + 0.05f, 0.25f, 0.375f, 10, kTextObjectH, 1, 2, 10}));
    // A space and a byte above 127 (passed as a negative code) answer glyph 0.
    for (int32_t code : {32, -23}) {
        const DebugDrawGlyph* g = reads->GetGlyph(code);
        ASSERT_NE(g, nullptr) << code;
        EXPECT_EQ(g->mWidth, 8.0f) << code;
    }
}

TEST_F(TextGeometryTest, TheRevealShowsPartOfThePage) {
    const float kInf = std::numeric_limits<float>::infinity();
    const struct {
        const char* text;
        float controllerLength; // 0: no controller
        float percent, speed;
        int32_t visible;
    } cases[] = {
        {"abcdefgh", 0.0f, 0.5f, 1.0f, 4},  {"abcdefgh", 0.0f, 0.5f, 5.0f, 8},   {"abcdefgh", 0.0f, 1.0f, 0.0f, 8},
        {"abcdefgh", 0.75f, 1.0f, 1.0f, 8}, {"abcdefgh", 0.5f, 1.0f, 0.0f, 8},   {"abcdefgh", 0.0f, 0.5f, 1e30f, 8},
        {"abcdefgh", 0.0f, 0.5f, kInf, 0},  {"abcdefgh", 0.0f, 0.5f, -2.0f, 0},  {"", 0.0f, 0.5f, 1.0f, 0},
        {"a c", 0.0f, 1.0f, 1.0f, 2}, {"a c", 0.0f, 0.7f, 1.0f, 1}, // the space has no quad
    };
    for (const auto& c : cases) {
        RenderObject_Text& t = Text();
        t.mPercentToDisplay = c.percent;
        t.mPlaybackSpeed = c.speed;
        if (c.controllerLength > 0.0f) {
            t.SetPlaybackController(new PlaybackController);
            t.mpPlaybackController->SetLength(c.controllerLength);
        }
        t.BuildGeometry(c.text);
        EXPECT_EQ(t.GetVisibleGlyphCount(c.text, 0), c.visible) << c.text << ' ' << c.percent << ' ' << c.speed;
        EXPECT_EQ(t.GetVisibleGlyphCount(c.text, 1), 0);
    }
}

TEST_F(TextGeometryTest, PagesFollowTheControllerOrStartAgain) {
    RenderObject_Text& t = Text();
    Wrap(t, 25.0f, 1); // pages start at characters 0, 3, 6 of 8
    t.mTextValue = "ab cd ef";
    EXPECT_EQ(t.GetPageCount(), 3);
    t.SetCurrentPage(3); // out of range
    t.SetCurrentPage(-1);
    EXPECT_EQ(t.mCurrentPage, 0);
    t.SetCurrentPage(2);
    EXPECT_EQ(t.mCurrentPage, 2);
    EXPECT_TRUE(t.mbLayoutDirty);
    // Without a controller the next update shows page 0 again.
    t.PrepareToRender(nullptr);
    EXPECT_EQ(t.mCurrentPage, 0);
    EXPECT_FALSE(t.mbLayoutDirty);
    EXPECT_EQ(t.GetLineHeight(), kTextObjectH);
    t.mLeading = 1.5f;
    EXPECT_EQ(t.GetLineHeight(), 1.5f * kTextObjectH);
    EXPECT_FALSE(t.AdvancePageFromController());

    // Advancing moves the root of the chain to the end of the current page.
    Ptr<PlaybackController> root(new PlaybackController), own(new PlaybackController);
    root->SetLength(10.0f);
    root->SetTime(1.0f);
    own->SetParent(root.get());
    own->SetLength(8.0f);
    t.SetPlaybackController(own.get());
    t.mCurrentPage = 1; // ends at character 6: a = 0.75, delta = 6 - own time
    const float ownTime = own->GetTime();
    EXPECT_TRUE(t.AdvancePageFromController());
    EXPECT_FLOAT_EQ(root->GetTime(), std::min(1.0f + 6.0f - ownTime, 10.0f));
    EXPECT_TRUE(root->HasFlags(0x100000));
    EXPECT_TRUE(own->HasFlags(0x2000000));
    // On the last page the root goes to its end at most.
    t.mCurrentPage = 3;
    EXPECT_TRUE(t.AdvancePageFromController());
    EXPECT_LE(root->GetTime(), 10.0f);
    t.SetPlaybackController(nullptr);
    EXPECT_FALSE(t.mpPlaybackController);
}

} // namespace
