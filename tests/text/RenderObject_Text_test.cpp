// The text object: attached once per text agent, the geometry of its current page and the
// instances its draw submits, on a hand-made font whose glyphs are 10 wide with a 10-unit
// advance, rows 20 high, on 128 x 128 texture pages.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "render/CameraParameters.h"
#include "render/ParamBlocks.h"
#include "renderdevice/RenderFrameHeap.h"
#include "renderdevice/RenderInstanceLists.h"
#include "render/support/EffectFixture.h"
#include "renderdevice/support/TextureFixture.h"
#include "resource/ResourceRuntimeHooks.h"
#include "scene/Camera.h"
#include "renderdevice/CameraHost.h"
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
        // An infinite speed reveals as the largest one; a speed that is no number reveals nothing.
        {"abcdefgh", 0.0f, 0.5f, kInf, 8},  {"abcdefgh", 0.0f, 0.01f, kInf, 8},
        {"abcdefgh", 0.0f, 0.5f, std::numeric_limits<float>::quiet_NaN(), 0},
        {"abcdefgh", 0.0f, 0.5f, -kInf, 0}, {"abcdefgh", 0.0f, 0.5f, -2.0f, 0},  {"", 0.0f, 0.5f, 1.0f, 0},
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

TEST_F(TextGeometryTest, PagesFollowTheControllerOrStay) {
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
    // Without a controller the page set stays through the next update.
    t.PrepareToRender(nullptr);
    EXPECT_EQ(t.mCurrentPage, 2);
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

// The draw on the fake device: a 1280 x 720 render area with a window, a pass camera 10 units
// behind the anchor (which then projects to the middle of the screen), and the instances
// pushed into the lists.
int32_t gTextDrawWidth = 1280, gTextDrawHeight = 720;
bool gTextDrawWindow = true;

class TextDrawTest : public effecttest::EffectFixture {
protected:
    void SetUp() override {
        EffectFixture::SetUp();
        Font::RegisterDescription();
        BuiltInRenderResources::Create();
        if (mbEffects) {
            PutTestEffect(2, 0);
            PutTestEffect(3, 0);
        }
        gTextObjectFrame = 41;
        ResourceRuntimeHooks::SetFrameCounter([] { return gTextObjectFrame; });
        gTextDrawWidth = 1280, gTextDrawHeight = 720, gTextDrawWindow = true;
        CameraHost host;
        host.hasWindow = [] { return gTextDrawWindow; };
        host.getRenderSize = [](int32_t& w, int32_t& h) { w = gTextDrawWidth, h = gTextDrawHeight; };
        host.getAspectRatio = [] { return gTextDrawHeight > 0 ? float(gTextDrawWidth) / float(gTextDrawHeight) : 0.0f; };
        SetCameraHost(&host);
        mCamera.mHFOV = 60.0f;
        mCamera.mNearClip = 1.0f;
        mCamera.mFarClip = 100.0f;
        mCamera.mTransform.mTrans = Vector3(0.0f, 0.0f, -10.0f);
    }
    void TearDown() override {
        mLists.Reset();
        mObjects.clear();
        mFonts.clear();
        SetCameraHost(nullptr);
        RewindRenderFrameHeap();
        ResourceRuntimeHooks::SetFrameCounter(nullptr);
        TextLayout::sRenderEmptyCharacters = false;
        BuiltInRenderResources::Release();
        EffectFixture::TearDown();
    }
    // A text object showing text, left justified and top aligned, over a font whose pages
    // live on the device ('b' on page 1 when there are two).
    RenderObject_Text& Text(const char* text, int32_t pages = 1) {
        TextObjectFontSpec spec;
        spec.pages = pages;
        Font* font = TextObjectFont(spec);
        for (int32_t i = 0; i < font->mTexturePages.GetSize(); ++i) {
            K3TextureDesc desc;
            desc.mFormat = eSurface_ARGB8;
            desc.mWidth = desc.mHeight = 128;
            desc.mNumMips = 1;
            EXPECT_TRUE(font->mTexturePages[i].CreateFromDescription(desc));
        }
        static int sDrawFonts = 0;
        const std::string name = "draw" + std::to_string(++sDrawFonts) + ".font";
        Ptr<HandleObjectInfo> record =
            mCache->CreateHandleObjectInfo(ResourceAddress(Symbol(name.c_str())), font, GetMetaClassDescription<Font>());
        record->SetKeepLoaded(true);
        mFonts.push_back(record);
        mObjects.push_back(std::make_unique<RenderObject_Text>(nullptr));
        RenderObject_Text& t = *mObjects.back();
        t.mhFont = Handle<Font>(record.get());
        t.mFlags = TextLayout::kLeftJustified | TextLayout::kTop;
        t.mMaxLinesToDisplay = 0;
        t.mTextValue = text;
        t.mbLayoutDirty = true;
        return t;
    }
    // The instances the draw pushed, in the order it pushed them (the list keeps the newest
    // first); every one of them in list 4.
    std::vector<RenderInstance*> Draw(RenderObject_Text& t, uint32_t passFlags = 1u << 4, bool camera = true) {
        mLists.Reset();
        RenderPassContext context;
        context.mpLists = &mLists;
        context.mPassFlags = passFlags;
        context.mpCamera = camera ? &mCamera : nullptr;
        t.AddToRenderLists(context);
        std::vector<RenderInstance*> out;
        for (RenderInstance* i = mLists.GetHead(4); i; i = i->mpNext) out.insert(out.begin(), i);
        EXPECT_EQ(mLists.CountInstances(RenderInstanceLists::kAllPasses), out.size());
        return out;
    }
    static const CameraParams& CameraOf(const RenderInstance* i) {
        return *static_cast<const CameraParams*>(i->mpParamBlocks[0]);
    }
    static Vector3 Position(const RenderInstance* i) {
        const Matrix4& m = CameraOf(i).mWorldMatrix;
        return Vector3(m.m[3][0], m.m[3][1], m.m[3][2]);
    }
    static Vector3 Scale(const RenderInstance* i) {
        const Matrix4& m = CameraOf(i).mWorldMatrix;
        return Vector3(m.m[0][0], m.m[1][1], m.m[2][2]);
    }
    static const K3Texture* TextureOf(const RenderInstance* i) {
        return static_cast<const TextureParams*>(i->mpParamBlocks[3])->mpDiffuseMap;
    }
    static Color ColorOf(const RenderInstance* i) { return static_cast<const ShadingParams*>(i->mpParamBlocks[4])->mSH[0]; }
    struct Range {
        uint16_t type, start, count;
        bool operator==(const Range&) const = default;
    };
    static std::vector<Range> RangesOf(const RenderInstance* i) {
        std::vector<Range> out;
        for (const RenderDrawRange* r = i->mpDrawRanges; r; r = r->mpNext)
            out.push_back({r->mPrimitiveType, r->mStart, r->mPrimitiveCount});
        return out;
    }
    static K3EffectBinary* BinaryOf(int32_t type) { return GetEffectBinaryHandle(type, 0).GetObject(); }
    // The screen width is a quotient of quotients: equal within a few ulps.
    static void ExpectNear(const Vector3& got, const Vector3& want) {
        EXPECT_NEAR(got.x, want.x, 1e-3f);
        EXPECT_NEAR(got.y, want.y, 1e-3f);
        EXPECT_NEAR(got.z, want.z, 1e-6f);
    }

    bool mbEffects = true;
    Camera mCamera;
    RenderInstanceLists mLists;
    std::vector<Ptr<HandleObjectInfo>> mFonts;
    std::vector<std::unique_ptr<RenderObject_Text>> mObjects;
};

TEST_F(TextDrawTest, NothingIsSubmittedUnlessEveryConditionHolds) {
    const struct {
        const char* what;
        std::function<void(RenderObject_Text&)> change;
        uint32_t passFlags;
        bool camera;
        size_t instances;
    } cases[] = {
        {"everything holds", [](RenderObject_Text&) {}, 1u << 4, true, 1},
        {"mbDraw off", [](RenderObject_Text& t) { t.mbDraw = false; }, 1u << 4, true, 0},
        {"no font", [](RenderObject_Text& t) { t.mhFont = Handle<Font>(); }, 1u << 4, true, 0},
        {"a font that does not load", [](RenderObject_Text& t) { t.mhFont = MakeFontHandle("missing.font"); }, 1u << 4,
         true, 0},
        {"text alpha 0", [](RenderObject_Text& t) { t.mColor.a = 0.0f; }, 1u << 4, true, 0},
        {"alpha multiply 0", [](RenderObject_Text& t) { t.mTextAlphaScale = 0.0f; }, 1u << 4, true, 0},
        // Invisible text on its background: the box and the (transparent) glyphs.
        {"alpha 0 with the background",
         [](RenderObject_Text& t) {
             t.mColor.a = 0.0f;
             t.mFlags |= TextLayout::kBackground;
         },
         1u << 4, true, 2},
        {"a pass without list 4", [](RenderObject_Text&) {}, 0x3EF, true, 0},
        {"no camera", [](RenderObject_Text&) {}, 1u << 4, false, 0},
        {"no window", [](RenderObject_Text&) { gTextDrawWindow = false; }, 1u << 4, true, 0},
        {"an empty render area", [](RenderObject_Text&) { gTextDrawHeight = 0; }, 1u << 4, true, 0},
        {"a reference size of 0", [](RenderObject_Text& t) { t.mReferenceScreenSize = Vector2(0.0f, 0.0f); }, 1u << 4,
         true, 0},
        // Anchors off each side of the screen, further than the text reaches.
        {"off to one side", [](RenderObject_Text& t) { t.mOffset = Vector3(100.0f, 0.0f, 0.0f); }, 1u << 4, true, 0},
        {"off to the other", [](RenderObject_Text& t) { t.mOffset = Vector3(-100.0f, 0.0f, 0.0f); }, 1u << 4, true, 0},
        {"off above", [](RenderObject_Text& t) { t.mOffset = Vector3(0.0f, 100.0f, 0.0f); }, 1u << 4, true, 0},
        {"off below", [](RenderObject_Text& t) { t.mOffset = Vector3(0.0f, -100.0f, 0.0f); }, 1u << 4, true, 0},
        // Confined, the same anchor is brought back onto the screen.
        {"off but confined",
         [](RenderObject_Text& t) {
             t.mOffset = Vector3(100.0f, 0.0f, 0.0f);
             t.mFlags |= RenderObject_Text::kConfine;
         },
         1u << 4, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        gTextDrawWindow = true, gTextDrawHeight = 720;
        RenderObject_Text& t = Text("ab");
        c.change(t);
        EXPECT_EQ(Draw(t, c.passFlags, c.camera).size(), c.instances);
        RewindRenderFrameHeap();
    }
}

class TextDrawWithoutEffectsTest : public TextDrawTest {
protected:
    void SetUp() override {
        mbEffects = false;
        TextDrawTest::SetUp();
    }
};

TEST_F(TextDrawWithoutEffectsTest, WithoutTheEffectsNothingIsSubmittedButTheGeometryIsBuilt) {
    RenderObject_Text& t = Text("ab");
    t.mFlags |= TextLayout::kBackground;
    EXPECT_TRUE(Draw(t).empty());
    EXPECT_FALSE(t.mbLayoutDirty);
    EXPECT_EQ(t.mGlyphVertexCount, 8);
}

TEST_F(TextDrawTest, BackgroundThenShadowThenGlyphsOnePerUsedPage) {
    RenderObject_Text& t = Text("abab", 2);
    Font& font = *t.mhFont.GetObject();
    font.mFontScale = 1.5f;
    t.mFlags |= TextLayout::kBackground | RenderObject_Text::kShadow;
    t.mShadowHeight = 1.0f;
    t.mScale = 2.0f;
    t.mScaleNonProportional = Vector3(1.0f, 0.5f, 1.0f);
    t.mRenderLayer = 3;
    t.mColor = Color(1.0f, 0.5f, 0.25f, 0.8f);
    t.mTextAlphaScale = 0.5f;
    t.mShadowColor = Color(0.0f, 0.0f, 0.5f, 0.6f);
    t.mBackgroundColor = Color(0.2f, 0.3f, 0.4f, 0.5f);
    t.mBackgroundAlphaScale = 0.5f;
    const std::vector<RenderInstance*> got = Draw(t);
    ASSERT_EQ(got.size(), 5u);

    // The anchor is the middle of an 800 x 450 screen.
    const Vector3 P(400.0f, 225.0f, 0.0f), shadowAt(401.0f, 224.0f, 0.0f);
    K3Texture* page0 = &font.mTexturePages[0];
    K3Texture* page1 = &font.mTexturePages[1];
    const struct {
        K3EffectBinary* binary;
        K3VertexArray* vertices;
        const K3Texture* texture;
        Color color;
        Vector3 at;
        std::vector<Range> ranges;
        uint16_t lastVertex;
    } want[] = {
        {BinaryOf(2), &t.mBackgroundVertexArray, BuiltInRenderResources::GetWhiteTexture(), Color(0.2f, 0.3f, 0.4f, 0.25f),
         P, {{4, 0, 14}}, 11},
        {BinaryOf(3), &t.mGlyphVertexArray, page0, Color(0.0f, 0.0f, 0.5f, 0.6f * 0.8f * 0.5f), shadowAt, {{4, 0, 4}}, 15},
        {BinaryOf(3), &t.mGlyphVertexArray, page1, Color(0.0f, 0.0f, 0.5f, 0.6f * 0.8f * 0.5f), shadowAt, {{4, 12, 4}}, 15},
        {BinaryOf(3), &t.mGlyphVertexArray, page0, Color(1.0f, 0.5f, 0.25f, 0.4f), P, {{4, 0, 4}}, 15},
        {BinaryOf(3), &t.mGlyphVertexArray, page1, Color(1.0f, 0.5f, 0.25f, 0.4f), P, {{4, 12, 4}}, 15},
    };
    K3RenderStateBlock alpha = K3RenderStateBlock::GetDefault();
    alpha.SetBlendMode(eBlendMode_Alpha);
    for (size_t n = 0; n < got.size(); ++n) {
        SCOPED_TRACE(n);
        const RenderInstance* i = got[n];
        ASSERT_TRUE(want[n].binary);
        ASSERT_TRUE(i->mpEffect);
        EXPECT_EQ(i->mpEffect->GetBinary(), want[n].binary);
        EXPECT_EQ(i->mpVertexArray, want[n].vertices);
        EXPECT_EQ(TextureOf(i), want[n].texture);
        const Color c = ColorOf(i);
        EXPECT_FLOAT_EQ(c.r, want[n].color.r);
        EXPECT_FLOAT_EQ(c.g, want[n].color.g);
        EXPECT_FLOAT_EQ(c.b, want[n].color.b);
        EXPECT_FLOAT_EQ(c.a, want[n].color.a);
        ExpectNear(Position(i), want[n].at);
        EXPECT_EQ(Scale(i), Vector3(3.0f, 1.5f, 3.0f));
        EXPECT_EQ(RangesOf(i), want[n].ranges);
        EXPECT_EQ(i->mMinVertex, 0);
        EXPECT_EQ(i->mMaxVertex, want[n].lastVertex);
        EXPECT_EQ(i->mSortKey, MakeNearestSortKey(2, 3, int32_t(n)));
        for (int32_t f : {eRenderState_AlphaBlendEnable, eRenderState_SrcBlend, eRenderState_DestBlend})
            EXPECT_EQ(i->mRenderState.GetField(f), alpha.GetField(f)) << f;
        EXPECT_EQ(i->mRenderState.GetField(eRenderState_ZFunc), 3u);
        EXPECT_EQ(i->mRenderState.GetField(eRenderState_CullMode), 0u);
        EXPECT_EQ(i->mRenderState.GetField(eRenderState_ZWriteEnable), 0u);
        EXPECT_EQ(i->mRenderState.GetField(eRenderState_ColorWriteMask), 7u);
        EXPECT_EQ(i->mRenderState.GetField(eRenderState_ZEnable), 1u);
        // Every instance is drawn through the same fixed screen camera.
        EXPECT_EQ(CameraOf(i).mpCamera, CameraOf(got[0]).mpCamera);
        EXPECT_NE(CameraOf(i).mpCamera, &mCamera);
    }

    // Half revealed: the first two characters, one on each page.
    RewindRenderFrameHeap();
    t.mPercentToDisplay = 0.5f;
    t.mPlaybackSpeed = 1.0f;
    t.mFlags &= ~(TextLayout::kBackground | RenderObject_Text::kShadow);
    const std::vector<RenderInstance*> half = Draw(t);
    ASSERT_EQ(half.size(), 2u);
    EXPECT_EQ(RangesOf(half[0]), (std::vector<Range>{{4, 0, 2}}));
    EXPECT_EQ(RangesOf(half[1]), (std::vector<Range>{{4, 12, 2}}));
    EXPECT_EQ(half[0]->mSortKey, MakeNearestSortKey(2, 3, 0));
}

TEST_F(TextDrawTest, TheScreenIsTheReferenceHeightAtTheWindowsAspect) {
    const struct {
        int32_t w, h;
        Vector2 reference;
        float width;
    } cases[] = {
        {1280, 720, {800.0f, 450.0f}, 800.0f},
        {1000, 500, {800.0f, 600.0f}, 1200.0f},
        {720, 720, {800.0f, 450.0f}, 450.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        gTextDrawWidth = c.w, gTextDrawHeight = c.h;
        RenderObject_Text& t = Text("ab");
        t.mReferenceScreenSize = c.reference;
        const std::vector<RenderInstance*> got = Draw(t);
        ASSERT_EQ(got.size(), 1u);
        Matrix4 want;
        MatrixOrthoOffCenter(want, 0.0f, c.width, 0.0f, c.reference.y, 0.0f, 100.0f);
        Camera* screen = CameraOf(got[0]).mpCamera;
        ASSERT_TRUE(screen);
        const Matrix4& projection = screen->GetProjectionMatrix();
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) EXPECT_NEAR(projection.m[r][k], want.m[r][k], 1e-6f) << r << ',' << k;
        ExpectNear(Position(got[0]), Vector3(c.width * 0.5f, c.reference.y * 0.5f, 0.0f));
        RewindRenderFrameHeap();
    }
}

TEST_F(TextDrawTest, ConfiningKeepsTheAnchorInsideTheScreen) {
    // "ab" is 20 units wide and one row high: w = 0.02 of the screen, h half the height.
    RenderObject_Text& probe = Text("ab");
    probe.ResolveFont();
    const float w = probe.GetLineWidth("ab", 0) * 0.001f, h = probe.GetTextHeight("ab") * 0.001f * 0.5f;
    ASSERT_FLOAT_EQ(w, 0.02f);
    const struct {
        uint32_t horizontal;
        float offset; // moves the anchor past the left and bottom (+) or right and top (-) edge
        float x, y;   // screen fractions
    } cases[] = {
        {TextLayout::kLeftJustified, 100.0f, 0.025f, 0.025f + h},
        {TextLayout::kLeftJustified, -100.0f, 0.975f - w, 0.975f - h},
        {TextLayout::kCentered, 100.0f, 0.025f + w / 2, 0.025f + h},
        {TextLayout::kCentered, -100.0f, 0.975f - w / 2, 0.975f - h},
        {TextLayout::kRightJustified, 100.0f, 0.025f + w, 0.025f + h},
        {TextLayout::kRightJustified, -100.0f, 0.975f, 0.975f - h},
    };
    const Vector3 onScreen = mCamera.WorldPosToScreenPos(Vector3(100.0f, -100.0f, 0.0f));
    ASSERT_LT(onScreen.x, 0.0f); // +x is to the left
    ASSERT_GT(onScreen.y, 1.0f); // -y is below
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << ' ' << c.offset);
        RenderObject_Text& t = Text("ab");
        t.mFlags = c.horizontal | TextLayout::kTop | RenderObject_Text::kConfine;
        t.mOffset = Vector3(c.offset, -c.offset, 0.0f);
        const std::vector<RenderInstance*> got = Draw(t);
        ASSERT_EQ(got.size(), 1u);
        const Vector3 at = Position(got[0]);
        ExpectNear(at, Vector3(800.0f * c.x, 450.0f * c.y, 0.0f));
        RewindRenderFrameHeap();
    }
}

TEST_F(TextDrawTest, AnEmptyTextDrawsOnlyABoxOfTheMinimumSize) {
    RenderObject_Text& t = Text("");
    t.mFlags |= TextLayout::kBackground;
    // Without a minimum there is nothing to draw.
    EXPECT_TRUE(Draw(t).empty());

    t.mMinWidth = 50.0f; // "Text Min Width" 0.5
    t.mbLayoutDirty = true;
    const std::vector<RenderInstance*> got = Draw(t);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0]->mpVertexArray, &t.mBackgroundVertexArray);
    ASSERT_TRUE(t.mBackgroundVertexBuffer.Lock(true));
    const auto* box = reinterpret_cast<const float*>(t.mBackgroundVertexBuffer.GetLockedData());
    ASSERT_NE(box, nullptr);
    const float left = box[2 * 2], right = box[2 * 6]; // the inner corners of the box
    t.mBackgroundVertexBuffer.Unlock();
    EXPECT_EQ(right - left, 50.0f);
}

TEST_F(TextDrawTest, WorldSpaceZTakesTheDepthFromThePassCamera) {
    RenderObject_Text& flat = Text("ab");
    std::vector<RenderInstance*> got = Draw(flat);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(Position(got[0]).z, 0.0f);
    EXPECT_EQ(Scale(got[0]).z, 1.0f);

    RewindRenderFrameHeap();
    RenderObject_Text& t = Text("ab");
    t.mbWorldSpaceZ = true;
    t.mScale = 2.0f;
    got = Draw(t);
    ASSERT_EQ(got.size(), 1u);
    // The anchor stands 10 units ahead of the pass camera.
    const float depth = mCamera.GetProjectedDepth(10.0f);
    EXPECT_GT(depth, 0.0f);
    EXPECT_LT(depth, 1.0f);
    EXPECT_NEAR(Position(got[0]).z, depth, 1e-6f);
    EXPECT_EQ(Scale(got[0]), Vector3(2.0f, 2.0f, 1.0f));
    // z passes through the screen camera unchanged.
    const Matrix4& projection = CameraOf(got[0]).mpCamera->GetProjectionMatrix();
    EXPECT_EQ(projection.m[2][2], 1.0f);
    EXPECT_EQ(projection.m[3][2], 0.0f);
}

TEST_F(TextDrawTest, ARefreshRebuildsAnObjectBuiltEarlierInTheSameFrame) {
    RenderObject_Text& t = Text("a b");
    ASSERT_EQ(Draw(t).size(), 1u);
    EXPECT_EQ(t.mBounds[2], 20.0f); // the space does not advance
    // The same frame: the flag alone changes nothing drawn, the refresh rebuilds once.
    TextLayout::sRenderEmptyCharacters = true;
    Draw(t);
    EXPECT_EQ(t.mBounds[2], 20.0f);
    RenderObject_Text::RefreshAll(gTextObjectFrame);
    Draw(t);
    EXPECT_EQ(t.mBounds[2], 30.0f);
    TextLayout::sRenderEmptyCharacters = false;
    Draw(t);
    EXPECT_EQ(t.mBounds[2], 30.0f);
}

} // namespace
